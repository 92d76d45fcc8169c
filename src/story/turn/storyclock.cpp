/*
 * Moves the story's day and time of day forward within limits and turns the clock into text.
 * stepStoryClock settles the day first and the time second, because a new day lifts the limits
 * that hold within one day. A day written as text goes through parseChineseNumber, whose 0 means
 * unreadable and leaves the day as it was. Clock values are minutes since midnight throughout.
 */
#include "story/turn/storyclock.h"

#include "story/turn/statevalues.h"

#include <QHash>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>

namespace {

// A numeral's position in this string is its value, so indexOf turns 三 into 3 and gives -1 for 十.
const QString &numeralDigits()
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    return digits;
}

}  // namespace

int parseChineseNumber(const QString &text)
{
    static const QRegularExpression notNumeral(QStringLiteral("[^零一二三四五六七八九十0-9]"));
    static const QRegularExpression digitRun(QStringLiteral("\\d+"));

    QString rest = text.trimmed();
    rest.remove(u'第');
    rest.remove(u'天');
    rest.remove(notNumeral);
    if (rest.isEmpty())
        return 0;

    // ASCII digits win over Chinese numerals and only the first run counts; a run too large for
    // int gives 0.
    const QRegularExpressionMatch run = digitRun.match(rest);
    if (run.hasMatch()) {
        bool ok = false;
        const int value = run.captured(0).toInt(&ok);
        return ok ? value : 0;
    }

    if (rest == QStringLiteral("十"))
        return 10;
    const qsizetype ten = rest.indexOf(u'十');
    if (ten < 0)
        return int(numeralDigits().indexOf(rest.at(0)));

    // The digit before 十 multiplies it and the digit after is added: 二十三 gives 2 * 10 + 3 = 23,
    // while 十五 keeps the default 10 and gives 15.
    int tens = 10;
    if (ten > 0) {
        const qsizetype before = numeralDigits().indexOf(rest.at(ten - 1));
        if (before > 0)
            tens = int(before) * 10;
    }
    int value = tens;
    if (ten + 1 < rest.size()) {
        const qsizetype after = numeralDigits().indexOf(rest.at(ten + 1));
        if (after >= 0)
            value += int(after);
    }
    return value;
}

namespace turn {

QString clockText(int clock)
{
    return QStringLiteral("%1:%2").arg(clock / 60, 2, 10, QLatin1Char('0')).arg(clock % 60, 2, 10, QLatin1Char('0'));
}

// Each bound belongs to the later period: 299 is still 凌晨, 300 (05:00) is already 清早.
QString periodText(int clock)
{
    if (clock < 300)
        return QStringLiteral("凌晨");
    if (clock < 480)
        return QStringLiteral("清早");
    if (clock < 660)
        return QStringLiteral("上午");
    if (clock < 780)
        return QStringLiteral("中午");
    if (clock < 1020)
        return QStringLiteral("下午");
    if (clock < 1140)
        return QStringLiteral("傍晚");
    if (clock < 1380)
        return QStringLiteral("晚上");
    return QStringLiteral("深夜");
}

bool mentionsSleep(const QString &reply)
{
    static const char16_t *const words[] = {u"睡", u"过夜", u"天亮", u"第二天", u"醒来", u"通宵"};
    for (const char16_t *word : words) {
        if (reply.contains(QStringView(word)))
            return true;
    }
    return false;
}

StoryTime stepStoryClock(StoryTime now, const QJsonObject &state, const QString &lastReply)
{
    now.day = std::clamp(now.day, kMinDay, kMaxDay);
    now.clock = std::clamp(now.clock, 0, kLastMinuteOfDay);
    const int latestDay = std::min(now.day + 2, kMaxDay);

    int proposedDay = now.day;
    if (state.contains(QLatin1String("day"))) {
        const QJsonValue day = state.value(QLatin1String("day"));
        if (day.isDouble()) {
            if (const auto whole = wholeNumber(day))
                proposedDay = *whole;
        } else if (day.isString()) {
            const int parsed = parseChineseNumber(day.toString());
            if (parsed > 0)
                proposedDay = parsed;
        }
    }
    // From day 3, a proposed 9 becomes 5 and a proposed 1 stays 3.
    const int newDay = std::clamp(proposedDay, now.day, latestDay);

    static const QRegularExpression timePattern(QStringLiteral("(\\d{1,2})[：:](\\d{1,2})"));
    int proposed = now.clock;
    const QRegularExpressionMatch match = timePattern.match(state.value(QLatin1String("time")).toString().trimmed());
    if (match.hasMatch()) {
        // Out-of-range parts are clamped, not rejected: "25:70" reads as 23:59.
        const int hours = std::clamp(match.captured(1).toInt(), 0, 23);
        const int minutes = std::clamp(match.captured(2).toInt(), 0, 59);
        proposed = hours * 60 + minutes;
    }

    // On a new day an earlier time is accepted too; without a readable time the clock keeps its
    // old value.
    if (newDay > now.day)
        return StoryTime{newDay, proposed};

    // From 19:30 (1170) a proposed 23:00 (1380) is 210 minutes ahead and becomes 1350, which is
    // 22:30.
    if (proposed - now.clock > 180 && !mentionsSleep(lastReply))
        proposed = now.clock + 180;
    // The fixed seed 0 keeps Qt's per-process random hash seed out of the step; & 3 adds 0 to 3 to
    // the minimum of 2.
    if (proposed <= now.clock)
        proposed = now.clock + 2 + int(qHash(lastReply, 0) & 3);

    StoryTime next{now.day, proposed};
    // Only the small step above can pass midnight: 1439 + 2 = 1441 becomes minute 1 of the next
    // day.
    if (next.clock > kLastMinuteOfDay) {
        next.clock -= kLastMinuteOfDay + 1;
        next.day = std::min(next.day + 1, kMaxDay);
    }
    return next;
}

}  // namespace turn
