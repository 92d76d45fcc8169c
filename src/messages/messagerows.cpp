#include "messages/messagerows.h"

#include "messages/inboxtexts.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace {

template<typename Row, typename Entry, typename IdOf>
QList<Row> withFlags(const QList<Entry> &entries, int ownId, bool group, IdOf idOf)
{
    QList<int> ids;
    QStringList lastAt;
    ids.reserve(entries.size());
    lastAt.reserve(entries.size());
    for (const Entry &entry : entries) {
        ids.append(idOf(entry));
        lastAt.append(entry.lastAt);
    }
    const QList<ChatFlags> flags = chatFlags(ownId, ids, group);
    QList<bool> pinned;
    pinned.reserve(flags.size());
    for (const ChatFlags &f : flags)
        pinned.append(f.pinned);
    QList<Row> rows;
    rows.reserve(entries.size());
    for (int index : pinnedFirstOrder(pinned, lastAt)) {
        if (ids.at(index) > 0)
            rows.append(Row{entries.at(index), flags.at(index)});
    }
    return rows;
}

size_t flagsHash(const ChatFlags &flags, size_t seed)
{
    return qHashMulti(seed, flags.pinned, flags.muted, flags.draft);
}

}  // namespace

QList<ConversationRow> conversationRows(const QList<ConversationSummary> &entries, int ownId)
{
    return withFlags<ConversationRow>(entries, ownId, false,
                                      [](const ConversationSummary &entry) { return entry.userId; });
}

QList<GroupRow> groupRows(const QList<GroupSummary> &entries, int ownId)
{
    return withFlags<GroupRow>(entries, ownId, true, [](const GroupSummary &entry) { return entry.id; });
}

FriendList friendsFromReply(const QJsonObject &reply)
{
    const QJsonArray users = reply.value(QLatin1String("users")).toArray();
    FriendList list;
    list.sent = int(users.size());
    for (qsizetype i = 0; i < users.size() && i < kFriendStripBound; ++i) {
        const QJsonObject user = users.at(i).toObject();
        FriendEntry entry;
        entry.id = user.value(QLatin1String("id")).toInt();
        if (entry.id <= 0)
            continue;
        entry.name = personName(user.value(QLatin1String("nickname")).toString(),
                                user.value(QLatin1String("username")).toString());
        entry.hasAvatar = user.value(QLatin1String("hasAvatar")).toBool();
        entry.avatarVersion = user.value(QLatin1String("avatarVersion")).toInt();
        entry.online = user.value(QLatin1String("online")).toBool();
        list.users.append(entry);
    }
    return list;
}

size_t rowStamp(const ConversationRow &row, const QString &themeId)
{
    const ConversationSummary &e = row.entry;
    const size_t seed = qHashMulti(0, themeId, e.userId, e.nickname, e.username, e.hasAvatar, e.avatarVersion,
                                   e.online, e.unread);
    return flagsHash(row.flags, qHashMulti(seed, e.lastBody, e.lastAt, e.fromMe));
}

size_t rowStamp(const GroupRow &row, const QString &themeId)
{
    const GroupSummary &e = row.entry;
    return flagsHash(row.flags, qHashMulti(0, themeId, e.id, e.name, e.unread, e.lastBody, e.lastAt));
}

size_t rowStamp(const FriendEntry &entry, const QString &themeId)
{
    return qHashMulti(0, themeId, entry.id, entry.name, entry.hasAvatar, entry.avatarVersion, entry.online);
}
