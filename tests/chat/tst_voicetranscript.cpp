/*
 * Checks the path from a voice message's WAV bytes to recognised text, both through
 * VoiceTranscription alone and through the dialog that showVoiceTranscript opens. One test needs
 * the real espeak-ng and pocketsphinx programs. The others put a shell script of the same name
 * first on the PATH, or a PATH without it, so that words, silence, failure and hanging can be
 * produced at will. PATH, TMPDIR and the static time limit are process-wide state, which init()
 * and cleanup() put back around each test. Many tests also check that no scratch WAV file stays
 * behind.
 */
#include "app/modal.h"
#include "chat/voicerecorder.h"
#include "chat/voicetranscript.h"
#include "fakes/fakeaudiodevice.h"
#include "platform/privatetemp.h"
#include "platform/wavaudio.h"
#include "support/testenv.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <unistd.h>

namespace {

using Outcome = QPair<QString, QString>;

// Each pair holds the status line first and the body text second. The body is empty here because
// on success the recognised words take its place.
const Outcome Recognised = {QStringLiteral("识别完成"), QString()};
const Outcome StartFailed = {QStringLiteral("启动识别失败"), QStringLiteral("无法调用 Windows 语音识别。")};
const Outcome Unavailable = {QStringLiteral("系统语音识别不可用"),
                             QStringLiteral("这台电脑没有可用的语音识别组件，或没有安装中文语音包。")};
const Outcome NothingHeard = {QStringLiteral("没有识别出内容"),
                              QStringLiteral("可能环境太吵，或这句话太短。可以换个安静的地方再录一次。")};

// English speech from espeak-ng as a voice message: 16 kHz mono 16-bit, the
// format the chats record (espeak-ng speaks at 22050 Hz; linear resampling
// is plenty for the recogniser).
QByteArray spokenVoiceMessage(const QString &words)
{
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                                               QStringLiteral("120"), QStringLiteral("--stdout"), words});
    // An empty array stands for every failure in this function, and the calling test turns it into
    // a failed check.
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0)
        return QByteArray();
    QByteArray bytes = espeak.readAllStandardOutput();
    // espeak-ng writes to a pipe with unknown lengths in its header.
    if (bytes.size() > 44) {
        // Assumes a plain 44-byte header: the RIFF length at offset 4 counts everything after its
        // first 8 bytes, the data length at offset 40 only the samples. For 1044 bytes that gives
        // 1036 and 1000. It has to be patched in before decodeWav() reads the lengths.
        const quint32 data = quint32(bytes.size() - 44);
        qToLittleEndian(data + 36, bytes.data() + 4);
        qToLittleEndian(data, bytes.data() + 40);
    }
    const std::optional<platform::PcmAudio> speech = platform::decodeWav(bytes);
    // The loop below takes one 16-bit value per frame, which holds for mono only.
    if (!speech || speech->channels != 1)
        return QByteArray();
    const auto *in = reinterpret_cast<const qint16 *>(speech->samples.constData());
    const qint64 inFrames = speech->frameCount();
    // Multiplies before dividing, so only the final result is rounded down: 22050 frames at 22050
    // Hz become 16000.
    const qint64 outFrames = inFrames * 16000 / speech->sampleRate;
    QByteArray pcm(outFrames * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    for (qint64 i = 0; i < outFrames; ++i) {
        // Position of output frame i on the input's time line. At 22050 Hz, frame 1 falls at
        // 1.378, so it takes input frame 1 plus 0.378 of the step to frame 2.
        const double x = double(i) * speech->sampleRate / 16000.0;
        const qint64 j = qint64(x);
        const double f = x - double(j);
        const double a = in[j];
        // The last output frame can lie beyond the last input frame, so the neighbour is clamped.
        // With 8000 frames at 8000 Hz, output frame 15999 falls at 7999.5 and would otherwise read
        // frame 8000.
        const double b = in[qMin(j + 1, inFrames - 1)];
        out[i] = qint16(a + (b - a) * f);
    }
    return wavFromPcm(pcm);
}

QByteArray voiceWavForTest()
{
    return wavFromPcm(fakeaudio::patternPcm(16000));
}

QStringList scratchFiles()
{
    // The folder is asked for on each call and not kept, because some tests move TMPDIR.
    return QDir(platform::privateTempDir()).entryList({QStringLiteral("qh_asr_*")}, QDir::Files);
}

QDialog *openDialog(QWidget *parent)
{
    // Finds only dialogs owned by the parent, directly or further down. Null means that none was
    // opened, which the refusal tests rely on.
    const QList<QDialog *> dialogs = parent->findChildren<QDialog *>();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
}

}  // namespace

