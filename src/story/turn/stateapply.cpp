/*
 * Turns the model's state answer into the next story state. applyStateText() parses the answer,
 * merges it with the previous state, then settles act, progress and ending in that order, because
 * later steps read and may override earlier results. Its last part fills in the stall count, the
 * closed act's card and the end mark. Stored states take the same path through
 * normalizedStoredState() with persist off, which lifts the act limits and skips that last part.
 * The other functions set or query a few fields of a state.
 */
#include "story/turn/stateapply.h"

#include "story/setup/storypresets.h"
#include "story/turn/pacing.h"
#include "story/turn/statemerge.h"
#include "story/turn/staterequest.h"
#include "story/turn/statevalues.h"

#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace turn {

namespace {

QStringList textsOf(const QJsonValue &list)
{
    QStringList texts;
    for (const QJsonValue &element : list.toArray()) {
        const QString text = readText(element);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

}  // namespace

StateApplication applyStateText(const QString &text, const StateApplyContext &context)
{
    StateApplication result;
    // Set before parsing, so that an unusable answer returns with ok unset and the stall count as
    // it was.
    result.stalledTurns = context.stalledTurns;
    const std::optional<QJsonObject> parsed = parseStateAnswer(text);
    if (!parsed)
        return result;
    QJsonObject answer = *parsed;
    result.ok = true;

    const QJsonObject &previous = context.previous;
    const bool persist = context.persist;

    // The stored player gender is the set-up gender of a restored story.
    QString setupGender = context.setupGender;
    if (!persist) {
        // Has to be read before mergePlayer() below, which takes setupGender and replaces the
        // player object.
        result.restoredGender = readText(answer.value(QLatin1String("player")).toObject().value(QLatin1String("gender")));
        if (!result.restoredGender.isEmpty())
            setupGender = result.restoredGender;
    }

    // Readings and merges.
    answer.insert(QLatin1String("progress"), readProgressText(answer.value(QLatin1String("progress"))));
    if (answer.contains(QLatin1String("side")))
        answer.insert(QLatin1String("side"), readSide(answer.value(QLatin1String("side"))));
    // Held aside until the previous lists can stand in for empty ones further down.
    const QJsonArray events = normalizeTextList(answer.value(QLatin1String("events")));
    const QJsonArray hints = normalizeTextList(answer.value(QLatin1String("hints")));
    answer.insert(QLatin1String("characters"), readCharacters(answer.value(QLatin1String("characters"))));
    answer.insert(QLatin1String("dossiers"),
                  mergeDossiers(answer.value(QLatin1String("dossiers")), previous.value(QLatin1String("dossiers"))));
    answer.insert(QLatin1String("player"), mergePlayer(answer.value(QLatin1String("player")),
                                                       previous.value(QLatin1String("player")), setupGender));
    answer.insert(QLatin1String("worldTerms"), mergeWorldTerms(answer.value(QLatin1String("worldTerms")),
                                                               previous.value(QLatin1String("worldTerms"))));

    // What the previous state held.
    const bool previousHeld = !isStoryStateEmpty(previous);
    // Progress, chapter, goal and events are taken from the previous state here because the act
    // rule and the closed act's card need the values from before this answer.
    const int previousProgress = readInt(previous.value(QLatin1String("progress")), 0);
    const QString previousChapter = readText(previous.value(QLatin1String("chapter")));
    const QString previousGoal = readText(previous.value(QLatin1String("chapterGoal")));
    const QStringList previousEvents = textsOf(previous.value(QLatin1String("events")));
    result.previousProgress = previousProgress;

    // The act: never back, at most one step, and only once the act is well on its way.
    const int currentAct = std::clamp(context.act, kMinAct, kMaxAct);
    const int nextAct = std::min(currentAct + 1, kMaxAct);
    const int readAct = turn::readAct(answer.value(QLatin1String("act"))).value_or(currentAct);
    int act = currentAct;
    if (persist) {
        // From act 2, a reading of 4 is held to 3 and a reading of 1 is raised to 2.
        const int candidate = std::min(std::max(currentAct, readAct), nextAct);
        if (!previousHeld)
            act = 1;
        else if (candidate > currentAct)
            act = previousProgress >= 60 ? candidate : currentAct;
        else
            act = candidate;
    } else {
        // A stored act is taken as read, without the one-step limit or the progress condition.
        act = std::max(readAct, kMinAct);
    }

    // A story already known to be dead stays dead, whatever the answer says.
    const bool alive = readAlive(answer.value(QLatin1String("alive")), answer.value(QLatin1String("status")))
                       && !context.storyDead;
    answer.insert(QLatin1String("alive"), alive);

    bool advanced = persist && act > currentAct;
    int progress = 0;
    // A new act starts at progress 0. Within an act progress can't fall: previous 45 and an answer
    // of 30 give 45, and 100 is the top.
    if (!advanced) {
        progress = readInt(answer.value(QLatin1String("progress")), previousProgress);
        progress = std::min(std::max({progress, previousProgress, 0}), 100);
    }

    for (const char *key : {"scene", "mood", "main"})
        keepIfBlank(answer, previous, QLatin1String(key));
    // After an advance these fields belong to the act just closed, so the old values must not be
    // carried into the new one.
    if (!advanced) {
        for (const char *key : {"chapter", "chapterGoal", "stakes", "recap"})
            keepIfBlank(answer, previous, QLatin1String(key));
    }

    QString recap = readText(answer.value(QLatin1String("recap")));
    if (recap.isEmpty() && !advanced)
        recap = readText(previous.value(QLatin1String("recap")));
    answer.insert(QLatin1String("recap"), cutTrimmed(recap, 300));

    // An empty list leaves the previous one in place, so an answer can't clear events or hints. If
    // the previous state has none either, the undefined value makes insert() drop the key.
    answer.insert(QLatin1String("events"), events.isEmpty() ? previous.value(QLatin1String("events")) : events);
    answer.insert(QLatin1String("hints"), hints.isEmpty() ? previous.value(QLatin1String("hints")) : hints);

    // The ending.
    const bool answerClaims = isTrue(answer.value(QLatin1String("finished")));
    const bool previousFinished = isTrue(previous.value(QLatin1String("finished")));
    bool ended = false;
    // Death or an ending already on record settles the matter before the answer's own claim is
    // looked at.
    if (!alive || context.storyFinished || previousFinished) {
        ended = true;
        progress = 100;
    } else if (answerClaims) {
        // Tested with the act before this answer. In a story that needs 3 acts, an answer that
        // moves from act 2 to 3 and also claims the end is still too early: act becomes 3 and
        // progress 0.
        if (!persist || currentAct >= minActsForEnding(context.storyLength)) {
            ended = true;
            progress = 100;
        } else {
            // Too early for an ending: the model's ending opens the next act.
            act = nextAct;
            // Drops the ending's chapter texts, including those carried over above, so that the
            // next act doesn't open under them.
            for (const char *key : {"chapter", "chapterGoal", "stakes"})
                answer.remove(QLatin1String(key));
            progress = 0;
            // Makes the code below treat this as an ordinary act change, with a card and a stall
            // count of 0.
            advanced = true;
        }
    }
    answer.insert(QLatin1String("act"), act);
    answer.insert(QLatin1String("progress"), progress);
    answer.insert(QLatin1String("finished"), ended);
    // Dead goes before finished, since a dead player also sets ended.
    answer.insert(QLatin1String("status"),
                  !alive ? QStringLiteral("dead") : ended ? QStringLiteral("finished") : QStringLiteral("active"));

    answer.insert(QLatin1String("length"), context.storyLength);
    const QString dailyTask = readText(answer.value(QLatin1String("dailyTask")));
    answer.insert(QLatin1String("dailyTask"), dailyTask);
    // Without a task there is nothing to be done, so a stray true is dropped.
    answer.insert(QLatin1String("dailyTaskDone"),
                  !dailyTask.isEmpty() && answer.value(QLatin1String("dailyTaskDone")).toBool());
    // An affinity that is missing or out of range falls back to the previous one, and that one to
    // 0.
    const int previousAffinity =
        wholeNumberWithin(previous.value(QLatin1String("affinity")), 0, kMaxAffinity).value_or(0);
    answer.insert(QLatin1String("affinity"),
                  wholeNumberWithin(answer.value(QLatin1String("affinity")), 0, kMaxAffinity).value_or(previousAffinity));

    result.state = answer;
    result.act = act;
    result.actAdvanced = advanced;
    result.actClosed = advanced || ended;
    result.ended = ended;
    result.alive = alive;
    result.progress = progress;

    if (persist) {
        // Only a closed act or higher progress counts as movement. Otherwise the count rises by
        // one; clamping to kMaxStalledTurns - 1 first keeps the sum within the maximum. Without a
        // previous state the count stays as it was.
        if (result.actClosed || progress > previousProgress)
            result.stalledTurns = 0;
        else if (previousHeld)
            result.stalledTurns = std::clamp(context.stalledTurns, 0, kMaxStalledTurns - 1) + 1;

        if (advanced) {
            // The card describes the act left behind: going from 2 to 3 it is for act 2, with the
            // previous chapter and goal. Its events are the old ones plus those new in this
            // answer, without repeats.
            result.cardAct = act - 1;
            result.cardChapter = previousChapter;
            result.cardGoal = previousGoal;
            result.cardEvents = previousEvents;
            for (const QString &event : textsOf(answer.value(QLatin1String("events")))) {
                if (!result.cardEvents.contains(event))
                    result.cardEvents.append(event);
            }
        }
        // A story that had already finished gets no second Finished mark, while a dead player is
        // marked in either case.
        if (ended) {
            if (!alive)
                result.endMark = EndMark::Dead;
            else if (!context.storyFinished)
                result.endMark = EndMark::Finished;
        }
    }
    return result;
}

QJsonObject normalizedStoredState(const QJsonObject &state)
{
    // An empty state is returned untouched, since the path below would fill it with default
    // fields.
    if (isStoryStateEmpty(state))
        return state;
    StateApplyContext context;
    context.persist = false;
    context.storyLength = readText(state.value(QLatin1String("length")));
    // Goes through text so that a stored state meets the same parser and field rules as a model
    // answer. If it can't be read, the result is an empty object.
    const StateApplication applied = applyStateText(compactJson(state), context);
    return applied.ok ? applied.state : QJsonObject();
}

void noteNewDay(QJsonObject &state, int oldDay, int newDay)
{
    // Only a later day reopens the task; the same or an earlier day leaves the flag alone.
    if (newDay > oldDay)
        state.insert(QLatin1String("dailyTaskDone"), false);
}

QString speakerFromState(const QJsonObject &state, const QString &preset, const QString &current)
{
    if (preset == QLatin1String(kPresetGlass))
        return Content::glassSpeaker();
    // The first character with a non-blank name speaks; if none has one, the current speaker
    // stays.
    for (const QJsonValue &element : state.value(QLatin1String("characters")).toArray()) {
        const QString name = readText(element.toObject().value(QLatin1String("name")));
        if (!name.isEmpty())
            return name;
    }
    return current;
}

QJsonObject markedFinishedState(QJsonObject state, bool dead)
{
    // Sets all four fields together so that they agree. The state is passed by value, so the
    // caller's object doesn't change.
    state.insert(QLatin1String("finished"), true);
    state.insert(QLatin1String("progress"), 100);
    state.insert(QLatin1String("alive"), !dead);
    state.insert(QLatin1String("status"), dead ? QStringLiteral("dead") : QStringLiteral("finished"));
    return state;
}

QJsonObject markedDeadState(QJsonObject state)
{
    // Leaves finished and progress alone, so stateSaysFinished() answers as it did before.
    state.insert(QLatin1String("alive"), false);
    state.insert(QLatin1String("status"), QStringLiteral("dead"));
    return state;
}

QJsonObject reopenedState(QJsonObject state)
{
    // Removing the key is enough, because stateSaysFinished() looks at nothing else. Act and
    // progress stay as they are.
    state.remove(QLatin1String("finished"));
    state.insert(QLatin1String("alive"), true);
    state.insert(QLatin1String("status"), QStringLiteral("active"));
    return state;
}

bool stateSaysFinished(const QJsonObject &state)
{
    return isTrue(state.value(QLatin1String("finished")));
}

}  // namespace turn
