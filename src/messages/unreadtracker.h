#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>

#include <functional>

// The most entries one poll answer is read for (private conversations or
// groups); the rest of a longer answer is ignored.
inline constexpr int kMaxPollEntries = 1000;

// The first kMaxPollEntries elements of the answer's array under `key`, each
// as an object (an element that is none reads as an empty object).
QList<QJsonObject> pollAnswerEntries(const QJsonObject &answer, const QString &key);

// One entry of a poll answer as the unread tracker sees it: a private
// conversation (id = the peer) or a group (id = the group).
struct UnreadEntry
{
    int id = 0;
    int unread = 0;       // a negative count is taken as 0
    bool fromMe = false;  // the last message is the own user's (groups: always false)
};

// The unread counts of one list (private conversations or groups) as the
// previous poll answer left them, and whether an answer has been recorded yet.
// An id missing from the table counts as 0. A poll does not remove an entry,
// unless the table has grown past kMaxRememberedIds: then only the ids of the
// answer just recorded are kept (a service that names new ids on every poll
// cannot make it grow without end).
struct UnreadTable
{
    static constexpr int kMaxRememberedIds = 4 * kMaxPollEntries;

    QHash<int, int> &counts;
    bool &primed;

    // Records one answer and returns the index of the entry to announce, or
    // -1. Every entry with an id above 0 is recorded; entries are announced
    // only once an earlier answer was recorded, and only the first entry (in
    // the answer's order) whose count rose, whose last message is not the
    // own user's and that is not muted. `muted` is asked only about rising
    // entries until one is chosen.
    int record(const QList<UnreadEntry> &entries, const std::function<bool(int id)> &muted);

    // Forgets every count: the next answer only records again.
    void reset();
};
