#pragma once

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
