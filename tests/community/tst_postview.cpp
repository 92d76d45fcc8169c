// The post view against the fake service: what it shows and to whom, its
// toggles and their write-back into the feed's posts, answers that arrive
// after it closed, deletion from the view, the picture, and the feed's
// refresh at the scroll position it had when the view opened.

#include "community/communityfixture.h"
#include "community/postview.h"
#include "ui/displaytext.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

// Runs the event loop until the condition holds and returns false after ten seconds. The result is
// a bool because the checks inside an open dialog are wrapped in QVERIFY there, or the wait is
// followed by a plain return.
bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

}  // namespace

// Each test puts users and posts into the fake service, signs in so that the feed loads them, and
// opens a view through openPost() or a card's button. Checks on the open view run in a function
// called while the dialog is up; checks on the feed follow after it has closed. One object serves
// all tests, so its members outlive a single test.
class TestPostView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unlistedPostOpensNothing();
    void viewShowsThePost_data();
    void viewShowsThePost();
    void blankTitleAndTag();
    void cardButtonsOpenTheView_data();
    void cardButtonsOpenTheView();
    void togglesWriteBackAndTheFeedFollows();
    void toggleFailuresWarnWithoutParent();
    void answerAfterTheViewClosedChangesNothing();
    void unfavouriteInTheFavouritesRefreshesAtOnce();
    void deleteFromTheView();
    void failedDeleteKeepsTheView();
    void pictureIsShownOrHidden_data();
    void pictureIsShownOrHidden();
    void closingRestoresTheFeedScroll();
    void authorClickClosesTheView();

private:
    void seedWorld();
    // Opens the post view of postId; inside it runs `inside` and returns its result.
    void openPost(int postId, const std::function<int(QDialog *)> &inside);

    CommunityFixture f;
    // The ids are filled in by seedWorld(). Tests that do without it keep their ids in local
    // variables, as these would be zero or left over from an earlier test.
    int m_alice = 0;
    int m_bob = 0;
    int m_admin = 0;
    int m_alicePost = 0;
    int m_bobPost = 0;
    // Counts the dialogs handled through openPost(). A test compares it with 1 to be sure that the
    // function with its checks ran at all.
    int m_dialogs = 0;
};

void TestPostView::init()
{
    f.start();
    // The test object is shared by all tests and data rows, so the count has to start over before
    // each.
    m_dialogs = 0;
}

void TestPostView::cleanup()
{
    f.stop();
}

void TestPostView::seedWorld()
{
    FakeCommunityService &s = *f.service;
    m_alice = s.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_bob = s.addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_admin = s.addUser(QStringLiteral("root"), QStringLiteral("secret1"), QStringLiteral("管家"), true);
    // Both posts are added while the clock is fixed, so they carry 2024-05-01 08:30:00, the time
    // viewShowsThePost() expects in the meta line.
    s.setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC));
    m_alicePost = s.addPost(m_alice, QStringLiteral("阿丽的帖子"), QStringLiteral("第一行\n第二行"),
                            QStringLiteral("post"), QStringLiteral("闲聊"));
    // The body looks like markup on purpose: the view has to show the tags as characters. The kind
    // "work" also gives this post another meta line than a plain "post".
    m_bobPost = s.addPost(m_bob, QStringLiteral("阿博的故事"), QStringLiteral("<b>x</b>"), QStringLiteral("work"),
                          QStringLiteral("奇幻"));
    s.setNow(QDateTime());
}

void TestPostView::openPost(int postId, const std::function<int(QDialog *)> &inside)
{
    // The handler has to be in place before the post is opened, because the call below does not
    // return until the dialog has closed. Without a function to run, the view is simply rejected.
    f.onDialog = [this, inside](QDialog *dialog) {
        ++m_dialogs;
        return inside ? inside(dialog) : int(QDialog::Rejected);
    };
    f.window->openCommunityPost(postId);
    // The functions passed in capture local variables of the tests by reference, so the handler
    // must not stay behind after the call.
    f.onDialog = nullptr;
}

