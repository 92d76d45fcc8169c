/*
 * Turns a saved chat into prose paragraphs. novelFullText walks the messages in order and sends
 * each to the player or the narrator splitter by role; both hand spoken text to novelSpeechBlocks,
 * which names the speaker and settles the quotes. Paragraphs are joined into one block per
 * message, then the blocks into the whole text, with empty ones dropped on the way so that no
 * double gaps appear.
 */
#include "community/noveltext.h"

#include "story/storyparts.h"

#include <QRegularExpression>

namespace {

bool enclosedByQuotes(const QString &line)
{
    // front() and back() need a non-empty string, and a lone " would otherwise count as both
    // halves of a pair.
    if (line.size() < 2)
        return false;
    const QChar first = line.front();
    const QChar last = line.back();
    return (first == QChar(0x201C) && last == QChar(0x201D)) || (first == QChar(0x300C) && last == QChar(0x300D))
        || (first == QLatin1Char('"') && last == QLatin1Char('"'));
}

QString joinedBlock(const QStringList &pieces)
{
    return pieces.join(QStringLiteral("\n\n")).trimmed();
}

}  // namespace

QString normalizedNovelText(const QString &text)
{
    QString s = text;
    // The pair goes first: replacing a lone carriage return before it would turn one Windows line
    // end into two line feeds.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s.trimmed();
}

QStringList novelSpeechBlocks(const QString &name, const QString &text)
{
    const QString trimmedName = name.trimmed();
    const QString speaker = trimmedName.isEmpty() ? QStringLiteral("旁白") : trimmedName;
    QStringList paragraphs;
    const QStringList lines = normalizedNovelText(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        QString line = normalizedNovelText(raw);
        // One pass only about halves a run, hence the loop: five spaces become three, then two,
        // then one.
        while (line.contains(QLatin1String("  ")))
            line.replace(QLatin1String("  "), QLatin1String(" "));
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (enclosedByQuotes(line)) {
            // Just the outer pair comes off, and what was inside is trimmed again; a line that
            // held nothing but quotes is dropped.
            line = line.mid(1, line.size() - 2).trimmed();
            if (line.isEmpty())
                continue;
        }
        // A line such as 他说“走” keeps its own marks after the speaker's name, since an outer pair
        // would nest the same quotes. Both marks must be present; one alone still gets the outer
        // pair.
        if (line.contains(QChar(0x201C)) && line.contains(QChar(0x201D)))
            paragraphs.append(speaker + QStringLiteral("：") + line);
        else
            paragraphs.append(speaker + QStringLiteral("：“") + line + QStringLiteral("”"));
    }
    return paragraphs;
}

QStringList novelPlayerPieces(const QString &content, const QString &player)
{
    // A remark: full-width parentheses up to the next closing one, or an
    // ASCII pair with no parenthesis inside.
    static const QRegularExpression remarkRe(QStringLiteral("（([^）]*)）|\\(([^()]*)\\)"));
    // Speech and remarks alternate in the order written: for player 你, 等等（起身）走 gives 你：“等等”, then
    // （起身）, then 你：“走”.
    QStringList pieces;
    qsizetype position = 0;
    QRegularExpressionMatchIterator it = remarkRe.globalMatch(content);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedStart() > position)
            pieces += novelSpeechBlocks(player, content.mid(position, match.capturedStart() - position));
        // One alternative of the pattern matches at a time, so the other group is empty. Both
        // kinds of parentheses come out full-width, and an empty remark adds nothing.
        QString action = match.captured(1).trimmed();
        if (action.isEmpty())
            action = match.captured(2).trimmed();
        if (!action.isEmpty())
            pieces.append(QStringLiteral("（") + action + QStringLiteral("）"));
        position = match.capturedEnd();
    }
    if (position < content.size())
        pieces += novelSpeechBlocks(player, content.mid(position));
    // Content that is just an empty pair, such as （）, leaves no piece; it is then spoken as it
    // stands, so the message does not vanish.
    if (pieces.isEmpty())
        pieces = novelSpeechBlocks(player, content);
    return pieces;
}

QStringList novelNarratorPieces(const QString &content)
{
    QStringList pieces;
    for (const StoryPart &part : parseStoryParts(content)) {
        const QString t = normalizedNovelText(part.text);
        if (t.isEmpty())
            continue;
        if (part.narration) {
            // The marker precedes the closing text, and death is looked at only for an ending
            // part.
            if (part.ending)
                pieces.append(part.death ? QStringLiteral("—— 终 ——") : QStringLiteral("—— 结局 ——"));
            pieces.append(t);
        } else {
            pieces += novelSpeechBlocks(part.speaker, t);
        }
    }
    return pieces;
}

QString novelFullText(const QList<Message> &messages, const QString &playerName)
{
    const QString trimmedPlayer = playerName.trimmed();
    const QString player = trimmedPlayer.isEmpty() ? QStringLiteral("你") : trimmedPlayer;
    QStringList blocks;
    for (const Message &message : messages) {
        const QString content = normalizedNovelText(message.content);
        if (content.isEmpty())
            continue;
        QStringList pieces;
        if (message.role == QLatin1String("user"))
            pieces = novelPlayerPieces(content, player);
        else if (message.role == QLatin1String("assistant"))
            pieces = novelNarratorPieces(content);
        else
            continue;
        // Messages of other roles never get here; a block left empty is skipped so the join adds
        // no stray blank lines.
        const QString block = joinedBlock(pieces);
        if (!block.isEmpty())
            blocks.append(block);
    }
    return blocks.join(QStringLiteral("\n\n"));
}
