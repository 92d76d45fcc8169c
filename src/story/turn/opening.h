#pragma once

#include <QString>

// The opening scene of a new story: its task text and how a failed opening
// is re-asked behind the loading gate.

namespace turn {

// Re-asks of a failed opening before the fallback narration is written.
constexpr int kOpeningRetries = 3;

// The task text of the opening request for a preset.
QString openingTask(const QString &preset);

// The pause before re-ask retries + 1 (retries made so far, 0 to 2): 800,
// 1800 or 3500 ms; -1 when no re-ask is left.
int openingRetryDelayMs(int retries);

// The gate title while re-ask count (1 to 3) is running.
QString openingRetryTitle(int count);

}  // namespace turn