void TestPostView::unlistedPostOpensNothing()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // The generation goes up with each refresh of the feed. Comparing it before and after shows
    // whether an action refreshed the feed and how often.
    const int generation = w.m_feedPage.feedGeneration;
    // No post has this id, so a message box has to appear in place of the view; the handler, had
    // it run, would have raised the dialog count.
    openPost(987654, nullptr);
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(f.boxes(QStringLiteral("帖子")), 1);
    QCOMPARE(f.lastBox(QStringLiteral("帖子")).kind, modal::Kind::Information);
    QCOMPARE(f.lastBox(QStringLiteral("帖子")).text, QStringLiteral("这篇内容已不在当前列表，刷新后再试。"));
    QCOMPARE(f.lastBox(QStringLiteral("帖子")).parent, &w);
    QCOMPARE(w.m_feedPage.feedGeneration, generation);
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
}

void TestPostView::viewShowsThePost_data()
{
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("remove");
    // The two flags are independent: one's own post can be deleted but offers no follow button,
    // another's is the reverse, and an administrator gets both on another's post.
    QTest::newRow("own post") << "alice"
                              << "阿丽的帖子" << false << true;
    QTest::newRow("another's post") << "alice"
                                    << "阿博的故事" << true << false;
    QTest::newRow("administrator on another's post") << "root"
                                                     << "阿博的故事" << true << true;
}

void TestPostView::viewShowsThePost()
{
    QFETCH(QString, viewer);
    QFETCH(QString, title);
    QFETCH(bool, follow);
    QFETCH(bool, remove);
    seedWorld();
    // Bob gets a level below the lowest one and an empty text; the badges checked below still have
    // to read Lv.1 with its usual title.
    f.service->setUserLevel(m_bob, -2, QString(), QStringLiteral("#5B3D26"));
    f.service->setAdmin(m_bob, true);
    // Only the administrator follows Bob, so the same button must read differently for the two
    // viewers of his post. This is set before signing in, so that the first feed already carries
    // it.
    f.service->setFollow(m_admin, m_bob, true);
    MainWindow &w = f.signIn(f.service->userIdOf(viewer));
    const int postId = title == QStringLiteral("阿丽的帖子") ? m_alicePost : m_bobPost;
    const bool bobs = postId == m_bobPost;

    openPost(postId, [&](QDialog *d) {
        // QVERIFY and QCOMPARE leave the enclosing function with a bare return, which a function
        // returning int does not allow. The inner lambda returns nothing and takes that return, so
        // even after a failed check the outer one still hands back a result and the dialog closes.
        // The other tests nest their checks for the same reason.
        [&] {
            QCOMPARE(d->parentWidget(), &w);
            QCOMPARE(d->objectName(), QStringLiteral("communityDialog"));
            QVERIFY(d->isModal());
            QCOMPARE(d->windowTitle(), title);
            QCOMPARE(d->size(), QSize(700, 680));
            QCOMPARE(CommunityFixture::label(d, "communityDialogTitle")->text(), title);
            QCOMPARE(CommunityFixture::label(d, "commAuthor")->text(),
                     bobs ? QStringLiteral("阿博") : QStringLiteral("阿丽"));
            QCOMPARE(CommunityFixture::label(d, "commAvatar")->size(), QSize(40, 40));
            QCOMPARE(CommunityFixture::label(d, "commAvatar")->property("profileUserId").toInt(),
                     bobs ? m_bob : m_alice);
            // The time is worded by the same helper the program has, so the expectation does not
            // depend on how the helper phrases a date.
            QCOMPARE(CommunityFixture::label(d, "commMeta")->text(),
                     (bobs ? QStringLiteral("故事全文 · ") : QStringLiteral("帖子 · ")) +
                         communityTimeText(QStringLiteral("2024-05-01 08:30:00")));
            if (bobs)
                QCOMPARE(CommunityFixture::badgeTexts(d),
                         (QStringList{QStringLiteral("Lv.1 初入栎湾"), QStringLiteral("管理员")}));
            QLabel *body = CommunityFixture::label(d, "communityDialogBody");
            QCOMPARE(body->text(), bobs ? QStringLiteral("<b>x</b>") : QStringLiteral("第一行\n第二行"));
            QCOMPARE(body->textFormat(), Qt::PlainText);
            QVERIFY(body->textInteractionFlags() & Qt::TextSelectableByMouse);
            QCOMPARE(CommunityFixture::label(d, "commTag")->text(),
                     bobs ? QStringLiteral("奇幻") : QStringLiteral("闲聊"));
            // A post without a picture gets no picture label at all, whereas one whose picture
            // cannot be shown has a label that is hidden.
            QVERIFY(!CommunityFixture::label(d, "commPostImage"));
            QPushButton *followButton = CommunityFixture::followButton(d);
            QCOMPARE(bool(followButton), follow);
            // The author's own view has no follow button, so its text can be read only where there
            // is one.
            if (followButton)
                QCOMPARE(followButton->text(),
                         viewer == QLatin1String("root") ? QStringLiteral("已关注") : QStringLiteral("关注"));
            QCOMPARE(bool(CommunityFixture::button(d, QStringLiteral("删除"))), remove);
            QCOMPARE(CommunityFixture::named(d, "commLike")->text(), QStringLiteral("♡ 0"));
            QCOMPARE(CommunityFixture::named(d, "commFav")->text(), QStringLiteral("☆ 收藏"));
            // The comment thread's place.
            QVERIFY(CommunityFixture::label(d, "cardCap"));
            QVERIFY(d->findChild<QWidget *>(QStringLiteral("communityComments")));
            QVERIFY(d->findChild<QWidget *>(QStringLiteral("commentReplyBar"))->isHidden());
            auto *input = d->findChild<QLineEdit *>(QStringLiteral("commInput"));
            QCOMPARE(input->placeholderText(), QStringLiteral("写一句评论……（提交后会先审核）"));
            QCOMPARE(input->maxLength(), 300);
            QCOMPARE(CommunityFixture::named(d, "emojiButton")->size(), QSize(34, 34));
            QCOMPARE(CommunityFixture::named(d, "commSend")->text(), QStringLiteral("发送"));
            QCOMPARE(CommunityFixture::label(d, "savesHint")->text(),
                     QStringLiteral("评论会先进入审核，通过后才会公开显示。"));
            // Enter in the comment input presses no button.
            for (QPushButton *button : d->findChildren<QPushButton *>())
                QVERIFY2(!button->autoDefault(), qPrintable(button->text()));
        }();
        return int(QDialog::Rejected);
    });
    // Guards against a silent pass: had the view not opened, none of the checks above would have
    // run.
    QCOMPARE(m_dialogs, 1);
    // The dialog is gone when the call returns.
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
}

