/*
 * Keeps the state before the last player line as JSON in the settings and reads it back for an
 * undo. store() and load() are the two ends of that path, with toSettingsValue() and
 * fromSettingsValue() converting in between. A loaded snapshot says nothing about whether it still
 * fits the story; matches() has to confirm that against the history.
 */
#include "story/turn/rollback.h"

#include "story/turn/stateapply.h"
#include "story/turn/staterequest.h"
#include "story/turn/statevalues.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QSettings>


QString RollbackSnapshot::settingsKey(int sessionId)
{
    return QStringLiteral("game/rollback/%1").arg(sessionId);
}

QString RollbackSnapshot::toSettingsValue() const
{
    // These keys are read back by name in fromSettingsValue(), so a renamed key must change in
    // both places.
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
    // The line and its index are what matches() compares, so a record without either is no
    // snapshot. Other missing fields are tolerated.
    if (!turnValue.isDouble() || !userValue.isString())
        return std::nullopt;

    // The settings file is outside data like any stored story: every value
    // comes back within its range, and the state is read the way a reopened
    // story's state is.
    RollbackSnapshot snapshot;
    snapshot.state = turn::normalizedStoredState(object.value(QLatin1String("state")).toObject());
    // The last arguments here and below repeat the defaults of the struct's fields: act 1, day 1,
    // clock 1170, stalled 0.
    snapshot.act = turn::storedNumber(object.value(QLatin1String("act")), turn::kMinAct, turn::kMaxAct, 1);
    snapshot.day = turn::storedNumber(object.value(QLatin1String("day")), turn::kMinDay, turn::kMaxDay, 1);
    snapshot.clock = turn::storedNumber(object.value(QLatin1String("clock")), 0, turn::kLastMinuteOfDay, 1170);
    snapshot.stalled = turn::storedNumber(object.value(QLatin1String("stalled")), 0, turn::kMaxStalledTurns, 0);
    snapshot.finished = object.value(QLatin1String("finished")).toBool();
    snapshot.dead = object.value(QLatin1String("dead")).toBool();
    snapshot.user = userValue.toString();
    // A number that isn't whole becomes -1, which equals no history index, so matches() then
    // refuses the snapshot.
    snapshot.turn = turnValue.toInteger(-1);
    return snapshot;
}

bool RollbackSnapshot::matches(const QList<ChatMessage> &history, int earlierEntries) const
{
    // Searches from the end and lets the first player line it meets decide; older lines are not
    // tried. With 40 earlier entries and that line at i = 4, turn must be 44. Comparing the text
    // as well catches a different line at the same index. A history without a player line matches
    // nothing.
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (history.at(i).role == QLatin1String("user"))
            return turn == qint64(earlierEntries) + i && history.at(i).content == user;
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
    // An invalid value means that no entry exists under this key, as after remove().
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