// Qt Test runs init() and cleanup() around every test slot, and around every data row of
// outcomes(). The class is declared in a .cpp file, so the .moc include at the end is needed for
// its slots to be known.
class TestVoiceTranscript : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void englishSpeechComesBackAsWords();
    void outcomes_data();
    void outcomes();
    void recogniserMissing();
    void killedAfterTheTimeLimit();
    void closingTheDialogEndsTheRecognition();
    void notDownloadedYet();
    void scratchFileCannotBeWritten();
    void quoteInTheTemporaryFolder();
    void twoAtOnceKeepTheirOwnFiles();
    void dialogLayoutAndCopy();

private:
    // Puts a recogniser of our own first on the PATH: a shell script with the
    // given body; "$2" is the WAV file. It copies the file it was given.
    void installFakeRecogniser(const QString &body);
    // The file's existence also tells a test that the fake recogniser has really started.
    QString seenWavCopy() const { return m_bin.filePath(QStringLiteral("seen.wav")); }

    // Lives as long as the test object, so the script stays on disk between tests; restoring the
    // PATH is what takes it out of use.
    QTemporaryDir m_bin;
    QByteArray m_path;
    QByteArray m_tmp;
    QWidget *m_parent = nullptr;
    QList<modal::Request> m_boxes;
};

void TestVoiceTranscript::initTestCase()
{
    m_path = qgetenv("PATH");
    m_tmp = qgetenv("TMPDIR");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty(),
             "espeak-ng is needed (scripts/install-deps.sh)");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous")).isEmpty(),
             "pocketsphinx is needed (scripts/install-deps.sh)");
}

void TestVoiceTranscript::init()
{
    qputenv("PATH", m_path);
    qputenv("TMPDIR", m_tmp);
    // The limit is static, so the 300 ms set by one test would otherwise carry over into the next.
    VoiceTranscription::setTimeoutMs(0);
    m_parent = new QWidget;
    m_boxes.clear();
    // Records each message box and answers it with a default Answer, so tests can check its kind,
    // parent and wording afterwards.
    modal::setResponder([this](const modal::Request &request) {
        m_boxes.append(request);
        return modal::Answer();
    });
}

void TestVoiceTranscript::cleanup()
{
    // Takes along any dialog a test left open, while the responder is still in place to catch a
    // box raised on the way.
    delete m_parent;
    modal::setResponder({});
    qputenv("PATH", m_path);
    qputenv("TMPDIR", m_tmp);
    QFile::remove(seenWavCopy());
}

void TestVoiceTranscript::installFakeRecogniser(const QString &body)
{
    const QString script = m_bin.filePath(QStringLiteral("pocketsphinx_continuous"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Exit codes 97 and 98 mark a wrong first argument and a failed copy. The body comes last, so
    // its final command decides the script's exit code. Both values go into one arg() call, so a
    // percent sign in the body is not taken for a placeholder.
    file.write(QStringLiteral("#!/bin/sh\n[ \"$1\" = -infile ] || exit 97\ncp \"$2\" '%1' || exit 98\n%2\n")
                   .arg(seenWavCopy(), body)
                   .toUtf8());
    // Flushes the script and gives up the write handle before anything tries to run it.
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The old PATH stays behind ours because the script still needs cp and sleep.
    qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + m_path);
}

void TestVoiceTranscript::englishSpeechComesBackAsWords()
{
    const QByteArray wav = spokenVoiceMessage(QStringLiteral("hello world"));
    QVERIFY(!wav.isEmpty());
    showVoiceTranscript(m_parent, wav);
    QDialog *dialog = openDialog(m_parent);
    QVERIFY(dialog);
    auto *status = dialog->findChild<QLabel *>(QStringLiteral("commMeta"));
    auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("commInput"));
    QVERIFY(status && text);
    // The event loop has not run since the dialog opened, so the interim status must still be
    // showing.
    QCOMPARE(status->text(), QStringLiteral("正在识别…"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("识别完成"), 30000);
    // Only this one word has to appear; whatever else the real recogniser prints is left open.
    QVERIFY2(text->toPlainText().contains(QStringLiteral("world")), qPrintable(text->toPlainText()));
    QVERIFY(scratchFiles().isEmpty());
}

void TestVoiceTranscript::outcomes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("text");
    // The output is two lines with blanks around the second; the expected text has single spaces
    // between the words and none at the ends.
    QTest::newRow("words") << QStringLiteral("echo 'good morning'\necho ' how are you '") << Recognised.first
                           << QStringLiteral("good morning how are you");
    // Printed words win over the exit code. The code matters only when there is no text: 0 then
    // means nothing was heard, 1 that recognition is unavailable, and text on stderr does not
    // count as words.
    QTest::newRow("words despite a failing exit code")
        << QStringLiteral("echo yes\nexit 2") << Recognised.first << QStringLiteral("yes");
    QTest::newRow("nothing heard") << QStringLiteral("exit 0") << NothingHeard.first << NothingHeard.second;
    QTest::newRow("blanks only") << QStringLiteral("printf '  \\n\\n'") << NothingHeard.first << NothingHeard.second;
    QTest::newRow("no model") << QStringLiteral("echo 'no model' >&2\nexit 1") << Unavailable.first
                              << Unavailable.second;
}

