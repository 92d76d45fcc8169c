#pragma once

#include "services/storyrecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class DatabaseManager;

// A save file (".liwan"): one story and its messages as an indented JSON
// object with the app marker "liwan" and format 1. It carries the set-up, the
// story-state text, clock and day, and the user and narrator messages in
// order; not the pin flag, the times, the owner or the rewind snapshot.
struct SessionFile
{
    SessionInfo session;
    QList<Message> messages;
};

// Files larger than this are refused before they are read.
inline constexpr qint64 kMaxSessionFileBytes = 32 * 1024 * 1024;

// Box titles, dialog filters and the default file name.
namespace SessionFileTexts {
QString exportTitle();           // "导出存档"
QString exportFilter();          // "栎湾存档 (*.liwan)"
QString importTitle();           // "导入存档"
QString importFilter();          // "栎湾存档 (*.liwan);;所有文件 (*.*)"
QString importProgress();        // "正在导入存档……"
QString cancel();                // "取消"
}  // namespace SessionFileTexts

// The JSON object of a save file for a stored story and its messages.
QJsonObject sessionFileJson(const SessionInfo &info, const QList<Message> &messages,
                            const QDateTime &exportedAt = QDateTime::currentDateTime());
// The same as the UTF-8 bytes written to disk.
QByteArray sessionFileBytes(const SessionInfo &info, const QList<Message> &messages,
                            const QDateTime &exportedAt = QDateTime::currentDateTime());

// Reads a save file's bytes. Nothing when they are no save file of this
// program: not JSON, not an object, or no exact "liwan" marker. Everything
// else is read tolerantly: a "session" that is no object reads as an empty
// one, "messages" that are no array as none, and a missing value or one of
// the wrong type takes its default (texts empty, title "导入的故事", clock
// 19:30, day 1). The clock is kept within 0 .. 1439 and the day within
// 1 .. 100000. Only messages with the role "user" or "assistant" and
// non-empty content are kept, in order.
std::optional<SessionFile> parseSessionFile(const QByteArray &bytes);

// The proposed file name for a story title: the title with \ / : * ? " < > |
// turned into "_" ("栎湾存档" when untitled), plus ".liwan".
QString defaultExportFileName(const QString &title);
// The same name inside the user's documents folder.
QString defaultExportPath(const QString &title);

// The outcome of an export or import: what to show, in a box titled with the
// action (information when ok, warning otherwise).
struct SaveFileResult
{
    bool ok = false;
    bool cancelled = false;  // import: the player stopped it; nothing to show
    int sessionId = -1;  // import: the new story's id
    QString title;       // import: the stored title
    QString message;
};

// Writes the stored story sessionId with its messages to path, atomically: a
// failed write leaves an existing file at path as it was and reports failure.
SaveFileResult exportSessionToPath(DatabaseManager &db, int sessionId, const QString &path);

// How far an import has got: done of total messages stored. Returning false
// stops the import, which then stores nothing.
using ImportProgress = std::function<bool(qsizetype done, qsizetype total)>;

// Reads the save file at path into a new story of the store's current owner,
// in one store transaction: the story is stored whole or not at all (a failed
// store call or a stop through progress rolls everything back). Refused when
// the store already runs a transaction of its own.
SaveFileResult importSessionFromPath(DatabaseManager &db, const QString &path, const ImportProgress &progress = {});
