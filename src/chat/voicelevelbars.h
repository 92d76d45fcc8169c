#pragma once

#include <QTimer>
#include <QWidget>

// The animated input-level meter of the recording bar: eight rounded red
// bars whose heights follow the recorder's level, easing towards it on a
// 60 ms animation; at level 0 each bar is a 3-pixel dot.
class VoiceLevelBars : public QWidget
{
    Q_OBJECT
public:
    explicit VoiceLevelBars(QWidget *parent = nullptr);

    // Stores the target level (0 to 1) and starts the animation unless it runs.
    void setLevel(double level);
    // Target, shown level and phase back to 0, the animation stopped, repainted.
    void reset();

    double targetLevel() const { return m_target; }
    double shownLevel() const { return m_shown; }
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();

    QTimer m_timer;
    double m_target = 0.0;
    double m_shown = 0.0;
    double m_phase = 0.0;
};
