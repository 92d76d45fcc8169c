#pragma once

#include <QObject>
#include <QPointer>

class LoadingOverlay;
class QTimerEvent;
class QWidget;

// The world gate: while a new story's opening and first story state are being
// made, the game page lies under the loading overlay and the input is locked.
// A safety limit (120 s) closes the gate in any case, so a lost reply never
// locks the page for good.
//
// The portrait gate waits for portraits that are still loading. Portraits are
// stock pictures loaded synchronously, so it has nothing to wait for and
// settles as soon as it is asked to open.
class LoadingGate : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultSafetyLimitMs = 120000;

    explicit LoadingGate(QObject *parent = nullptr, int safetyLimitMs = kDefaultSafetyLimitMs);

    void setOverlay(LoadingOverlay *overlay) { m_overlay = overlay; }
    // The input and the send button locked while the gate is up.
    void setInputs(QWidget *input, QWidget *sendButton);

    bool isShown() const { return m_shown; }           // the overlay is up, input locked
    bool worldPending() const { return m_worldPending; }  // sending is refused
    bool avatarPending() const { return m_avatarPending; }
    bool safetyTimerRunning() const { return m_timerId != 0; }

    // Opens the world gate; opening it again restarts the safety limit.
    void beginWorld();
    // Closes the world gate if it is open, and emits released().
    void endWorld();
    // Opens the portrait gate, which settles at once (see above).
    void beginAvatar();
    // A story was started or opened: closed directly, timer killed, overlay
    // hidden; released() is not emitted.
    void reset();

signals:
    // The gate closed (ended or timed out): the turn state decides again what
    // the input allows, and the input may take the focus.
    void released();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void killSafetyTimer();
    void close();

    QPointer<LoadingOverlay> m_overlay;
    QPointer<QWidget> m_input;
    QPointer<QWidget> m_sendButton;
    int m_safetyLimitMs;
    int m_timerId = 0;
    bool m_shown = false;
    bool m_worldPending = false;
    bool m_avatarPending = false;
};
