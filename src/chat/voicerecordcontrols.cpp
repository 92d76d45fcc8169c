/*
 * Builds the recording bar and takes one recording from start to send or cancel. Starting silences
 * playback, opens the recorder, shows the bar and disables the composer; a timer then feeds the
 * meter and the label and stops the recorder at the time limit. The bar then waits for the user's
 * choice. Cancelling and sending both pass through finish(), which brings the composer back. The
 * handlers share a copied set of guarded pointers.
 */
#include "chat/voicerecordcontrols.h"

#include "app/modal.h"
#include "chat/voicebubble.h"
#include "chat/voicelevelbars.h"
#include "chat/voicerecorder.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

const QString VoiceTitle = QStringLiteral("语音");
const QString TooShortText = QStringLiteral("说话时间太短，再录一次");
const QString CappedText = QStringLiteral("已达 60 秒，点发送");
constexpr int MinimumDurationMs = 1000;

QString recordingText(int seconds)
{
    return QStringLiteral("正在录音 %1s").arg(seconds);
}

// Every pointer the handlers touch, guarded: a handler does nothing once the
// window is gone.
struct Guarded
{
    QPointer<QWidget> window;
    QPointer<QWidget> bar;
    QPointer<QLabel> label;
    QPointer<VoiceLevelBars> levelBars;
    QPointer<QTimer> timer;
    QPointer<VoiceRecorder> recorder;
    QPointer<QAction> voiceAction;
    QPointer<QLineEdit> input;
    QPointer<QPushButton> composerSend;
    std::function<void()> controlsChanged;

    // Covers what the handlers use unchecked. The composer's pointers are optional and are tested
    // one by one in setComposerEnabled().
    bool alive() const { return window && bar && label && levelBars && timer && recorder; }

    void setComposerEnabled(bool enabled) const
    {
        if (voiceAction)
            voiceAction->setEnabled(enabled);
        if (input)
            input->setEnabled(enabled);
        if (composerSend)
            composerSend->setEnabled(enabled);
        if (controlsChanged)
            controlsChanged();
    }

    // Back to idle after "取消" or "发送".
    void finish() const
    {
        // Callers must have checked alive() first, because the timer and the bar are used here
        // without a test.
        timer->stop();
        bar->hide();
        setComposerEnabled(true);
    }
};

void startRecording(const Guarded &g)
{
    if (!g.alive())
        return;
    // Playback ends before the microphone opens, so a playing message does not sound into the
    // recording. It stays stopped even if the recorder then fails to start.
    stopVoicePlayback();
    QString error;
    // Nothing in the window has changed yet, so after a failure the bar is still hidden and the
    // composer still enabled.
    if (!g.recorder->start(error)) {
        modal::warning(g.window, VoiceTitle, error);
        return;
    }
    g.label->setText(recordingText(0));
    // Clears the level left from the previous recording, which would otherwise show in the first
    // frames.
    g.levelBars->reset();
    g.bar->show();
    g.setComposerEnabled(false);
    g.timer->start();
}

void tickRecording(const Guarded &g)
{
    if (!g.alive())
        return;
    // elapsedMs() is limited to the maximum, so this holds from exactly 60000 ms on. The samples
    // stay in the recorder and the composer stays disabled until the user sends or cancels.
    if (g.recorder->isRecording() && g.recorder->elapsedMs() >= VoiceRecorder::MaxDurationMs) {
        g.recorder->stop();
        g.timer->stop();
        // The meter has its own timer, so its bars still sink to dots after the tick has stopped.
        g.levelBars->setLevel(0.0);
        g.label->setText(CappedText);
        return;
    }
    double level = g.recorder->level();
    // The negated test also turns NaN into 0, since a comparison with NaN is false.
    if (!(level > 0.0))
        level = 0.0;
    else if (level > 1.0)
        level = 1.0;
    g.levelBars->setLevel(level);
    // Whole seconds are cut, not rounded: 12999 ms shows 12.
    g.label->setText(recordingText(g.recorder->elapsedMs() / 1000));
}

void cancelRecording(const Guarded &g)
{
    if (!g.alive())
        return;
    g.recorder->discard();
    g.finish();
}