void TestPostView::blankTitleAndTag()
{
    seedWorld();
    // The title and the tag consist of blanks and the body is null. The window title must then
    // fall back to a general word, while the labels for title and tag are left out altogether.
    const int untitled =
        f.service->addPost(m_bob, QStringLiteral("   "), QString(), QStringLiteral("post"), QStringLiteral(" "));
    MainWindow &w = f.signIn(m_alice);
    Q_UNUSED(w);
    openPost(untitled, [&](QDialog *d) {
        [&] {
            QCOMPARE(d->windowTitle(), QStringLiteral("帖子"));
            QVERIFY(!CommunityFixture::label(d, "communityDialogTitle"));
            QVERIFY(!CommunityFixture::label(d, "commTag"));
            // The body is there, empty.
            QVERIFY(CommunityFixture::label(d, "communityDialogBody"));
            QVERIFY(CommunityFixture::label(d, "communityDialogBody")->text().isEmpty());
        }();
        return int(QDialog::Rejected);
    });
    QCOMPARE(m_dialogs, 1);
}

void TestPostView::cardButtonsOpenTheView_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("read") << "阅读全文";
    // The number in the button's text is the post's comment count, so this row finds its button
    // only because the test adds one comment before signing in.
    QTest::newRow("comments") << "评论 1";
}

void TestPostView::cardButtonsOpenTheView()
{
    QFETCH(QString, button);
    seedWorld();
    f.service->addComment(m_bobPost, m_alice, QStringLiteral("好"));
    f.signIn(m_alice);
    QString opened;
    // The view is opened by the card's button and not by openPost(), so the test sets a handler of
    // its own and m_dialogs stays untouched. The handler rejects the dialog at once and only notes
    // its title.
    f.onDialog = [&](QDialog *d) {
        opened = d->windowTitle();
        return int(QDialog::Rejected);
    };
    f.button(f.card(QStringLiteral("阿博的故事")), button)->click();
    // Retries instead of comparing once, so the view may also open on a later turn of the event
    // loop.
    QTRY_COMPARE(opened, QStringLiteral("阿博的故事"));
    f.waitForFeed();
}

