/*
 * Tests audio capture, playback, WAV decoding and the joining of recognizer output. Device tests
 * choose how the simulated sound device behaves through the fakeaudio functions before they open
 * an AlsaCapture or the AlsaPlayer, then compare bytes, modes and positions with what the
 * generated sample pattern implies. Captured data reaches CaptureLog on another thread, so readers
 * hold its mutex while a capture runs and go without it once stop() has returned. The player is a
 * single shared instance, which is why init() closes it before a test begins. The decoding tests
 * assemble WAV bytes from small little-endian helpers, so one header field at a time can be made
 * unusual.
 */
#include "chat/voicerecorder.h"
#include "fakes/fakeaudiodevice.h"
#include "platform/alsacapture.h"
#include "platform/alsaplayer.h"
#include "platform/speechrecognizer.h"
#include "platform/wavaudio.h"
#include "support/testenv.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <optional>

using platform::AlsaCapture;
using platform::AlsaPlayer;

// QFETCH and addColumn carry values through the meta-type system, so the optional type needs this
// declaration before decodesWav_data() can use it as a column.
Q_DECLARE_METATYPE(std::optional<platform::PcmAudio>)

namespace {

// 1600 frames of 16-bit mono, which is 100 ms at the 16000 Hz the captures are opened with.
constexpr int BufferBytes = 3200;

// A failed QVERIFY or QCOMPARE returns from this helper only: the test is marked as failed, but
// its caller runs on with whatever file is there.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that can't be opened reads as empty, so a comparison with real samples fails instead of
// stopping here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every buffer the capture callback was handed, and on which thread.
struct CaptureLog
{
    // Guards the other members while the capture thread may still append to them.
    QMutex mutex;
    QList<int> sizes;
    QByteArray bytes;
    // Starts true and can only turn false, so a single buffer handed over on the main thread is
    // remembered to the end. It says nothing unless at least one buffer arrived.
    bool offMainThread = true;

    // The returned function keeps a pointer to this log, so the log has to outlive the capture.
    // The tests declare the log before the capture, which destroys the capture first.
    AlsaCapture::BufferCallback callback(QThread *mainThread)
    {
        return [this, mainThread](const char *data, int size) {
            QMutexLocker lock(&mutex);
            sizes.append(size);
            bytes.append(data, size);
            if (QThread::currentThread() == mainThread)
                offMainThread = false;
        };
    }
};

// Fixed little-endian order as RIFF demands, independent of the host: le16(22) gives the bytes 16
// 00 in hex.
QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// Builds one RIFF chunk: four-character id, size, body. A claimedSize of zero or more replaces the
// true size, which lets a test make the header disagree with the content; the default of -1 writes
// the real one.
QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 claimedSize = -1)
{
    QByteArray out = id + le32(quint32(claimedSize >= 0 ? claimedSize : body.size())) + body;
    // RIFF chunks start at even offsets. The pad byte isn't counted in the size field: a 5-byte
    // body is announced as 5 but takes up 6.
    if (body.size() % 2)
        out.append('\0');
    return out;
}

// The 16-byte body of a "fmt " chunk, plus whatever extra holds. Frame size and byte rate are
// derived, so they always agree with the other fields: 2 channels of 16 bits give 4 bytes per
// frame, and at 44100 Hz 176400 bytes per second.
QByteArray fmtBody(quint16 format, quint16 channels, quint32 rate, quint16 bits, const QByteArray &extra = {})
{
    const quint16 align = quint16(channels * bits / 8);
    return le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits) + extra;
}

// The RIFF size covers everything after itself, so it counts the 4 bytes of "WAVE" but not the 8
// bytes of id and size before it.
QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks;
}

}  // namespace

// Qt Test calls init() before every test function and again before every data row, and takes the
// rows from the slot of the same name ending in _data.
class TestAlsaAudio : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void captureDeliversTheInputInFullBuffersAndThePartialOnStop();
    void captureWithoutDeviceOrWithABrokenOne();
    void captureGoesOnUntilStopped();

    void playsThroughTheDeviceToTheEnd();
    void pausesAndResumesWhereItWas();
    void stopKeepsThePositionAndCloseForgetsTheFile();
    void endOfFileOnTheNullDevice();
    void openRefuses_data();
    void openRefuses();
    void openReplacesTheOpenFile();

    void decodesWav_data();
    void decodesWav();
    void recognizedText_data();
    void recognizedText();

