#pragma once

#include <QString>

class QSettings;

// Which tours the player has seen. The flags count only while the stored
// content version is current; older flags read as not seen, so changed tours
// are offered again.
namespace tutorialflags {

inline constexpr int kContentVersion = 5;

inline const QString kVersionKey = QStringLiteral("tutorial/contentVersion");
inline const QString kGameSeen = QStringLiteral("tutorialGameSeen");
inline const QString kStartSeen = QStringLiteral("tutorialStartSeen");
inline const QString kMeSeen = QStringLiteral("tutorialMeSeen");
inline const QString kCommunitySeen = QStringLiteral("tutorialCommunitySeen");
inline const QString kLegacyGameSeen = QStringLiteral("tutorialSeen");  // the older game-tour flag
inline const QString kFirstRunAsked = QStringLiteral("firstRunAsked");

// Whether the tour part named by the key was seen.
bool isSeen(const QSettings &settings, const QString &key);

// Marks it seen and stamps the current content version.
void markSeen(QSettings &settings, const QString &key);

// The first-run prompt's answers, told apart by the button that closed it.
enum class FirstRunChoice { None, PlayedBefore, TeachMe };

// Stores what the prompt's answer means: the "don't ask again" box (whatever
// the answer), and for a real answer every seen flag cleared (teach me) or set
// (played before). A prompt closed without an answer touches no tour flag.
void recordFirstRunAnswer(QSettings &settings, FirstRunChoice choice, bool dontAskAgain);

}  // namespace tutorialflags
