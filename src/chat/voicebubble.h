#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// A voice message in a chat row: a fixed-size bubble with a speaker glyph,
// two sound waves, the duration and, while it plays or is paused, a thin
// progress bar. The program has one voice player; the bubble that owns it is
// VoiceBubble::s_active, and at most that one bubble plays or is paused.
// Everything runs on the user-interface thread.
class VoiceBubble : public QWidget
{
    Q_OBJECT
public:
    enum State { Idle = 0, Playing = 1, Paused = 2 };

    VoiceBubble(bool mine, int durationMs, QWidget *parent = nullptr);
    ~VoiceBubble() override;  // the active bubble stops and closes the player

    // Back to idle: animation stopped, no progress, no longer active,
    // tooltip "点击播放", repainted. Sends nothing to the player.
    void resetPlayback();

    int state() const { return m_state; }
    double progress() const { return m_progress; }
    int durationMs() const { return m_duration; }
    bool isMine() const { return m_mine; }

    // Called for a left click inside the enabled bubble; set by the row.
    std::function<void()> onClick;

    // Colours; the rows replace them with the theme's right after
    // construction and repaint.
    QColor ownFill = QColor(0x33, 0x50, 0x6E);
    QColor ownInk = Qt::white;
    QColor otherFill = Qt::white;
    QColor otherInk = QColor(0x26, 0x31, 0x3D);
    QColor otherBorder = QColor(0, 0, 0, 20);
    QColor ownProgress = QColor(0xAF, 0xD4, 0xF5);
    QColor otherProgress = QColor(0x3E, 0x7C, 0xB1);

    // The bubble that owns the player, or null.
    static VoiceBubble *s_active;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend void playVoiceBubble(VoiceBubble *bubble, const QByteArray &wav, int messageId);
    void tick();
    void setPlaying();
    void setPaused();
    void failPlayback();

    bool m_mine = false;
    int m_duration = 1;
    qint64 m_length = 0;
    double m_progress = 0.0;
    double m_phase = 0.0;
    int m_state = Idle;
    QTimer m_timer;
};

// "%1″" with the whole seconds of a duration: milliseconds / 1000 rounded
// half away from zero, at least 1.
QString voiceDurationText(int durationMs);

// The bubble's fixed width for a duration: 96 up to 1 s, then 84 + 5 per
// second, within 96..220.
int voiceBubbleWidth(int durationMs);

// A click on a voice bubble with its message's WAV bytes: pauses the playing
// bubble, resumes the paused one, and otherwise stops whatever plays and
// plays this message from the start (written to "voice_<id>.wav" in the
// temporary media folder). A failure leaves the bubble idle with the tooltip
// "这段语音没能打开".
void playVoiceBubble(VoiceBubble *bubble, const QByteArray &wav, int messageId);

// Stops any voice playback, as a recording start does: the active bubble
// goes back to idle and the player is stopped and closed.
void stopVoicePlayback();
