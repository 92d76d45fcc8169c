/*
 * Drives voice bubbles with mouse clicks against a fake sound device and checks state, tooltip,
 * progress and the written file. A click runs the bubble's handler, which passes the bubble, its
 * WAV bytes and an id to playVoiceBubble; from there the bubble and the shared AlsaPlayer have to
 * agree. The bubbles share that one player and the static s_active pointer, so starting one has to
 * reset another. The kind of output device has to be chosen before the click that opens it.
 * Bubbles from the helper belong to a parent widget whose deletion ends whatever still plays
 * between tests.
 */
#include "chat/voicebubble.h"
#include "chat/voicerecorder.h"
#include "fakes/fakeaudiodevice.h"
#include "platform/alsaplayer.h"
#include "platform/privatetemp.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QPointer>

using platform::AlsaPlayer;

namespace {

// At 16 kHz one millisecond is 16 samples, so voiceWav(3000) holds 48000 samples, or 96000 bytes
// of 16-bit audio behind the WAV header. The tests that tell two messages apart pass different
// seeds.
QByteArray voiceWav(int ms, int seed = 0)
{
    return wavFromPcm(fakeaudio::patternPcm(16 * ms, seed));
}

// The path where a played message is expected on disk. The id is part of the name, so bubbles with
// different ids do not overwrite each other's file.
QString voiceFile(int id)
{
    return QDir(platform::privateTempSubdir(QStringLiteral("liwan_media"))).filePath(QStringLiteral("voice_%1.wav").arg(id));
}

// A file that cannot be opened gives an empty array, so comparing it with a real WAV fails in the
// test itself and needs no separate check.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A bubble that plays its message on a click, as the rows set it up.
VoiceBubble *bubbleFor(QWidget *parent, const QByteArray &wav, int id, int durationMs, bool mine = false)
{
    // The parent owns the bubble, so the tests delete one by hand only where its destruction is
    // what they examine.
    auto *bubble = new VoiceBubble(mine, durationMs, parent);
    // The handler is stored in the bubble it refers to. The guarded pointer turns null when the
    // bubble dies, and the handler holds its own copy of the bytes and id, so it does not depend
    // on the caller's variables.
    QPointer<VoiceBubble> guard = bubble;
    bubble->onClick = [guard, wav, id] {
        if (guard)
            playVoiceBubble(guard, wav, id);
    };
    return bubble;
}

// The press and release are delivered before this returns, so a test can check the new state on
// the next line without waiting.
void click(VoiceBubble *bubble)
{
    QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, bubble->rect().center());
}

// Paints the bubble into an image and reads one pixel of it. QColor built from the raw value drops
// the alpha, so comparisons concern the colour alone.
QColor pixel(VoiceBubble *bubble, int x, int y)
{
    return QColor(bubble->grab().toImage().pixel(x, y));
}

}  // namespace

class TestVoiceBubble : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void durationText_data();
    void durationText();
    void width_data();
    void width();
    void idleBubble();
    void clicksPlayPauseAndResume();
    void aSecondBubbleResetsTheFirst();
    void endOfTheMessageResets();
    void destroyingTheActiveBubbleStopsThePlayer();
    void playingAgainRewritesTheFile();
    void failedPlayback_data();
    void failedPlayback();
    void clicksThatDoNothing();
    void progressBarIsPainted();

private:
    // Created in init() and deleted in cleanup(), together with the bubbles still parented to it.
    QWidget *m_parent = nullptr;
};

void TestVoiceBubble::init()
{
    m_parent = new QWidget;
    m_parent->resize(400, 200);
    m_parent->show();
    // Paced output lets playback take time, so a test can catch a message in the middle, pause it
    // and see progress grow.
    fakeaudio::usePacedOutput();
}

void TestVoiceBubble::cleanup()
{
    // Deleting the parent destroys the bubbles, the active one included. The check that s_active
    // is null comes before close(), so it shows that the bubble's destruction cleared the pointer
    // and not the closing of the player.
    delete m_parent;
    m_parent = nullptr;
    QVERIFY(!VoiceBubble::s_active);
    AlsaPlayer::instance().close();
}

// The rows describe rounding to the nearest second, halves upwards, with 1 as the least: 1499 ms
// gives 1, 1500 ms gives 2, and 0 or a negative length still gives 1.
void TestVoiceBubble::durationText_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("1″");
    QTest::newRow("400") << 400 << QStringLiteral("1″");
    QTest::newRow("1499") << 1499 << QStringLiteral("1″");
    QTest::newRow("1500") << 1500 << QStringLiteral("2″");
    QTest::newRow("negative") << -3000 << QStringLiteral("1″");
    QTest::newRow("60000") << 60000 << QStringLiteral("60″");
}

