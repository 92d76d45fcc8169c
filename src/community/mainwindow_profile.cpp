// Another user's profile: banner, avatar, name and badges, statistics, chat
// and follow, and their recent posts, which open in the post view.
#include "app/mainwindow.h"

#include "community/communityactions.h"
#include "community/profiledialog.h"
#include "community/userprofile.h"
#include "ui/lazyrows.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// One open profile dialog, shared by its buttons and the answers of its
// requests. Each request kind counts its loads: an answer to a load that a
// retry has replaced is dropped.
struct ProfileSession
{
    ProfileView view;
    int userId = 0;
    // The row builder indexes this list, so it has to be replaced before the matching items are
    // handed to postRows.
    QList<CommunityPost> posts;    // the rows of the posts list
    ui::LazyRows *postRows = nullptr;  // they exist only around the view
    // The state of both requests together; showStatus derives the status line and the retry button
    // from it. Each new load resets it.
    ProfileLoad load;
    int profileLoads = 0;
    int postsLoads = 0;

    // Closing hides the dialog at once and deletes it later: from then on
    // nothing of it is touched.
    bool open() const { return view.dialog && !view.dialog->isHidden(); }
};

using Session = std::shared_ptr<ProfileSession>;

// Translates the combined load state into widgets. A visibility that is neither Show nor Hide
// leaves the status label as it was, while the retry button is set every time.
void showStatus(const ProfileSession &s)
{
    const ProfileStatus status = profileStatus(s.load);
    s.view.status->setText(status.text);
    if (status.visibility == ProfileStatus::Visibility::Show)
        s.view.status->show();
    else if (status.visibility == ProfileStatus::Visibility::Hide)
        s.view.status->hide();
    s.view.retry->setVisible(status.retry);
}

// Handles the profile answer. Each way out first records the outcome in the load state and then
// calls showStatus, which reads that state.
void showProfile(MainWindow &window, ProfileSession &s, bool ok, const QJsonObject &reply, const QString &error)
{
    if (!ok) {
        s.load.profile = LoadState::Failed;
        s.load.profileError = error;
        showStatus(s);
        return;
    }
    const CommunityUser user = CommunityClient::userFromJson(reply.value(QLatin1String("user")).toObject());
    // A reply can succeed and still carry no usable user. An id below 1 is treated as a failed
    // load, before any widget of the record is filled.
    if (user.id < 1) {
        s.load.profile = LoadState::Failed;
        s.load.profileError = QStringLiteral("资料不完整");
        showStatus(s);
        return;
    }
    // Either sign is enough: the service marks the user as the caller, or the id equals that of
    // the signed-in user.
    const bool own = user.isSelf || user.id == window.m_currentUser.id;
    showProfileRecord(s.view, user, own);
    if (user.hasAvatar)
        window.refreshAvatar(user.id, true, user.avatarVersion, s.view.avatar, 76);
    window.applyProfileBackground(s.view.hero, user.id, user.hasBackground, user.backgroundVersion,
                                  user.backgroundPreset);
    s.load.profile = LoadState::Shown;
    s.load.own = own;
    showStatus(s);
}

// Handles the posts answer independently of the profile answer, in whichever order they arrive. A
// failure empties the list, so rows of an earlier load do not remain beside the error note.
void showPosts(MainWindow &window, ProfileSession &s, bool ok, const QJsonObject &reply, const QString &error)
{
    s.posts = ok ? profilePosts(reply.value(QLatin1String("posts")).toArray()) : QList<CommunityPost>();
    QList<ui::LazyRows::Item> items;
    for (const CommunityPost &post : std::as_const(s.posts)) {
        // The post view opens posts from the feed's list only.
        mergeFeedPost(window.m_feedPage.feedPosts, post);
        items.append({QString::number(post.id), 0});
    }
    // By now s.posts holds the new rows. The builder reads it by index, so the items may not be
    // set before that assignment.
    s.postRows->setItems(items);
    if (!ok) {
        showProfilePostsNote(s.view, profiletext::postsFailed(error));
        s.load.posts = LoadState::Failed;
        showStatus(s);
        return;
    }
    showProfilePostsNote(s.view, s.posts.isEmpty() ? profiletext::noPosts(s.userId == window.m_currentUser.id)
                                                   : QString());
    s.load.posts = LoadState::Shown;
    showStatus(s);
}

