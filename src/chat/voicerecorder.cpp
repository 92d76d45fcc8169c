/*
 * Captures microphone samples and wraps them as a WAV file. start() opens a new device whose
 * callback appends samples and updates the level on the capture thread; stop() measures the
 * duration and closes the device. The duration survives stop() but not discard(), so read it
 * between the two. The recording flag and the times are not guarded by the mutex and belong to the
 * thread that calls start() and stop().
 */
#include "chat/voicerecorder.h"

#include "platform/alsacapture.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

const QString NoMicrophoneText = QStringLiteral("没有检测到麦克风");
const QString OpenFailedText = QStringLiteral("麦克风打开失败");

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

}  // namespace

VoiceRecorder::VoiceRecorder(QObject *parent) : QObject(parent) {}

VoiceRecorder::~VoiceRecorder()
{
    // The capture callback uses this object's mutex and buffer, so the device must be closed
    // before they are destroyed.
    discard();
}

void VoiceRecorder::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 VoiceRecorder::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool VoiceRecorder::start(QString &error)
{
    discard();

    auto device = std::make_unique<platform::AlsaCapture>();
    const platform::AlsaCapture::OpenResult opened = device->open(
        SampleRate, 1, BufferBytes, [this](const char *data, int bytes) { onCaptured(data, bytes); });
    if (opened == platform::AlsaCapture::OpenResult::NoDevice) {
        error = NoMicrophoneText;
        return false;
    }
    if (opened != platform::AlsaCapture::OpenResult::Opened) {
        error = OpenFailedText;
        return false;
    }
    m_device = std::move(device);
    // Set before the device starts, because stop() returns early without it and discard() below
    // would then leave the device open.
    m_recording = true;
    if (!m_device->start()) {
        discard();
        error = OpenFailedText;
        return false;
    }
    // Time counts from here, so a slow device opening does not lengthen the recording.
    m_startTime = now();
    m_duration = 0;
    return true;
}

void VoiceRecorder::stop()
{
    if (!m_recording)
        return;
    // Measured before closing, so waiting for the device adds nothing. If the system clock was set
    // back, the negative difference becomes 0.
    m_duration = int(qBound<qint64>(0, now() - m_startTime, qint64(MaxDurationMs)));
    m_recording = false;
    if (m_device) {
        // Not under the mutex: the capture thread takes it to hand over the
        // last partial buffer before it ends.
        m_device->close();
        m_device.reset();
    }
}

void VoiceRecorder::discard()
{
    // Runs before the lock is taken: closing lets the capture thread deliver its last buffer,
    // which needs the same mutex.
    stop();
    QMutexLocker lock(&m_mutex);
    m_pcm.clear();
    m_captured = 0;
    m_startTime = 0;
    m_duration = 0;
    m_level = 0.0;
}

QByteArray VoiceRecorder::takePcm()
{
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_pcm, QByteArray());
}

double VoiceRecorder::level() const
{
    QMutexLocker lock(&m_mutex);
    return m_level;
}

int VoiceRecorder::elapsedMs() const
{
    if (!m_recording)
        return m_duration;
    return int(qBound<qint64>(0, now() - m_startTime, qint64(MaxDurationMs)));
}

void VoiceRecorder::onCaptured(const char *data, int bytes)
{
    QMutexLocker lock(&m_mutex);
    // Past a full recording the device's samples are dropped.
    const int taken = int(std::min<qint64>(bytes, MaxPcmBytes - m_captured));
    // The limit is 60 * 32000 + 3200 = 1923200 bytes. With 1922000 captured, a 3200-byte buffer is
    // cut to 1200; after that the level no longer changes either.
    if (taken <= 0)
        return;
    m_pcm.append(data, taken);
    m_captured += taken;
    m_level = nextVoiceLevel(m_level, data, taken);
}

double nextVoiceLevel(double previous, const char *data, int bytes)
{
    int peak = 0;
    const int samples = bytes > 0 ? bytes / 2 : 0;
    for (int i = 0; i < samples; ++i) {
        // Widening to int first lets -32768 become 32768, which 16 bits cannot hold.
        const int value = std::abs(int(qFromLittleEndian<qint16>(data + 2 * i)));
        if (value > peak)
            peak = value;
    }
    const double x = double(peak) / 32768.0;
    const double instant = samples > 0 ? std::min(1.0, std::sqrt(2.0 * x)) : 0.0;
    // A peak of 4096 gives x = 0.125 and an instant level of 0.5. After 0.2 the result is 0.5 at
    // once; after 1.0 it is 0.2 + 0.6 = 0.8.
    return instant > previous ? instant : 0.4 * instant + 0.6 * previous;
}

QByteArray wavFromPcm(const QByteArray &pcm)
{
    if (pcm.isEmpty())
        return QByteArray();
    const quint32 n = quint32(pcm.size());
    QByteArray wav;
    wav.reserve(44 + pcm.size());
    wav.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: one second of 32000 bytes gives 32036.
    appendLe32(wav, n + 36);
    wav.append("WAVEfmt ", 8);
    // The format block is 16 bytes long: PCM, one channel, the two rates, 2 bytes per sample frame
    // and 16 bits per sample. The order and widths are fixed by the format.
    appendLe32(wav, 16);
    appendLe16(wav, 1);
    appendLe16(wav, 1);
    appendLe32(wav, VoiceRecorder::SampleRate);
    appendLe32(wav, VoiceRecorder::BytesPerSecond);
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav.append("data", 4);
    appendLe32(wav, n);
    wav.append(pcm);
    return wav;
}
