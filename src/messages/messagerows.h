#pragma once

#include "messages/chatsettings.h"
#include "messages/conversationsummary.h"

#include <QList>
#include <QString>

class QJsonObject;

// What the rows of the messages page show: the service's entries with this
// account's own pin, mute and draft of each, in the order the lists show
// them, and one stamp per row that changes whenever anything the row shows
// does (so a refresh makes only the changed rows again).

struct ConversationRow
{
    ConversationSummary entry;
    ChatFlags flags;
};

struct GroupRow
{
    GroupSummary entry;
    ChatFlags flags;
};

// One followed user of the friends strip.
struct FriendEntry
{
    int id = 0;
    QString name;  // the trimmed nickname, or the trimmed user name
    bool hasAvatar = false;
    int avatarVersion = 0;
    bool online = false;
};

// The most users of a follow list the strip reads; the rest is ignored.
constexpr int kFriendStripBound = 2000;

// The entries whose id is above 0, pinned first, then newest first (as
// pinnedFirstOrder), each with its flags read in one go.
QList<ConversationRow> conversationRows(const QList<ConversationSummary> &entries, int ownId);
QList<GroupRow> groupRows(const QList<GroupSummary> &entries, int ownId);

// The "users" of a follow-list answer: how many it sent, and those up to the
// bound whose "id" is above 0, in its order.
struct FriendList
{
    int sent = 0;
    QList<FriendEntry> users;
};
FriendList friendsFromReply(const QJsonObject &reply);

// The stamps of the rows in a theme.
size_t rowStamp(const ConversationRow &row, const QString &themeId);
size_t rowStamp(const GroupRow &row, const QString &themeId);
size_t rowStamp(const FriendEntry &entry, const QString &themeId);
