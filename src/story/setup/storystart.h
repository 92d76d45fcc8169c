#pragma once

#include "services/storyrecords.h"
#include "story/setup/setuprandom.h"

#include <QJsonObject>
#include <QString>

// The default story clock: 19:30, in minutes after midnight.
inline constexpr int kDefaultStoryClock = 1170;

// The first clock of a new story that is not the glass story: the first row of
// a fixed hint table whose keyword occurs in "name persona world" gives it;
// with no hit the player name's hash picks one of 480, 600, 840 and 1170.
int initialClockFor(const QString &playerName, const QString &persona, const QString &world);

// A drawn player age from 18 to 45, as decimal text.
QString drawAge(const RandomBelow &below = globalRandomBelow());

// The age a new story starts with: the age field when it is filled, else the
// age an existing "年龄：" line of the persona names, else a drawn age from 18
// to 45.
QString startAgeFor(const QString &ageField, const QString &persona, const RandomBelow &below = globalRandomBelow());

// The persona with exactly one "年龄：" line holding age: an existing age line
// is replaced in place (further ones are dropped); otherwise the line is
// appended ("年龄：" + age alone for an empty persona).
QString personaWithAge(const QString &persona, const QString &age);

// The story state a new story starts with: {"player": {"gender": gender}}.
QJsonObject initialStoryState(const QString &gender);

// The clock and day of a reopened story: a stored clock of 0 to 1439 holds
// (midnight included); anything else falls back to 19:30. The day is kept
// within 1 .. 100000.
int reopenedClock(int storedClock);
int reopenedDay(int storedDay);

// The set-up of a stored story as it is played again. An empty preset marks an
// older glass story: preset "glass", and the glass texts, speaker and title
// fill whatever is empty. The speaker is trimmed; an empty glass speaker is
// "玻璃". The title is trimmed; an empty one is derived from persona and world
// (the glass title for a glass story). Persona, world and goal stay as stored.
// The player name (profile) is trimmed; the caller fills an empty one.
SessionInfo reopenedSetup(const SessionInfo &stored);
