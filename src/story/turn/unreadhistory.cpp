#include "story/turn/unreadhistory.h"

#include "services/databasemanager.h"

#include <algorithm>

namespace {

bool hasPlayerLine(const QList<Message> &messages)
{
    return std::any_of(messages.cbegin(), messages.cend(),
                       [](const Message &m) { return m.role == QLatin1String("user"); });
}

QList<ChatMessage> historyEntries(const QList<Message> &messages)
{
    QList<ChatMessage> entries;
    entries.reserve(messages.size());
    for (const Message &m : messages)
        entries.append(ChatMessage{m.role, m.content});
    return entries;
}

}  // namespace

bool UnreadHistory::readNewest(int sessionId, int count, int reach, QList<ChatMessage> &history)
{
    forget();
    history.clear();
    count = std::max(1, count);
    QList<Message> messages = m_store.loadLatestMessages(sessionId, count);
    if (messages.isEmpty())
        return m_store.countMessages(sessionId) == 0;

    // Back to the last player line, a part at a time, so it can be taken back.
    while (!hasPlayerLine(messages) && messages.size() < reach) {
        const QList<Message> older = m_store.loadMessagesBefore(sessionId, messages.first().id, count);
        if (older.isEmpty())
            break;
        messages = older + messages;
    }

    const DatabaseManager::MessageCount before = m_store.countMessagesBefore(sessionId, messages.first().id);
    if (before.messages < 0) {
        // The part before cannot be placed: the story is read whole instead.
        const QList<Message> whole = m_store.loadMessages(sessionId);
        history = historyEntries(whole.isEmpty() ? messages : whole);
        return true;
    }
    history = historyEntries(messages);
    m_sessionId = sessionId;
    m_firstId = messages.first().id;
    m_entries = before.messages;
    m_playerLines = before.playerLines;
    return true;
}

int UnreadHistory::readOlder(int count, QList<ChatMessage> &history)
{
    if (m_entries <= 0 || count <= 0)
        return 0;
    const QList<Message> older = m_store.loadMessagesBefore(m_sessionId, m_firstId, std::min(count, m_entries));
    if (older.isEmpty())
        return 0;
    // Put in front one by one, newest first: the list grows at its front
    // without moving what it holds.
    for (qsizetype i = older.size() - 1; i >= 0; --i) {
        const Message &m = older.at(i);
        history.prepend(ChatMessage{m.role, m.content});
        if (m.role == QLatin1String("user"))
            --m_playerLines;
    }
    m_firstId = older.first().id;
    m_entries = std::max(0, m_entries - int(older.size()));
    m_playerLines = m_entries == 0 ? 0 : std::max(0, m_playerLines);
    return int(older.size());
}

void UnreadHistory::forget()
{
    m_sessionId = -1;
    m_firstId = 0;
    m_entries = 0;
    m_playerLines = 0;
}
