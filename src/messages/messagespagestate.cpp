#include "messages/messagespagestate.h"

#include "ui/lazyrows.h"

namespace {

template<typename Entry, typename IdOf>
void show(ui::LazyRows *rows, const QList<Entry> &entries, const QString &themeId, IdOf idOf)
{
    if (!rows)
        return;
    QList<ui::LazyRows::Item> items;
    items.reserve(entries.size());
    for (const Entry &entry : entries)
        items.append({QString::number(idOf(entry)), rowStamp(entry, themeId)});
    rows->setItems(items);
}

}  // namespace

void MessagesPageState::showFriends(const QString &themeId)
{
    show(friendRows, friendEntries, themeId, [](const FriendEntry &e) { return e.id; });
}

void MessagesPageState::showConversations(const QString &themeId)
{
    show(conversationRows, conversationEntries, themeId, [](const ConversationRow &r) { return r.entry.userId; });
}

void MessagesPageState::showGroups(const QString &themeId)
{
    show(groupRows, groupEntries, themeId, [](const GroupRow &r) { return r.entry.id; });
}

void MessagesPageState::showRows(const QString &themeId)
{
    showFriends(themeId);
    showConversations(themeId);
    showGroups(themeId);
}

void MessagesPageState::releaseRows(bool now)
{
    for (ui::LazyRows *rows : {friendRows, conversationRows, groupRows}) {
        if (rows)
            rows->release(now);
    }
}
