#pragma once

#include <QDateTime>
#include <QString>

// How outside texts are shown: service times in local time, one-line
// excerpts and cuts that never split a character. Lengths are counted in
// UTF-16 code units; a cut never splits a surrogate pair.

// At most maxUnits UTF-16 code units of text, never splitting a surrogate pair.
QString cutText(const QString &text, int maxUnits);

// The text cut to `units` code units and followed by "…" when it is longer.
QString cutWithEllipsis(const QString &text, int units);

// Names, titles, tags and file names from outside are shown cut to this many
// units, with "…"; what is stored or sent keeps them whole.
inline constexpr int ShownNameLength = 200;

// A service timestamp as local time "yyyy-MM-dd HH:mm". ISO 8601 and
// "yyyy-MM-dd HH:mm:ss" are read; a time without zone is UTC. Blank gives an
// empty text; anything unreadable is returned trimmed as it came.
QString communityTimeText(const QString &stamp);

// The instant a service timestamp names, in UTC (read as above); invalid
// when it is blank or unreadable.
QDateTime serviceTimeUtc(const QString &stamp);

// The text on one line: trimmed, line feeds as spaces, runs of spaces as one,
// cut to limit UTF-16 units (never inside a surrogate pair) and ended with
// "…" when it was longer.
QString communityExcerpt(const QString &text, int limit);
