/*
 * Records from fake microphones fed with known bytes and compares what the recorder hands back,
 * along with its level, its duration and the WAV file made from the samples. A test writes its
 * input to a file, points the fake device at it, starts the recorder, waits until the input is
 * consumed, and then stops and takes the samples. The device has to be set up before start().
 * Duration follows a clock that tests can replace, while the amount of audio is limited
 * separately, so the two are checked apart.
 */
#include "chat/voicerecorder.h"
#include "fakes/fakeaudiodevice.h"
#include "platform/wavaudio.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace {

// The file is closed when the helper returns, so its content is complete before a fake device is
// pointed at it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Packs the values as 16-bit little-endian samples, the form in which the recorder delivers audio:
// 16384 becomes the bytes 00 40.
QByteArray samplesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values) {
        char b[2];
        qToLittleEndian(qint16(v), b);
        // The length is given because a sample may contain zero bytes, which would end a C string
        // early.
        out.append(b, 2);
    }
    return out;
}

// A tenth of a second with one peak in it.
QByteArray bufferWithPeak(int peak)
{
    QByteArray buffer(VoiceRecorder::BufferBytes, '\0');
    const QByteArray sample = samplesOf({peak});
    // Offset 1000 is even, so the peak lands on one whole sample, number 500. Replacing two bytes
    // by two keeps the buffer's size.
    buffer.replace(1000, 2, sample);
    return buffer;
}

}  // namespace

class TestVoiceRecorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void recordsTheMicrophoneExactly();
    void levelFollowsTheCapturedBuffers();
    void takingWhileCapturingLosesNothing();
    void durationByTheClock();
    void deviceThatDoesNotKeepTimeStopsAtSixtySecondsOfAudio();
    void discardAndRestartStartAfresh();
    void withoutAMicrophone();
    void destroyedWhileRecording();
    void level_data();
    void level();
    void wavFile();

private:
    QString feed(const QByteArray &input, qint64 stallAfterFrames);

    QTemporaryDir m_dir;
    // Milliseconds of the hand-moved clock, used by the tests that call setClock(). The value
    // carries over from test to test, so they rely on differences and not on the number itself.
    qint64 m_now = 1'000'000;
};

void TestVoiceRecorder::init()
{
    // Without a device a test cannot pick up the microphone that an earlier one set up; it has to
    // choose its own.
    fakeaudio::useNoDevice();
}

// Makes the input the next microphone and returns its file name, which inputConsumed() takes. A
// frame is one 2-byte sample, so input.size() / 2 stalls the device right after the input; with -1
// it goes on delivering past the end.
QString TestVoiceRecorder::feed(const QByteArray &input, qint64 stallAfterFrames)
{
    // A fresh number for each call keeps the files of a test that feeds twice apart.
    static int serial = 0;
    const QString raw = m_dir.filePath(QStringLiteral("mic-%1.raw").arg(++serial));
    writeFile(raw, input);
    fakeaudio::useCaptureFromFile(raw, stallAfterFrames);
    return raw;
}

void TestVoiceRecorder::recordsTheMicrophoneExactly()
{
    // Eight whole tenths of a second and a partial one.
    const QByteArray input = fakeaudio::patternPcm(8 * 1600 + 333);
    // 13133 samples are 26266 bytes: eight buffers of 3200 bytes and 666 bytes in a ninth that
    // does not fill up.
    const QString raw = feed(input, input.size() / 2);

    VoiceRecorder recorder;
    QString error;
    QVERIFY(recorder.start(error));
    QVERIFY(error.isEmpty());
    QVERIFY(recorder.isRecording());
    // Stopping earlier would cut the recording short, and the byte comparison below would fail.
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw), 10000);
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    // The partly filled last buffer is part of the recording.
    const QByteArray pcm = recorder.takePcm();
    QCOMPARE(pcm.size(), input.size());
    QCOMPARE(pcm, input);
    // Taking the samples empties the recorder, so a second call has nothing left.
    QVERIFY(recorder.takePcm().isEmpty());
    // A second stop changes nothing.
    const int duration = recorder.elapsedMs();
    // This recorder runs on its own clock, which goes on between the two readings; the equal
    // duration shows that the first stop fixed it.
    recorder.stop();
    QCOMPARE(recorder.elapsedMs(), duration);
}

