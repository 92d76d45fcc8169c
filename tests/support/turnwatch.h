#pragma once

// The longest turn the event loop spent on one thing while the watch ran:
// the longest stretch between two ticks of a short timer. Tests bound it
// loosely (the machine is shared); benchmarks print it.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class TurnWatch : public QObject
{
public:
    explicit TurnWatch(int intervalMs = 5)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }

    // The longest stretch so far, the one since the last tick included.
    double longestMs() const { return std::max(m_longest, m_clock.nsecsElapsed() / 1e6 - m_last); }

    void restart()
    {
        m_longest = 0;
        m_clock.restart();
        m_last = 0;
    }

private:
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};