private:
    // Shared by all tests of the class and removed with it. Files of earlier tests stay, hence the
    // different file names.
    QTemporaryDir m_dir;
};

void TestAlsaAudio::init()
{
    // The result is ignored because close() returns false when nothing is open, which is the usual
    // case here.
    AlsaPlayer::instance().close();
    // Without a device as the starting point, a test has to ask for the one it needs; the "no
    // output device" row of openRefuses() relies on that.
    fakeaudio::useNoDevice();
}

void TestAlsaAudio::captureDeliversTheInputInFullBuffersAndThePartialOnStop()
{
    // Five whole buffers and a partial one of 617 frames.
    const QByteArray input = fakeaudio::patternPcm(5 * 1600 + 617);
    const QString raw = m_dir.filePath(QStringLiteral("speech.raw"));
    writeFile(raw, input);
    // The second argument is a length in frames: two bytes per mono frame, so half the byte count,
    // 8617.
    fakeaudio::useCaptureFromFile(raw, input.size() / 2);

    CaptureLog log;
    AlsaCapture capture;
    QCOMPARE(capture.open(16000, 1, BufferBytes, log.callback(QThread::currentThread())),
             AlsaCapture::OpenResult::Opened);
    QVERIFY(capture.start());
    QVERIFY(capture.isRunning());
    // Waits on the device's side, not on the log: once the input is used up, the remaining 617
    // frames have been read but must not have been delivered yet.
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw), 10000);
    {
        QMutexLocker lock(&log.mutex);
        // Exactly five sizes: the partial buffer is held back until stop(), and the lock is needed
        // because the capture thread is still running.
        QCOMPARE(log.sizes, QList<int>({BufferBytes, BufferBytes, BufferBytes, BufferBytes, BufferBytes}));
    }
    // The device has nothing more to give; stop must not wait for it.
    capture.stop();
    QVERIFY(!capture.isRunning());
    // Read without the mutex: this relies on stop() returning only after the last callback. The
    // sixth buffer is the partial one, 617 frames × 2 bytes = 1234.
    QCOMPARE(log.sizes.size(), 6);
    QCOMPARE(log.sizes.last(), 1234);
    QCOMPARE(log.bytes, input);
    QVERIFY(log.offMainThread);

    // A stopped capture can start again on the same device.
    QVERIFY(capture.start());
    capture.stop();
    capture.close();
    QVERIFY(!capture.isOpen());
}

void TestAlsaAudio::captureWithoutDeviceOrWithABrokenOne()
{
    // One capture object meets both situations in turn, which also shows that a refused open()
    // leaves it able to try again. The two results must stay distinct: NoDevice when there is
    // none, Failed when there is one that doesn't work.
    CaptureLog log;
    AlsaCapture capture;
    fakeaudio::useNoDevice();
    QCOMPARE(capture.open(16000, 1, BufferBytes, log.callback(QThread::currentThread())),
             AlsaCapture::OpenResult::NoDevice);
    QVERIFY(!capture.isOpen());
    QVERIFY(!capture.start());

    fakeaudio::useBrokenDevice();
    QCOMPARE(capture.open(16000, 1, BufferBytes, log.callback(QThread::currentThread())),
             AlsaCapture::OpenResult::Failed);
    QVERIFY(!capture.isOpen());
    capture.stop();  // harmless when nothing runs
    QVERIFY(log.sizes.isEmpty());
}

