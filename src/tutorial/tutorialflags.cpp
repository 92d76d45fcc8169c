/*
 * Reads and writes the tour flags in the settings the caller passes in. Writing a flag also stamps
 * the content version, which isSeen() checks before it looks at the flag.
 */
#include "tutorial/tutorialflags.h"

#include <QSettings>

namespace tutorialflags {

bool isSeen(const QSettings &settings, const QString &key)
{
    // A missing version reads as 0 and so counts as outdated, just as a stored 4 does.
    if (settings.value(kVersionKey, 0).toInt() < kContentVersion)
        return false;
    // A stored false wins over the legacy flag, which is consulted only when the game key is
    // absent.
    if (settings.contains(key))
        return settings.value(key).toBool();
    if (key == kGameSeen)
        return settings.value(kLegacyGameSeen, false).toBool();
    return false;
}

void markSeen(QSettings &settings, const QString &key)
{
    settings.setValue(key, true);
    settings.setValue(kVersionKey, kContentVersion);
    if (key == kGameSeen)
        settings.setValue(kLegacyGameSeen, true);
}

void recordFirstRunAnswer(QSettings &settings, FirstRunChoice choice, bool dontAskAgain)
{
    if (dontAskAgain)
        settings.setValue(kFirstRunAsked, true);
    if (choice == FirstRunChoice::None)
        return;
    const bool seen = choice == FirstRunChoice::PlayedBefore;
    settings.setValue(kVersionKey, kContentVersion);
    for (const QString &key : {kStartSeen, kGameSeen, kMeSeen, kCommunitySeen})
        settings.setValue(key, seen);
    if (seen)
        settings.setValue(kLegacyGameSeen, true);
    else
        settings.remove(kLegacyGameSeen);
}

}  // namespace tutorialflags
