/*
 * Picks the opening's task text by preset and supplies the pause and gate title for each re-ask.
 */
#include "story/turn/opening.h"

#include "story/setup/storypresets.h"
#include "story/turn/turntexts.h"

namespace turn {

QString openingTask(const QString &preset)
{
    QString task = text::openingTaskText();
    if (preset == QLatin1String(kPresetGlass))
        task += text::glassOpeningAddition();
    return task;
}

int openingRetryDelayMs(int retries)
{
    // The cases go with kOpeningRetries = 3: counts 0, 1 and 2 have a pause, 3 gets -1.
    switch (retries) {
    case 0:
        return 800;
    case 1:
        return 1800;
    case 2:
        return 3500;
    default:
        return -1;
    }
}

QString openingRetryTitle(int count)
{
    return text::openingRetryLabel().arg(count);
}

}  // namespace turn