void TestVoiceRecorder::levelFollowsTheCapturedBuffers()
{
    // A loud tenth, then two silent ones: the level jumps to 1 and then
    // falls to 0.6 of itself with each returned buffer.
    const QByteArray input = bufferWithPeak(20000) + bufferWithPeak(0) + bufferWithPeak(0);
    const QString raw = feed(input, input.size() / 2);

    VoiceRecorder recorder;
    QString error;
    QVERIFY(recorder.start(error));
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw), 10000);
    // The peak of 20000 lies above half scale and gives 1; the two silent buffers bring it to 0.6
    // and then 0.36. The device stalls after them, so the level rests there and the wait can meet
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(recorder.level() - 0.36) < 1e-9, 5000);
    recorder.discard();
    QCOMPARE(recorder.level(), 0.0);
}

void TestVoiceRecorder::takingWhileCapturingLosesNothing()
{
    // The device keeps delivering while the user-interface thread takes the
    // samples again and again: every byte arrives once, in order.
    const QByteArray input = fakeaudio::patternPcm(16000);
    feed(input, -1);

    VoiceRecorder recorder;
    QString error;
    QVERIFY(recorder.start(error));
    QByteArray taken;
    // The condition has side effects on purpose: each evaluation appends what has come in since
    // the last one. A further evaluation after success does no harm, because the samples are added
    // and not dropped. The extra 6400 bytes are two more buffers, so taking goes on beyond the end
    // of the input.
    QTRY_VERIFY_WITH_TIMEOUT((taken += recorder.takePcm(), recorder.level(), taken.size() >= input.size() + 6400), 15000);
    recorder.stop();
    taken += recorder.takePcm();
    QVERIFY(taken.startsWith(input));
    // An odd count would mean that a sample was torn in two.
    QCOMPARE(taken.size() % 2, 0);
}

void TestVoiceRecorder::durationByTheClock()
{
    feed(fakeaudio::patternPcm(1600), 1600);
    VoiceRecorder recorder;
    recorder.setClock([this] { return m_now; });
    QString error;

    QVERIFY(recorder.start(error));
    QCOMPARE(recorder.elapsedMs(), 0);
    m_now += 999;
    QCOMPARE(recorder.elapsedMs(), 999);
    // 999 + 59001 is exactly 60000, the last value before the cap takes effect.
    m_now += 59'001;
    QCOMPARE(recorder.elapsedMs(), 60000);
    m_now += 15'000;  // past the cap
    QCOMPARE(recorder.elapsedMs(), 60000);
    recorder.stop();
    QCOMPARE(recorder.elapsedMs(), 60000);
    m_now += 5'000;  // stopped: the duration holds
    QCOMPARE(recorder.elapsedMs(), 60000);

    QVERIFY(recorder.start(error));
    // Time that runs backwards counts as 0 and not as a negative duration, both while recording
    // and after the stop.
    m_now -= 500;  // the clock went back
    QCOMPARE(recorder.elapsedMs(), 0);
    recorder.stop();
    QCOMPARE(recorder.elapsedMs(), 0);

    QVERIFY(recorder.start(error));
    m_now += 1000;
    recorder.stop();
    QCOMPARE(recorder.elapsedMs(), 1000);
    // stop() keeps the duration for the caller, discard() sets it to 0.
    recorder.discard();
    QCOMPARE(recorder.elapsedMs(), 0);
}

