/*
 * Paints a meter whose bars ease towards a target level. setLevel() only stores the target and
 * keeps the timer running; each tick moves the shown level and the ripple phase, which painting
 * then reads. The bars keep rippling at a steady level until reset() or hiding stops the timer.
 */
#include "chat/voicelevelbars.h"

#include <QPainter>

#include <cmath>

namespace {

// One weight per bar, tallest near the middle; BarCount must not exceed the array's size.
constexpr double weights[8] = {0.32, 0.55, 0.82, 1.0, 0.86, 0.62, 0.44, 0.30};
constexpr int BarCount = 8;
constexpr double BarGap = 3.0;

}  // namespace

VoiceLevelBars::VoiceLevelBars(QWidget *parent) : QWidget(parent)
{
    m_timer.setInterval(60);
    connect(&m_timer, &QTimer::timeout, this, &VoiceLevelBars::tick);
    setFixedSize(66, 18);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background:transparent;"));
}

void VoiceLevelBars::setLevel(double level)
{
    m_target = level;
    if (!m_timer.isActive())
        m_timer.start();
}

void VoiceLevelBars::reset()
{
    m_target = 0.0;
    m_shown = 0.0;
    m_phase = 0.0;
    m_timer.stop();
    update();
}

void VoiceLevelBars::tick()
{
    // Each tick closes 40% of the gap: from 0 towards 1 the shown level goes 0.4, 0.64, 0.784.
    m_shown += (m_target - m_shown) * 0.4;
    m_phase += 0.35;
    update();
}

void VoiceLevelBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill(0xC0, 0x39, 0x2B);
    fill.setAlpha(220);
    painter.setBrush(fill);
    const double w = width();
    const double h = height();
    const double barWidth = (w - BarGap * (BarCount - 1)) / BarCount;
    for (int i = 0; i < BarCount; ++i) {
        // The ripple factor stays within 0.56 to 1, so at level 1 the tallest bar reaches at most
        // 15 + 3 = 18 pixels, the full height.
        const double barHeight = (0.78 + 0.22 * std::sin(0.85 * i + m_phase)) * m_shown * (h - 3) * weights[i] + 3;
        const QRectF bar(i * (barWidth + BarGap), (h - barHeight) / 2, barWidth, barHeight);
        painter.drawRoundedRect(bar, barWidth / 2, barWidth / 2);
    }
}

void VoiceLevelBars::hideEvent(QHideEvent *event)
{
    // The levels are kept; the next setLevel() starts the animation again.
    m_timer.stop();
    QWidget::hideEvent(event);
}
