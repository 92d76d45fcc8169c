// The loading gates of the game page. While a new story's opening and first
// story state are being made, the page lies under the loading overlay and the
// input is locked (the world gate); a safety limit closes it in any case, so a
// lost reply never locks the page for good. The frame's timerEvent ends the
// gate when that limit fires.
#include "app/mainwindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int kWorldGateLimitMs = 120000;

// Takes the overlay down and gives the input back to the turn state.
void closeGate(MainWindow &w)
{
    w.m_gateShown = false;
    if (w.m_gateTimerId > 0)
        w.killTimer(w.m_gateTimerId);
    w.m_gateTimerId = 0;
    if (w.m_loadOverlay)
        w.m_loadOverlay->hide();
    w.updateSendState();
    if (!w.m_storyFinished && w.m_inputEdit)
        w.m_inputEdit->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void MainWindow::beginWorldGate()
{
    m_gateShown = true;
    m_worldPending = true;

    if (m_loadTitle)
        m_loadTitle->setText(QStringLiteral("正在生成世界"));
    if (m_loadSub)
        m_loadSub->setText(QStringLiteral("人物、关系与头像正在落定，请稍候"));
    if (m_loadProgress)
        m_loadProgress->setRange(0, 0);  // busy

    if (m_inputEdit) {
        m_inputEdit->clearFocus();
        m_inputEdit->setEnabled(false);
    }
    if (m_sendButton)
        m_sendButton->setEnabled(false);
    // The button's text and the hint say the page is waiting.
    updateSendState();

    if (m_loadOverlay && m_gamePage) {
        m_loadOverlay->setGeometry(0, 0, m_gamePage->width(), m_gamePage->height());
        m_loadOverlay->raise();
        m_loadOverlay->show();
        m_loadOverlay->setFocus(Qt::OtherFocusReason);
    }

    // Opening again restarts the limit; never two timers.
    if (m_gateTimerId > 0)
        killTimer(m_gateTimerId);
    m_gateTimerId = startTimer(kWorldGateLimitMs, Qt::CoarseTimer);
}

void MainWindow::endWorldGate()
{
    if (!m_worldPending)
        return;
    m_worldPending = false;
    if (m_avatarPending)
        return;  // the portrait gate keeps the overlay up
    closeGate(*this);
}

// The portrait gate waits for portraits still loading. The portraits are
// compiled-in pictures, loaded while the dossiers were drawn, so every job is
// done when this is asked: the gate settles in the step it opens. An open
// world gate stays as it is.
void MainWindow::beginAvatarGate()
{
    m_avatarPending = false;
    if (m_gateShown && !m_worldPending)
        closeGate(*this);
}