void TestVoiceBubble::durationText()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(voiceDurationText(ms), text);
}

// The rows fit 84 pixels plus 5 for each second, held between 96 and 220. For 3 s that is 84 + 15
// = 99; 2 s would give 94 and is raised to 96; 28 s would give 224 and is cut to 220.
void TestVoiceBubble::width_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("width");
    QTest::newRow("0 s") << 0 << 96;
    QTest::newRow("1 s") << 1000 << 96;
    QTest::newRow("2 s") << 2000 << 96;
    QTest::newRow("3 s") << 3000 << 99;
    QTest::newRow("10 s") << 10000 << 134;
    QTest::newRow("27 s") << 27000 << 219;
    QTest::newRow("28 s") << 28000 << 220;
    QTest::newRow("60 s") << 60000 << 220;
}

void TestVoiceBubble::width()
{
    QFETCH(int, ms);
    QFETCH(int, width);
    QCOMPARE(voiceBubbleWidth(ms), width);
    VoiceBubble bubble(true, ms);
    // The constructor has to apply the computed width itself, with a height of 42 whatever the
    // duration.
    QCOMPARE(bubble.size(), QSize(width, 42));
}

void TestVoiceBubble::idleBubble()
{
    VoiceBubble bubble(false, 0, m_parent);
    // A duration of 0 is raised to 1 ms.
    QCOMPARE(bubble.durationMs(), 1);
    QCOMPARE(bubble.state(), int(VoiceBubble::Idle));
    QCOMPARE(bubble.toolTip(), QStringLiteral("点击播放"));
    QCOMPARE(bubble.accessibleName(), QStringLiteral("语音 1″"));
    QCOMPARE(bubble.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(bubble.progress(), 0.0);
}

void TestVoiceBubble::clicksPlayPauseAndResume()
{
    // Three seconds leave room for both waits below: progress 0.1 is reached after about 300 ms,
    // and the message is still far from its end when it is paused and resumed.
    auto *bubble = bubbleFor(m_parent, voiceWav(3000), 11, 3000);
    bubble->show();
    click(bubble);
    QCOMPARE(bubble->state(), int(VoiceBubble::Playing));
    QCOMPARE(bubble->toolTip(), QStringLiteral("播放中 · 点击暂停"));
    QCOMPARE(VoiceBubble::s_active, bubble);
    QTRY_VERIFY_WITH_TIMEOUT(bubble->progress() > 0.1, 5000);

    click(bubble);
    QCOMPARE(bubble->state(), int(VoiceBubble::Paused));
    QCOMPARE(bubble->toolTip(), QStringLiteral("已暂停 · 点击继续"));
    QCOMPARE(AlsaPlayer::instance().mode(), std::optional(AlsaPlayer::Mode::Paused));
    QCOMPARE(VoiceBubble::s_active, bubble);
    // Both values are read after the pause, so they are the place from which the third click has
    // to go on.
    const double pausedAt = bubble->progress();
    const qint64 pausedPosition = AlsaPlayer::instance().positionMs().value_or(-1);

    click(bubble);
    QCOMPARE(bubble->state(), int(VoiceBubble::Playing));
    QCOMPARE(bubble->toolTip(), QStringLiteral("播放中 · 点击暂停"));
    // On from the same place, not from the start.
    QVERIFY(AlsaPlayer::instance().positionMs().value_or(-1) >= pausedPosition);
    // A step of 0.02 is 60 ms of this message. Waiting for it shows that playback moves again, and
    // that the bubble did not merely change its state.
    QTRY_VERIFY_WITH_TIMEOUT(bubble->progress() > pausedAt + 0.02, 5000);
    QVERIFY(bubble->progress() <= 1.0);
}

void TestVoiceBubble::aSecondBubbleResetsTheFirst()
{
    auto *first = bubbleFor(m_parent, voiceWav(3000, 1), 21, 3000);
    auto *second = bubbleFor(m_parent, voiceWav(3000, 2), 22, 3000, true);
    click(first);
    QTRY_VERIFY_WITH_TIMEOUT(first->progress() > 0.1, 5000);

    // The first bubble has to be back to idle by the time this click returns; the checks after it
    // do not wait for a timer.
    click(second);
    QCOMPARE(first->state(), int(VoiceBubble::Idle));
    QCOMPARE(first->toolTip(), QStringLiteral("点击播放"));
    QCOMPARE(first->progress(), 0.0);
    QCOMPARE(second->state(), int(VoiceBubble::Playing));
    QCOMPARE(VoiceBubble::s_active, second);
    // The second one starts from its beginning.
    QVERIFY(second->progress() < 0.05);
    // 150 ms is 0.05 of 3000 ms, the same limit as for the progress above.
    QVERIFY(AlsaPlayer::instance().positionMs().value_or(-1) < 150);

    // A paused bubble is reset the same way.
    click(second);
    QCOMPARE(second->state(), int(VoiceBubble::Paused));
    click(first);
    QCOMPARE(second->state(), int(VoiceBubble::Idle));
    QCOMPARE(second->toolTip(), QStringLiteral("点击播放"));
    QCOMPARE(first->state(), int(VoiceBubble::Playing));
    QCOMPARE(VoiceBubble::s_active, first);
}

void TestVoiceBubble::endOfTheMessageResets()
{
    auto *bubble = bubbleFor(m_parent, voiceWav(400), 31, 400);
    click(bubble);
    QCOMPARE(bubble->state(), int(VoiceBubble::Playing));
    // No second click comes: the wait runs the event loop until the bubble notices the end of the
    // audio and resets itself.
    QTRY_COMPARE_WITH_TIMEOUT(bubble->state(), int(VoiceBubble::Idle), 5000);
    QCOMPARE(bubble->toolTip(), QStringLiteral("点击播放"));
    QCOMPARE(bubble->progress(), 0.0);
    QVERIFY(!VoiceBubble::s_active);
    // The player stays open until the next play.
    QVERIFY(AlsaPlayer::instance().isOpen());

    // On a device that takes everything at once the message ends within a tick.
    fakeaudio::useNullOutput();
    click(bubble);
    QTRY_COMPARE_WITH_TIMEOUT(bubble->state(), int(VoiceBubble::Idle), 2000);
}

void TestVoiceBubble::destroyingTheActiveBubbleStopsThePlayer()
{
    auto *bubble = bubbleFor(m_parent, voiceWav(3000), 41, 3000);
    auto *other = bubbleFor(m_parent, voiceWav(3000), 42, 3000);
    click(bubble);
    QVERIFY(AlsaPlayer::instance().isOpen());
    delete other;  // not the active one: playback goes on
    QCOMPARE(AlsaPlayer::instance().mode(), std::optional(AlsaPlayer::Mode::Playing));
    // Unlike a message that runs out, deleting the active bubble has to close the player as well
    // as clear s_active.
    delete bubble;
    QVERIFY(!VoiceBubble::s_active);
    QVERIFY(!AlsaPlayer::instance().isOpen());

    // stopVoicePlayback(), as a recording start uses it.
    auto *third = bubbleFor(m_parent, voiceWav(3000), 43, 3000);
    click(third);
    stopVoicePlayback();
    QCOMPARE(third->state(), int(VoiceBubble::Idle));
    QVERIFY(!VoiceBubble::s_active);
    QVERIFY(!AlsaPlayer::instance().isOpen());
}

void TestVoiceBubble::playingAgainRewritesTheFile()
{
    const QByteArray wav = voiceWav(300);
    auto *bubble = bubbleFor(m_parent, wav, 51, 300);
    click(bubble);
    // The file has to be complete when the click returns, byte for byte the message that was
    // handed in.
    QCOMPARE(readFile(voiceFile(51)), wav);
    QTRY_COMPARE_WITH_TIMEOUT(bubble->state(), int(VoiceBubble::Idle), 5000);

    // Overwrites the stored message with other bytes. The next click has to write it again from
    // the bubble's own bytes instead of playing what lies on disk.
    QFile file(voiceFile(51));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("damaged");
    file.close();
    click(bubble);
    QCOMPARE(bubble->state(), int(VoiceBubble::Playing));
    QCOMPARE(readFile(voiceFile(51)), wav);
    // The file stays behind after playing.
    QTRY_COMPARE_WITH_TIMEOUT(bubble->state(), int(VoiceBubble::Idle), 5000);
    QVERIFY(QFile::exists(voiceFile(51)));
}

void TestVoiceBubble::failedPlayback_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("no output device") << QStringLiteral("device");
    QTest::newRow("not a voice file") << QStringLiteral("bytes");
    QTest::newRow("media folder cannot be made") << QStringLiteral("folder");
}

