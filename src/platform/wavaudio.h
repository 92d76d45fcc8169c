#pragma once

#include <QByteArray>

#include <optional>

namespace platform {

// Signed 16-bit little-endian PCM, frames interleaved.
struct PcmAudio
{
    int sampleRate = 0;
    int channels = 0;
    QByteArray samples;

    qint64 frameCount() const { return channels > 0 ? samples.size() / (2 * channels) : 0; }
    qint64 durationMs() const { return sampleRate > 0 ? frameCount() * 1000 / sampleRate : 0; }
};

// Reads a RIFF/WAVE file of 16-bit integer PCM with one or two channels (the
// format the chats record and send). Chunks other than "fmt " and "data" are
// skipped; a data chunk that claims more than the file holds is read up to
// the end of the file, and a trailing partial frame is dropped. Anything else
// (another encoding or sample size, a broken header, no samples) gives
// nothing.
std::optional<PcmAudio> decodeWav(const QByteArray &bytes);

}  // namespace platform
