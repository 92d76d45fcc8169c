/*
 * Builds the request that asks the model for the current story state and reads its answer back.
 * buildStateRequestBody joins the system text, with set-up, previous state and constraints, and
 * the user text, with the latest dialogue, into one body. On the way back stateAnswerText takes
 * the text out of the reply, and parseStateAnswer cleans it before turning it into an object. The
 * functions keep nothing between calls.
 */
#include "story/turn/staterequest.h"

#include "services/relayconfig.h"
#include "story/setup/storypresets.h"
#include "story/turn/narratortexts.h"
#include "story/turn/pacing.h"
#include "story/turn/statevalues.h"
#include "story/turn/storyclock.h"
#include "story/turn/systemprompt.h"
#include "story/turn/turntexts.h"
#include "ui/displaytext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString cleanJsonText(const QString &text)
{
    QString cleaned = text.trimmed();
    // Removing the fences leaves a language tag such as "json" behind; the cut from the first to
    // the last brace then drops it together with any surrounding prose. Without a closing brace
    // the text stays whole, for the parser to judge.
    cleaned.remove(QStringLiteral("```"));
    if (!cleaned.isEmpty()) {
        const qsizetype first = cleaned.indexOf(u'{');
        if (first >= 0) {
            const qsizetype last = cleaned.lastIndexOf(u'}');
            if (last > first)
                cleaned = cleaned.mid(first, last - first + 1);
        }
    }
    return cleaned.trimmed();
}

namespace turn {

int stateRetryDelayMs(int attempt)
{
    // Attempts count from 0, so the 4 of kStateAttempts have three pauses between them; a
    // different number of attempts needs matching cases here.
    switch (attempt) {
    case 0:
        return 1200;
    case 1:
        return 3000;
    case 2:
        return 6000;
    default:
        return -1;
    }
}

QString stateSystemText(const StorySetup &setup, const StoryProgress &progress, const QJsonObject &state)
{
    QString system = statePromptText();
    system += QStringLiteral("\n\n")
              + setupText(setup.playerName, setup.gender, setup.persona, setup.world, setup.goal);
    if (setup.preset == QLatin1String(kPresetGlass))
        system += QStringLiteral("\n\n【本故事既定结构】\n") + glassStructureText();
    system += QStringLiteral("\n\n【既有剧情档案】\n")
              + (isStoryStateEmpty(state) ? QStringLiteral("（空）") : compactJson(state));
    system += text::progressReference().arg(QString::number(progress.playerLines), QString::number(progress.day),
                                            clockText(progress.clock));
    const int minActs = minActsForEnding(setup.storyLength);
    // The order matters, since only the first match is added: a story with both flags set gets the
    // dead constraint. The act floor comes last; act 2 with a minimum of 4 fills in 2, 4 and 3.
    if (progress.dead)
        system += text::deadStateConstraint();
    else if (progress.finished)
        system += text::finishedStateConstraint();
    else if (progress.act < minActs)
        system += text::actFloorStateConstraint().arg(QString::number(progress.act), QString::number(minActs),
                                                      QString::number(progress.act + 1));
    system += QStringLiteral("\n\n") + lengthBlock(setup.storyLength);
    return system;
}

QString stateUserText(const QList<ChatMessage> &history)
{
    QStringList lines;
    // With 25 entries and a limit of 10 the loop starts at 15; with 6 the difference is -4 and
    // qMax raises it to 0.
    for (qsizetype i = qMax<qsizetype>(0, history.size() - kStateDialogueEntries); i < history.size(); ++i) {
        const ChatMessage &message = history.at(i);
        const QString prefix = message.role == QLatin1String("user") ? QStringLiteral("玩家：") : QStringLiteral("故事：");
        lines.append(prefix + cutText(message.content.trimmed(), kStateDialogueEntryLength));
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("（还没有对话）"));
    return QStringLiteral("【最近对话】\n") + lines.join(QStringLiteral("\n\n")) + text::stateAnswerRequest();
}

QByteArray buildStateRequestBody(const StorySetup &setup, StoryProgress progress, const QJsonObject &state,
                                 const QList<ChatMessage> &history, const QString &model)
{
    // No history entries travel as messages of their own: the dialogue is
    // inside the user text.
    const QJsonArray messages =
        chatCompletionMessages(stateSystemText(setup, progress, state), {}, stateUserText(history));
    return chatCompletionBody(model, messages, false, 0.2, 2000);
}

QNetworkRequest stateRequest(const QString &endpoint, const QString &appToken)
{
    QNetworkRequest request = chatCompletionRequest(endpoint, appToken, false);
    request.setTransferTimeout(kStateTransferTimeoutMs);
    return request;
}

QString stateAnswerText(const QByteArray &replyBody)
{
    return chatCompletionAnswerText(replyBody);
}

std::optional<QJsonObject> parseStateAnswer(const QString &answerText)
{
    if (answerText.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(cleanJsonText(answerText).toUtf8(), &error);
    // Text without braces can still be valid JSON, such as [1, 2], so being an object is tested
    // apart from the parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool isStateAnswer(const QString &answerText)
{
    return parseStateAnswer(answerText).has_value();
}

}  // namespace turn