void TestAlsaAudio::captureGoesOnUntilStopped()
{
    const QByteArray input = fakeaudio::patternPcm(4000, 3);
    const QString raw = m_dir.filePath(QStringLiteral("endless.raw"));
    writeFile(raw, input);
    // With -1 in place of a frame count the device doesn't run dry after the file, so only stop()
    // can end this capture.
    fakeaudio::useCaptureFromFile(raw, -1);

    CaptureLog log;
    AlsaCapture capture;
    QCOMPARE(capture.open(16000, 1, BufferBytes, log.callback(QThread::currentThread())),
             AlsaCapture::OpenResult::Opened);
    QVERIFY(capture.start());
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 QMutexLocker lock(&log.mutex);
                                 // 4 × 3200 = 12800 bytes, more than the 8000 bytes of the file,
                                 // so the wait can only end once the device has gone past the
                                 // file's content.
                                 return log.bytes.size() >= 4 * BufferBytes;
                             }()),
                             10000);
    capture.stop();
    // The file comes first, then the device keeps delivering in whole
    // buffers until the stop; only the last one may be partial.
    QVERIFY(log.bytes.startsWith(input));
    // Leaves out the last entry, which may be shorter. Written as i + 1 < size, the loop also does
    // nothing on an empty list.
    for (int i = 0; i + 1 < log.sizes.size(); ++i)
        QCOMPARE(log.sizes.at(i), BufferBytes);
    QVERIFY(log.sizes.last() > 0 && log.sizes.last() <= BufferBytes);
    // An odd count would mean a 16-bit sample had been cut in half.
    QCOMPARE(log.bytes.size() % 2, 0);
}

void TestAlsaAudio::playsThroughTheDeviceToTheEnd()
{
    // 16000 × 6 / 10 = 9600 samples, which at 16000 Hz is the 600 ms expected as length and final
    // position below.
    const QByteArray samples = fakeaudio::patternPcm(16000 * 6 / 10, 5);  // 0.6 s
    const QString wav = m_dir.filePath(QStringLiteral("played.wav"));
    const QString kept = m_dir.filePath(QStringLiteral("device.raw"));
    writeFile(wav, wavFromPcm(samples));
    // The path names the file in which the fake device keeps what it is given, read back at the
    // end.
    fakeaudio::usePacedOutput(kept);

    AlsaPlayer &player = AlsaPlayer::instance();
    QVERIFY(player.open(wav));
    QCOMPARE(player.mode(), std::optional(AlsaPlayer::Mode::Stopped));
    QCOMPARE(player.positionMs(), std::optional<qint64>(0));
    QCOMPARE(player.lengthMs(), std::optional<qint64>(600));
    QVERIFY(player.play());
    QCOMPARE(player.mode(), std::optional(AlsaPlayer::Mode::Playing));
    // Seeing the position beyond 100 ms before waiting for the end shows that it advances during
    // playback. An absent position counts as 0 and is simply polled again.
    QTRY_VERIFY_WITH_TIMEOUT(player.positionMs().value_or(0) > 100, 5000);
    // Nothing calls stop() here: the player has to go back to Stopped by itself at the end of the
    // samples.
    QTRY_COMPARE_WITH_TIMEOUT(player.mode(), std::optional(AlsaPlayer::Mode::Stopped), 10000);
    QCOMPARE(player.positionMs(), std::optional<qint64>(600));
    // The player stays open at its end until it is closed.
    QVERIFY(player.isOpen());
    QVERIFY(player.close());
    // Every sample of the file reached the device, in order, once.
    QCOMPARE(readFile(kept), samples);
}

