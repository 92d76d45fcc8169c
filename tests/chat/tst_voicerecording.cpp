#include "app/modal.h"
#include "chat/voicebubble.h"
#include "chat/voicelevelbars.h"
#include "chat/voicerecordcontrols.h"
#include "chat/voicerecorder.h"
#include "fakes/fakeaudiodevice.h"
#include "platform/alsaplayer.h"
#include "support/testenv.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The arguments of one call to the send callback, in the order in which the controls pass them.
struct SentMedia
{
    QByteArray bytes;
    QString kind;
    int durationMs = 0;
};

// A stand-in chat window: an input field with its voice action, a send
// button, and the recording controls below them.
struct ChatWindow
{
    // Members are initialised in this order, and it matters: input and send need the window as
    // their parent, and the action needs the input.
    QPointer<QWidget> window = new QWidget;
    QLineEdit *input = new QLineEdit(window);
    QAction *voiceAction = new QAction(makeVoiceIcon(), QStringLiteral("语音"), input);
    QPushButton *send = new QPushButton(QStringLiteral("发送"), window);
    VoiceRecordControls controls;
    QList<SentMedia> sent;

    explicit ChatWindow(VoiceRecorder::Clock clock)
    {
        input->addAction(voiceAction, QLineEdit::TrailingPosition);
        // The controls are built with the window as parent; the recorder and the timer inside them
        // die with it.
        controls = buildVoiceRecordControls(window);
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(input);
        layout->addWidget(send);
        layout->addWidget(controls.bar);
        // The clock is in place before a recording can start, so durations are measured on the
        // test's time from the first trigger.
        controls.recorder->setClock(std::move(clock));
        // The callback keeps the address of this object, so a ChatWindow must not be copied or
        // moved while its window lives.
        connectVoiceRecording(window, controls,
                              {voiceAction, input, send,
                               [this](const QByteArray &b, const QString &k, int d) { sent.append({b, k, d}); },
                               {}});
        window->show();
    }
    // Takes the child widgets, the recorder and the timer along, so the callback that refers to
    // this object is not left behind.
    ~ChatWindow() { delete window; }

    // Two separate questions instead of one and its negation: a composer with some parts enabled
    // and others not satisfies neither, so a half-done switch fails whichever one is asked.
    bool composerEnabled() const { return voiceAction->isEnabled() && input->isEnabled() && send->isEnabled(); }
    bool composerDisabled() const { return !voiceAction->isEnabled() && !input->isEnabled() && !send->isEnabled(); }

    // Idle again after "取消" or "发送": bar hidden, composer usable, no
    // tick, the recorder stopped and empty.
    bool backToIdle() const
    {
        // takePcm() removes what it returns, so this check itself empties the recorder; a test
        // that wants the samples has to take them first.
        return controls.bar->isHidden() && composerEnabled() && !controls.timer->isActive()
               && !controls.recorder->isRecording() && controls.recorder->takePcm().isEmpty();
    }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Rows of the meter that hold any painted pixel.
int paintedRows(VoiceLevelBars &bars)
{
    // A row counts once, at its first pixel with an alpha above 100; the inner loop then stops.
    // Faint edge pixels from smoothing stay out of the count.
    const QImage image = bars.grab().toImage();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 100) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

}  // namespace

class TestVoiceRecording : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void withoutAMicrophone();
    void recordsAndSends();
    void capsAtSixtySeconds();
    void minimumLength_data();
    void minimumLength();
    void nothingCapturedIsTooShort();
    void cancelSendsNothing();
    void startingStopsPlayback();
    void closingAndDestroyingTheWindow();
    void levelMeter();
    void voiceIcon_data();
    void voiceIcon();

private:
    QString feed(const QByteArray &input, qint64 stallAfterFrames = -2);

    QTemporaryDir m_dir;
    // The message boxes requested during the current test, in order.
    QList<modal::Request> m_boxes;
    // Moved by hand and not reset between tests, so only differences matter.
    qint64 m_now = 5'000'000;
};

void TestVoiceRecording::init()
{
    m_boxes.clear();
    // Each request is recorded and answered at once with a default answer, so no dialog opens and
    // waits for a user.
    modal::setResponder([this](const modal::Request &request) {
        m_boxes.append(request);
        return modal::Answer();
    });
    fakeaudio::useNoDevice();
}

