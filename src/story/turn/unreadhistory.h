#pragma once

#include "services/storyrecords.h"

#include <QList>

class DatabaseManager;

// The part of the open story's history that is still only in the store.
//
// Opening a long story reads only its newest messages into the history list;
// the older ones are read, a part at a time and newest first, when something
// needs them (the reader scrolling back through the transcript). This keeps
// what the list does not hold: how many history entries, and how many player
// lines among them, come before its first entry, and where in the store they
// end. The list is the caller's; the reads put entries in front of it.
//
// A story that is not in the store, or was read whole, has nothing unread.
class UnreadHistory
{
public:
    explicit UnreadHistory(DatabaseManager &store) : m_store(store) {}

    // Replaces the list with the newest `count` stored messages of the story
    // (all when there are fewer), and more when no player line is among them:
    // the list then reaches back to the story's last player line, as long as
    // it lies within `reach` messages of the end. False when the store could
    // not be read; the list is then empty and nothing is unread.
    bool readNewest(int sessionId, int count, int reach, QList<ChatMessage> &history);
    // Puts up to `count` of the unread entries that come right before the
    // list in front of it; returns how many came.
    int readOlder(int count, QList<ChatMessage> &history);
    // Nothing is unread any more (another story is open, or a new one).
    void forget();

    // History entries before the list's first, and the player lines among them.
    int entries() const { return m_entries; }
    int playerLines() const { return m_playerLines; }

private:
    DatabaseManager &m_store;
    int m_sessionId = -1;
    qint64 m_firstId = 0;  // the stored id of the list's first entry
    int m_entries = 0;
    int m_playerLines = 0;
};
