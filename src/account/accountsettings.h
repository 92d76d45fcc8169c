#pragma once

#include "services/communityrecords.h"

// Settings the account session writes. Each call opens the settings afresh.

// Remembers the signed-in user: "community/userId", "community/username",
// "community/nickname" and "player/name" (the nickname), and "player/joined"
// (the date part of joinedAt) when joinedAt is not empty.
void writeSignedInUserSettings(const CommunityUser &user);

// The account name of the last sign-in ("community/username"); empty when none.
QString lastSignedInAccount();

// True the first time it is asked in this settings store: the one-time notice
// of changes is due. The flag "tips/1_0_20_opt" is written at once, so the
// notice never shows twice even when the program ends before it appears.
bool claimOneTimeNotice();
