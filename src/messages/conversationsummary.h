#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One entry of the service's list of private conversations. A missing key
// reads as 0, false or an empty text; an entry whose user id is not above 0
// is skipped by every reader.
struct ConversationSummary
{
    int userId = 0;  // the other user
    QString nickname;
    QString username;
    bool hasAvatar = false;
    int avatarVersion = 0;
    bool online = false;
    int unread = 0;  // never negative
    QString lastBody;
    QString lastAt;  // service time text
    bool fromMe = false;  // the last message was the own user's

    // The trimmed nickname, or the trimmed user name when the nickname is blank.
    QString displayName() const;

    static ConversationSummary fromJson(const QJsonObject &object);
};

// One entry of the service's list of groups.
struct GroupSummary
{
    int id = 0;
    QString name;  // as received, not trimmed
    int unread = 0;  // never negative
    QString lastBody;
    QString lastAt;

    static GroupSummary fromJson(const QJsonObject &object);
};

// The most entries read from one answer; the rest is ignored. The service
// sends both lists newest first, so the newest are kept.
constexpr int kConversationListBound = 2000;
constexpr int kGroupListBound = 1000;

// The elements of the reply's "conversations" or "groups" array, in its
// order, up to the bound.
QList<ConversationSummary> conversationsFromReply(const QJsonObject &reply);
QList<GroupSummary> groupsFromReply(const QJsonObject &reply);

// The order in which the list shows its entries: pinned ones first, each part
// newest first by comparing the "lastAt" texts as plain strings; entries that
// tie keep the service's order. Returns indices into the two lists, which
// have one element per entry.
QList<int> pinnedFirstOrder(const QList<bool> &pinned, const QStringList &lastAt);

// Sorts the lists of the given account in that order, with the pins read
// from the per-conversation settings (one opening of the store for all).
void sortConversations(QList<ConversationSummary> &list, int ownId);
void sortGroups(QList<GroupSummary> &list, int ownId);
