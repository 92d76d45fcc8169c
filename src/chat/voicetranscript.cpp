/*
 * Turns a voice message's WAV bytes into text shown in a dialog. showVoiceTranscript writes the
 * bytes to disk through prepare(), builds the dialog, makes it the owner of the transcription, and
 * only then calls start(). The process signals lead to onError or onFinished, which delete the
 * scratch file and emit outcome; a lambda copies that into the dialog's widgets. An object runs
 * one recogniser in its life, because m_process is not reset after a run and start() returns when
 * it is set.
 */
#include "chat/voicetranscript.h"

#include "app/modal.h"
#include "chat/textresultdialog.h"
#include "platform/privatetemp.h"
#include "platform/speechrecognizer.h"

#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace {

const QString Title = QStringLiteral("语音转文字");
// Shared by every transcription and read once in start(), so a change affects later starts and not
// a recogniser already running.
int g_timeoutMs = VoiceTranscription::DefaultTimeoutMs;

// A scratch file of its own: the name carries the current milliseconds, and
// a second transcription started in the same millisecond takes the next free
// number instead of overwriting the first one's file.
QString createScratchWav(const QByteArray &wav)
{
    const QString folder = platform::privateTempDir();
    if (folder.isEmpty())
        return QString();
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    for (int attempt = 0; attempt < 100; ++attempt, ++stamp) {
        // NewOnly makes open() fail on an existing file. If the name with 1000 is taken, the next
        // attempt tries 1001. A failure with no such file present has another cause, such as a
        // folder that cannot be written, and more numbers would not help, so the loop ends there.
        QFile file(QDir(folder).filePath(QStringLiteral("qh_asr_%1.wav").arg(stamp)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return QString();
        }
        const bool written = file.write(wav) == wav.size();
        file.close();
        // A partial WAV is deleted here because the caller gets an empty path and could not remove
        // it later.
        if (!written) {
            file.remove();
            return QString();
        }
        return file.fileName();
    }
    return QString();
}

}  // namespace

VoiceTranscription::VoiceTranscription(QObject *parent) : QObject(parent) {}

VoiceTranscription::~VoiceTranscription()
{
    if (m_process) {
        // Killing the process makes it emit its signals during waitForFinished. Without the
        // disconnect they would reach onError and onFinished while this object is being destroyed.
        disconnect(m_process, nullptr, this, nullptr);
        // A recogniser still running is stopped and reaped before its
        // process object goes.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
        delete m_process;
        m_process = nullptr;
    }
    removeScratchFile();
}

void VoiceTranscription::setTimeoutMs(int timeoutMs)
{
    g_timeoutMs = timeoutMs > 0 ? timeoutMs : DefaultTimeoutMs;
}

int VoiceTranscription::timeoutMs()
{
    return g_timeoutMs;
}

bool VoiceTranscription::prepare(const QByteArray &wav)
{
    removeScratchFile();
    m_wavPath = createScratchWav(wav);
    return !m_wavPath.isEmpty();
}

void VoiceTranscription::start()
{
    if (m_process || m_wavPath.isEmpty())
        return;
    m_process = new QProcess(this);
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // Both handlers are connected before start(), since a failure to launch can be reported from
    // within that call. A process that never launched emits no finished signal, so onError is then
    // the only source of an outcome.
    connect(m_process, &QProcess::errorOccurred, this, &VoiceTranscription::onError);
    connect(m_process, &QProcess::finished, this, [this](int exitCode) { onFinished(exitCode); });
    QPointer<QProcess> process = m_process;
    // The process is the timer's context object, so the timeout is dropped when the process is
    // deleted. Killing sets no outcome here; that comes from the two handlers.
    QTimer::singleShot(g_timeoutMs, m_process, [process] {
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    });
    m_process->start(platform::speechRecognizerProgram(), platform::speechRecognizerArguments(m_wavPath),
                     QIODevice::ReadWrite);
}

void VoiceTranscription::removeScratchFile()
{
    // The path stays set after removal. Repeated calls are expected, and removing a file that is
    // already gone simply fails.
    if (!m_wavPath.isEmpty())
        QFile::remove(m_wavPath);
}

void VoiceTranscription::onError()
{
    removeScratchFile();
    emit outcome(QStringLiteral("启动识别失败"), QStringLiteral("无法调用 Windows 语音识别。"));
}

void VoiceTranscription::onFinished(int exitCode)
{
    removeScratchFile();
    // Text is tested before the exit code, so a recogniser that printed words and then exited with
    // 1 still counts as a success. The code only separates the two empty cases.
    const QString text = platform::recognizedSpeechText(m_process->readAllStandardOutput());
    if (!text.isEmpty())
        emit outcome(QStringLiteral("识别完成"), text);
    else if (exitCode != 0)
        emit outcome(QStringLiteral("系统语音识别不可用"),
                     QStringLiteral("这台电脑没有可用的语音识别组件，或没有安装中文语音包。"));
    else
        emit outcome(QStringLiteral("没有识别出内容"),
                     QStringLiteral("可能环境太吵，或这句话太短。可以换个安静的地方再录一次。"));
}

void showVoiceTranscript(QWidget *parent, const QByteArray &wav)
{
    if (wav.isEmpty()) {
        modal::information(parent, Title, QStringLiteral("语音还没下载好，请稍后再试。"));
        return;
    }
    auto *transcription = new VoiceTranscription;
    if (!transcription->prepare(wav)) {
        delete transcription;
        modal::warning(parent, Title, QStringLiteral("临时文件写入失败。"));
        return;
    }

    const TextResultDialog d =
        buildTextResultDialog(parent, Title, QSize(400, 240), QStringLiteral("正在识别…"), QStringLiteral("复制文字"));
    d.topLabel->setObjectName(QStringLiteral("commMeta"));
    // Until here the transcription had no parent and the failure path had to delete it. From now
    // on the dialog destroys it, which also ends a running recogniser.
    transcription->setParent(d.dialog);

    QPointer<QLabel> status = d.topLabel;
    QPointer<QPlainTextEdit> text = d.text;
    QObject::connect(transcription, &VoiceTranscription::outcome, d.dialog,
                     [status, text](const QString &statusText, const QString &body) {
                         if (!status || !text)
                             return;
                         status->setText(statusText);
                         text->setPlainText(body);
                     });
    d.dialog->show();
    // Started last, so that even an outcome emitted during start() finds the connection made and
    // the dialog on screen.
    transcription->start();
}