void TestVoiceRecording::cleanup()
{
    // The responder refers to this object and its list, so it is taken out again after each test.
    modal::setResponder({});
    platform::AlsaPlayer::instance().close();
}

QString TestVoiceRecording::feed(const QByteArray &input, qint64 stallAfterFrames)
{
    static int serial = 0;
    const QString raw = m_dir.filePath(QStringLiteral("mic-%1.raw").arg(++serial));
    writeFile(raw, input);
    // The default of -2 stands for stalling right after the input: 9800 bytes give 4900 frames.
    // Other values go to the device unchanged, and -1 keeps it delivering.
    fakeaudio::useCaptureFromFile(raw, stallAfterFrames == -2 ? input.size() / 2 : stallAfterFrames);
    return raw;
}

void TestVoiceRecording::withoutAMicrophone()
{
    ChatWindow chat([this] { return m_now; });
    // The start fails, and its error text becomes the warning. The bar, composer and timer have to
    // look as if the action had not been triggered.
    chat.voiceAction->trigger();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, modal::Kind::Warning);
    QCOMPARE(m_boxes.first().parent, chat.window.data());
    QCOMPARE(m_boxes.first().title, QStringLiteral("语音"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("没有检测到麦克风"));
    QVERIFY(chat.controls.bar->isHidden());
    QVERIFY(chat.composerEnabled());
    QVERIFY(!chat.controls.timer->isActive());
}

void TestVoiceRecording::recordsAndSends()
{
    // 4900 samples, three full buffers and a small rest, so the message sent has to include a
    // partly filled buffer.
    const QByteArray input = fakeaudio::patternPcm(3 * 1600 + 100);
    const QString raw = feed(input);
    ChatWindow chat([this] { return m_now; });

    chat.voiceAction->trigger();
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(chat.controls.bar->isVisible());
    QCOMPARE(chat.controls.label->text(), QStringLiteral("正在录音 0s"));
    QVERIFY(chat.composerDisabled());
    QVERIFY(chat.controls.timer->isActive());
    QCOMPARE(chat.controls.timer->interval(), 200);
    QCOMPARE(chat.controls.sendButton->objectName(), QStringLiteral("chatSendButton"));
    QCOMPARE(chat.controls.cancelButton->objectName(), QStringLiteral("ghostButton"));
    QCOMPARE(chat.controls.label->objectName(), QStringLiteral("commMeta"));

    // The label drops the fraction, so 2700 ms shows as 2s. It changes on the next timer tick,
    // hence the wait below.
    m_now += 2'700;
    QTRY_COMPARE_WITH_TIMEOUT(chat.controls.label->text(), QStringLiteral("正在录音 2s"), 5000);
    // Sending before the input is used up would yield fewer bytes than the comparison expects.
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(chat.controls.levelBars->targetLevel() > 0, 5000);

    chat.controls.sendButton->click();
    QCOMPARE(chat.sent.size(), 1);
    QCOMPARE(chat.sent.first().kind, QStringLiteral("voice"));
    // The duration comes from the clock: the captured audio is only about 306 ms long, and the
    // label showed whole seconds.
    QCOMPARE(chat.sent.first().durationMs, 2700);
    QCOMPARE(chat.sent.first().bytes, wavFromPcm(input));
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(chat.backToIdle());
}

void TestVoiceRecording::capsAtSixtySeconds()
{
    feed(fakeaudio::patternPcm(1600), -1);
    ChatWindow chat([this] { return m_now; });
    chat.voiceAction->trigger();
    // Makes sure that audio has arrived before the clock jumps to the cap; without samples there
    // would be nothing to send.
    QTRY_VERIFY_WITH_TIMEOUT(chat.controls.levelBars->targetLevel() > 0, 10000);

    m_now += 60'000;
    // A timer tick notices the cap, stops the recorder and then the timer itself, but sends
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(chat.controls.label->text(), QStringLiteral("已达 60 秒，点发送"), 5000);
    QVERIFY(!chat.controls.recorder->isRecording());
    QVERIFY(!chat.controls.timer->isActive());
    QCOMPARE(chat.controls.levelBars->targetLevel(), 0.0);
    QVERIFY(chat.controls.bar->isVisible());
    // The composer stays locked because the finished recording still waits for a decision.
    QVERIFY(chat.composerDisabled());
    QVERIFY(chat.sent.isEmpty());

    // Time goes on; the recording waits for "发送" and keeps its 60 s.
    m_now += 30'000;
    chat.controls.sendButton->click();
    QCOMPARE(chat.sent.size(), 1);
    // The 30 s that passed after the recorder stopped are not added.
    QCOMPARE(chat.sent.first().durationMs, 60000);
    QVERIFY(!chat.sent.first().bytes.isEmpty());
    QVERIFY(chat.composerEnabled());
}

