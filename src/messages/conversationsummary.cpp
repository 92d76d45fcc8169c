#include "messages/conversationsummary.h"

#include "messages/chatsettings.h"

#include <QJsonArray>

#include <algorithm>
#include <numeric>

namespace {

int nonNegative(const QJsonValue &value)
{
    return std::max(0, value.toInt());
}

// Rearranges the list by pinnedFirstOrder of its own pins and times.
template<typename Entry, typename IdOf>
void sortByPinAndTime(QList<Entry> &list, int ownId, bool group, IdOf idOf)
{
    QList<int> ids;
    QStringList lastAt;
    ids.reserve(list.size());
    lastAt.reserve(list.size());
    for (const Entry &entry : list) {
        ids.append(idOf(entry));
        lastAt.append(entry.lastAt);
    }
    QList<bool> pinned;
    pinned.reserve(list.size());
    for (const ChatFlags &flags : chatFlags(ownId, ids, group))
        pinned.append(flags.pinned);
    QList<Entry> sorted;
    sorted.reserve(list.size());
    for (int index : pinnedFirstOrder(pinned, lastAt))
        sorted.append(list.at(index));
    list = sorted;
}

}  // namespace

QString ConversationSummary::displayName() const
{
    const QString nick = nickname.trimmed();
    return nick.isEmpty() ? username.trimmed() : nick;
}

ConversationSummary ConversationSummary::fromJson(const QJsonObject &object)
{
    const QJsonObject user = object.value(QLatin1String("user")).toObject();
    ConversationSummary entry;
    entry.userId = user.value(QLatin1String("id")).toInt();
    entry.nickname = user.value(QLatin1String("nickname")).toString();
    entry.username = user.value(QLatin1String("username")).toString();
    entry.hasAvatar = user.value(QLatin1String("hasAvatar")).toBool();
    entry.avatarVersion = user.value(QLatin1String("avatarVersion")).toInt();
    entry.online = user.value(QLatin1String("online")).toBool();
    entry.unread = nonNegative(object.value(QLatin1String("unread")));
    entry.lastBody = object.value(QLatin1String("lastBody")).toString();
    entry.lastAt = object.value(QLatin1String("lastAt")).toString();
    entry.fromMe = object.value(QLatin1String("fromMe")).toBool();
    return entry;
}

GroupSummary GroupSummary::fromJson(const QJsonObject &object)
{
    GroupSummary entry;
    entry.id = object.value(QLatin1String("id")).toInt();
    entry.name = object.value(QLatin1String("name")).toString();
    entry.unread = nonNegative(object.value(QLatin1String("unread")));
    entry.lastBody = object.value(QLatin1String("lastBody")).toString();
    entry.lastAt = object.value(QLatin1String("lastAt")).toString();
    return entry;
}

QList<ConversationSummary> conversationsFromReply(const QJsonObject &reply)
{
    const QJsonArray array = reply.value(QLatin1String("conversations")).toArray();
    QList<ConversationSummary> list;
    list.reserve(std::min<qsizetype>(array.size(), kConversationListBound));
    for (qsizetype i = 0; i < array.size() && i < kConversationListBound; ++i)
        list.append(ConversationSummary::fromJson(array.at(i).toObject()));
    return list;
}

QList<GroupSummary> groupsFromReply(const QJsonObject &reply)
{
    const QJsonArray array = reply.value(QLatin1String("groups")).toArray();
    QList<GroupSummary> list;
    list.reserve(std::min<qsizetype>(array.size(), kGroupListBound));
    for (qsizetype i = 0; i < array.size() && i < kGroupListBound; ++i)
        list.append(GroupSummary::fromJson(array.at(i).toObject()));
    return list;
}

QList<int> pinnedFirstOrder(const QList<bool> &pinned, const QStringList &lastAt)
{
    QList<int> order(std::min(pinned.size(), lastAt.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (pinned.at(a) != pinned.at(b))
            return pinned.at(a);
        return QString::compare(lastAt.at(a), lastAt.at(b), Qt::CaseSensitive) > 0;
    });
    return order;
}

void sortConversations(QList<ConversationSummary> &list, int ownId)
{
    sortByPinAndTime(list, ownId, false, [](const ConversationSummary &entry) { return entry.userId; });
}

void sortGroups(QList<GroupSummary> &list, int ownId)
{
    sortByPinAndTime(list, ownId, true, [](const GroupSummary &entry) { return entry.id; });
}
