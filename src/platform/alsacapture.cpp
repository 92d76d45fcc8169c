#include "platform/alsacapture.h"

#include "platform/alsadevice.h"

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Half a second of device buffering: the capture thread only waits on the
// recorder's mutex for an append, so this leaves plenty of slack.
constexpr unsigned int CaptureLatencyUs = 500000;
// Longest wait between looks at the device; a device that signals nothing
// still gets read at this pace.
constexpr int WaitSliceMs = 50;

}  // namespace

struct AlsaCapture::State
{
    snd_pcm_t *pcm = nullptr;
    int frameBytes = 2;
    int bufferBytes = 0;
    BufferCallback callback;
    alsa::Wakeup wakeup;
    std::thread thread;
    std::atomic<bool> stopRequested{false};

    void run();
    // Reads into the buffer; returns frames read, 0 when nothing is there,
    // or a negative ALSA error.
    snd_pcm_sframes_t readInto(std::vector<char> &buffer, int &filled, snd_pcm_uframes_t maxFrames);
};

snd_pcm_sframes_t AlsaCapture::State::readInto(std::vector<char> &buffer, int &filled, snd_pcm_uframes_t maxFrames)
{
    snd_pcm_uframes_t room = snd_pcm_uframes_t((bufferBytes - filled) / frameBytes);
    if (maxFrames < room)
        room = maxFrames;
    if (room == 0)
        return 0;
    const snd_pcm_sframes_t got = snd_pcm_readi(pcm, buffer.data() + filled, room);
    if (got == -EAGAIN)
        return 0;
    if (got > 0) {
        filled += int(got) * frameBytes;
        if (filled == bufferBytes) {
            callback(buffer.data(), filled);
            filled = 0;
        }
    }
    return got;
}

void AlsaCapture::State::run()
{
    std::vector<char> buffer(std::size_t(bufferBytes), 0);
    int filled = 0;
    while (!stopRequested.load()) {
        const snd_pcm_sframes_t got = readInto(buffer, filled, snd_pcm_uframes_t(-1));
        if (got > 0)
            continue;
        if (got == 0) {
            alsa::waitForDevice(pcm, wakeup, WaitSliceMs);
            continue;
        }
        // An overrun or a suspend: pick up again where the device is now.
        if (snd_pcm_recover(pcm, int(got), 1) >= 0) {
            if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
                snd_pcm_start(pcm);
            continue;
        }
        // The device went away; keep what was recorded until stop().
        alsa::waitForDevice(pcm, wakeup, WaitSliceMs);
    }
    // What the device captured up to the stop request still belongs to the
    // recording: read exactly that much, then hand over the partial buffer.
    snd_pcm_sframes_t pending = snd_pcm_avail_update(pcm);
    while (pending > 0) {
        const snd_pcm_sframes_t got = readInto(buffer, filled, snd_pcm_uframes_t(pending));
        if (got <= 0)
            break;
        pending -= got;
    }
    if (filled > 0)
        callback(buffer.data(), filled);
}

AlsaCapture::AlsaCapture() : d(std::make_unique<State>()) {}

AlsaCapture::~AlsaCapture()
{
    close();
}

AlsaCapture::OpenResult AlsaCapture::open(int sampleRate, int channels, int bufferBytes, BufferCallback callback)
{
    close();
    if (sampleRate <= 0 || channels <= 0 || bufferBytes <= 0 || bufferBytes % (2 * channels) != 0 || !callback
        || !d->wakeup.isValid())
        return OpenResult::Failed;
    const alsa::OpenResult result =
        alsa::openDefault(&d->pcm, SND_PCM_STREAM_CAPTURE, unsigned(sampleRate), unsigned(channels), CaptureLatencyUs);
    if (result == alsa::OpenResult::NoDevice)
        return OpenResult::NoDevice;
    if (result != alsa::OpenResult::Opened)
        return OpenResult::Failed;
    d->frameBytes = 2 * channels;
    d->bufferBytes = bufferBytes;
    d->callback = std::move(callback);
    return OpenResult::Opened;
}

bool AlsaCapture::start()
{
    if (!d->pcm || d->thread.joinable())
        return false;
    if (snd_pcm_state(d->pcm) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(d->pcm) < 0)
        return false;
    if (snd_pcm_start(d->pcm) < 0)
        return false;
    d->stopRequested.store(false);
    d->wakeup.clear();
    d->thread = std::thread([state = d.get()] { state->run(); });
    return true;
}

void AlsaCapture::stop()
{
    if (!d->thread.joinable())
        return;
    d->stopRequested.store(true);
    d->wakeup.signal();
    d->thread.join();
    snd_pcm_drop(d->pcm);
}

void AlsaCapture::close()
{
    stop();
    if (d->pcm) {
        snd_pcm_close(d->pcm);
        d->pcm = nullptr;
    }
    d->callback = nullptr;
}

bool AlsaCapture::isOpen() const
{
    return d->pcm != nullptr;
}

bool AlsaCapture::isRunning() const
{
    return d->thread.joinable();
}

}  // namespace platform
