#include "story/turn/rollback.h"

#include "story/turn/staterequest.h"
#include "story/turn/statevalues.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSettings>

#include <algorithm>

QString RollbackSnapshot::settingsKey(int sessionId)
{
    return QStringLiteral("game/rollback/%1").arg(sessionId);
}

QString RollbackSnapshot::toSettingsValue() const
{
    const QJsonObject object{
        {QStringLiteral("state"), state},
        {QStringLiteral("act"), act},
        {QStringLiteral("day"), day},
        {QStringLiteral("clock"), clock},
        {QStringLiteral("stalled"), stalled},
        {QStringLiteral("finished"), finished},
        {QStringLiteral("dead"), dead},
        {QStringLiteral("user"), user},
        {QStringLiteral("turn"), turn},
    };
    return compactJson(object);
}

std::optional<RollbackSnapshot> RollbackSnapshot::fromSettingsValue(const QString &value)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue turnValue = object.value(QLatin1String("turn"));
    const QJsonValue userValue = object.value(QLatin1String("user"));
    if (!turnValue.isDouble() || !userValue.isString())
        return std::nullopt;

    RollbackSnapshot snapshot;
    snapshot.state = object.value(QLatin1String("state")).toObject();
    snapshot.act = std::max(1, turn::readInt(object.value(QLatin1String("act")), 1));
    snapshot.day = std::max(1, turn::readInt(object.value(QLatin1String("day")), 1));
    snapshot.clock = std::clamp(turn::readInt(object.value(QLatin1String("clock")), 1170), 0, 1439);
    snapshot.stalled = std::max(0, turn::readInt(object.value(QLatin1String("stalled")), 0));
    snapshot.finished = object.value(QLatin1String("finished")).toBool();
    snapshot.dead = object.value(QLatin1String("dead")).toBool();
    snapshot.user = userValue.toString();
    snapshot.turn = turnValue.toInteger(-1);
    return snapshot;
}

bool RollbackSnapshot::matches(const QList<ChatMessage> &history) const
{
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (history.at(i).role == QLatin1String("user"))
            return turn == qint64(i) && history.at(i).content == user;
    }
    return false;
}

void RollbackSnapshot::store(int sessionId) const
{
    if (sessionId < 0)
        return;
    QSettings settings;
    settings.setValue(settingsKey(sessionId), toSettingsValue());
}

std::optional<RollbackSnapshot> RollbackSnapshot::load(int sessionId)
{
    if (sessionId < 0)
        return std::nullopt;
    const QSettings settings;
    const QVariant value = settings.value(settingsKey(sessionId));
    if (!value.isValid())
        return std::nullopt;
    return fromSettingsValue(value.toString());
}

void RollbackSnapshot::remove(int sessionId)
{
    if (sessionId < 0)
        return;
    QSettings settings;
    settings.remove(settingsKey(sessionId));
}
