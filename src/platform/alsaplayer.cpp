/*
 * Plays one decoded WAV file through ALSA, with a worker thread that feeds the device while the
 * caller's thread controls it. open() loads the samples and the device, startRun() launches run()
 * at a chosen frame, and run() writes chunks and advances the position until the end or a halt.
 * The threads communicate through atomics and the wakeup; the device is dropped or closed from the
 * caller's side only after halt() has joined the worker. A null pcm means nothing is open.
 */
#include "platform/alsaplayer.h"

#include "platform/alsadevice.h"
#include "platform/wavaudio.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <thread>

namespace platform {

namespace {

// A fifth of a second of device buffering: enough against underruns, short
// enough that a pause or stop is heard at once.
constexpr unsigned int PlaybackLatencyUs = 200000;
// The position is brought up to date at least this often while playing.
constexpr int WaitSliceMs = 20;
constexpr snd_pcm_uframes_t WriteChunkFrames = 4096;

}  // namespace

struct AlsaPlayer::State
{
    snd_pcm_t *pcm = nullptr;
    PcmAudio audio;
    alsa::Wakeup wakeup;
    std::thread thread;
    std::atomic<bool> haltRequested{false};
    // Holds a Mode as int. A halted run leaves it at Playing; only a run that ends by itself sets
    // Stopped.
    std::atomic<int> mode{int(Mode::Stopped)};
    std::atomic<bool> reachedEnd{false};
    std::atomic<qint64> written{0};  // frames handed to the device, counted from the file's start
    std::atomic<qint64> played{0};   // frames the listener has heard

    qint64 total() const { return audio.frameCount(); }
    void run(qint64 from);
    void updatePlayed(qint64 floor);
    void halt();
    bool startRun(qint64 from);
    // After the thread has ended: the frames heard so far.
    qint64 heardAfterHalt();
};

// Heard frames are those written minus those still queued in the device: 8192 written with a delay
// of 3000 gives 5192. The floor keeps a resumed run from falling behind its starting frame.
void AlsaPlayer::State::updatePlayed(qint64 floor)
{
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0)
        delay = 0;
    const qint64 heard = qBound(floor, written.load() - qint64(delay), total());
    // The position only moves forward within a run, even if the reported delay jumps.
    if (heard > played.load())
        played.store(heard);
}

void AlsaPlayer::State::run(qint64 from)
{
    // Two bytes per 16-bit sample, so a stereo frame is 4 bytes and frame 1000 starts at byte
    // 4000.
    const int frameBytes = 2 * audio.channels;
    const char *data = audio.samples.constData();
    const qint64 frames = total();
    qint64 next = from;
    bool ended = false;
    while (!haltRequested.load()) {
        if (next < frames) {
            // 10000 frames go out as 4096, 4096 and 1808 when the device takes each chunk whole; a
            // short write just advances next by what was taken.
            const snd_pcm_uframes_t chunk = snd_pcm_uframes_t(qMin<qint64>(frames - next, WriteChunkFrames));
            const snd_pcm_sframes_t put = snd_pcm_writei(pcm, data + next * frameBytes, chunk);
            if (put > 0) {
                next += put;
                written.store(next);
                updatePlayed(from);
                continue;
            }
            // The non-blocking device's buffer is full, so wait for room or a wakeup.
            if (put == -EAGAIN || put == 0) {
                updatePlayed(from);
                alsa::waitForDevice(pcm, wakeup, WaitSliceMs);
                continue;
            }
            // Recovers from an underrun or a suspend, after which the same chunk is tried again.
            if (snd_pcm_recover(pcm, int(put), 1) >= 0)
                continue;
            ended = true;
            break;
        }
        // Everything is queued: let the device play it out.
        snd_pcm_state_t state = snd_pcm_state(pcm);
        // A clip shorter than the start threshold never starts the device by itself, so it is
        // started here.
        if (state == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm) >= 0)
            state = snd_pcm_state(pcm);
        snd_pcm_sframes_t delay = 0;
        // Once all frames are queued, a device that has left RUNNING or has no delay has played
        // them out.
        if (state != SND_PCM_STATE_RUNNING || snd_pcm_delay(pcm, &delay) < 0 || delay <= 0) {
            ended = true;
            break;
        }
        updatePlayed(from);
        alsa::waitForDevice(pcm, wakeup, WaitSliceMs);
    }
    // Mode is stored last, so a caller that sees Stopped also finds the final position and
    // reachedEnd.
    if (ended) {
        snd_pcm_drop(pcm);
        played.store(frames);
        reachedEnd.store(true);
        mode.store(int(Mode::Stopped));
    }
}

