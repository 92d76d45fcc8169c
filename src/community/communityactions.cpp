/*
 * Carries out the like, favorite and follow clicks on posts and profiles, and fills post picture
 * labels. The toggles pass through runToggle, which locks the button while its request is out; the
 * answer then sets the button from the service's reply and copies the new state into the window's
 * feed. Both follow variants share follow() and differ in what runs afterwards. Pictures are
 * looked up in m_postPictures first and downloaded only when not found there. Lambdas hold the
 * window as a plain pointer, so it must outlive the requests, while buttons and labels are
 * guarded.
 */
#include "community/communityactions.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "community/communitytexts.h"
#include "community/postpictures.h"

#include <QJsonValue>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

namespace communityaction {

namespace {

// Disables the button and sends the request; the answer runs only while the
// button exists and after it is enabled again.
template<typename Send, typename Answer>
void runToggle(QPushButton *button, Send send, Answer answer)
{
    if (!button)
        return;
    const QPointer<QPushButton> guard(button);
    // A disabled button takes no clicks, so a second toggle cannot be sent before the first is
    // answered.
    button->setEnabled(false);
    send([guard, answer](bool ok, const QJsonObject &reply, const QString &error) {
        // When the button is gone the answer is dropped whole, including the update of the feed's
        // posts.
        if (!guard)
            return;
        guard->setEnabled(true);
        answer(guard.data(), ok, reply, error);
    });
}

// The click already flipped the check mark; a failed request puts it back.
void undoClick(QPushButton *button)
{
    // setChecked emits toggled but not clicked, so putting the mark back does not count as another
    // click.
    if (button->isCheckable())
        button->setChecked(!button->isChecked());
}

// The follow request and its answer: "已关注" or "关注" from the service, the
// feed's posts of the user marked when asked, a warning after a failure;
// then `after` with the outcome and the user's follower count.
void follow(MainWindow &window, QPushButton *button, int userId, QWidget *warningParent, bool markPosts,
            std::function<void(QPushButton *, bool, int)> after)
{
    if (!window.m_community)
        return;
    MainWindow *w = &window;
    const QPointer<QWidget> parent(warningParent);
    runToggle(
        button, [w, userId](JsonCallback done) { w->m_community->toggleFollow(userId, std::move(done)); },
        [w, userId, parent, markPosts, after](QPushButton *b, bool ok, const QJsonObject &reply,
                                              const QString &error) {
            // The callback runs before the warning because the box has its own event loop, during
            // which the button may be destroyed. The like and favorite answers call undoClick
            // before their warnings for the same reason.
            if (!ok) {
                if (after)
                    after(b, false, 0);
                modal::warning(parent, QStringLiteral("关注"), error);
                return;
            }
            const bool following = reply.value(QStringLiteral("following")).toBool();
            // The text is set before `after` runs, so a callback has to change it only in the
            // failure case.
            b->setText(communitytext::followText(following));
            if (markPosts)
                w->m_feedPage.setFollowingAuthor(userId, following);
            if (after)
                after(b, true, reply.value(QStringLiteral("followers")).toInt());
        });
}

// The drawn post picture in its label; a null one hides the label.
void showPostPicture(QLabel *label, const QPixmap &picture)
{
    if (picture.isNull()) {
        label->hide();
        return;
    }
    label->setText(QString());
    label->setPixmap(picture);
}

}  // namespace

CardViewer viewerOf(const MainWindow &window)
{
    // Read from the window at each call, so the result reflects the user and theme of that moment.
    return {window.m_currentUser.id, window.m_currentUser.isAdmin, window.m_theme};
}

void toggleLike(MainWindow &window, QPushButton *button, int postId, QWidget *warningParent)
{
    if (!window.m_community)
        return;
    MainWindow *w = &window;
    const QPointer<QWidget> parent(warningParent);
    runToggle(
        button, [w, postId](JsonCallback done) { w->m_community->toggleLike(postId, std::move(done)); },
        [w, postId, parent](QPushButton *b, bool ok, const QJsonObject &reply, const QString &error) {
            if (!ok) {
                undoClick(b);
                modal::warning(parent, QStringLiteral("点赞"), error);
                return;
            }
            const bool liked = reply.value(QStringLiteral("liked")).toBool();
            const int likes = reply.value(QStringLiteral("likes")).toInt();
            // The service's answer wins over the click. If the click checked the button but the
            // reply says liked false with 4 likes, the mark is cleared and the text is made from
            // those values.
            b->setChecked(liked);
            b->setText(communitytext::likeText(liked, likes));
            // The feed keeps its own record of the post, and without this it would still hold the
            // old state. The post may not be in the feed, in which case only the button changes.
            if (CommunityPost *post = w->m_feedPage.findPost(postId)) {
                post->liked = liked;
                post->likes = likes;
            }
        });
}

void toggleFavorite(MainWindow &window, QPushButton *button, int postId, QWidget *warningParent)
{
    if (!window.m_community)
        return;
    MainWindow *w = &window;
    const QPointer<QWidget> parent(warningParent);
    runToggle(
        button, [w, postId](JsonCallback done) { w->m_community->toggleFavorite(postId, std::move(done)); },
        [w, postId, parent](QPushButton *b, bool ok, const QJsonObject &reply, const QString &error) {
            if (!ok) {
                undoClick(b);
                modal::warning(parent, QStringLiteral("收藏"), error);
                return;
            }
            const bool favorited = reply.value(QStringLiteral("favorited")).toBool();
            b->setChecked(favorited);
            b->setText(communitytext::favoriteText(favorited));
            if (CommunityPost *post = w->m_feedPage.findPost(postId))
                post->favorited = favorited;
            // A post just removed from the favorites no longer belongs in a feed that lists them.
            // The refresh comes last, since nothing after it may rely on the button.
            if (w->m_feedPage.feed.favorites && !favorited)
                w->refreshCommunityFeed();
        });
}

void toggleFollow(MainWindow &window, QPushButton *button, int userId, QWidget *warningParent, bool markPosts)
{
    follow(window, button, userId, warningParent, markPosts, {});
}

void toggleProfileFollow(MainWindow &window, QPushButton *button, int userId, QWidget *warningParent,
                         std::function<void(int)> followers)
{
    // The check must come before the text is saved. A call made while a request is out would
    // otherwise store "处理中…" as the text to restore.
    if (!button || !button->isEnabled())
        return;
    const QString before = button->text();
    button->setText(QStringLiteral("处理中…"));
    // On success follow() has already set the new text, so only a failure restores the old one.
    // The follower count is passed on only after a success.
    follow(window, button, userId, warningParent, true, [before, followers](QPushButton *b, bool ok, int count) {
        if (!ok)
            b->setText(before);
        else if (followers)
            followers(count);
    });
}

void loadPostPicture(MainWindow &window, QLabel *label, int postId, QSize (*fit)(const QSize &))
{
    if (!label)
        return;
    // A picture drawn once is shown again as it is: no download, no decode.
    QPixmap kept;
    // The lookup uses the post, the fit function and the pixel ratio, so a picture drawn for
    // another size or screen scale is not reused. A kept picture may be null, and showPostPicture
    // then hides the label.
    if (window.m_postPictures.find(postId, fit, label->devicePixelRatioF(), &kept)) {
        showPostPicture(label, kept);
        return;
    }
    if (!window.m_community)
        return;
    MainWindow *w = &window;
    const QPointer<QLabel> guard(label);
    window.m_community->fetchPostImage(postId, [w, guard, postId, fit](bool ok, const QByteArray &bytes,
                                                                       const QString &) {
        // Without its label the download is discarded, and neither a picture nor a failure is
        // recorded.
        if (!guard)
            return;
        if (!ok) {
            guard->hide();
            w->m_postPictures.noteFailedDownload(postId);
            return;
        }
        // The ratio is read again because the label may have moved to another screen during the
        // download. Drawing and keeping both use this value, so the stored entry matches its
        // pixels.
        const qreal ratio = guard->devicePixelRatioF();
        const QPixmap picture = drawPostPicture(bytes, fit, ratio);
        // Bytes that are no picture stay none on the next refresh too.
        w->m_postPictures.keep(postId, fit, ratio, picture);
        showPostPicture(guard, picture);
    });
}

}  // namespace communityaction
