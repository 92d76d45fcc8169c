#pragma once

#include "services/storyrecords.h"
#include "story/turn/storysetup.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>

#include <optional>

// The story-state request: after every stored narrator reply the relay is
// asked, without streaming, what the story state is now. These are its
// pieces; posting, retrying and dropping stale answers belong to the window.

// The object as compact JSON text (no whitespace outside strings).
QString compactJson(const QJsonObject &object);

// A model answer reduced to the JSON object it holds: fences removed, the
// text cut from the first "{" to the last "}".
QString cleanJsonText(const QString &text);

namespace turn {

// Attempts a request makes before it counts as failed.
constexpr int kStateAttempts = 4;
// An attempt fails when no data moves for this long.
constexpr int kStateTransferTimeoutMs = 45000;
// Dialogue entries sent, and the length each is cut to.
constexpr int kStateDialogueEntries = 10;
constexpr int kStateDialogueEntryLength = 600;

// The pause before attempt + 1 after attempt failed: 1200, 3000 or 6000 ms;
// -1 after the last attempt.
int stateRetryDelayMs(int attempt);

// The system text: the state prompt, the set-up (the name as typed), the
// glass structure for the glass story, the previous state, the progress
// reference, at most one constraint and the length block.
QString stateSystemText(const StorySetup &setup, const StoryProgress &progress, const QJsonObject &state);

// The user text: the last ten history entries as dialogue lines.
QString stateUserText(const QList<ChatMessage> &history);

// The serialised request body. progress.playerLines counts the player lines
// of the whole story; history may hold only its most recent part.
QByteArray buildStateRequestBody(const StorySetup &setup, StoryProgress progress, const QJsonObject &state,
                                 const QList<ChatMessage> &history, const QString &model);

// The POST request to the relay's chat-completions endpoint: JSON content,
// the application token when there is one, the transfer timeout.
QNetworkRequest stateRequest(const QString &endpoint, const QString &appToken);

// The answer text of a non-streamed chat-completions reply body: the first
// choice's message content, else its "text"; empty when there is none.
QString stateAnswerText(const QByteArray &replyBody);

// The JSON object an answer text holds after cleaning; nothing for blank
// text, text that is no JSON, or JSON that is no object.
std::optional<QJsonObject> parseStateAnswer(const QString &answerText);

// True when the answer text holds a JSON object after cleaning.
bool isStateAnswer(const QString &answerText);

}  // namespace turn
