/*
 * Turns a list of chat messages into one merged-forward text and turns such a text back into
 * entries. On the way out, each message passes through line(), and compose() puts the results
 * under the header and hands the whole to cut(). On the way back, read() splits at line feeds and
 * tests each content against the same two marker patterns. No state passes between calls. A
 * message that contains line feeds comes back as several entries, so the count after reading can
 * exceed the number of messages packed.
 */
#include "chat/mergedforwardtext.h"

#include "chat/chatformat.h"
#include "chat/voicebubble.h"

#include <QRegularExpression>

namespace MergedForwardText {

namespace {

const QChar Colon(0xFF1A);  // full-width "："

const QRegularExpression &imageMarker()
{
    static const QRegularExpression rule(QStringLiteral("^\\[\\[图片#(\\d+):(\\d+)\\]\\]$"));
    return rule;
}

const QRegularExpression &forwardImageMarker()
{
    static const QRegularExpression rule(QStringLiteral("^\\[\\[图片#f:([0-9a-fA-F]{32})\\]\\]$"));
    return rule;
}

}  // namespace

QString prefix()
{
    return QStringLiteral("【合并转发】");
}

QString header(const QString &peerName)
{
    return QStringLiteral("【合并转发】与 %1 的聊天记录").arg(peerName);
}

QString cutMark()
{
    return QStringLiteral("\n…（已截断）");
}

QString line(const QJsonObject &message, const QString &peerName, int peerId, const QString &token)
{
    const ChatMessageFields f = ChatMessageFields::from(message);
    QString content;
    // An image without a positive id has nothing to point at, so it falls through to the preview
    // text.
    if (f.kind == QLatin1String("image") && f.id > 0) {
        content = token.isEmpty() ? QStringLiteral("[[图片#%1:%2]]").arg(peerId).arg(f.id)
                                  : QStringLiteral("[[图片#f:%1]]").arg(token);
    } else if (f.kind == QLatin1String("voice")) {
        content = QStringLiteral("[语音 %1]").arg(voiceDurationText(f.durationMs));
    } else {
        content = chatMessagePreview(message);
    }
    return (f.fromMe ? QStringLiteral("我") : peerName) + Colon + content;
}

QString compose(const QString &peerName, const QStringList &lines)
{
    return cut(header(peerName) + QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
}

QString cut(const QString &text)
{
    if (text.size() <= MaxLength)
        return text;
    // The line that crosses the limit goes whole: with line feeds at 1850 and 1950 in a 2000-unit
    // text, the first 1850 units stay. The mark's 7 units come on top, so a result can reach 1907.
    qsizetype at = text.lastIndexOf(QLatin1Char('\n'), MaxLength);
    if (at <= 0) {
        at = MaxLength;
        if (text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate())
            --at;
    }
    return text.left(at) + cutMark();
}

bool isToken(const QString &token)
{
    // Wrapping the token lets the pattern used by read() decide, so a token accepted here is also
    // recognised as a picture there.
    return forwardImageMarker().match(QStringLiteral("[[图片#f:%1]]").arg(token)).hasMatch();
}

Record read(const QString &text)
{
    Record record;
    const QStringList parts = text.split(QLatin1Char('\n'));
    QString title = parts.first();
    title.remove(prefix());
    title = title.trimmed();
    record.title = title.isEmpty() ? QStringLiteral("合并转发的聊天记录") : title;
    QStringList copy{record.title};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.trimmed().isEmpty())
            continue;
        ++record.count;
        Entry entry;
        const qsizetype colon = part.indexOf(Colon);
        // A line without a name part, such as the cut mark, becomes a name with empty content, and
        // still counts as an entry.
        if (colon >= 1) {
            entry.name = part.left(colon);
            entry.content = part.mid(colon + 1);
        } else {
            entry.name = part;
        }
        const QRegularExpressionMatch byId = imageMarker().match(entry.content);
        const QRegularExpressionMatch byToken = forwardImageMarker().match(entry.content);
        entry.picture = byId.hasMatch() || byToken.hasMatch();
        if (byId.hasMatch()) {
            bool peerFits = false;
            bool idFits = false;
            entry.peerId = byId.captured(1).toInt(&peerFits);
            entry.messageId = byId.captured(2).toInt(&idFits);
            // Digits too large for an int, such as 3000000000, leave 0 here while picture stays
            // true.
            if (!peerFits)
                entry.peerId = 0;
            if (!idFits)
                entry.messageId = 0;
        }
        if (byToken.hasMatch())
            entry.token = byToken.captured(1);
        copy.append(entry.name + Colon + (entry.picture ? QStringLiteral("[图片]") : entry.content));
        record.entries.append(entry);
    }
    record.copyText = copy.join(QLatin1Char('\n'));
    return record;
}

}  // namespace MergedForwardText
