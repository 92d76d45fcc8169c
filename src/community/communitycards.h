#pragma once

#include "services/communityrecords.h"

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The widget trees of the feed's post cards and the search's user cards.
// Nothing is connected and no picture is fetched: the window adds the
// avatars, the profile clicks and the buttons' actions.

// Who looks at the cards: decides the follow and delete buttons.
struct CardViewer
{
    int id = 0;
    bool isAdmin = false;
    QString themeId;  // colours the initials avatars
};

struct PostCardWidgets
{
    QWidget *card = nullptr;   // "communityCard"
    QLabel *avatar = nullptr;  // 34 × 34 initials
    QLabel *author = nullptr;
    QPushButton *follow = nullptr;  // null on the viewer's own posts
    QLabel *picture = nullptr;      // null without a picture
    QPushButton *like = nullptr;
    QPushButton *comments = nullptr;
    QPushButton *favorite = nullptr;
    QPushButton *remove = nullptr;  // only for the author and administrators
    QPushButton *read = nullptr;    // "阅读全文"
};

struct UserCardWidgets
{
    QWidget *card = nullptr;   // "communityCard"
    QLabel *avatar = nullptr;  // 36 × 36 initials
    QLabel *name = nullptr;
    QPushButton *follow = nullptr;  // null for the viewer themself
};

// The post card, child of parent.
PostCardWidgets buildPostCardWidgets(QWidget *parent, const CommunityPost &post, const CardViewer &viewer);
// The user card, child of parent.
UserCardWidgets buildUserCardWidgets(QWidget *parent, const CommunityUser &user, const CardViewer &viewer);

// Whether the viewer may delete what this author wrote.
bool mayDelete(const CardViewer &viewer, int authorId);

// What a card shows of its post or user for this viewer, as one number: a
// card whose stamp changed is built again.
size_t postCardStamp(const CommunityPost &post, const CardViewer &viewer);
size_t userCardStamp(const CommunityUser &user, const CardViewer &viewer);

// A post's body from the service is cut to this many units, with "…", before
// its excerpt is taken (what is stored or sent keeps it whole); names, titles,
// tags and level titles are cut to ShownNameLength.
constexpr int CardBodyLength = 60000;

// The picture label's size on a post card.
constexpr int CardPictureWidth = 220;
constexpr int CardPictureHeight = 140;
