/*
 * Tracks a wait during which the page is covered and the input disabled. beginWorld() starts it,
 * and both endWorld() and the safety timer finish it through close(). Nothing here enables the
 * inputs again: that is left to the receiver of released() or the caller of reset().
 */
#include "story/presentation/loadinggate.h"

#include "story/presentation/loadingoverlay.h"

#include <QTimerEvent>
#include <QWidget>

LoadingGate::LoadingGate(QObject *parent, int safetyLimitMs)
    : QObject(parent)
    , m_safetyLimitMs(safetyLimitMs)
{
}

void LoadingGate::setInputs(QWidget *input, QWidget *sendButton)
{
    m_input = input;
    m_sendButton = sendButton;
}

void LoadingGate::killSafetyTimer()
{
    if (m_timerId > 0)
        killTimer(m_timerId);
    m_timerId = 0;
}

void LoadingGate::beginWorld()
{
    m_shown = true;
    m_worldPending = true;
    if (m_input) {
        m_input->clearFocus();
        m_input->setEnabled(false);
    }
    if (m_sendButton)
        m_sendButton->setEnabled(false);
    if (m_overlay)
        m_overlay->cover(QStringLiteral("正在生成世界"), QStringLiteral("人物、关系与头像正在落定，请稍候"));
    // The old timer goes first, or its id would be lost and it would keep firing.
    killSafetyTimer();
    m_timerId = startTimer(m_safetyLimitMs, Qt::CoarseTimer);
}

void LoadingGate::endWorld()
{
    if (!m_worldPending)
        return;
    m_worldPending = false;
    if (m_avatarPending)
        return;
    close();
}

void LoadingGate::beginAvatar()
{
    // Every portrait is already in place when this is asked: the gate opens and
    // settles in the same step, leaving a world gate that is still open as it is.
    m_avatarPending = false;
    if (!m_worldPending && m_shown)
        close();
}

void LoadingGate::close()
{
    m_shown = false;
    killSafetyTimer();
    if (m_overlay)
        m_overlay->hide();
    // Emitted last, so receivers already see the gate closed and the timer stopped.
    emit released();
}

void LoadingGate::reset()
{
    m_shown = false;
    m_worldPending = false;
    m_avatarPending = false;
    killSafetyTimer();
    if (m_overlay)
        m_overlay->hide();
}

void LoadingGate::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId || m_timerId == 0) {
        QObject::timerEvent(event);
        return;
    }
    // QObject timers repeat, so the limit has to be killed to fire once.
    killSafetyTimer();
    m_worldPending = false;
    m_avatarPending = false;
    close();
}
