#pragma once

#include <QString>

namespace platform {

// Timing of the swap script. The defaults are the real ones; tests shorten them.
struct SwapTiming
{
    int initialWaitSeconds = 3;  // lets the running program exit first
    int attempts = 60;
    int intervalSeconds = 1;
};

// The POSIX shell script that swaps a downloaded update in once the running
// program has exited: it waits, then tries up to `attempts` times to copy the
// new program next to the target and rename it over the target (a running
// binary cannot be overwritten in place, but it can be replaced by a rename),
// giving it its execute bit; then it starts the target — the new program, or
// the old one again when every attempt failed — and deletes itself.
QString updateSwapScript(const QString &newProgram, const QString &target, const SwapTiming &timing = {});

// Writes the script (atomically) to scriptPath. False when it cannot be written.
bool writeUpdateSwapScript(const QString &scriptPath, const QString &newProgram, const QString &target,
                           const SwapTiming &timing = {});

// Starts the script detached through /bin/sh. False when it could not start.
bool startUpdateSwapScript(const QString &scriptPath);

}  // namespace platform
