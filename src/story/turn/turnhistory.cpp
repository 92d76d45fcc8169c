/*
 * Selects what is taken from the story's history: the window sent to the model, the latest player
 * line, a session title, and the point a rewind goes back to. The functions work on copies or only
 * read, so the caller's history stays unchanged and dropping entries after a rewind is the
 * caller's task.
 */
#include "story/turn/turnhistory.h"

#include "story/turn/playerlines.h"
#include "ui/displaytext.h"

namespace turn {

namespace {

bool isPlayer(const ChatMessage &message)
{
    return message.role == QLatin1String("user");
}

}  // namespace

QList<ChatMessage> historyForModel(const QList<ChatMessage> &history, bool formatPlayerLines)
{
    // 30 entries start at index 6; with fewer than 24 the start stays at 0.
    QList<ChatMessage> copy = history.mid(qMax<qsizetype>(0, history.size() - kModelHistoryEntries));
    if (formatPlayerLines) {
        for (ChatMessage &message : copy) {
            if (isPlayer(message))
                message.content = formatPlayerForModel(message.content);
        }
    }
    return copy;
}

QList<ChatMessage> historyForRetry(const QList<ChatMessage> &history)
{
    // The player line is removed before the window is cut, so a long history still yields 24
    // earlier entries.
    QList<ChatMessage> earlier = history;
    if (!earlier.isEmpty() && isPlayer(earlier.last()))
        earlier.removeLast();
    return historyForModel(earlier, true);
}

QString lastPlayerLine(const QList<ChatMessage> &history)
{
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (isPlayer(history.at(i)))
            return history.at(i).content;
    }
    return QString();
}

QString sessionTitleFromLine(const QString &line)
{
    QString title = line;
    // The pair goes first, so a Windows line break becomes one space and not two.
    title.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const char16_t lineBreak : {u'\n', u'\r', u'\u2028', u'\u2029'})
        title.replace(QChar(lineBreak), u' ');
    return cutText(title, 16);
}

// Does not look for a player line, so rewindTarget can still give nothing when this is true.
bool canRewind(const QList<ChatMessage> &history, int rewindPos)
{
    return history.size() > 1 && history.last().role == QLatin1String("assistant") && rewindPos >= 0;
}

std::optional<RewindTarget> rewindTarget(const QList<ChatMessage> &history, const QString &rollbackPlayerText)
{
    if (history.size() < 2 || history.last().role != QLatin1String("assistant"))
        return std::nullopt;
    int index = -1;
    // The last entry is a narrator reply, so the search starts before it: user, assistant, user,
    // assistant gives index 2.
    for (qsizetype i = history.size() - 2; i >= 0; --i) {
        if (isPlayer(history.at(i))) {
            index = int(i);
            break;
        }
    }
    if (index < 0)
        return std::nullopt;
    RewindTarget target;
    target.firstRemoved = index;
    // Only the blank check trims; the text handed back keeps its spaces and line breaks.
    target.text = rollbackPlayerText.trimmed().isEmpty() ? history.at(index).content : rollbackPlayerText;
    if (target.text.trimmed().isEmpty())
        return std::nullopt;
    return target;
}

}  // namespace turn
