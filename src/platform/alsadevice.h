#pragma once

#include <alsa/asoundlib.h>

// Small pieces shared by the recorder's and the player's use of ALSA. Only
// the audio classes of this folder include it; nothing else of the program
// talks to ALSA.

namespace platform::alsa {

// How opening the default device ended.
enum class OpenResult { Opened, NoDevice, Failed };

// Opens ALSA's default device for the stream in non-blocking mode with signed
// 16-bit little-endian interleaved samples at the given rate and channel
// count, about latencyUs of buffering, and a start threshold of one period (so
// playback starts with the first period instead of a full buffer). "No
// device" is the normal answer on a machine without a sound card or without
// a default device; anything else that goes wrong is a failure. The pcm is
// null unless the result is Opened.
OpenResult openDefault(snd_pcm_t **pcm, snd_pcm_stream_t stream, unsigned int rate, unsigned int channels,
                       unsigned int latencyUs);

// An event descriptor a thread waits on beside the device, so that another
// thread can wake it at once (to stop, pause or close) even when the device
// has gone quiet.
class Wakeup
{
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;

    bool isValid() const { return m_fd >= 0; }
    void signal();
    void clear();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Waits until the device may be ready for the next transfer, the wakeup is
// signalled, or timeoutMs pass, whichever comes first. Spurious returns are
// fine: callers simply try the transfer again.
void waitForDevice(snd_pcm_t *pcm, const Wakeup &wakeup, int timeoutMs);

}  // namespace platform::alsa