void sendRecording(const Guarded &g, const std::function<void(const QByteArray &, const QString &, int)> &sendMedia)
{
    if (!g.alive())
        return;
    // The order matters: stop() brings in the last partial buffer and fixes the duration,
    // takePcm() then gets all samples, and the duration must be read before discard() zeroes it.
    // After the time limit, stop() finds nothing to do and the earlier duration stands.
    g.recorder->stop();
    const QByteArray pcm = g.recorder->takePcm();
    const int duration = g.recorder->elapsedMs();
    g.recorder->discard();
    const QByteArray wav = wavFromPcm(pcm);
    // The controls are idle again before the send helper or the message box runs.
    g.finish();
    // 999 ms is refused and 1000 ms passes. A recording without samples is refused too, whatever
    // its length, with the same message.
    if (!wav.isEmpty() && duration >= MinimumDurationMs) {
        if (sendMedia)
            sendMedia(wav, QStringLiteral("voice"), duration);
        return;
    }
    modal::information(g.window, VoiceTitle, TooShortText);
}

}  // namespace

VoiceRecordControls buildVoiceRecordControls(QWidget *window)
{
    VoiceRecordControls c;
    c.bar = new QWidget(window);
    auto *layout = new QHBoxLayout(c.bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto *dot = new QLabel(QStringLiteral("●"), c.bar);
    dot->setStyleSheet(QStringLiteral("color:#C0392B; font-size:14px;"));
    c.label = new QLabel(recordingText(0), c.bar);
    c.label->setObjectName(QStringLiteral("commMeta"));
    c.levelBars = new VoiceLevelBars(c.bar);
    c.cancelButton = new QPushButton(QStringLiteral("取消"), c.bar);
    c.cancelButton->setObjectName(QStringLiteral("ghostButton"));
    c.sendButton = new QPushButton(QStringLiteral("发送"), c.bar);
    c.sendButton->setObjectName(QStringLiteral("chatSendButton"));

    layout->addWidget(dot);
    layout->addWidget(c.label);
    layout->addWidget(c.levelBars);
    layout->addStretch(1);
    layout->addWidget(c.cancelButton);
    layout->addWidget(c.sendButton);
    c.bar->hide();

    // The timer and the recorder belong to the window, not the bar, and have no place in the
    // layout.
    c.timer = new QTimer(window);
    c.timer->setInterval(200);
    c.recorder = new VoiceRecorder(window);
    return c;
}

void connectVoiceRecording(QWidget *window, const VoiceRecordControls &controls, const VoiceComposer &composer)
{
    // The values are matched by position, so their order must follow the fields of Guarded.
    const Guarded g{window,           controls.bar,          controls.label,
                    controls.levelBars, controls.timer,      controls.recorder,
                    composer.voiceAction, composer.input,    composer.sendButton,
                    composer.controlsChanged};
    // The window is the context object of these connections, so Qt drops them when it is
    // destroyed.
    if (composer.voiceAction)
        QObject::connect(composer.voiceAction, &QAction::triggered, window, [g] { startRecording(g); });
    QObject::connect(controls.timer, &QTimer::timeout, window, [g] { tickRecording(g); });
    QObject::connect(controls.cancelButton, &QPushButton::clicked, window, [g] { cancelRecording(g); });
    // The send helper is copied here; changing the composer struct afterwards has no effect on
    // this handler.
    QObject::connect(controls.sendButton, &QPushButton::clicked, window,
                     [g, send = composer.sendMedia] { sendRecording(g, send); });
}

void closeVoiceRecording(const VoiceRecordControls &controls)
{
    // These are plain pointers, so only null is caught: call this while the window's children
    // still exist.
    if (controls.recorder)
        controls.recorder->discard();
    if (controls.timer)
        controls.timer->stop();
}

QIcon makeVoiceIcon(const QColor &ink)
{
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(ink, 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(4, 4, 28, 28));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QRectF(12.7, 16.2, 3.6, 3.6));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The three arcs share the centre (14, 18) and each spans 110 degrees, open to the right like
    // the bubble's waves.
    for (const double r : {4.0, 7.0, 10.0})
        painter.drawArc(QRectF(14 - r, 18 - r, 2 * r, 2 * r), -880, 1760);
    // Painting ends before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}