// Asks for the profile and the posts together; each answer fills its own part.
void loadProfile(MainWindow &window, const Session &s)
{
    // Also reached from the retry button. Without an open dialog or a community client nothing is
    // changed, and the counters stay as they are.
    if (!s->open() || !window.m_community)
        return;
    s->load = ProfileLoad();
    showStatus(*s);
    // The new number is stored in the session and copied into the answer's handler. After one
    // retry the session holds 2, so a late answer that carries 1 no longer matches and is dropped.
    const int profileLoad = ++s->profileLoads;
    const int postsLoad = ++s->postsLoads;
    MainWindow *w = &window;
    // Both handlers hold the shared session, so it is still there to be asked whether the dialog
    // is open, even when the answer comes after closing.
    window.m_community->fetchUserProfile(
        s->userId, [w, s, profileLoad](bool ok, const QJsonObject &reply, const QString &error) {
            if (s->open() && profileLoad == s->profileLoads)
                showProfile(*w, *s, ok, reply, error);
        });
    window.m_community->fetchUserPosts(
        s->userId, [w, s, postsLoad](bool ok, const QJsonObject &reply, const QString &error) {
            if (s->open() && postsLoad == s->postsLoads)
                showPosts(*w, *s, ok, reply, error);
        });
}

}  // namespace

// Opens the dialog without a modal loop and returns while it is still on screen. The session
// therefore lives on in the shared pointers held by the button connections and the pending
// answers, not in this function.
void MainWindow::openUserProfileDialog(int userId)
{
    if (userId <= 0)
        return;
    // The user's own id leads to the personal page, before the login check. Ids of 0 or below have
    // been turned away already, so an unset id is never compared here.
    if (userId == m_currentUser.id) {
        openMePage();
        return;
    }
    if (!ensureCommunityLogin())
        return;

    auto s = std::make_shared<ProfileSession>();
    s->view = buildProfileView(this);
    s->userId = userId;
    // The row builder takes a plain pointer and does not keep the session alive. The button
    // connections below hold shared copies for as long as the buttons exist.
    ProfileSession *session = s.get();
    s->postRows = new ui::LazyRows(
        s->view.postsScroll, s->view.postsLayout,
        [this, session](int index, QWidget *parent) {
            const CommunityPost &post = session->posts.at(index);
            QWidget *row = buildProfilePostRow(post, parent);
            // An event filter is given only the object and the event, so the row carries its post
            // id as a property by which the post can be identified.
            row->setProperty("profilePostId", post.id);
            row->installEventFilter(this);
            return row;
        },
        1);
    const ProfileView &v = s->view;
    QDialog *dialog = v.dialog;

    connect(v.retry, &QPushButton::clicked, dialog, [this, s] { loadProfile(*this, s); });
    connect(v.follow, &QPushButton::clicked, dialog, [this, s] {
        // The new follower count may come back after the dialog was closed, so the callback asks
        // the session first before touching the label.
        communityaction::toggleProfileFollow(*this, s->view.follow, s->userId, s->view.dialog, [s](int followers) {
            if (s->open())
                s->view.followers->setText(QString::number(followers));
        });
    });
    // The name is read from the label at the moment of the click, so the chat opens with whatever
    // name the dialog shows then.
    connect(v.chat, &QPushButton::clicked, dialog, [this, s] {
        if (s->view.dialog)
            openChatDialog(s->userId, s->view.name->text());
    });
    connect(v.background, &QPushButton::clicked, dialog, [this, s] {
        changeProfileBackground();
        if (s->view.dialog && s->userId == m_currentUser.id)
            applyProfileBackground(s->view.hero, m_currentUser.id, m_currentUser.hasBackground,
                                   m_currentUser.backgroundVersion, m_currentUser.backgroundPreset);
    });

    // The dialog has to be shown first. loadProfile returns at once for a hidden dialog, and a
    // dialog that was never shown counts as hidden.
    dialog->show();
    loadProfile(*this, s);
}
