/*
 * Reads single JSON values of whatever type arrived and turns them into text, flags or numbers
 * within range. Values of the wrong type give an empty text, no value or the caller's fallback
 * instead of an error, and the two clamping readers share clampedNumber.
 */
#include "story/turn/statevalues.h"

#include "ui/displaytext.h"

#include <algorithm>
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
    // Checked before the cast, because converting a double outside the int range is undefined
    // behaviour in C++.
    if (number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}

int readInt(const QJsonValue &value, int fallback)
{
    return wholeNumber(value).value_or(fallback);
}

namespace {

// A number kept within [low, high], a fraction cut down first.
int clampedNumber(double number, int low, int high)
{
    // Both bounds are compared as doubles before the cast, so huge or infinite numbers never reach
    // it; 7.9 within 0 to 10 gives 7.
    if (number <= double(low))
        return low;
    if (number >= double(high))
        return high;
    return int(std::floor(number));
}

}  // namespace

std::optional<int> wholeNumberWithin(const QJsonValue &value, int low, int high)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number)
        return std::nullopt;
    // Unlike in wholeNumber, a whole number beyond the int range is clamped: 1e12 gives high.
    return clampedNumber(number, low, high);
}

int storedNumber(const QJsonValue &value, int low, int high, int fallback)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return fallback;
    } else {
        return fallback;
    }
    // NaN fails both comparisons in clampedNumber and would reach the cast.
    if (std::isnan(number))
        return fallback;
    return clampedNumber(number, low, high);
}

bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

QString cutTrimmed(const QString &text, int maxUnits)
{
    return cutText(text, maxUnits).trimmed();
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