void TestVoiceRecording::minimumLength_data()
{
    QTest::addColumn<int>("heldMs");
    QTest::addColumn<bool>("sent");
    QTest::newRow("999 ms") << 999 << false;
    QTest::newRow("1000 ms") << 1000 << true;
}

// Both rows hold the same captured audio, so the clock alone decides whether the message is long
// enough. One second exactly is enough, 999 ms is not.
void TestVoiceRecording::minimumLength()
{
    QFETCH(int, heldMs);
    QFETCH(bool, sent);
    const QString raw = feed(fakeaudio::patternPcm(1600));
    ChatWindow chat([this] { return m_now; });
    chat.voiceAction->trigger();
    // With the audio already there, a refusal cannot be due to an empty recording.
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw), 10000);
    m_now += heldMs;
    chat.controls.sendButton->click();

    QCOMPARE(chat.sent.size(), sent ? 1 : 0);
    if (sent) {
        // Only the 1000 ms row gets here, so the literal is its held time.
        QCOMPARE(chat.sent.first().durationMs, 1000);
        QVERIFY(m_boxes.isEmpty());
    } else {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.first().kind, modal::Kind::Information);
        QCOMPARE(m_boxes.first().title, QStringLiteral("语音"));
        QCOMPARE(m_boxes.first().text, QStringLiteral("说话时间太短，再录一次"));
    }
    // A recording that was too short is dropped, and the window is as ready for a new one as after
    // sending.
    QVERIFY(chat.backToIdle());
}

void TestVoiceRecording::nothingCapturedIsTooShort()
{
    feed(QByteArray(), 0);  // a microphone that delivers nothing at all
    ChatWindow chat([this] { return m_now; });
    chat.voiceAction->trigger();
    QVERIFY(chat.controls.bar->isVisible());
    // Five seconds on the clock would be long enough, so the refusal comes from the missing
    // samples. The user sees the same text as for a short recording.
    m_now += 5'000;
    chat.controls.sendButton->click();
    QVERIFY(chat.sent.isEmpty());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().text, QStringLiteral("说话时间太短，再录一次"));
}

void TestVoiceRecording::cancelSendsNothing()
{
    const QString raw = feed(fakeaudio::patternPcm(4000));
    ChatWindow chat([this] { return m_now; });
    chat.voiceAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw), 10000);
    // Long enough to be sent, so the empty list below is the work of the cancel button and not of
    // the minimum length.
    m_now += 3'000;
    chat.controls.cancelButton->click();
    QVERIFY(chat.sent.isEmpty());
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(chat.backToIdle());
    // The duration is gone too, so the next recording does not begin with the old three seconds.
    QCOMPARE(chat.controls.recorder->elapsedMs(), 0);

    // The next recording starts from nothing.
    chat.voiceAction->trigger();
    QCOMPARE(chat.controls.label->text(), QStringLiteral("正在录音 0s"));
    QVERIFY(chat.controls.bar->isVisible());
}

void TestVoiceRecording::startingStopsPlayback()
{
    // One configuration serves as microphone and speaker.
    feed(fakeaudio::patternPcm(1600), -1);
    ChatWindow chat([this] { return m_now; });
    auto *bubble = new VoiceBubble(false, 3000, chat.window);
    // A message of 48000 samples, three seconds, so that it is still playing when the recording
    // starts.
    playVoiceBubble(bubble, wavFromPcm(fakeaudio::patternPcm(16000 * 3)), 41);
    QCOMPARE(bubble->state(), int(VoiceBubble::Playing));
    QCOMPARE(VoiceBubble::s_active, bubble);

    // Starting to record has to reset the bubble and close the player before the trigger returns;
    // the checks below do not wait.
    chat.voiceAction->trigger();
    QVERIFY(chat.controls.recorder->isRecording());
    QCOMPARE(bubble->state(), int(VoiceBubble::Idle));
    QCOMPARE(bubble->toolTip(), QStringLiteral("点击播放"));
    QVERIFY(!VoiceBubble::s_active);
    QVERIFY(!platform::AlsaPlayer::instance().isOpen());
    // Ends the running recording before the window is destroyed.
    chat.controls.cancelButton->click();
}

