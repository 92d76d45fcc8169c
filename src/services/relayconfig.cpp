/*
 * Resolves the relay's address, token and model, shapes the request and its JSON body, and reads
 * the text out of a complete reply. The results chain: chatCompletionMessages() makes the array
 * that chatCompletionBody() wraps, and chatCompletionRequest() supplies the URL and headers to
 * post that body with. Nothing is sent or cached here, and the functions share no state.
 */
#include "services/relayconfig.h"

#include "services/originboundrequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>

namespace {

QString configValue(const char *envVar, const char *settingsKey, const QSettings &settings)
{
    const QString fromEnv = qEnvironmentVariable(envVar).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    return settings.value(QLatin1String(settingsKey)).toString().trimmed();
}

QJsonObject messageObject(const QString &role, const QString &content)
{
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

}  // namespace

RelayConfig relayConfig()
{
    // A default-constructed QSettings locates its store by the application's organization and
    // application names, so both must be set before this runs.
    const QSettings settings;
    RelayConfig config;
    config.endpoint = configValue(RelayUrlEnvVar, RelayEndpointKey, settings);
    config.token = configValue(RelayTokenEnvVar, RelayTokenKey, settings);
    config.model = configValue(RelayModelEnvVar, RelayModelKey, settings);
    if (config.model.isEmpty())
        config.model = QLatin1String(DefaultRelayModel);
    return config;
}

QJsonArray chatCompletionMessages(const QString &systemPrompt, const QList<ChatMessage> &history,
                                  const QString &userText)
{
    QJsonArray messages;
    if (!systemPrompt.isEmpty())
        messages.append(messageObject(QStringLiteral("system"), systemPrompt));
    for (const ChatMessage &entry : history)
        messages.append(messageObject(entry.role, entry.content));
    // The new text must come last: the relay answers the final user message, with the earlier
    // entries as context.
    messages.append(messageObject(QStringLiteral("user"), userText));
    return messages;
}

QByteArray chatCompletionBody(const QString &model, const QJsonArray &messages, bool stream,
                              double temperature, int maxTokens)
{
    QJsonObject body;
    body.insert(QStringLiteral("model"), model.isEmpty() ? QLatin1String(DefaultRelayModel) : model);
    body.insert(QStringLiteral("messages"), messages);
    body.insert(QStringLiteral("stream"), stream);
    body.insert(QStringLiteral("temperature"), temperature);
    // With 0 or a negative value the key is left out, which leaves the length limit to the relay.
    if (maxTokens > 0)
        body.insert(QStringLiteral("max_tokens"), maxTokens);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QNetworkRequest chatCompletionRequest(const QString &endpoint, const QString &token, bool eventStream)
{
    QNetworkRequest request = originBoundRequest(QUrl(endpoint.trimmed(), QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (eventStream)
        request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("text/event-stream"));
    const QString trimmedToken = token.trimmed();
    if (!trimmedToken.isEmpty())
        request.setRawHeader(QByteArrayLiteral("x-app-token"), trimmedToken.toUtf8());
    return request;
}

QString chatCompletionAnswerText(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Broken JSON and an empty answer both come back as an empty text, so a caller can't tell them
    // apart by the result alone.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonArray choices = doc.object().value(QStringLiteral("choices")).toArray();
    if (choices.isEmpty())
        return {};
    // Missing keys and wrong types turn into empty objects or strings along this chain, so no step
    // needs its own check. For {"choices":[{"text":"Hi"}]} the message is absent, content is
    // empty, and "Hi" is returned below.
    const QJsonObject first = choices.at(0).toObject();
    const QString content =
        first.value(QStringLiteral("message")).toObject().value(QStringLiteral("content")).toString();
    if (!content.isEmpty())
        return content;
    return first.value(QStringLiteral("text")).toString();
}