void TestPostView::togglesWriteBackAndTheFeedFollows()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    const int generation = w.m_feedPage.feedGeneration;
    openPost(m_bobPost, [&](QDialog *d) {
        QPushButton *like = CommunityFixture::named(d, "commLike");
        QPushButton *fav = CommunityFixture::named(d, "commFav");
        QPushButton *follow = CommunityFixture::followButton(d);
        // The three clicks follow each other without a turn of the event loop, so no answer can be
        // handled before the check that all three buttons are disabled while their requests are
        // under way.
        like->click();
        fav->click();
        follow->click();
        [&] {
            QVERIFY(!like->isEnabled() && !fav->isEnabled() && !follow->isEnabled());
            QVERIFY(waitUntil([&] { return like->isEnabled() && fav->isEnabled() && follow->isEnabled(); }));
            QCOMPARE(like->text(), QStringLiteral("♥ 1"));
            QVERIFY(like->isChecked());
            QCOMPARE(fav->text(), QStringLiteral("★ 已收藏"));
            QVERIFY(fav->isChecked());
            QCOMPARE(follow->text(), QStringLiteral("已关注"));
            // Looks the post up in the feed's own list, to show that the answers were written back
            // there and not only into the view's buttons.
            const CommunityPost *post = w.m_feedPage.findPost(m_bobPost);
            QVERIFY(post->liked && post->likes == 1 && post->favorited);
            // Not refreshed while the view is open (the feed is 推荐, not 收藏).
            QCOMPARE(w.m_feedPage.feedGeneration, generation);
        }();
        return int(QDialog::Rejected);
    });
    QVERIFY(f.service->isFollowing(m_alice, m_bob));
    QCOMPARE(f.service->likeCount(m_bobPost), 1);
    // Closing rebuilds the feed with the post's new state.
    QCOMPARE(w.m_feedPage.feedGeneration, generation + 1);
    f.waitForFeed();
    QWidget *card = f.card(QStringLiteral("阿博的故事"));
    QCOMPARE(f.named(card, "commLike")->text(), QStringLiteral("♥ 1"));
    QCOMPARE(f.named(card, "commFav")->text(), QStringLiteral("★ 已收藏"));
    QCOMPARE(f.followButton(card)->text(), QStringLiteral("已关注"));
}

void TestPostView::toggleFailuresWarnWithoutParent()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // Each scripted reply is used up by one request, so it has to be in place before the click and
    // affects only the first like and the first follow.
    f.service->scriptOnce("POST", QStringLiteral("/api/posts/%1/like").arg(m_bobPost),
                          CommunityFixture::refused(500, QStringLiteral("点不了")));
    f.service->scriptOnce("POST", QStringLiteral("/api/users/%1/follow").arg(m_bob),
                          CommunityFixture::refused(400, QStringLiteral("关注不了")));
    openPost(m_bobPost, [&](QDialog *d) {
        QPushButton *like = CommunityFixture::named(d, "commLike");
        QPushButton *follow = CommunityFixture::followButton(d);
        like->click();
        follow->click();
        [&] {
            QVERIFY(waitUntil(
                [&] { return f.boxes(QStringLiteral("点赞")) == 1 && f.boxes(QStringLiteral("关注")) == 1; }));
            // The buttons have to become usable again after a failure, not only after a success.
            QVERIFY(waitUntil([&] { return like->isEnabled() && follow->isEnabled(); }));
            QCOMPARE(f.lastBox(QStringLiteral("点赞")).text, QStringLiteral("点不了"));
            // These warnings have no parent, unlike the one for a failed delete, whose parent is
            // the main window.
            QCOMPARE(f.lastBox(QStringLiteral("点赞")).parent, nullptr);
            QCOMPARE(f.lastBox(QStringLiteral("关注")).text, QStringLiteral("关注不了"));
            QCOMPARE(f.lastBox(QStringLiteral("关注")).parent, nullptr);
            // The refused like must leave the count, the checked state and the post in the feed as
            // they were before the click.
            QCOMPARE(like->text(), QStringLiteral("♡ 0"));
            QVERIFY(!like->isChecked());
            QCOMPARE(follow->text(), QStringLiteral("关注"));
            QVERIFY(!w.m_feedPage.findPost(m_bobPost)->liked);
        }();
        return int(QDialog::Rejected);
    });
    QCOMPARE(m_dialogs, 1);
}

