/*
 * Tests a finished reply against the story state and returns the text of the first fault found.
 * The reply is split into parts first: spoken parts are checked against the player's name and the
 * state's character lists, then the plain narration is searched for a time jump. A speaker fault
 * therefore wins over a time jump, wherever each stands in the reply.
 */
#include "story/turn/continuity.h"

#include "story/storyparts.h"
#include "story/turn/playerlines.h"
#include "story/turn/statevalues.h"
#include "story/turn/turntexts.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

namespace {

QSet<QString> namesOf(const QJsonValue &list)
{
    QSet<QString> names;
    for (const QJsonValue &element : list.toArray()) {
        const QString name = turn::readText(element.toObject().value(QLatin1String("name")));
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

}  // namespace

namespace turn {

QString continuityIssue(const QString &reply, const QJsonObject &state, const QString &playerName)
{
    if (state.isEmpty())
        return QString();
    const QSet<QString> present = namesOf(state.value(QLatin1String("characters")));
    if (present.isEmpty())
        return QString();
    const QSet<QString> known = namesOf(state.value(QLatin1String("dossiers")));
    const QString player = playerName.trimmed();

    const QList<StoryPart> parts = parseStoryParts(reply);
    for (const StoryPart &part : parts) {
        if (part.narration || part.ending || part.death)
            continue;
        const QString speaker = part.speaker.trimmed();
        if (speaker.isEmpty())
            continue;
        if (!player.isEmpty() && speaker == player)
            return text::playerSpeaksIssue().arg(player);
        // A speaker found in neither list passes, which lets the narrator bring in a new
        // character.
        if (known.contains(speaker) && !present.contains(speaker))
            return text::absentSpeakerIssue().arg(speaker);
    }

    QString narration;
    for (const StoryPart &part : parts) {
        if (part.narration && !part.ending && !part.death)
            narration += part.text + u'\n';
    }
    // A number, a unit and an after-word must touch: "三天后" matches, while "第二天" has no after-word
    // and "一天后" fails because 一 is not among the numerals.
    static const QRegularExpression timeJump(
        QStringLiteral("([两三四五六七八九十百]{1,3}|\\d{1,3})(天|周|个星期|个月|年)(后|之后|过去)"));
    const QRegularExpressionMatch jump = timeJump.match(narration);
    if (jump.hasMatch())
        return text::timeJumpIssue().arg(jump.captured(0));
    return QString();
}

QString continuityRetryText(const QString &line, const QString &issue)
{
    return formatPlayerForModel(line) + text::continuityRetryHead() + issue + text::continuityRetryTail();
}

}  // namespace turn
