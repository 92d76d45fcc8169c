#pragma once

#include "app/navbar.h"

#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The widgets of the messages page, without any data or service: the page's
// frame, built once, and its six cards, built by the first refresh. The look
// comes from the application style sheet through the object names.
namespace messagescards {

// The page: header ("消息" with its subtitle), the scroll area whose content
// holds the cards, and the page's own navigation bar.
struct Skeleton
{
    QWidget *page = nullptr;
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *layout = nullptr;  // the content's layout: the cards and a closing stretch
    NavBar nav;
};
Skeleton buildSkeleton();

// A card of the page: a "communityCard" widget in the content.
QWidget *newCard(QWidget *content);

// A label with the object name that shows its text as plain text.
QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent);
// A "ghostButton" with the pointing-hand cursor.
QPushButton *ghostButton(const QString &text, QWidget *parent);

// A "meEmpty" note added to the layout; its text is shown as plain text.
QLabel *addNote(QBoxLayout *layout, QWidget *parent, const QString &text, bool wordWrap);
// The list's one note: every "meEmpty" label of the layout goes (deleted
// later); a non-empty text comes back as the first item, word-wrapped or
// centred across as the list runs down or sideways.
void setListNote(QBoxLayout *layout, const QString &text);

// Cards 1 and 2: a caption, a search box with its "搜索" button and a hidden
// results box with a vertical layout.
struct SearchCard
{
    QWidget *card = nullptr;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
    QWidget *results = nullptr;
};
SearchCard buildSearchCard(QWidget *content, const QString &caption, const QString &placeholder);

// Card 3: the moderation notifications with their hidden unread pill.
struct ModerationCard
{
    QWidget *card = nullptr;
    QPushButton *view = nullptr;  // "查看"
};
ModerationCard buildModerationCard(QWidget *content);
// Writes the count into the card's "notifyUnread" pill, shown only above 0.
void showModerationUnread(QWidget *card, int count);

// Card 4: the friends strip with its placeholder.
struct FriendsCard
{
    QWidget *card = nullptr;
    QScrollArea *scroll = nullptr;  // scrolls the strip sideways
    QHBoxLayout *strip = nullptr;   // the layout of "friendsStrip": the placeholder, then a stretch
};
FriendsCard buildFriendsCard(QWidget *content);

// Cards 5 and 6: the private conversations ("convList") and the groups
// ("groupList"), each with its placeholder.
QWidget *buildConversationsCard(QWidget *content);
struct GroupsCard
{
    QWidget *card = nullptr;
    QPushButton *create = nullptr;  // "创建群聊"
};
GroupsCard buildGroupsCard(QWidget *content);
// The vertical layout of the card's list container with that object name;
// null when there is none.
QVBoxLayout *listLayout(QWidget *card, const QString &listName);

// The placeholder texts of the two lists, also shown for an empty answer.
QString noConversationsText();
QString noGroupsText();

// Makes the label the red pill of an unread count (high enough for its
// rounded ends).
void styleUnreadPill(QLabel *label);

}  // namespace messagescards
