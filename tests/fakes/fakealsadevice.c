/* A sound device for the audio tests, loaded by ALSA as an external PCM
 * plugin ("type loomeryfake" in a test configuration). It keeps time like
 * real hardware: playback consumes frames and capture produces them at the
 * stream's rate, measured on the monotonic clock, so a player or recorder
 * waits on it as it would on a sound card. Playback drops what it is given
 * (put ALSA's file plugin in front to keep it); capture produces silence
 * (put the file plugin with an "infile" in front to feed it from a file).
 *
 * Option: "frames N" makes a capture device stall after N frames (0: it
 * delivers nothing), like a microphone whose stream stops; without it the
 * device never stalls.
 * A playback device never runs past the frames it was given: it idles until
 * more arrive, so it never underruns. */

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    int timer;       /* wakes pollers every few milliseconds */
    int running;
    int limited;
    uint64_t limit;  /* capture: frames before the stream stalls */
    uint64_t hw;     /* frames consumed or produced since prepare */
    uint64_t base;   /* hw at t0 */
    uint64_t t0;     /* monotonic ns */
} fake_device;

static uint64_t now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

static void rebase(fake_device *f)
{
    f->base = f->hw;
    f->t0 = now_ns();
}

static void advance(fake_device *f)
{
    if (!f->running)
        return;
    uint64_t pos = f->base + (now_ns() - f->t0) * f->io.rate / 1000000000ull;
    uint64_t cap = 0;
    int capped = 0;
    if (f->io.stream == SND_PCM_STREAM_PLAYBACK) {
        cap = f->io.appl_ptr;
        capped = 1;
    } else if (f->limited) {
        cap = f->limit;
        capped = 1;
    }
    if (capped && pos >= cap) {
        f->hw = cap;
        rebase(f);
        return;
    }
    f->hw = pos;
}

static int fake_start(snd_pcm_ioplug_t *io)
{
    fake_device *f = io->private_data;
    f->running = 1;
    rebase(f);
    return 0;
}

static int fake_stop(snd_pcm_ioplug_t *io)
{
    fake_device *f = io->private_data;
    advance(f);
    f->running = 0;
    return 0;
}

static snd_pcm_sframes_t fake_pointer(snd_pcm_ioplug_t *io)
{
    fake_device *f = io->private_data;
    advance(f);
    return (snd_pcm_sframes_t)f->hw;
}

static int fake_prepare(snd_pcm_ioplug_t *io)
{
    fake_device *f = io->private_data;
    f->running = 0;
    f->hw = 0;
    f->base = 0;
    return 0;
}

static int fake_pause(snd_pcm_ioplug_t *io, int enable)
{
    fake_device *f = io->private_data;
    if (enable) {
        advance(f);
        f->running = 0;
    } else {
        f->running = 1;
        rebase(f);
    }
    return 0;
}

static snd_pcm_sframes_t fake_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    if (io->stream == SND_PCM_STREAM_CAPTURE)
        snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    return (snd_pcm_sframes_t)size;
}

static int fake_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds, unsigned short *revents)
{
    fake_device *f = io->private_data;
    uint64_t ticks;
    while (read(f->timer, &ticks, sizeof ticks) == (ssize_t)sizeof ticks) {
    }
    (void)pfd;
    (void)nfds;
    *revents = snd_pcm_avail_update(io->pcm) != 0
                   ? (io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN)
                   : 0;
    return 0;
}

static int fake_close(snd_pcm_ioplug_t *io)
{
    fake_device *f = io->private_data;
    close(f->timer);
    free(f);
    return 0;
}

static const snd_pcm_ioplug_callback_t fake_callbacks = {
    .start = fake_start,
    .stop = fake_stop,
    .pointer = fake_pointer,
    .transfer = fake_transfer,
    .close = fake_close,
    .prepare = fake_prepare,
    .pause = fake_pause,
    .poll_revents = fake_poll_revents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(loomeryfake)
{
    snd_config_iterator_t i, next;
    long limit = -1;
    (void)root;
    snd_config_for_each(i, next, conf) {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "frames") == 0 && snd_config_get_integer(n, &limit) >= 0)
            continue;
        return -EINVAL;
    }

    fake_device *f = calloc(1, sizeof *f);
    if (!f)
        return -ENOMEM;
    f->limited = limit >= 0;
    f->limit = limit >= 0 ? (uint64_t)limit : 0;
    f->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (f->timer < 0) {
        free(f);
        return -errno;
    }
    const struct itimerspec every5ms = {{0, 5000000}, {0, 5000000}};
    timerfd_settime(f->timer, 0, &every5ms, NULL);

    f->io.version = SND_PCM_IOPLUG_VERSION;
    f->io.name = "Loomery test sound device";
    f->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA | SND_PCM_IOPLUG_FLAG_MONOTONIC;
    f->io.poll_fd = f->timer;
    f->io.poll_events = POLLIN;
    f->io.callback = &fake_callbacks;
    f->io.private_data = f;
    int err = snd_pcm_ioplug_create(&f->io, name, stream, mode);
    if (err < 0) {
        close(f->timer);
        free(f);
        return err;
    }

    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    snd_pcm_ioplug_set_param_list(&f->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    snd_pcm_ioplug_set_param_list(&f->io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
    snd_pcm_ioplug_set_param_minmax(&f->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    snd_pcm_ioplug_set_param_minmax(&f->io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000);
    snd_pcm_ioplug_set_param_minmax(&f->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 64 * 1024);
    snd_pcm_ioplug_set_param_minmax(&f->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    *pcmp = f->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(loomeryfake);
