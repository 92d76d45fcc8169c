#include "platform/alsadevice.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::alsa {

namespace {

// ALSA prints its own complaints to stderr (a missing card, an unknown
// device); the program reports failures through its return values instead.
void quietHandler(const char *, int, const char *, int, const char *, ...) {}

void silenceLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quietHandler); });
}

bool isMissingDevice(int err)
{
    return err == -ENOENT || err == -ENODEV || err == -ENXIO;
}

}  // namespace

OpenResult openDefault(snd_pcm_t **pcm, snd_pcm_stream_t stream, unsigned int rate, unsigned int channels,
                       unsigned int latencyUs)
{
    silenceLibraryMessages();
    *pcm = nullptr;
    snd_pcm_t *handle = nullptr;
    const int err = snd_pcm_open(&handle, "default", stream, SND_PCM_NONBLOCK);
    if (err < 0)
        return isMissingDevice(err) ? OpenResult::NoDevice : OpenResult::Failed;

    bool ok = snd_pcm_set_params(handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels, rate,
                                 1, latencyUs) >= 0;
    if (ok) {
        snd_pcm_uframes_t bufferSize = 0;
        snd_pcm_uframes_t periodSize = 0;
        snd_pcm_sw_params_t *sw = nullptr;
        ok = snd_pcm_get_params(handle, &bufferSize, &periodSize) >= 0 && snd_pcm_sw_params_malloc(&sw) >= 0;
        if (ok) {
            ok = snd_pcm_sw_params_current(handle, sw) >= 0
                && snd_pcm_sw_params_set_start_threshold(handle, sw, periodSize > 0 ? periodSize : 1) >= 0
                && snd_pcm_sw_params(handle, sw) >= 0;
            snd_pcm_sw_params_free(sw);
        }
    }
    if (!ok) {
        snd_pcm_close(handle);
        return OpenResult::Failed;
    }
    *pcm = handle;
    return OpenResult::Opened;
}

Wakeup::Wakeup() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Wakeup::~Wakeup()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Wakeup::signal()
{
    const std::uint64_t one = 1;
    if (m_fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
    }
}

void Wakeup::clear()
{
    std::uint64_t value = 0;
    if (m_fd >= 0) {
        [[maybe_unused]] const ssize_t got = ::read(m_fd, &value, sizeof value);
    }
}

void waitForDevice(snd_pcm_t *pcm, const Wakeup &wakeup, int timeoutMs)
{
    const int count = snd_pcm_poll_descriptors_count(pcm);
    std::vector<pollfd> fds(std::size_t(count > 0 ? count : 0) + 1);
    int filled = count > 0 ? snd_pcm_poll_descriptors(pcm, fds.data(), unsigned(count)) : 0;
    if (filled < 0)
        filled = 0;
    fds[std::size_t(filled)] = pollfd{wakeup.fd(), POLLIN, 0};
    const int ready = ::poll(fds.data(), nfds_t(filled + 1), timeoutMs);
    if (ready <= 0 || filled == 0)
        return;
    // Lets the plugin behind the descriptors acknowledge what woke us, so its
    // descriptors do not stay ready and turn the next wait into a spin.
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm, fds.data(), unsigned(filled), &revents);
}

}  // namespace platform::alsa
