#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// Reading and wording of the chat message objects the community service sends
// (private and group messages, kept as their JSON objects everywhere).

// A bubble's text from outside is shown cut to this many UTF-16 units,
// followed by "…" (names and file names to ShownNameLength). Only what is
// shown is cut; what is copied, forwarded, translated or stored stays whole.
inline constexpr int ChatBubbleLength = 5000;

// The keys of one message with their defaults, read afresh whenever a row or
// an action needs them; nothing keeps this.
struct ChatMessageFields
{
    int id = 0;
    bool fromMe = false;
    QString kind = QStringLiteral("text");
    QString body;
    QString createdAt;
    bool recalled = false;
    bool read = false;  // "readAt" is not empty (private messages only)
    int durationMs = 0;
    QString fileName;   // as sent; empty when absent
    qint64 fileSize = 0;
    // Group messages only.
    int senderId = 0;
    QString senderName;
    bool senderHasAvatar = false;
    int senderAvatarVersion = 0;

    static ChatMessageFields from(const QJsonObject &message);
};

// A service time (ISO 8601, or "yyyy-MM-dd HH:mm:ss"; UTC when it names no
// zone) in local time; invalid when empty or unreadable.
QDateTime chatParseTime(const QString &text);

// The text of the divider placed before a message: "HH:mm" today, "昨天 HH:mm"
// yesterday, "M月d日 HH:mm" within the past year, else "yyyy年M月d日 HH:mm".
// Empty when the time does not parse. The second form takes "now" from the
// caller.
QString chatTimeDividerText(const QString &text);
QString chatTimeDividerText(const QString &text, const QDateTime &now);

// A one-line stand-in for a message: "[图片]", "[视频]", "[语音]",
// "[文件] " + its name, or the body of anything else.
QString chatMessagePreview(const QJsonObject &message);

// "1023 B", "1 KB", "1.0 MB", "1.0 GB".
QString humanFileSize(qint64 bytes);

// The file name shown for a file message: the last part of "fileName" (after
// any folder separator), "文件" when there is none.
QString chatFileDisplayName(const QString &fileName);

// A tool tip that shows the text as it is, markup included.
QString chatPlainToolTip(const QString &text);
