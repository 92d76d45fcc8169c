#pragma once

#include "services/storyrecords.h"

#include <QString>

// What the Me page shows, worked out from the account and the store without
// any widget, so the page and the tests read the same rules.

// The level badge's text: "Lv.%1 %2" with the level and its title.
QString levelBadgeText(int level, const QString &title);

// The badge of a player who is not signed in.
QString signedOutBadgeText();  // "Lv.1 初入栎湾"

// The level line under the account line: "Lv.%1 %2 · 已满级" above level 9 or
// without a next step (nextExp below 1), otherwise "Lv.%1 %2 · 经验 %3 / %4".
QString heroLevelText(int level, const QString &title, int exp, int nextExp);

// The account line.
//  - signed in: "@username · 社区已登录 · 加入于 joined", plus " · 头像审核中"
//    while a new avatar waits for review;
//  - not signed in with a token still held (offline writing, a restore not
//    yet answered): "网络未连接 · 加入于 joined";
//  - otherwise: "本地玩家 · 未登录社区 · 加入于 joined".
struct HeroMetaInput
{
    bool signedIn = false;
    bool tokenHeld = false;
    QString username;
    QString joined;
    bool avatarPending = false;
};
QString heroMetaText(const HeroMetaInput &input);

// "最近游玩": the date part of the last play, "—" when there is none.
QString lastPlayedText(const QString &lastPlayed);

// One row of the saved-story list: "📌 " for a pinned story, the title (or
// "未命名的故事"), then " · " and the story's player name when it has one.
QString savedStoryRowText(const SessionInfo &info);

// Each row of the saved-story list is this many pixels high; the list grows
// with its rows up to kSavedStoryListMaxHeight and scrolls beyond.
inline constexpr int kSavedStoryRowHeight = 40;
inline constexpr int kSavedStoryListMaxHeight = 246;

// The list's fixed height for n rows: 0 without rows, else n × 40 + 6, at
// most kSavedStoryListMaxHeight.
int savedStoryListHeight(int rows);

// The heading over the list: "所有存档 · n".
QString savedStoriesTitle(int rows);
