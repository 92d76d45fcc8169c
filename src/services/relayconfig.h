#pragma once

#include "services/storyrecords.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>

// Where the chat-completions relay lives and how to talk to it. Every
// chat-completions request of the program (the streamed narrator, titles and
// translations, and the non-streamed story-state request) is built from these
// helpers, so they all speak the same wire format.

// The model sent when none is configured.
inline constexpr char DefaultRelayModel[] = "deepseek-chat";

// Environment variables that override the settings below when not blank.
inline constexpr char RelayUrlEnvVar[] = "QUILLHOLLOW_RELAY_URL";
inline constexpr char RelayTokenEnvVar[] = "QUILLHOLLOW_RELAY_TOKEN";
inline constexpr char RelayModelEnvVar[] = "QUILLHOLLOW_RELAY_MODEL";

// Settings keys of the relay configuration.
inline constexpr char RelayEndpointKey[] = "relay/endpoint";
inline constexpr char RelayTokenKey[] = "relay/token";
inline constexpr char RelayModelKey[] = "relay/model";

struct RelayConfig
{
    QString endpoint;  // full URL of the chat-completions resource; empty: no relay
    QString token;     // application token for "x-app-token"; empty: header not sent
    QString model;     // never empty: DefaultRelayModel unless configured

    bool isConfigured() const { return !endpoint.isEmpty(); }
};

// Reads the relay configuration afresh: each value from its environment
// variable when that is set and not blank, else from the settings. Values
// are trimmed.
RelayConfig relayConfig();

// The "messages" array of a chat-completions request: a system message when
// systemPrompt is not empty, then the history in order, then the user text.
QJsonArray chatCompletionMessages(const QString &systemPrompt, const QList<ChatMessage> &history,
                                  const QString &userText);

// A compact JSON request body with "model" (DefaultRelayModel when model is
// empty), "messages", "stream" and "temperature"; "max_tokens" only when
// maxTokens is above 0.
QByteArray chatCompletionBody(const QString &model, const QJsonArray &messages, bool stream,
                              double temperature, int maxTokens = 0);

// A POST request for the relay: content type "application/json", "Accept:
// text/event-stream" when eventStream is set, and "x-app-token" with the
// token's UTF-8 bytes when the token is not empty. The endpoint is parsed
// leniently. A redirect is followed only within the endpoint's origin, so the
// token never reaches another address.
QNetworkRequest chatCompletionRequest(const QString &endpoint, const QString &token, bool eventStream);

// The answer text of a non-streamed reply body: choices[0].message.content,
// or choices[0].text when that is empty; empty when the body holds neither.
QString chatCompletionAnswerText(const QByteArray &body);
