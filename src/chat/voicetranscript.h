#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;
class QWidget;

// One transcription of a voice message: the WAV bytes go to a scratch file
// "qh_asr_<ms>.wav" in the program's private temporary folder, the speech
// recogniser runs on it as a child process, and the result comes back as one
// of four outcomes, each a status line and a text. A recogniser still running
// after the time limit is killed. The scratch file is removed when an outcome
// arrives and again when this object is destroyed (which also ends a running
// recogniser).
class VoiceTranscription : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 30000;

    explicit VoiceTranscription(QObject *parent = nullptr);
    ~VoiceTranscription() override;

    // Writes the scratch file. False when it cannot be written.
    bool prepare(const QByteArray &wav);
    // Starts the recogniser on the scratch file.
    void start();

    QString wavPath() const { return m_wavPath; }
    QProcess *process() const { return m_process; }

    // The limit for the recogniser (tests shorten it); 0 or less restores 30 s.
    static void setTimeoutMs(int timeoutMs);
    static int timeoutMs();

signals:
    // A process error comes first and may be followed by the finished outcome
    // (a killed recogniser reports both); the last one stands.
    void outcome(const QString &status, const QString &text);

private:
    void removeScratchFile();
    void onError();
    void onFinished(int exitCode);

    QString m_wavPath;
    QProcess *m_process = nullptr;
};

// "语音转文字" on a voice message: opens the transcription dialog over the
// parent and starts the recogniser; returns at once. Empty bytes (not yet
// downloaded) only show a notice.
void showVoiceTranscript(QWidget *parent, const QByteArray &wav);
