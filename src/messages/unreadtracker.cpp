#include "messages/unreadtracker.h"

#include <algorithm>

int UnreadTable::record(const QList<UnreadEntry> &entries, const std::function<bool(int id)> &muted)
{
    int chosen = -1;
    for (int i = 0; i < entries.size(); ++i) {
        const UnreadEntry &entry = entries.at(i);
        if (entry.id <= 0)
            continue;
        const int unread = std::max(0, entry.unread);
        const bool rose = counts.value(entry.id, 0) < unread;
        counts.insert(entry.id, unread);
        if (!primed || !rose || chosen >= 0 || entry.fromMe)
            continue;
        if (muted && muted(entry.id))
            continue;
        chosen = i;
    }
    primed = true;
    return chosen;
}

void UnreadTable::reset()
{
    counts.clear();
    primed = false;
}
