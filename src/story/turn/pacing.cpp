/*
 * Decides when a story closes and what a finished reply does to it. mustCloseThisTurn() is asked
 * first, its answer goes to settleReply() as closing, and the marker patterns decide the rest from
 * the reply's text.
 */
#include "story/turn/pacing.h"

#include "story/setup/storypresets.h"
#include "story/turn/turntexts.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &endingPattern()
{
    // The word must follow the bracket directly and a title may come after it: 【结局：归途】 matches,
    // 【大结局】 does not.
    static const QRegularExpression re(QStringLiteral("【(结局|终局|尾声)[^】]*】"));
    return re;
}

const QRegularExpression &deathPattern()
{
    static const QRegularExpression re(QStringLiteral("【(死亡|身死|殒命|陨命)[^】]*】"));
    return re;
}

}  // namespace

bool hasEndingMarker(const QString &text)
{
    return endingPattern().match(text).hasMatch();
}

bool hasDeathMarker(const QString &text)
{
    return deathPattern().match(text).hasMatch();
}

QString demoteEndingMarkers(const QString &text)
{
    QString result = text;
    result.replace(endingPattern(), QStringLiteral("【旁白】"));
    return result;
}

namespace turn {

int countPlayerLines(const QList<ChatMessage> &history)
{
    int count = 0;
    for (const ChatMessage &message : history) {
        if (message.role == QLatin1String("user"))
            ++count;
    }
    return count;
}

int minActsForEnding(const QString &storyLength)
{
    if (storyLength == QLatin1String(kLengthShort))
        return 2;
    if (storyLength == QLatin1String(kLengthLong))
        return 5;
    return 3;
}

int closingLineLimit(const QString &storyLength)
{
    if (storyLength == QLatin1String(kLengthShort))
        return 50;
    if (storyLength == QLatin1String(kLengthLong))
        return 180;
    return 100;
}

bool mustCloseThisTurn(const QString &storyLength, const StoryProgress &progress)
{
    if (progress.finished)
        return false;
    // The tenth stalled turn closes the story, but only once enough acts have passed: a "short"
    // story in act 1 goes on, in act 2 it closes.
    if (progress.stalledTurns > 9 && progress.act >= minActsForEnding(storyLength))
        return true;
    // The line limit holds in whatever act the story is.
    return progress.playerLines >= closingLineLimit(storyLength);
}

SettledReply settleReply(const QString &reply, bool closing, int act, const QString &storyLength)
{
    SettledReply settled;
    settled.text = reply;
    const int minActs = minActsForEnding(storyLength);
    if (closing) {
        if (!hasEndingMarker(reply) && !hasDeathMarker(reply))
            settled.text = reply.trimmed() + QStringLiteral("\n\n") + text::fallbackEnding();
    } else if (!hasDeathMarker(reply) && act < minActs && hasEndingMarker(reply)) {
        // In act 2 of a "long" story, which needs 5, 【结局】 turns into 【旁白】 and the story goes on. A
        // reply that also holds a death marker is left as it is.
        settled.text = demoteEndingMarkers(reply);
    }

    // Judged on the settled text, so a demoted ending no longer counts. Death is tested first and
    // wins over a closing turn.
    if (hasDeathMarker(settled.text))
        settled.end = ReplyEnd::Dead;
    else if (closing)
        settled.end = ReplyEnd::Finished;
    else if (hasEndingMarker(settled.text) && act >= minActs)
        settled.end = ReplyEnd::Finished;
    return settled;
}

QString fallbackReply(bool closing)
{
    QString reply = text::fallbackNarration();
    if (closing)
        reply += QStringLiteral("\n\n") + text::fallbackEnding();
    return reply;
}

}  // namespace turn