void TestVoiceTranscript::outcomes()
{
    QFETCH(QString, body);
    QFETCH(QString, status);
    QFETCH(QString, text);
    installFakeRecogniser(body);
    const QByteArray wav = voiceWavForTest();
    VoiceTranscription transcription;
    // Connected before start(), so that an outcome reported early cannot be missed.
    QSignalSpy spy(&transcription, &VoiceTranscription::outcome);
    // prepare() alone already writes the scratch file, which lets its place and name be checked
    // before the recogniser runs.
    QVERIFY(transcription.prepare(wav));
    QVERIFY(QFile::exists(transcription.wavPath()));
    QVERIFY(transcription.wavPath().startsWith(platform::privateTempDir() + QLatin1Char('/')));
    QVERIFY(QFileInfo(transcription.wavPath()).fileName().startsWith(QStringLiteral("qh_asr_")));
    transcription.start();
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 10000);
    QCOMPARE(spy.first().at(0).toString(), status);
    QCOMPARE(spy.first().at(1).toString(), text);
    // The recogniser read the very bytes of the message; the scratch file is gone.
    QFile seen(seenWavCopy());
    QVERIFY(seen.open(QIODevice::ReadOnly));
    QCOMPARE(seen.readAll(), wav);
    QVERIFY(!QFile::exists(transcription.wavPath()));
    QVERIFY(scratchFiles().isEmpty());
}

void TestVoiceTranscript::recogniserMissing()
{
    QTemporaryDir empty;
    // The old PATH is left out on purpose, or an installed recogniser would be found. The dialog
    // still opens and shows the failure itself, without a message box.
    qputenv("PATH", QFile::encodeName(empty.path()));
    showVoiceTranscript(m_parent, voiceWavForTest());
    QDialog *dialog = openDialog(m_parent);
    QVERIFY(dialog);
    auto *status = dialog->findChild<QLabel *>(QStringLiteral("commMeta"));
    auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("commInput"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), StartFailed.first, 10000);
    QCOMPARE(text->toPlainText(), StartFailed.second);
    QVERIFY(scratchFiles().isEmpty());
}

void TestVoiceTranscript::killedAfterTheTimeLimit()
{
    // With exec, sleep replaces the shell, so the kill hits the waiting process itself and not
    // just a shell with a child.
    installFakeRecogniser(QStringLiteral("exec sleep 60"));
    VoiceTranscription::setTimeoutMs(300);
    VoiceTranscription transcription;
    QSignalSpy spy(&transcription, &VoiceTranscription::outcome);
    QVERIFY(transcription.prepare(voiceWavForTest()));
    transcription.start();
    // The kill reports an error first, then the finished outcome replaces it.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 10000);
    QCOMPARE(spy.at(0).at(0).toString(), StartFailed.first);
    QCOMPARE(spy.at(1).at(0).toString(), Unavailable.first);
    QCOMPARE(spy.at(1).at(1).toString(), Unavailable.second);
    QVERIFY(scratchFiles().isEmpty());
    QCOMPARE(transcription.process()->state(), QProcess::NotRunning);
}

void TestVoiceTranscript::closingTheDialogEndsTheRecognition()
{
    installFakeRecogniser(QStringLiteral("exec sleep 60"));
    showVoiceTranscript(m_parent, voiceWavForTest());
    QPointer<QDialog> dialog = openDialog(m_parent);
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Waits until the script has copied its input, so the dialog is closed in the middle of a
    // recognition and not before it began.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(seenWavCopy()), 10000);
    QPointer<QProcess> process = dialog->findChild<QProcess *>();
    QVERIFY(process);
    QCOMPARE(scratchFiles().size(), 1);
    dialog->close();
    // A dialog with WA_DeleteOnClose is deleted later from the event loop, so this has to wait.
    // The process and the scratch file are then checked without waiting: they must be gone
    // together with the dialog.
    QTRY_VERIFY(!dialog);
    QVERIFY(!process);
    QVERIFY(scratchFiles().isEmpty());
}