void TestPostView::answerAfterTheViewClosedChangesNothing()
{
    seedWorld();
    const int pictured = f.service->addPost(m_bob, QStringLiteral("配图帖"), QStringLiteral("正文"),
                                            QStringLiteral("post"), {}, CommunityFixture::picture(300, 200));
    MainWindow &w = f.signIn(m_alice);
    QLabel *cardPicture = CommunityFixture::label(f.card(QStringLiteral("配图帖")), "commPostImage");
    // The card has to have its picture before the late reply is scripted below; otherwise the
    // card's own request would use up that reply and the view would get a prompt one.
    QTRY_VERIFY(!cardPicture->pixmap().isNull());
    const QString likePath = QStringLiteral("/api/posts/%1/like").arg(pictured);
    const QString favPath = QStringLiteral("/api/posts/%1/favorite").arg(pictured);
    const QString imagePath = QStringLiteral("/api/posts/%1/image").arg(pictured);
    // The count of 99 matches no real state of the post, so a write-back after closing would show
    // at once in the checks at the end.
    f.service->scriptOnce("POST", likePath, CommunityFixture::delayed(500, {{"liked", true}, {"likes", 99}}));
    f.service->scriptOnce("POST", favPath, CommunityFixture::delayed(500, {{"favorited", true}}));
    // Only the status of the JSON reply is of use here; its body is replaced by the bytes of a
    // picture and the delay is added.
    FakeHttpServer::ScriptedReply lateImage = FakeHttpServer::jsonReply(200, {});
    lateImage.body = CommunityFixture::picture(300, 200);
    lateImage.delayMs = 500;
    f.service->scriptOnce("GET", imagePath, lateImage);
    // The counters are set up before the view opens, so that none of the three answers can slip by
    // uncounted.
    const auto likeAnswers = f.countAnswers(likePath);
    const auto favAnswers = f.countAnswers(favPath);
    const auto imageAnswers = f.countAnswers(imagePath);
    // A QPointer turns null when its object is deleted, which lets the test ask safely whether the
    // view and its label are gone.
    QPointer<QDialog> view;
    QPointer<QLabel> viewPicture;
    openPost(pictured, [&](QDialog *d) {
        view = d;
        viewPicture = CommunityFixture::label(d, "commPostImage");
        CommunityFixture::named(d, "commLike")->click();
        CommunityFixture::named(d, "commFav")->click();
        // Waits for the like, the favourite and the view's picture to reach the service. Their
        // answers are held back for 500 ms, so the view closes while all three are still
        // outstanding.
        f.service->waitForRequests(f.service->requestCount() + 3);
        return int(QDialog::Rejected);
    });
    QVERIFY(!view && !viewPicture);
    f.waitForFeed();
    // The feed listed the post again before the answers came; they must not touch it.
    QTRY_COMPARE_WITH_TIMEOUT(*likeAnswers, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(*favAnswers, 1, 10000);
    // The view's late picture; the card, whose post the new list did not
    // change, stays with the picture it has (and a card made again would
    // take it from the kept pictures without asking again).
    QTRY_COMPARE_WITH_TIMEOUT(*imageAnswers, 1, 10000);
    // Gives the event loop a few more turns, so that anything the last answer sets off has
    // happened before the checks.
    QTest::qWait(20);
    // The pointers are compared: the card must still own the very label it had before, which shows
    // that it was not rebuilt.
    QCOMPARE(CommunityFixture::label(f.card(QStringLiteral("配图帖")), "commPostImage"), cardPicture);
    QVERIFY(!cardPicture->pixmap().isNull());
    const CommunityPost *post = w.m_feedPage.findPost(pictured);
    QVERIFY(post);
    QCOMPARE(post->likes, 0);
    QVERIFY(!post->liked && !post->favorited);
    QCOMPARE(f.named(f.card(QStringLiteral("配图帖")), "commLike")->text(), QStringLiteral("♡ 0"));
    QCOMPARE(f.seen.size(), 1);  // the view itself
}

void TestPostView::unfavouriteInTheFavouritesRefreshesAtOnce()
{
    seedWorld();
    f.service->setFavorite(m_alice, m_bobPost, true);
    MainWindow &w = f.signIn(m_alice);
    w.m_feedPage.tabFavorites->click();
    f.waitForFeed();
    // Read only after the favourites have loaded, so that the refresh caused by changing the tab
    // is not counted among those of the view.
    const int generation = w.m_feedPage.feedGeneration;
    openPost(m_bobPost, [&](QDialog *d) {
        QPushButton *fav = CommunityFixture::named(d, "commFav");
        fav->click();
        [&] {
            // In the favourites the feed is refreshed while the view is still open, since the post
            // no longer belongs in the list. In the other feed togglesWriteBackAndTheFeedFollows()
            // expects no refresh before closing.
            QVERIFY(
                waitUntil([&] { return w.m_feedPage.feedGeneration == generation + 1 && !w.m_feedPage.feedLoading; }));
            QCOMPARE(fav->text(), QStringLiteral("☆ 收藏"));
            // The list is already empty while the view still shows the post, so the view cannot
            // count on finding its post in the feed.
            QVERIFY(w.m_feedPage.feedPosts.isEmpty());
        }();
        return int(QDialog::Rejected);
    });
    // And once more when it closes.
    QCOMPARE(w.m_feedPage.feedGeneration, generation + 2);
    f.waitForFeed();
    QCOMPARE(w.m_feedPage.feedStatus->text(), QStringLiteral("还没有收藏。看到喜欢的作品，点卡片上的「收藏」。"));
}

void TestPostView::deleteFromTheView()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    const int generation = w.m_feedPage.feedGeneration;
    openPost(m_alicePost, [&](QDialog *d) {
        CommunityFixture::button(d, QStringLiteral("删除"))->click();
        // A successful delete closes the view by itself. The handler waits for that and passes on
        // the result the dialog already has, instead of rejecting it.
        waitUntil([&] { return !d->isVisible(); });
        return d->result();
    });
    // One box under this title is the question alone; a failure would add a warning as a second,
    // as failedDeleteKeepsTheView() expects.
    QCOMPARE(f.boxes(QStringLiteral("删除帖子")), 1);
    QCOMPARE(f.lastBox(QStringLiteral("删除帖子")).kind, modal::Kind::Question);
    QVERIFY(!f.service->hasPost(m_alicePost));
    // The delete's refresh and the closing one.
    QCOMPARE(w.m_feedPage.feedGeneration, generation + 2);
    f.waitForFeed();
    QCOMPARE(f.cardTitles(), QStringList{QStringLiteral("阿博的故事")});
}

