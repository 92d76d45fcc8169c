#pragma once

// Who is in the pictures the program compiles in: the twenty stock portraits
// (ten women "f01".."f10", ten men "m01".."m10", in the order of the
// program's portrait library, each carrying that row's gender, age, hair
// colour and style, eye colour, clothing and skin) and the glass preset's
// girl.

#include "portraitpainter.h"

#include <QList>

namespace pictures {

const QList<PortraitLook> &stockPortraits();
const PortraitLook &glassPortrait();

}  // namespace pictures
