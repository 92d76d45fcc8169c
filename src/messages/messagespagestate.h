#pragma once

#include "messages/messagerows.h"
#include "messages/messagescards.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>

class QScrollArea;
class QTimer;

namespace ui {
class LazyRows;
}

// What the messages page keeps: its six cards, built by the first refresh
// and filled again by every later one; what their lists show, whose rows
// exist only around the view; the search boxes and the last query of each
// search, which every refresh runs again; and the badge refresh timer.
struct MessagesPageState
{
    QPointer<QLineEdit> peopleSearchEdit;
    QString peopleSearchText;  // trimmed
    QPointer<QLineEdit> historySearchEdit;
    QString historySearchText;  // trimmed
    QTimer *badgeTimer = nullptr;  // refreshes the badge every 30 s, owned by the window

    QScrollArea *pageScroll = nullptr;  // the page's column of cards

    // The cards, in the page's order; null until the first refresh.
    messagescards::SearchCard people;
    messagescards::SearchCard history;
    messagescards::ModerationCard moderation;
    messagescards::FriendsCard friends;
    QWidget *conversationsCard = nullptr;
    messagescards::GroupsCard groups;
    // Raised by every refresh: an answer to an earlier one changes nothing.
    int generation = 0;

    // What the friends strip and the two lists show, in order.
    QList<FriendEntry> friendEntries;
    QList<ConversationRow> conversationEntries;
    QList<GroupRow> groupEntries;
    ui::LazyRows *friendRows = nullptr;
    ui::LazyRows *conversationRows = nullptr;
    ui::LazyRows *groupRows = nullptr;

    bool built() const { return conversationsCard != nullptr; }

    // Shows the entries as rows with stamps of the theme: rows whose entry
    // is unchanged stay, the others are made again.
    void showFriends(const QString &themeId);
    void showConversations(const QString &themeId);
    void showGroups(const QString &themeId);
    void showRows(const QString &themeId);
    // Lets every row go; those in view come back with showRows, the rest as
    // the lists are looked at. `now`: deleted at once (see ui::LazyRows::release).
    void releaseRows(bool now = false);
};
