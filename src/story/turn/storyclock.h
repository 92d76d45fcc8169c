#pragma once

#include <QJsonObject>
#include <QString>

// The story clock: a day number and a time of day in minutes. The model
// proposes both with every story state; they are accepted only within limits.

namespace turn {

// "HH:MM" for minutes of the day (1170 gives "19:30").
QString clockText(int clock);

// The period of the day: 凌晨, 清早, 上午, 中午, 下午, 傍晚, 晚上 or 深夜.
QString periodText(int clock);

// True when the reply speaks of sleep or the next day, which allows a
// same-day jump of more than three hours.
bool mentionsSleep(const QString &reply);

struct StoryTime
{
    int day = 1;
    int clock = 1170;
};

// Moves the clock by a story state's "day" and "time": the day never goes
// back and grows by at most two; within a day the time never goes back and
// jumps at most 180 minutes unless the last reply mentions sleep; a turn
// without a usable later time still moves 2 to 5 minutes, the same step for
// the same reply text. The day stays within kMinDay .. kMaxDay, whatever it
// was before.
StoryTime stepStoryClock(StoryTime now, const QJsonObject &state, const QString &lastReply);

}  // namespace turn

// A day number written in ASCII digits or Chinese numerals up to 九十九
// ("第三天" gives 3, "二十三" 23, "第12天" 12); 0 when none can be read.
int parseChineseNumber(const QString &text);