// Three different causes have to end alike: the clicked bubble idle with an error tooltip, the
// message that played before stopped, no active bubble and the player closed.
void TestVoiceBubble::failedPlayback()
{
    QFETCH(QString, cause);
    QByteArray wav = voiceWav(1000);
    const QString folder = QDir(platform::privateTempDir()).filePath(QStringLiteral("liwan_media"));
    if (cause == QLatin1String("device"))
        fakeaudio::useNoDevice();
    if (cause == QLatin1String("bytes"))
        wav = QByteArray("<html>not found</html>");
    // A plain file takes the folder's name, so a directory of that name cannot be created. The
    // file stays in place after this block and is removed at the end of the test.
    if (cause == QLatin1String("folder")) {
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    // Another message is playing when the click comes.
    fakeaudio::usePacedOutput();
    auto *playing = bubbleFor(m_parent, voiceWav(3000), 61, 3000);
    // With the folder blocked this bubble could not start either, so it is left unclicked and is
    // idle from the start.
    if (cause != QLatin1String("folder"))
        click(playing);
    // The device has to vanish after the first bubble opened it and before the second click,
    // otherwise nothing would be playing to be stopped.
    if (cause == QLatin1String("device"))
        fakeaudio::useNoDevice();

    auto *bubble = bubbleFor(m_parent, wav, 62, 1000);
    click(bubble);
    QCOMPARE(bubble->state(), int(VoiceBubble::Idle));
    QCOMPARE(bubble->toolTip(), QStringLiteral("这段语音没能打开"));
    QCOMPARE(playing->state(), int(VoiceBubble::Idle));
    QVERIFY(!VoiceBubble::s_active);
    QVERIFY(!AlsaPlayer::instance().isOpen());
    // Clears the blocker for later tests. In the other two cases the name belongs to a directory,
    // which this call does not remove.
    QFile::remove(folder);
}

void TestVoiceBubble::clicksThatDoNothing()
{
    int calls = 0;
    // On the stack although it has a parent: it is destroyed when the test returns, which takes it
    // out of the parent's children before cleanup() deletes the parent.
    VoiceBubble bubble(false, 2000, m_parent);
    bubble.show();
    bubble.onClick = [&calls] { ++calls; };
    QTest::mouseClick(&bubble, Qt::RightButton, Qt::NoModifier, bubble.rect().center());
    bubble.setEnabled(false);
    click(&bubble);
    QCOMPARE(calls, 0);
    // The same click counts once the bubble is enabled, so the zero above comes from the wrong
    // button and the disabled state.
    bubble.setEnabled(true);
    click(&bubble);
    QCOMPARE(calls, 1);

    bubble.onClick = nullptr;
    click(&bubble);  // no handler: nothing happens
    // A missing bubble and an empty message are both ignored: the state stays idle and the player
    // is not opened.
    playVoiceBubble(nullptr, voiceWav(100), 1);
    playVoiceBubble(&bubble, QByteArray(), 1);
    QCOMPARE(bubble.state(), int(VoiceBubble::Idle));
    QVERIFY(!AlsaPlayer::instance().isOpen());
}

void TestVoiceBubble::progressBarIsPainted()
{
    auto *bubble = bubbleFor(m_parent, voiceWav(3000), 71, 3000, true);
    bubble->ownFill = QColor(10, 20, 30);
    bubble->ownProgress = QColor(250, 10, 10);
    // Eight pixels above the lower edge, row 34 of 42. A 3 s bubble is 99 pixels wide, so the
    // columns probed below are 14 and 85, near the two ends of the bar.
    const int barY = bubble->height() - 8;
    // Idle: the bubble's own fill where the bar would be.
    QCOMPARE(pixel(bubble, 14, barY), QColor(10, 20, 30));

    click(bubble);
    QTRY_VERIFY_WITH_TIMEOUT(bubble->progress() > 0.2, 5000);
    // Pausing freezes the bar, so both pixels below are read at the same progress.
    click(bubble);  // paused: the bar stays
    const QColor played = pixel(bubble, 14, barY);
    QVERIFY(played.red() > 200 && played.green() < 60);
    // The track beyond the played part is the fill lightened by white.
    const QColor track = pixel(bubble, bubble->width() - 14, barY);
    // Above 10 the red part is lighter than the fill, and below 200 it is not the colour of the
    // played part, whose red is 250.
    QVERIFY(track.red() > 10 && track.red() < 200);
}

LOOMERY_TEST_MAIN(TestVoiceBubble)
#include "tst_voicebubble.moc"
