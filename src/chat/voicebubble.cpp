/*
 * Draws a voice bubble and drives the one shared player behind it. playVoiceBubble either toggles
 * the active bubble or writes the bytes to a file, opens it in the player and makes the bubble
 * active. From then on a timer polls the player every 80 ms, moves the progress bar and notices
 * the end. Resetting a bubble does not touch the player, so code that wants silence must also stop
 * and close it.
 */
#include "chat/voicebubble.h"

#include "platform/alsaplayer.h"
#include "platform/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

const QString IdleTip = QStringLiteral("点击播放");
const QString PlayingTip = QStringLiteral("播放中 · 点击暂停");
const QString PausedTip = QStringLiteral("已暂停 · 点击继续");
const QString FailedTip = QStringLiteral("这段语音没能打开");
const QString MediaFolder = QStringLiteral("liwan_media");

constexpr int BubbleHeight = 42;
constexpr int TickMs = 80;

// Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2. A very short 300 ms gives 0,
// which voiceDurationText raises to 1.
int wholeSeconds(int durationMs)
{
    return int(std::lround(double(qMax(1, durationMs)) / 1000.0));
}

platform::AlsaPlayer &player()
{
    return platform::AlsaPlayer::instance();
}

void stopAndClosePlayer()
{
    player().stop();
    player().close();
}

}  // namespace

VoiceBubble *VoiceBubble::s_active = nullptr;

QString voiceDurationText(int durationMs)
{
    return QStringLiteral("%1″").arg(qMax(1, wholeSeconds(durationMs)));
}

int voiceBubbleWidth(int durationMs)
{
    const int seconds = wholeSeconds(durationMs);
    if (seconds <= 1)
        return 96;
    // 10 s gives 84 + 50 = 134. 2 s would give 94 and is raised to 96; 28 s would give 224 and is
    // cut to 220.
    return qBound(96, 84 + 5 * seconds, 220);
}

VoiceBubble::VoiceBubble(bool mine, int durationMs, QWidget *parent)
    : QWidget(parent), m_mine(mine), m_duration(qMax(1, durationMs))
{
    setFixedSize(voiceBubbleWidth(m_duration), BubbleHeight);
    setCursor(Qt::PointingHandCursor);
    setToolTip(IdleTip);
    setAccessibleName(QStringLiteral("语音 ") + voiceDurationText(m_duration));
    m_timer.setInterval(TickMs);
    connect(&m_timer, &QTimer::timeout, this, &VoiceBubble::tick);
}

VoiceBubble::~VoiceBubble()
{
    // Only the owner may silence the player; deleting an idle bubble must not cut off another
    // one's playback. Clearing s_active keeps it from pointing at a destroyed widget.
    if (s_active == this) {
        s_active = nullptr;
        stopAndClosePlayer();
    }
}

void VoiceBubble::resetPlayback()
{
    m_timer.stop();
    m_state = Idle;
    m_progress = 0.0;
    // The check matters when tick() resets a bubble that has lost the player: the new owner must
    // stay active.
    if (s_active == this)
        s_active = nullptr;
    setToolTip(IdleTip);
    update();
}

void VoiceBubble::failPlayback()
{
    // Resetting comes first because it restores the idle tooltip and would overwrite the failure
    // text.
    resetPlayback();
    setToolTip(FailedTip);
}

void VoiceBubble::setPlaying()
{
    m_state = Playing;
    setToolTip(PlayingTip);
    m_timer.start();
    update();
}

void VoiceBubble::setPaused()
{
    m_state = Paused;
    m_timer.stop();
    setToolTip(PausedTip);
    update();
}

void VoiceBubble::tick()
{
    if (m_state != Playing) {
        m_timer.stop();
        return;
    }
    // Another bubble owns the player now, so its mode and position say nothing about this one.
    if (s_active != this) {
        resetPlayback();
        return;
    }
    // With no mode to report there is nothing to follow, so the bubble goes idle as it does at the
    // end of playback.
    const std::optional<platform::AlsaPlayer::Mode> mode = player().mode();
    if (!mode) {
        resetPlayback();
        return;
    }
    switch (*mode) {
    case platform::AlsaPlayer::Mode::Playing: {
        const qint64 position = player().positionMs().value_or(0);
        // The bar moves only when the length is known: 1500 ms of 6000 ms gives 0.25. An unknown
        // position counts as 0.
        if (position >= 0 && m_length > 0)
            m_progress = qBound(0.0, double(position) / double(m_length), 1.0);
        // 0.25 radians per 80 ms tick makes one pulse of the waves last about two seconds.
        m_phase += 0.25;
        update();
        return;
    }
    // The player was paused by something other than this bubble's click, so the bubble's state
    // follows it.
    case platform::AlsaPlayer::Mode::Paused:
        setPaused();
        return;
    case platform::AlsaPlayer::Mode::Stopped:
        // Played to its end; the player stays open until the next play.
        resetPlayback();
        return;
    }
}

