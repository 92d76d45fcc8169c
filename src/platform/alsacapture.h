#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace platform {

// Records signed 16-bit little-endian PCM from the system's default input
// device (ALSA's "default", which reaches PulseAudio or PipeWire where they
// run) on a thread of its own, and hands it over in buffers of a fixed size.
//
// The callback runs on the capture thread, once for every filled buffer, and
// once more from stop() for the partly filled last buffer, so nothing that
// was recorded before stop() is lost. The callback must not call back into
// this object. After stop() returns, the thread has ended and no callback
// runs any more.
//
// No input device (no sound card, no default device) is a normal answer of
// open(), told apart from a device that exists but cannot be opened.
class AlsaCapture
{
public:
    enum class OpenResult { Opened, NoDevice, Failed };
    using BufferCallback = std::function<void(const char *data, int bytes)>;

    AlsaCapture();
    ~AlsaCapture();  // stops and closes
    AlsaCapture(const AlsaCapture &) = delete;
    AlsaCapture &operator=(const AlsaCapture &) = delete;

    // Opens the default input device for the format. bufferBytes is the size
    // of every buffer handed to the callback (a whole number of frames).
    OpenResult open(int sampleRate, int channels, int bufferBytes, BufferCallback callback);
    // Starts capturing on the capture thread. False when it is not open, or
    // already started, or the device refuses to start.
    bool start();
    // Stops capturing: reads what the device still holds, hands the partly
    // filled buffer (if any bytes are in it) to the callback, and ends the
    // thread before it returns. Does nothing when not started.
    void stop();
    // Stops and releases the device.
    void close();

    bool isOpen() const;
    bool isRunning() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace platform