void TestPostView::failedDeleteKeepsTheView()
{
    seedWorld();
    MainWindow &w = f.signIn(m_admin);
    // The administrator may delete Bob's post, so the button is there; the refusal comes from the
    // scripted reply alone.
    f.service->scriptOnce("DELETE", QStringLiteral("/api/posts/%1").arg(m_bobPost),
                          CommunityFixture::refused(403, QStringLiteral("<b>不行</b>")));
    const int generation = w.m_feedPage.feedGeneration;
    openPost(m_bobPost, [&](QDialog *d) {
        CommunityFixture::button(d, QStringLiteral("删除"))->click();
        [&] {
            QVERIFY(waitUntil([&] { return f.boxes(QStringLiteral("删除帖子")) == 2; }));
            QCOMPARE(f.lastBox(QStringLiteral("删除帖子")).kind, modal::Kind::Warning);
            // The service's message must arrive character by character, tags included.
            QCOMPARE(f.lastBox(QStringLiteral("删除帖子")).text, QStringLiteral("<b>不行</b>"));
            QCOMPARE(f.lastBox(QStringLiteral("删除帖子")).parent, &w);
            QVERIFY(d->isVisible());
            // A refused delete neither refreshes the feed nor closes the view, so the only refresh
            // left is the one on closing.
            QCOMPARE(w.m_feedPage.feedGeneration, generation);
        }();
        return int(QDialog::Rejected);
    });
    QVERIFY(f.service->hasPost(m_bobPost));
}