void TestAlsaAudio::pausesAndResumesWhereItWas()
{
    const QString wav = m_dir.filePath(QStringLiteral("long.wav"));
    // Three seconds, long enough that the clip can't run out while the test pauses at about 300
    // ms.
    writeFile(wav, wavFromPcm(fakeaudio::patternPcm(16000 * 3)));
    fakeaudio::usePacedOutput();

    AlsaPlayer &player = AlsaPlayer::instance();
    QVERIFY(player.open(wav));
    QVERIFY(!player.pause());   // not playing
    QVERIFY(!player.resume());  // not paused
    QVERIFY(player.play());
    QTRY_VERIFY_WITH_TIMEOUT(player.positionMs().value_or(0) >= 300, 5000);
    QVERIFY(player.pause());
    QCOMPARE(player.mode(), std::optional(AlsaPlayer::Mode::Paused));
    // The -1 stands for "no position" and fails the next check, so an absent value can't pass for
    // a real one.
    const qint64 pausedAt = player.positionMs().value_or(-1);
    QVERIFY(pausedAt >= 300);
    QVERIFY(pausedAt < 3000);
    QVERIFY(!player.pause());

    // The listener holds the pause for a moment: nothing moves meanwhile.
    QTest::qWait(300);
    QCOMPARE(player.positionMs(), std::optional<qint64>(pausedAt));
    QCOMPARE(player.mode(), std::optional(AlsaPlayer::Mode::Paused));

    QVERIFY(player.resume());
    QCOMPARE(player.mode(), std::optional(AlsaPlayer::Mode::Playing));
    const qint64 resumedAt = player.positionMs().value_or(-1);
    QVERIFY(resumedAt >= pausedAt);
    // The position must continue from the pause, neither falling back nor counting the 300 ms
    // spent waiting; the 100 ms of room covers what is played between the two calls.
    QVERIFY(resumedAt < pausedAt + 100);
    QTRY_VERIFY_WITH_TIMEOUT(player.positionMs().value_or(0) > pausedAt + 100, 5000);
    QVERIFY(player.close());
}

void TestAlsaAudio::stopKeepsThePositionAndCloseForgetsTheFile()
{
    const QString wav = m_dir.filePath(QStringLiteral("stop.wav"));
    writeFile(wav, wavFromPcm(fakeaudio::patternPcm(16000 * 3)));
    fakeaudio::usePacedOutput();

    AlsaPlayer &player = AlsaPlayer::instance();
    // init() has closed the player, so the calls up to open() check that an unopened one refuses
    // and reports no mode.
    QVERIFY(!player.stop());
    QVERIFY(!player.close());
    QVERIFY(!player.mode());
    QVERIFY(player.open(wav));
    QVERIFY(player.play());
    QTRY_VERIFY_WITH_TIMEOUT(player.positionMs().value_or(0) >= 200, 5000);
    QVERIFY(player.stop());
    QCOMPARE(player.mode(), std::optional(AlsaPlayer::Mode::Stopped));
    // stop() leaves the file open and the position where playback was, unlike close(), after which
    // mode, position and length are all absent.
    const qint64 stoppedAt = player.positionMs().value_or(-1);
    QVERIFY(stoppedAt >= 200 && stoppedAt < 3000);
    QVERIFY(!player.pause());

    // Play starts over from the beginning.
    QVERIFY(player.play());
    // Compared at once after play(): stoppedAt is at least 200 ms, so a smaller value shows that
    // playback didn't carry on from there.
    QVERIFY(player.positionMs().value_or(-1) < stoppedAt);
    QVERIFY(player.close());
    QVERIFY(!player.isOpen());
    QVERIFY(!player.mode());
    QVERIFY(!player.positionMs());
    QVERIFY(!player.lengthMs());
    QVERIFY(!player.play());
}

void TestAlsaAudio::endOfFileOnTheNullDevice()
{
    const QString wav = m_dir.filePath(QStringLiteral("null.wav"));
    // 32000 samples at 16000 Hz, hence the final position of 2000 ms. The position must end at the
    // full length on this device too.
    writeFile(wav, wavFromPcm(fakeaudio::patternPcm(16000 * 2)));
    fakeaudio::useNullOutput();

    AlsaPlayer &player = AlsaPlayer::instance();
    QVERIFY(player.open(wav));
    QVERIFY(player.play());
    QTRY_COMPARE_WITH_TIMEOUT(player.mode(), std::optional(AlsaPlayer::Mode::Stopped), 10000);
    QCOMPARE(player.positionMs(), std::optional<qint64>(2000));
    // Played again from its end: from the start once more.
    QVERIFY(player.play());
    QTRY_COMPARE_WITH_TIMEOUT(player.mode(), std::optional(AlsaPlayer::Mode::Stopped), 10000);
    QVERIFY(player.close());
}

