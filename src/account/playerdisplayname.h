#pragma once

#include <QString>

// The operating-system user name (USERNAME, then USER), trimmed; "旅人" when
// neither holds anything.
QString defaultPlayerName();

// The name the program shows for the player: the settings value
// "player/name" trimmed, else defaultPlayerName().
QString playerDisplayName();
