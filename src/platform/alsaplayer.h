#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace platform {

// The program's one sound player for voice messages: a WAV file played
// through the system's default output device (ALSA's "default") by a thread
// of its own. It is driven like a media control interface: open a file, play,
// pause, resume, stop, close, and ask for the mode, the position and the
// length in milliseconds. Every call returns at once; all are made on one
// thread (the user-interface thread).
class AlsaPlayer
{
public:
    enum class Mode { Stopped, Playing, Paused };

    // Voice messages are at most a minute long; a bigger file is refused
    // before it is read.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    AlsaPlayer();
    ~AlsaPlayer();
    AlsaPlayer(const AlsaPlayer &) = delete;
    AlsaPlayer &operator=(const AlsaPlayer &) = delete;

    // The player the whole program shares.
    static AlsaPlayer &instance();

    // Closes whatever is open, reads and decodes the file (16-bit PCM WAV)
    // and opens the output device for its format. False when the file cannot
    // be read or decoded or there is no usable output device; nothing is open
    // then. Afterwards the mode is Stopped at position 0.
    bool open(const QString &wavPath);
    // Plays from the beginning. False when nothing is open or the device
    // refuses to start.
    bool play();
    // Pauses a playing file where it is; false unless playing.
    bool pause();
    // Goes on from the paused position; false unless paused.
    bool resume();
    // Stops playing; the position stays where it stopped. False when nothing
    // is open.
    bool stop();
    // Stops and releases the file and the device. False when nothing was open.
    bool close();

    bool isOpen() const;
    // Nothing while no file is open. A file that has played to its end is
    // Stopped with its position at its length.
    std::optional<Mode> mode() const;
    std::optional<qint64> positionMs() const;
    std::optional<qint64> lengthMs() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace platform
