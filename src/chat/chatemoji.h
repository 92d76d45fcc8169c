#pragma once

#include <QStringList>

// The 30 emoji of the chat windows' "Emoji" tab, in grid order (rows of 8).
const QStringList &chatEmojiList();