// Also joins a thread that has already ended by itself. The flag is set before the signal so that
// the woken loop sees it; both are reset after the join, ready for the next run.
void AlsaPlayer::State::halt()
{
    if (!thread.joinable())
        return;
    haltRequested.store(true);
    wakeup.signal();
    thread.join();
    haltRequested.store(false);
    wakeup.clear();
}

qint64 AlsaPlayer::State::heardAfterHalt()
{
    if (reachedEnd.load())
        return total();
    updatePlayed(0);
    return played.load();
}

// Call only after halt(), since assigning to a joinable std::thread terminates the program. The
// shared values are set before the thread exists, and a failed prepare leaves them untouched.
bool AlsaPlayer::State::startRun(qint64 from)
{
    if (snd_pcm_state(pcm) != SND_PCM_STATE_PREPARED && snd_pcm_prepare(pcm) < 0)
        return false;
    reachedEnd.store(false);
    written.store(from);
    played.store(from);
    mode.store(int(Mode::Playing));
    thread = std::thread([this, from] { run(from); });
    return true;
}

AlsaPlayer::AlsaPlayer() : d(std::make_unique<State>()) {}

AlsaPlayer::~AlsaPlayer()
{
    close();
}

AlsaPlayer &AlsaPlayer::instance()
{
    static AlsaPlayer player;
    return player;
}

bool AlsaPlayer::open(const QString &wavPath)
{
    close();
    QFile file(wavPath);
    if (!d->wakeup.isValid() || !file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
        return false;
    std::optional<PcmAudio> audio = decodeWav(file.read(MaxFileBytes));
    if (!audio)
        return false;
    // The device is opened last, so a file that cannot be decoded leaves pcm null.
    if (alsa::openDefault(&d->pcm, SND_PCM_STREAM_PLAYBACK, unsigned(audio->sampleRate), unsigned(audio->channels),
                          PlaybackLatencyUs)
        != alsa::OpenResult::Opened)
        return false;
    d->audio = std::move(*audio);
    d->written.store(0);
    d->played.store(0);
    d->reachedEnd.store(false);
    d->mode.store(int(Mode::Stopped));
    return true;
}

bool AlsaPlayer::play()
{
    if (!d->pcm)
        return false;
    d->halt();
    // Discards what is still queued; startRun() then prepares the device again.
    snd_pcm_drop(d->pcm);
    if (!d->startRun(0)) {
        d->mode.store(int(Mode::Stopped));
        return false;
    }
    return true;
}

bool AlsaPlayer::pause()
{
    if (!d->pcm || d->mode.load() != int(Mode::Playing))
        return false;
    d->halt();
    if (d->reachedEnd.load())
        return false;  // it ended just before the pause
    // The delay must be read before the drop empties the queue. Frames written but not yet heard
    // are written again by resume().
    d->played.store(d->heardAfterHalt());
    snd_pcm_drop(d->pcm);
    d->mode.store(int(Mode::Paused));
    return true;
}

bool AlsaPlayer::resume()
{
    if (!d->pcm || d->mode.load() != int(Mode::Paused))
        return false;
    return d->startRun(d->played.load());
}

bool AlsaPlayer::stop()
{
    if (!d->pcm)
        return false;
    d->halt();
    // Still Playing after the halt means the run was cut short; otherwise the stored position
    // already holds.
    if (d->mode.load() == int(Mode::Playing))
        d->played.store(d->heardAfterHalt());
    snd_pcm_drop(d->pcm);
    d->mode.store(int(Mode::Stopped));
    return true;
}

bool AlsaPlayer::close()
{
    if (!d->pcm)
        return false;
    // Joins the worker before the handle it uses is closed.
    stop();
    snd_pcm_close(d->pcm);
    d->pcm = nullptr;
    d->audio = PcmAudio();
    d->written.store(0);
    d->played.store(0);
    return true;
}

bool AlsaPlayer::isOpen() const
{
    return d->pcm != nullptr;
}

std::optional<AlsaPlayer::Mode> AlsaPlayer::mode() const
{
    if (!d->pcm)
        return std::nullopt;
    return Mode(d->mode.load());
}

std::optional<qint64> AlsaPlayer::positionMs() const
{
    if (!d->pcm)
        return std::nullopt;
    // Frame 8000 at 16000 Hz gives 500 ms; fractions are cut off.
    return d->played.load() * 1000 / d->audio.sampleRate;
}

std::optional<qint64> AlsaPlayer::lengthMs() const
{
    if (!d->pcm)
        return std::nullopt;
    return d->audio.durationMs();
}

}  // namespace platform