void VoiceBubble::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the bubble does not count as a click, so a press can be abandoned by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled() && onClick)
        onClick();
    QWidget::mouseReleaseEvent(event);
}

void VoiceBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const QColor ink = m_mine ? ownInk : otherInk;

    if (m_mine)
        painter.setPen(Qt::NoPen);
    else
        painter.setPen(QPen(otherBorder, 1));
    painter.setBrush(m_mine ? ownFill : otherFill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 14, 14);

    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    const QPointF speaker[] = {{13, 15}, {16.2, 15}, {20.4, 11}, {20.4, 23}, {16.2, 19}, {13, 19}};
    painter.drawPolygon(speaker, 6);

    QColor wave = ink;
    // While playing, the opacity swings between 0.55 and 0.90 with the phase; otherwise it stays
    // at 0.75.
    wave.setAlphaF(m_state == Playing ? 0.55 + 0.35 * (0.5 + 0.5 * std::sin(m_phase)) : 0.75);
    QPen wavePen(wave, 1.3);
    wavePen.setCapStyle(Qt::RoundCap);
    painter.setPen(wavePen);
    painter.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree: from -55 degrees over 110 degrees, so both waves
    // open to the right.
    painter.drawArc(QRectF(20.2, 13.5, 4.2, 7), -880, 1760);
    painter.drawArc(QRectF(19.4, 11.5, 7.4, 11), -880, 1760);

    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(ink);
    // The text area ends at y = 30, above the progress bar, which starts at 42 - 9 = 33.
    painter.drawText(QRectF(29, 0, w - 39, 30), Qt::AlignLeft | Qt::AlignVCenter, voiceDurationText(m_duration));

    if (m_state != Idle) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_mine ? QColor(255, 255, 255, 55) : QColor(0, 0, 0, 24));
        painter.drawRoundedRect(QRectF(12, h - 9, w - 24, 3), 1.5, 1.5);
        if (m_progress > 0) {
            painter.setBrush(m_mine ? ownProgress : otherProgress);
            painter.drawRoundedRect(QRectF(12, h - 9, m_progress * (w - 24), 3), 1.5, 1.5);
        }
    }
}

void playVoiceBubble(VoiceBubble *bubble, const QByteArray &wav, int messageId)
{
    if (!bubble || wav.isEmpty())
        return;
    // For the active bubble a click only toggles the player; the WAV bytes are not written again.
    if (VoiceBubble::s_active == bubble && bubble->m_state == VoiceBubble::Playing) {
        player().pause();
        bubble->setPaused();
        return;
    }
    if (VoiceBubble::s_active == bubble && bubble->m_state == VoiceBubble::Paused) {
        player().resume();
        bubble->setPlaying();
        return;
    }
    if (VoiceBubble::s_active)
        VoiceBubble::s_active->resetPlayback();
    // The same message reuses the same file name, so the player lets go of its file before it is
    // rewritten below.
    stopAndClosePlayer();

    const QString folder = platform::privateTempSubdir(MediaFolder);
    QFile file(QDir(folder).filePath(QStringLiteral("voice_%1.wav").arg(messageId)));
    // The folder is tested first, since an empty one would resolve the file name against the
    // current directory.
    if (folder.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        bubble->failPlayback();
        return;
    }
    // A short write counts as a failure, so a truncated recording is not played.
    const bool written = file.write(wav) == wav.size();
    file.close();
    if (!written) {
        bubble->failPlayback();
        return;
    }

    stopAndClosePlayer();
    if (!player().open(file.fileName())) {
        bubble->failPlayback();
        return;
    }
    // The file is already open in the player here, so this exit has to close it as well.
    if (!player().play()) {
        stopAndClosePlayer();
        bubble->failPlayback();
        return;
    }
    // If the player reports no length, m_length keeps its old value; while that is 0 the bar stays
    // empty.
    const qint64 length = player().lengthMs().value_or(0);
    if (length > 0)
        bubble->m_length = length;
    bubble->m_progress = 0.0;
    // Ownership is taken only once the player runs, so the failure exits above leave no bubble
    // active.
    VoiceBubble::s_active = bubble;
    bubble->setPlaying();
}

void stopVoicePlayback()
{
    if (VoiceBubble::s_active)
        VoiceBubble::s_active->resetPlayback();
    stopAndClosePlayer();
}
