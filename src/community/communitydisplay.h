#pragma once

#include <QDateTime>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

// Small display helpers shared by the community views, the inbox and the
// chats. MainWindow::makeProfileClickable belongs with them (it needs the
// window as the event filter, so it is declared in mainwindow.h).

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
