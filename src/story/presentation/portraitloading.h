#pragma once

#include <QPixmap>
#include <QString>

class QLabel;
class StoryPortraits;

// Shows a story portrait in a dossier label as a circle of `size` pixels and
// records it as the speaker's transcript picture (the player's under
// kPlayerPortraitKey when `isPlayer`). `key` holds the speaker name before its
// first "|". Only compiled-in pictures (":/…") are loaded. Returns true when
// the recorded picture changed, so the caller can rebuild the transcript; a
// missing label, an empty key or source, or a picture that does not load
// changes nothing.
bool showStoryPortrait(StoryPortraits &portraits, const QString &key, const QString &source, QLabel *label,
                       int size, bool isPlayer);

// A portrait read for an avatar of `size` pixels on a screen of
// `devicePixelRatio`: decoded at twice that size (the avatar is scaled down
// from it smoothly), not at the picture's own, and kept out of Qt's pixmap
// cache, which would hold the whole picture for the rest of the run. A null
// pixmap when the file does not load.
QPixmap portraitPicture(const QString &source, int size, qreal devicePixelRatio);