// Each row changes one thing that should make open() fail. Empty bytes mean that no file is
// written at all, and oversized enlarges the file after writing.
void TestAlsaAudio::openRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("outputDevice");
    QTest::addColumn<bool>("oversized");

    const QByteArray good = wavFromPcm(fakeaudio::patternPcm(1600));
    QTest::newRow("missing file") << QByteArray() << true << false;
    QTest::newRow("not a wav") << QByteArray("just some text, no RIFF header") << true << false;
    QTest::newRow("8-bit samples")
        << riff(chunk("fmt ", fmtBody(1, 1, 16000, 8)) + chunk("data", QByteArray(800, '\x80'))) << true << false;
    // The file itself is valid here, so only the absent device can be the reason for the refusal.
    QTest::newRow("no output device") << good << false << false;
    QTest::newRow("larger than a voice message can be") << good << true << true;
}

void TestAlsaAudio::openRefuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, outputDevice);
    QFETCH(bool, oversized);

    const QString path = m_dir.filePath(QStringLiteral("refused.wav"));
    // Rows share one path, so the file of the row before has to go, or "missing file" could find
    // one.
    QFile::remove(path);
    if (!bytes.isEmpty()) {
        writeFile(path, bytes);
        if (oversized) {
            QFile file(path);
            // Growing the file leaves its valid start in place, so the size, one byte over the
            // limit, is what open() must refuse.
            QVERIFY(file.resize(AlsaPlayer::MaxFileBytes + 1));  // sparse: costs no disk
        }
    }
    // Otherwise the setting made by init(), no device, stays in force.
    if (outputDevice)
        fakeaudio::useNullOutput();

    AlsaPlayer &player = AlsaPlayer::instance();
    QVERIFY(!player.open(path));
    QVERIFY(!player.isOpen());
    QVERIFY(!player.mode());
    QVERIFY(!player.play());
}

void TestAlsaAudio::openReplacesTheOpenFile()
{
    const QString first = m_dir.filePath(QStringLiteral("first.wav"));
    const QString second = m_dir.filePath(QStringLiteral("second.wav"));
    writeFile(first, wavFromPcm(fakeaudio::patternPcm(16000 * 3)));
    writeFile(second, wavFromPcm(fakeaudio::patternPcm(8000)));
    fakeaudio::usePacedOutput();

    AlsaPlayer &player = AlsaPlayer::instance();
    QVERIFY(player.open(first));
    QVERIFY(player.play());
    // Opened while the first file is still playing, with no stop() or close() between. The new
    // file must start out stopped at 0 with its own length: 8000 samples are 500 ms, against 3000
    // ms for the first.
    QVERIFY(player.open(second));
    QCOMPARE(player.mode(), std::optional(AlsaPlayer::Mode::Stopped));
    QCOMPARE(player.lengthMs(), std::optional<qint64>(500));
    QCOMPARE(player.positionMs(), std::optional<qint64>(0));
    QVERIFY(player.close());
}

