#pragma once

#include <QString>

// The long fixed texts the narrator and the story-state recorder are briefed
// with. They are compiled in as UTF-8 files and sent verbatim.
namespace turn {

// First block of every narrator system prompt.
QString narratorBaseText();
// Third block for every story that is not the built-in glass story.
QString storyGrowthText();
// The glass story's character sheet (first of its three blocks).
QString glassCharacterText();
// The glass story's open structure; follows the heading "【本故事既定结构】\n".
QString glassStructureText();
// How the glass character is acted; holds %1 once for the player's name.
QString glassActingTemplate();
// glassActingTemplate() with the player's (cleaned) name filled in.
QString glassActingText(const QString &playerName);
// The system prompt of the story-state request, up to the set-up block.
QString statePromptText();

}  // namespace turn
