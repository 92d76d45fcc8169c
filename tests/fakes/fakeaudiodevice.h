#pragma once

#include <QString>

// Sound devices for the audio tests. Each call writes a test-only ALSA
// configuration and points ALSA_CONFIG_PATH at it, so the next device the
// program opens is the one described; the machine's own sound setup is never
// touched. Call between uses, while no device is open.
namespace fakeaudio {

// No default device at all, like a machine without a sound card.
void useNoDevice();

// A microphone fed from a file of raw 16-bit PCM by ALSA's file plugin,
// delivering in real time. With stallAfterFrames at 0 or above the stream
// stops delivering after that many frames (make it the file's frame count to
// record exactly the file); with -1 it never stops (after the end of the file
// it delivers whatever the reader's buffer held). The same default device
// plays in real time and drops what it plays.
void useCaptureFromFile(const QString &rawPcmPath, qint64 stallAfterFrames);

// A device that exists but cannot be opened (a broken definition).
void useBrokenDevice();

// True once ALSA's file plugin of this process has read all of the file
// given to useCaptureFromFile(), i.e. the recorder has been handed every
// byte of it (the last ones may still sit in its partly filled buffer).
bool inputConsumed(const QString &rawPcmPath);

// Deterministic test samples: frames of mono 16-bit PCM that never repeat
// within 32768 frames; seed varies them.
QByteArray patternPcm(int frames, int seed = 0);

// Playback into ALSA's null device, which takes everything at once.
void useNullOutput();

// A microphone that does not keep time: ALSA's null device, which answers
// every read at once (with silence), far faster than real time.
void useNullCapture();

// A speaker that plays in real time; what reaches it is kept as raw PCM in
// keepPath (written out by ALSA's file plugin when the device closes).
void usePacedOutput(const QString &keepPath = QStringLiteral("/dev/null"));

}  // namespace fakeaudio
