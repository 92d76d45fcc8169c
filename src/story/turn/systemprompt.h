#pragma once

#include "story/turn/storysetup.h"

#include <QJsonObject>
#include <QString>

// The narrator's system prompt, rebuilt from scratch before every request:
// the fixed narrator rules, the set-up, the story's structure, the act and
// length limits, the dossier of the current story state, the pacing
// instructions, the clock, how to address the player, the caller's task,
// a final reminder and, on the closing turn, the closing insurance.

// The 【玩家设定】 block; blank values get their fallback sentences.
QString setupText(const QString &name, const QString &gender, const QString &persona, const QString &world,
                  const QString &goal);

namespace turn {

// The length block for "short", "long" or anything else (medium).
QString lengthBlock(const QString &storyLength);

// The 【当前剧情档案】 block for a state.
QString statePromptBlock(const QJsonObject &state, const StoryProgress &progress);

// The pacing instructions; empty when none applies.
QString pacingBlock(const QJsonObject &state, const QString &storyLength, const StoryProgress &progress);

// The whole system prompt. narratorName is the player's name as the start
// page's name cleaning gives it (at most 16 characters); extra is the task
// text of the request, empty for turns and re-asks.
QString buildSystemPrompt(const StorySetup &setup, const QString &narratorName, const StoryProgress &progress,
                          const QJsonObject &state, const QString &extra);

}  // namespace turn
