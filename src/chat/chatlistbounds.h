#pragma once

#include "ui/displaytext.h"

#include <QString>

// How much of a service answer the chat windows take: a list is read up to
// its bound and the rest of it is ignored, and a name from the service is
// shown cut (never cut in what is sent or kept).
namespace chatbounds {

inline constexpr int Stickers = 300;
inline constexpr int GroupMembers = 2000;
inline constexpr int FollowList = 2000;     // the users one follows, or who follow one
inline constexpr int Conversations = 2000;
inline constexpr int Groups = 1000;

// A user, group or sticker name as a window shows it: at most 200 UTF-16
// units, followed by "…" when it was longer.
inline QString shownName(const QString &name)
{
    return cutWithEllipsis(name, ShownNameLength);
}

}  // namespace chatbounds
