#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace platform {
class AlsaCapture;
}

// Records one voice message from the default microphone: 16-bit mono PCM at
// 16 kHz, captured on a system thread in buffers of a tenth of a second that
// are appended, with the input level, under the recorder's own mutex; the
// user-interface thread takes the same mutex to read them. Each chat window
// owns one, created with the window as its parent.
class VoiceRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int SampleRate = 16000;
    static constexpr int BytesPerSecond = 32000;
    static constexpr int BufferBytes = BytesPerSecond / 10;
    static constexpr int MaxDurationMs = 60000;
    // The most samples one recording keeps: 60 s of audio and one buffer,
    // counted in bytes captured, whatever the clock says (a device that does
    // not keep time delivers far faster than real time).
    static constexpr int MaxPcmBytes = MaxDurationMs / 1000 * BytesPerSecond + BufferBytes;

    // Milliseconds since the epoch; the recorder's sense of time.
    using Clock = std::function<qint64()>;

    explicit VoiceRecorder(QObject *parent = nullptr);
    ~VoiceRecorder() override;  // discards whatever is left

    // Opens the default input device and starts capturing. On false, error
    // holds "没有检测到麦克风" (no input device) or "麦克风打开失败".
    bool start(QString &error);
    // Stops capturing and closes the device; keeps the samples, including the
    // last partly filled buffer; sets the duration. Nothing changes when not
    // recording.
    void stop();
    // stop(), then drops the samples and zeroes start time, duration and level.
    void discard();
    // Returns the samples captured so far and empties them. What was taken
    // still counts towards MaxPcmBytes until the next start.
    QByteArray takePcm();
    // The smoothed input level, 0 to 1.
    double level() const;
    // While recording: the time since the start, limited to 0..60000;
    // afterwards the duration that stop() measured.
    int elapsedMs() const;
    bool isRecording() const { return m_recording; }

    // Replaces the clock (tests); an empty one restores the system clock.
    void setClock(Clock clock);

private:
    // The capture callback: runs on the capture thread for every returned
    // buffer, holding the mutex for its whole body.
    void onCaptured(const char *data, int bytes);
    qint64 now() const;

    bool m_recording = false;
    qint64 m_startTime = 0;
    int m_duration = 0;
    std::unique_ptr<platform::AlsaCapture> m_device;  // null while no device is open
    QByteArray m_pcm;
    qint64 m_captured = 0;  // bytes taken from the device since the start
    double m_level = 0.0;
    mutable QMutex m_mutex;  // guards m_pcm, m_captured and m_level
    Clock m_clock;
};

// The input level after one captured buffer, from the level before it: the
// buffer's peak x (largest absolute sample over 32768, -32768 counting as
// 32768) gives the instant level v = sqrt(2x), at most 1 (0 for a buffer of
// under two bytes); a rise shows at once, a fall decays to 0.4 v + 0.6 of the
// previous level.
double nextVoiceLevel(double previous, const char *data, int bytes);

// The WAV file of a recording: a 44-byte header for 16 kHz mono 16-bit PCM
// followed by the samples. Empty samples give an empty result, not a bare
// header.
QByteArray wavFromPcm(const QByteArray &pcm);