void TestAlsaAudio::decodesWav_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<platform::PcmAudio>>("expected");

    const QByteArray mono = fakeaudio::patternPcm(100);
    // 200 samples make 100 stereo frames of 4 bytes, so nothing is left over unless a row adds it.
    const QByteArray stereo = fakeaudio::patternPcm(200, 1);
    auto audio = [](int rate, int channels, const QByteArray &samples) {
        return std::optional(platform::PcmAudio{rate, channels, samples});
    };
    // Expected by the rows whose input decodeWav() has to refuse.
    const std::optional<platform::PcmAudio> none;

    QTest::newRow("a recording") << wavFromPcm(mono) << audio(16000, 1, mono);
    QTest::newRow("stereo at 44.1 kHz")
        << riff(chunk("fmt ", fmtBody(1, 2, 44100, 16)) + chunk("data", stereo)) << audio(44100, 2, stereo);
    // In the extensible layout the real format sits in a 16-byte GUID that begins with the format
    // tag, here 1 for PCM. The extension is 22 bytes long: 2 for valid bits, 4 for the channel
    // mask and 16 for the GUID.
    QByteArray pcmGuid = le16(1) + QByteArray::fromHex("000000001000800000aa00389b71");
    QTest::newRow("extensible pcm")
        << riff(chunk("fmt ", fmtBody(0xFFFE, 1, 16000, 16, le16(22) + le16(16) + le32(4) + pcmGuid))
                + chunk("data", mono))
        << audio(16000, 1, mono);
    // The 5-byte body brings a pad byte with it. A reader that skipped only 5 bytes would look for
    // "fmt " one byte too early.
    QTest::newRow("odd-sized chunk before the format")
        << riff(chunk("LIST", QByteArray("INFOx", 5)) + chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", mono))
        << audio(16000, 1, mono);
    // The size field says 0xFFFFFFF0 while 200 bytes follow. The decoder has to take what is there
    // and must not let the huge size overflow its offsets.
    QTest::newRow("data claims more than the file holds")
        << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", mono, 0xFFFFFFF0)) << audio(16000, 1, mono);
    // The 3 extra bytes don't fill a 4-byte frame. The body of 403 bytes also gets a pad byte, so
    // a decoder that counted the padding would wrongly find a 101st frame.
    QTest::newRow("trailing partial frame dropped")
        << riff(chunk("fmt ", fmtBody(1, 2, 16000, 16)) + chunk("data", stereo + "xyz"))
        << audio(16000, 2, stereo);
    QTest::newRow("no data chunk") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16))) << none;
    QTest::newRow("data before format") << riff(chunk("data", mono) + chunk("fmt ", fmtBody(1, 1, 16000, 16)))
                                        << none;
    QTest::newRow("empty data") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16)) + chunk("data", {})) << none;
    QTest::newRow("floating point") << riff(chunk("fmt ", fmtBody(3, 1, 16000, 32)) + chunk("data", mono)) << none;
    QTest::newRow("six channels") << riff(chunk("fmt ", fmtBody(1, 6, 16000, 16)) + chunk("data", mono)) << none;
    // 10 bytes can't hold the 16 bytes of fixed format fields.
    QTest::newRow("short format chunk") << riff(chunk("fmt ", QByteArray(10, '\1')) + chunk("data", mono)) << none;
    // Twelve bytes, as long as a full RIFF header, so the wrong id is what must be noticed and not
    // the length.
    QTest::newRow("not riff") << QByteArray("RIFX....WAVE") << none;
    QTest::newRow("truncated header") << QByteArray("RIFF") << none;
}

void TestAlsaAudio::decodesWav()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<platform::PcmAudio>, expected);
    const std::optional<platform::PcmAudio> decoded = platform::decodeWav(bytes);
    // Compared first because the fields below may only be read when both sides hold a value.
    QCOMPARE(decoded.has_value(), expected.has_value());
    if (!expected)
        return;
    QCOMPARE(decoded->sampleRate, expected->sampleRate);
    QCOMPARE(decoded->channels, expected->channels);
    QCOMPARE(decoded->samples, expected->samples);
}

// Output comes as one utterance per line. The rows expect runs of blanks, tabs and line ends to
// shrink to one space, with none left at either end.
void TestAlsaAudio::recognizedText_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("text");
    QTest::newRow("one utterance") << QByteArray("hello world\n") << QStringLiteral("hello world");
    QTest::newRow("several in order") << QByteArray("good morning\nhow are you\n")
                                      << QStringLiteral("good morning how are you");
    QTest::newRow("blank lines and spaces") << QByteArray("\n  open   the door \r\n\n please\n")
                                            << QStringLiteral("open the door please");
    QTest::newRow("no final line feed") << QByteArray("yes") << QStringLiteral("yes");
    QTest::newRow("nothing") << QByteArray() << QString();
    QTest::newRow("only blanks") << QByteArray(" \n\t\n") << QString();
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9\n") << QStringLiteral("café");
}

void TestAlsaAudio::recognizedText()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, text);
    QCOMPARE(platform::recognizedSpeechText(output), text);
}

LOOMERY_TEST_MAIN(TestAlsaAudio)
#include "tst_alsaaudio.moc"