void TestVoiceRecorder::deviceThatDoesNotKeepTimeStopsAtSixtySecondsOfAudio()
{
    // The null device hands over buffers as fast as they are asked for, and
    // the clock stands still: only the audio itself can end the recording.
    fakeaudio::useNullCapture();
    VoiceRecorder recorder;
    recorder.setClock([this] { return m_now; });
    QString error;
    QVERIFY2(recorder.start(error), qPrintable(error));
    QByteArray taken;
    // Taking the samples while it runs does not reset the count.
    QTRY_VERIFY_WITH_TIMEOUT((taken += recorder.takePcm(), taken.size() >= VoiceRecorder::MaxPcmBytes), 20000);
    // Gives a recorder that had not ended the time to gather more. The exact size below then shows
    // that nothing came after the limit.
    QTest::qWait(300);
    taken += recorder.takePcm();
    // The clock did not move, so the limit was reached by bytes alone.
    QCOMPARE(recorder.elapsedMs(), 0);
    recorder.stop();
    taken += recorder.takePcm();
    QCOMPARE(taken.size(), qsizetype(VoiceRecorder::MaxPcmBytes));
    // Sixty seconds at 32000 bytes each and one buffer of 3200 more: 1923200 bytes.
    QCOMPARE(VoiceRecorder::MaxPcmBytes, 60 * 32000 + 3200);

    // A new recording counts afresh (from a microphone that keeps time).
    const QByteArray input = fakeaudio::patternPcm(3 * 1600);
    const QString raw = feed(input, input.size() / 2);
    QVERIFY(recorder.start(error));
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw), 10000);
    recorder.stop();
    QCOMPARE(recorder.takePcm(), input);
}

void TestVoiceRecorder::discardAndRestartStartAfresh()
{
    const QByteArray first = fakeaudio::patternPcm(3200, 1);
    const QString raw = feed(first, first.size() / 2);
    VoiceRecorder recorder;
    QString error;
    QVERIFY(recorder.start(error));
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw), 10000);
    recorder.discard();
    QVERIFY(!recorder.isRecording());
    QVERIFY(recorder.takePcm().isEmpty());
    QCOMPARE(recorder.level(), 0.0);

    // Starting while a recording runs begins a new one with nothing of the old.
    const QByteArray second = fakeaudio::patternPcm(2000, 2);
    const QString raw2 = feed(second, second.size() / 2);
    QVERIFY(recorder.start(error));
    // The second start comes while the first recording runs. The result has to be the input once
    // and whole, with no samples of the interrupted recording in front.
    QVERIFY(recorder.start(error));
    QTRY_VERIFY_WITH_TIMEOUT(fakeaudio::inputConsumed(raw2), 10000);
    recorder.stop();
    QCOMPARE(recorder.takePcm(), second);
}

void TestVoiceRecorder::withoutAMicrophone()
{
    VoiceRecorder recorder;
    QString error;
    fakeaudio::useNoDevice();
    QVERIFY(!recorder.start(error));
    QCOMPARE(error, QStringLiteral("没有检测到麦克风"));
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.elapsedMs(), 0);

    // Cleared so that the text checked next can come only from the second failure, which has its
    // own message.
    error.clear();
    fakeaudio::useBrokenDevice();
    QVERIFY(!recorder.start(error));
    QCOMPARE(error, QStringLiteral("麦克风打开失败"));
    QVERIFY(!recorder.isRecording());
    // Both calls have to be harmless on a recorder that did not get to record.
    recorder.stop();
    recorder.discard();
    QVERIFY(recorder.takePcm().isEmpty());
}

void TestVoiceRecorder::destroyedWhileRecording()
{
    feed(fakeaudio::patternPcm(16000), -1);
    auto *recorder = new VoiceRecorder;
    QString error;
    QVERIFY(recorder->start(error));
    // A level above 0 shows that captured audio has reached the recorder, so it is deleted in the
    // middle of a running capture.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->level() > 0, 10000);
    delete recorder;  // stops the device; nothing calls into the dead recorder

    // The device is free again for the next recorder.
    VoiceRecorder next;
    QVERIFY(next.start(error));
    next.discard();
}

