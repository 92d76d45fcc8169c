#pragma once

#include "services/communityrecords.h"

#include <QPointer>

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The widget tree of a user's profile dialog: the banner with the chat,
// follow and background buttons, the avatar, name, badges and meta line over
// it; the status line with its retry button; four statistics; and the list of
// recent posts.
struct ProfileView
{
    QPointer<QDialog> dialog;  // "profileDialog", modal, deleted when closed
    QLabel *hero = nullptr;    // "profileHero", 130 high
    QPushButton *chat = nullptr;        // "聊天", hidden
    QPushButton *follow = nullptr;      // "关注", hidden
    QPushButton *background = nullptr;  // "更换主页背景", hidden
    QLabel *avatar = nullptr;      // "profileAvatar", 76 × 76
    QLabel *name = nullptr;        // "profileName"
    QLabel *levelBadge = nullptr;  // "Lv.1 初入栎湾"
    QLabel *adminBadge = nullptr;  // "管理员", hidden
    QLabel *meta = nullptr;        // "profileMeta"
    QLabel *status = nullptr;      // "正在加载主页…"
    QPushButton *retry = nullptr;  // "重试", hidden
    QLabel *posts = nullptr;       // "作品"
    QLabel *following = nullptr;   // "关注"
    QLabel *followers = nullptr;   // "粉丝"
    QLabel *stories = nullptr;     // "故事"
    QScrollArea *postsScroll = nullptr;  // "profilePostsScroll"
    QWidget *postsHost = nullptr;  // "profilePostsHost"
    QVBoxLayout *postsLayout = nullptr;  // "正在加载…" and a stretch at first
    QPushButton *close = nullptr;  // "关闭", accepts the dialog
};

// Builds the dialog, child of parent. Only "关闭" is connected.
ProfileView buildProfileView(QWidget *parent);

// Shows the record in the header and the statistics; `own` decides between
// the background button and the chat and follow buttons. The avatar gets the
// initials of the nickname; the banner and the avatar picture are the
// caller's.
void showProfileRecord(const ProfileView &view, const CommunityUser &user, bool own);

// One row of the posts list, child of parent: its title (cut to 200 units
// where it shows) and meta line, which let clicks through to the row.
QWidget *buildProfilePostRow(const CommunityPost &post, QWidget *parent);

// The posts list's one note ("正在加载…", the empty or the failure text) at
// its top; an empty text leaves none.
void showProfilePostsNote(const ProfileView &view, const QString &text);
