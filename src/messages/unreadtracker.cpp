#include "messages/unreadtracker.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

QList<QJsonObject> pollAnswerEntries(const QJsonObject &answer, const QString &key)
{
    const QJsonArray array = answer.value(key).toArray();
    const qsizetype count = std::min<qsizetype>(array.size(), kMaxPollEntries);
    QList<QJsonObject> out;
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out.append(array.at(i).toObject());
    return out;
}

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
    if (counts.size() > kMaxRememberedIds) {
        QSet<int> named;
        for (const UnreadEntry &entry : entries)
            named.insert(entry.id);
        for (auto it = counts.begin(); it != counts.end();)
            it = named.contains(it.key()) ? std::next(it) : counts.erase(it);
    }
    return chosen;
}

void UnreadTable::reset()
{
    counts.clear();
    primed = false;
}
