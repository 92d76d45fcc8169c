#include "story/turn/statevalues.h"

#include <cmath>
#include <limits>

namespace turn {

QString readText(const QJsonValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

bool isBlank(const QJsonValue &value)
{
    return readText(value).isEmpty();
}

std::optional<int> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number)
        return std::nullopt;
    if (number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}

int readInt(const QJsonValue &value, int fallback)
{
    return wholeNumber(value).value_or(fallback);
}

bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

QString cutText(const QString &text, int maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    qsizetype cut = qMax(0, maxUnits);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut);
}

bool isStoryStateEmpty(const QJsonObject &state)
{
    for (auto it = state.begin(); it != state.end(); ++it) {
        if (it.key() != QLatin1String("player"))
            return false;
    }
    return true;
}

}  // namespace turn