void TestPostView::pictureIsShownOrHidden_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("shown");  // empty: the label hides
    // Twice as wide as the 600 pixels it is fitted to, the picture is halved in both directions,
    // from 1200 × 400 to 600 × 200. The 500 × 300 of the next row is narrower and must not be
    // enlarged.
    QTest::newRow("wide picture is fitted") << CommunityFixture::picture(1200, 400) << QSize(600, 200);
    QTest::newRow("small picture stays") << CommunityFixture::picture(500, 300) << QSize(500, 300);
    QTest::newRow("bytes that are no picture") << QByteArray("GIF89a but not really") << QSize();
}

void TestPostView::pictureIsShownOrHidden()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, shown);
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int post =
        f.service->addPost(alice, QStringLiteral("配图"), QStringLiteral("正文"), QStringLiteral("post"), {}, bytes);
    f.signIn(alice);
    openPost(post, [&](QDialog *d) {
        [&] {
            QLabel *label = CommunityFixture::label(d, "commPostImage");
            QVERIFY(label);
            QCOMPARE(label->minimumHeight(), 100);
            if (shown.isEmpty()) {
                // The label exists from the start and hides only once the downloaded bytes turn
                // out to be no picture, so the test has to wait for it.
                QVERIFY(waitUntil([&] { return label->isHidden(); }));
            } else {
                QVERIFY(waitUntil([&] { return !label->pixmap().isNull(); }));
                QCOMPARE(label->pixmap().size(), shown);
                QVERIFY(label->text().isEmpty());
            }
        }();
        return int(QDialog::Rejected);
    });
    // The view is the only dialog seen, even for bytes that are no picture: the label hides
    // without a message.
    QCOMPARE(f.seen.size(), 1);
}

void TestPostView::closingRestoresTheFeedScroll()
{
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    int middle = 0;
    // Thirty cards make the feed long enough to scroll. The post to open is taken from the middle
    // of the list, well away from both ends.
    for (int i = 0; i < 30; ++i) {
        const int id = f.service->addPost(alice, QStringLiteral("第 %1 篇").arg(i), QStringLiteral("正文"));
        if (i == 15)
            middle = id;
    }
    MainWindow &w = f.signIn(alice);
    QScrollBar *bar = w.m_feedPage.feedScroll->verticalScrollBar();
    // A scroll bar cuts a value down to its maximum, so 777 can be set only after the cards have
    // been laid out.
    QTRY_VERIFY(bar->maximum() > 800);
    bar->setValue(777);
    openPost(middle, [&](QDialog *) {
        // The feed moves while the view is open; closing brings it back.
        bar->setValue(0);
        return int(QDialog::Rejected);
    });
    f.waitForFeed();
    // Retried because the rebuilt feed may reach its full height some turns after its posts have
    // arrived, and the old position cannot be set before that.
    QTRY_COMPARE(bar->value(), 777);
    // -1 means that no position is waiting. A value left here could pull a later refresh back to
    // an old place.
    QCOMPARE(w.m_feedPage.feedScrollRestore, -1);
}

void TestPostView::authorClickClosesTheView()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    const int generation = w.m_feedPage.feedGeneration;
    openPost(m_alicePost, [&](QDialog *d) {
        // The click on the avatar has to end the dialog itself, as the page with the profile lies
        // in the main window behind the modal view.
        QTest::mouseClick(CommunityFixture::label(d, "commAvatar"), Qt::LeftButton);
        waitUntil([&] { return !d->isVisible(); });
        return d->result();
    });
    QCOMPARE(m_dialogs, 1);
    // Leaving through the author counts as closing like any other and refreshes the feed once.
    QCOMPARE(w.m_feedPage.feedGeneration, generation + 1);
    // The own profile is the Me page, opened on the next turn of the loop.
    QTRY_COMPARE(w.m_ui->stack->currentWidget(), w.m_mePage);
}

LOOMERY_TEST_MAIN(TestPostView)
#include "tst_postview.moc"