void TestVoiceRecording::closingAndDestroyingTheWindow()
{
    feed(fakeaudio::patternPcm(1600), -1);
    {
        ChatWindow chat([this] { return m_now; });
        chat.voiceAction->trigger();
        QVERIFY(chat.controls.recorder->isRecording());
        // Stops recorder and timer and drops the samples while the window and its controls still
        // exist, so they can be inspected afterwards.
        closeVoiceRecording(chat.controls);
        QVERIFY(!chat.controls.recorder->isRecording());
        QVERIFY(!chat.controls.timer->isActive());
        QVERIFY(chat.controls.recorder->takePcm().isEmpty());
    }
    {
        // Destroyed in the middle of a recording: the recorder goes with the
        // window and nothing is sent or shown.
        auto chat = std::make_unique<ChatWindow>([this] { return m_now; });
        chat->voiceAction->trigger();
        // Guarded pointers turn null when their objects are deleted. The controls go away together
        // with the chat, so they could not be asked afterwards.
        QPointer<VoiceRecorder> recorder = chat->controls.recorder;
        QPointer<QTimer> timer = chat->controls.timer;
        chat.reset();
        QVERIFY(!recorder);
        QVERIFY(!timer);
    }
    // Covers both blocks: neither closing nor destroying the window may ask or tell the user
    // anything.
    QVERIFY(m_boxes.isEmpty());
}

void TestVoiceRecording::levelMeter()
{
    VoiceLevelBars bars;
    QCOMPARE(bars.size(), QSize(66, 18));
    QVERIFY(bars.testAttribute(Qt::WA_TranslucentBackground));
    bars.show();
    QVERIFY(!bars.isAnimating());
    // At level 0 every bar is a 3-pixel dot around the middle.
    QVERIFY(paintedRows(bars) <= 4);

    // setLevel() sets a target, and the shown level moves towards it step by step, which is why
    // the test waits before it counts rows.
    bars.setLevel(1.0);
    QVERIFY(bars.isAnimating());
    QTRY_VERIFY_WITH_TIMEOUT(bars.shownLevel() > 0.99, 5000);
    // Full level has to fill at least 14 of the meter's 18 rows.
    QVERIFY(paintedRows(bars) >= 14);

    bars.setLevel(0.0);
    QTRY_VERIFY_WITH_TIMEOUT(bars.shownLevel() < 0.01, 5000);
    QVERIFY(paintedRows(bars) <= 4);

    bars.setLevel(0.5);
    // Unlike setLevel(0.0), a reset drops target and shown level to 0 at once and ends the
    // animation without a fade.
    bars.reset();
    QVERIFY(!bars.isAnimating());
    QCOMPARE(bars.shownLevel(), 0.0);
    QCOMPARE(bars.targetLevel(), 0.0);

    bars.setLevel(0.5);
    // The target of 0.5 is not reached yet; hiding has to stop the animation all the same, so a
    // hidden meter does no work.
    bars.hide();
    QVERIFY(!bars.isAnimating());
}

void TestVoiceRecording::voiceIcon_data()
{
    QTest::addColumn<QColor>("given");
    QTest::addColumn<QColor>("dot");
    // An invalid colour stands for calling makeVoiceIcon() without an argument, so this row checks
    // the default ink.
    QTest::newRow("light themes") << QColor() << QColor(0x55, 0x67, 0x7D);
    QTest::newRow("dark theme ink") << QColor(0xA8, 0xB3, 0xD6) << QColor(0xA8, 0xB3, 0xD6);
}

void TestVoiceRecording::voiceIcon()
{
    QFETCH(QColor, given);
    QFETCH(QColor, dot);
    // Asks for 36 by 36 pixels; the positions probed below belong to that size.
    const QImage image = (given.isValid() ? makeVoiceIcon(given) : makeVoiceIcon()).pixmap(36, 36).toImage();
    QCOMPARE(image.size(), QSize(36, 36));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);                  // transparent corner
    QVERIFY(qAlpha(image.pixel(18, 4)) > 100);               // the ring
    // The mask removes the alpha, so the dot is compared by colour only.
    QCOMPARE(QColor(image.pixel(14, 18)).rgb() & 0xFFFFFF, dot.rgb() & 0xFFFFFF);  // the dot
}

LOOMERY_TEST_MAIN(TestVoiceRecording)
#include "tst_voicerecording.moc"
