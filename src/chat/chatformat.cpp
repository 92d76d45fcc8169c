/*
 * Turns the service's JSON message objects into typed fields and into the short texts a chat
 * shows: time dividers, previews, file sizes, file names and tool tips. The functions keep no
 * state and answer bad input with a default or an empty result. Both divider forms go through the
 * time parser, so their dates compare in local time.
 */
#include "chat/chatformat.h"

#include "ui/displaytext.h"

#include <QJsonValue>
#include <QLocale>

// A key that is missing or of another JSON type falls back to the default given here. An empty
// "kind" string is kept, not turned into "text".
ChatMessageFields ChatMessageFields::from(const QJsonObject &message)
{
    ChatMessageFields f;
    f.id = message.value(QLatin1String("id")).toInt(0);
    f.fromMe = message.value(QLatin1String("fromMe")).toBool(false);
    f.kind = message.value(QLatin1String("kind")).toString(QStringLiteral("text"));
    f.body = message.value(QLatin1String("body")).toString();
    f.createdAt = message.value(QLatin1String("createdAt")).toString();
    f.recalled = message.value(QLatin1String("recalled")).toBool(false);
    f.read = !message.value(QLatin1String("readAt")).toString().isEmpty();
    f.durationMs = message.value(QLatin1String("durationMs")).toInt(0);
    f.fileName = message.value(QLatin1String("fileName")).toString();
    // Read as 64 bits, since a size above 2147483647 does not fit toInt and would come back as 0.
    f.fileSize = message.value(QLatin1String("fileSize")).toInteger(0);
    f.senderId = message.value(QLatin1String("senderId")).toInt(0);
    f.senderName = message.value(QLatin1String("senderName")).toString();
    f.senderHasAvatar = message.value(QLatin1String("senderHasAvatar")).toBool(false);
    f.senderAvatarVersion = message.value(QLatin1String("senderAvatarVersion")).toInt(0);
    return f;
}

QDateTime chatParseTime(const QString &text)
{
    const QDateTime time = serviceTimeUtc(text);
    return time.isValid() ? time.toLocalTime() : QDateTime();
}

QString chatTimeDividerText(const QString &text)
{
    return chatTimeDividerText(text, QDateTime::currentDateTime());
}

QString chatTimeDividerText(const QString &text, const QDateTime &now)
{
    const QDateTime time = chatParseTime(text);
    if (!time.isValid())
        return QString();
    const QDate day = time.date();
    // Days are compared by local calendar date, not by elapsed hours: a message of 23:59 read at
    // 00:01 already counts as yesterday.
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return time.toString(QStringLiteral("HH:mm"));
    if (day == today.addDays(-1))
        return QStringLiteral("昨天 ") + time.toString(QStringLiteral("HH:mm"));
    // Within the past year the year goes without saying; older dates and
    // dates ahead of today's (a clock set wrong) carry it.
    if (day < today && day > today.addYears(-1))
        return time.toString(QStringLiteral("M月d日 HH:mm"));
    return time.toString(QStringLiteral("yyyy年M月d日 HH:mm"));
}

QString chatMessagePreview(const QJsonObject &message)
{
    const QString kind = message.value(QLatin1String("kind")).toString(QStringLiteral("text"));
    if (kind == QLatin1String("file"))
        return QStringLiteral("[文件] ") + message.value(QLatin1String("fileName")).toString();
    if (kind == QLatin1String("image"))
        return QStringLiteral("[图片]");
    if (kind == QLatin1String("video"))
        return QStringLiteral("[视频]");
    if (kind == QLatin1String("voice"))
        return QStringLiteral("[语音]");
    // Text and kinds not named above end here.
    return message.value(QLatin1String("body")).toString();
}

QString humanFileSize(qint64 bytes)
{
    if (bytes > 1073741823)
        return QString::number(double(bytes) / 1024.0 / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" GB");
    if (bytes > 1048575)
        return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // Rounded to whole units: 1536 bytes give "2 KB", and 1048575 bytes still give "1024 KB".
    return QString::number(qRound64(double(bytes) / 1024.0)) + QStringLiteral(" KB");
}

QString chatFileDisplayName(const QString &fileName)
{
    // Either separator counts and the later one wins: "a/b\c.txt" gives "c.txt". A name ending in
    // a separator leaves nothing and takes the fallback.
    const qsizetype cut = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString base = cut >= 0 ? fileName.mid(cut + 1) : fileName;
    return base.isEmpty() ? QStringLiteral("文件") : base;
}

QString chatPlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // The paragraph tag makes Qt treat the tip as rich text, so the escaped characters show as
    // typed; "pre" keeps line breaks and runs of spaces.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