void TestVoiceTranscript::notDownloadedYet()
{
    // Empty bytes stand for a message that has not arrived yet: the user gets an information box
    // and no dialog.
    showVoiceTranscript(m_parent, QByteArray());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, modal::Kind::Information);
    QCOMPARE(m_boxes.first().parent, m_parent);
    QCOMPARE(m_boxes.first().title, QStringLiteral("语音转文字"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("语音还没下载好，请稍后再试。"));
    QVERIFY(!openDialog(m_parent));
}

void TestVoiceTranscript::scratchFileCannotBeWritten()
{
    // A private folder that is not ours to use: a link planted in its place.
    QTemporaryDir tmp;
    QTemporaryDir elsewhere;
    // The name must match the per-user folder the program would use under TMPDIR, for example
    // loomery-1000 for user id 1000.
    QVERIFY(QFile::link(elsewhere.path(), QDir(tmp.path()).filePath(QStringLiteral("loomery-%1").arg(::getuid()))));
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    showVoiceTranscript(m_parent, voiceWavForTest());
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().kind, modal::Kind::Warning);
    QCOMPARE(m_boxes.first().title, QStringLiteral("语音转文字"));
    QCOMPARE(m_boxes.first().text, QStringLiteral("临时文件写入失败。"));
    QVERIFY(!openDialog(m_parent));
    // Shows that nothing was written through the link.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestVoiceTranscript::quoteInTheTemporaryFolder()
{
    QTemporaryDir tmp;
    // Both kinds of quote appear only in the scratch file's path. The script and its copy stay in
    // m_bin, whose path the script puts in single quotes.
    const QString quoted = QDir(tmp.path()).filePath(QStringLiteral("O'Brien's \"files\""));
    QVERIFY(QDir().mkpath(quoted));
    qputenv("TMPDIR", QFile::encodeName(quoted));
    installFakeRecogniser(QStringLiteral("echo heard"));
    const QByteArray wav = voiceWavForTest();
    showVoiceTranscript(m_parent, wav);
    QDialog *dialog = openDialog(m_parent);
    QVERIFY(dialog);
    auto *status = dialog->findChild<QLabel *>(QStringLiteral("commMeta"));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), Recognised.first, 10000);
    QFile seen(seenWavCopy());
    QVERIFY(seen.open(QIODevice::ReadOnly));
    QCOMPARE(seen.readAll(), wav);
    QVERIFY(scratchFiles().isEmpty());
}

void TestVoiceTranscript::twoAtOnceKeepTheirOwnFiles()
{
    VoiceTranscription first;
    VoiceTranscription second;
    // The contents need not be a real WAV, since nothing is started; different bytes show which
    // file belongs to which object.
    QVERIFY(first.prepare(QByteArray("first")));
    QVERIFY(second.prepare(QByteArray("second")));
    QVERIFY(first.wavPath() != second.wavPath());
    QFile a(first.wavPath());
    QFile b(second.wavPath());
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), QByteArray("first"));
    QCOMPARE(b.readAll(), QByteArray("second"));
}

void TestVoiceTranscript::dialogLayoutAndCopy()
{
    installFakeRecogniser(QStringLiteral("echo 'copy me'"));
    showVoiceTranscript(m_parent, voiceWavForTest());
    QDialog *dialog = openDialog(m_parent);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("语音转文字"));
    QCOMPARE(dialog->size(), QSize(400, 240));
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!dialog->isModal());
    auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("commInput"));
    QVERIFY(text->isReadOnly());
    // Checked before the event loop runs again, so the recogniser's words cannot have arrived yet.
    QVERIFY(text->toPlainText().isEmpty());
    auto *copy = dialog->findChild<QPushButton *>(QStringLiteral("dialogGhost"));
    auto *close = dialog->findChild<QPushButton *>(QStringLiteral("commPrimary"));
    QCOMPARE(copy->text(), QStringLiteral("复制文字"));
    QCOMPARE(close->text(), QStringLiteral("关闭"));
    // The text must be there before the copy button is clicked; the line break that echo adds is
    // not part of it.
    QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QStringLiteral("copy me"), 10000);
    copy->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copy me"));
    // The plain pointer dangles once the dialog is deleted, so a guarded one is needed to watch it
    // go.
    QPointer<QDialog> guard = dialog;
    close->click();
    QTRY_VERIFY(!guard);
}

LOOMERY_TEST_MAIN(TestVoiceTranscript)
#include "tst_voicetranscript.moc"
