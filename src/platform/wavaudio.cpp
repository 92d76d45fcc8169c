/*
 * Walks the chunks of an in-memory RIFF/WAVE file once, front to back, using
 * byte-order-independent readers. The format chunk fills in the rate and channel count, which the
 * data chunk needs to cut whole frames, so it must come first. The first data chunk ends the walk.
 */
#include "platform/wavaudio.h"

#include <QtEndian>

namespace platform {

namespace {

constexpr quint16 FormatPcm = 1;
constexpr quint16 FormatExtensible = 0xFFFE;

quint16 u16(const char *p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

}  // namespace

std::optional<PcmAudio> decodeWav(const QByteArray &bytes)
{
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    const char *base = bytes.constData();
    const qint64 size = bytes.size();

    bool haveFormat = false;
    PcmAudio audio;
    qint64 pos = 12;
    while (pos + 8 <= size) {
        const QByteArray id = bytes.mid(pos, 4);
        // Kept in 64 bits, so that adding a size near 4 GiB to the position cannot wrap and send
        // the walk backwards.
        const qint64 chunkSize = u32(base + pos + 4);
        const qint64 body = pos + 8;
        const qint64 available = qMin(chunkSize, size - body);
        if (id == "fmt ") {
            if (available < 16)
                return std::nullopt;
            quint16 format = u16(base + body);
            const int channels = u16(base + body + 2);
            const qint64 rate = u32(base + body + 4);
            const int bits = u16(base + body + 14);
            // The extensible form names its real encoding in the first two
            // bytes of its sub-format identifier.
            if (format == FormatExtensible && available >= 26)
                format = u16(base + body + 24);
            // An extensible header too short to hold its sub-format still carries 0xFFFE here and
            // is refused. The rate limit also keeps the later narrowing to int lossless.
            if (format != FormatPcm || bits != 16 || channels < 1 || channels > 2 || rate < 1000 || rate > 384000)
                return std::nullopt;
            audio.channels = channels;
            audio.sampleRate = int(rate);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return std::nullopt;
            const qint64 frameBytes = 2 * audio.channels;
            // With 1003 bytes of stereo, frames take 4 bytes, the remainder is 3, and 1000 bytes
            // are kept.
            audio.samples = bytes.mid(body, available - available % frameBytes);
            if (audio.samples.isEmpty())
                return std::nullopt;
            return audio;
        }
        // Chunks are padded to an even length.
        pos = body + chunkSize + (chunkSize & 1);
    }
    return std::nullopt;
}

}  // namespace platform
