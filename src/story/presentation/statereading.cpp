/*
 * Lets callers test a story-state value with a plain isEmpty(): anything absent, mistyped or blank
 * drops out here and raises no error.
 */
#include "story/presentation/statereading.h"

#include <QJsonArray>
#include <QJsonValue>

QString stateText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

QStringList stateTextList(const QJsonObject &object, const QString &key)
{
    QStringList out;
    const QJsonValue value = object.value(key);
    // A lone string under the key gives an empty list, not a list of one.
    if (!value.isArray())
        return out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            continue;
        const QString text = element.toString().trimmed();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}