// The rows fit this rule: the buffer's value is the square root of peak / 16384, at most 1, so
// 8192 gives about 0.707. A higher value is taken at once; a lower one is mixed as 0.4 of the new
// and 0.6 of the previous, so from 1.0 the same buffer gives about 0.883.
void TestVoiceRecorder::level_data()
{
    QTest::addColumn<double>("previous");
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<double>("expected");

    QTest::newRow("half scale gives full level") << 0.0 << samplesOf({0, 16384, -5}) << 1.0;
    QTest::newRow("quarter scale") << 0.0 << samplesOf({8192}) << std::sqrt(0.5);
    // 32768 does not fit a 16-bit sample, so the magnitude has to be formed in a wider type.
    QTest::newRow("the negative extreme counts as 32768") << 0.0 << samplesOf({-32768}) << 1.0;
    QTest::newRow("negative peak") << 0.0 << samplesOf({100, -8192, 50}) << std::sqrt(0.5);
    QTest::newRow("a rise shows at once") << 0.2 << samplesOf({8192}) << std::sqrt(0.5);
    QTest::newRow("silence decays") << 1.0 << samplesOf({0, 0}) << 0.6;
    QTest::newRow("a smaller peak decays towards it") << 1.0 << samplesOf({8192}) << 0.4 * std::sqrt(0.5) + 0.6;
    QTest::newRow("under two bytes counts as silence") << 0.5 << QByteArray("\x7f", 1) << 0.3;
}

void TestVoiceRecorder::level()
{
    QFETCH(double, previous);
    QFETCH(QByteArray, buffer);
    QFETCH(double, expected);
    QVERIFY(std::abs(nextVoiceLevel(previous, buffer.constData(), int(buffer.size())) - expected) < 1e-12);
}

void TestVoiceRecorder::wavFile()
{
    // No samples give no file at all, not a bare header.
    QVERIFY(wavFromPcm(QByteArray()).isEmpty());

    const QByteArray second = fakeaudio::patternPcm(16000);
    const QByteArray wav = wavFromPcm(second);
    QCOMPARE(wav.size(), 44 + 32000);
    const char *p = wav.constData();
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    // The size field leaves out the first 8 bytes of the file: 44 + 32000 - 8 = 32036.
    QCOMPARE(qFromLittleEndian<quint32>(p + 4), 32000u + 36u);
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(qFromLittleEndian<quint32>(p + 16), 16u);
    QCOMPARE(qFromLittleEndian<quint16>(p + 20), quint16(1));
    QCOMPARE(qFromLittleEndian<quint16>(p + 22), quint16(1));
    QCOMPARE(qFromLittleEndian<quint32>(p + 24), 16000u);
    // 16000 samples a second of 2 bytes on one channel.
    QCOMPARE(qFromLittleEndian<quint32>(p + 28), 32000u);
    QCOMPARE(qFromLittleEndian<quint16>(p + 32), quint16(2));
    QCOMPARE(qFromLittleEndian<quint16>(p + 34), quint16(16));
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(qFromLittleEndian<quint32>(p + 40), 32000u);
    QCOMPARE(wav.mid(44), second);

    // What the player reads back is what was recorded.
    const std::optional<platform::PcmAudio> decoded = platform::decodeWav(wavFromPcm(second.left(1234)));
    // A failed check leaves the test here, so the empty optional is not dereferenced below.
    QVERIFY(decoded);
    QCOMPARE(decoded->sampleRate, 16000);
    QCOMPARE(decoded->channels, 1);
    QCOMPARE(decoded->samples, second.left(1234));
}

LOOMERY_TEST_MAIN(TestVoiceRecorder)
#include "tst_voicerecorder.moc"
