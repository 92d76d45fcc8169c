#pragma once

#include <QString>

class QLabel;

// The Me page's name label. Its accessible name says what it is ("当前昵称"),
// so a screen reader would never hear the nickname itself: the nickname is
// its text and its accessible description alike, and every change of the
// name goes through here.
void showHeroName(QLabel *label, const QString &name);
