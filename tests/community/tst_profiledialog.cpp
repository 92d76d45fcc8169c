// Another user's profile dialog against the fake service: who gets it, what
// it shows of the record, the profile and posts answers in either order with
// failures that stay visible, the retry, the posts list and its rows that
// open the post view, following, the own record, and answers after it closed.

#include "community/communityfixture.h"
#include "ui/displaytext.h"

#include <QJsonArray>
#include <QPointer>
#include <QStackedWidget>

namespace {

// The profile dialog that is open (a closed one waits for its deletion).
QDialog *openProfile(MainWindow &w)
{
    // Visibility decides, not existence: after a close the object can still be a child of the
    // window, and tests that expect null right after the close would otherwise find it.
    for (QDialog *d : w.findChildren<QDialog *>(QStringLiteral("profileDialog"))) {
        if (d->isVisible())
            return d;
    }
    return nullptr;
}

QLabel *named(QWidget *parent, const char *objectName)
{
    // The search is recursive and gives null when nothing matches. Callers use the result
    // unchecked, so an object name changed in the dialog has to change here and in the tests too.
    return parent->findChild<QLabel *>(QLatin1String(objectName));
}

// "作品", "关注", "粉丝", "故事" in that order.
QStringList statValues(QWidget *dialog)
{
    // Callers rely on positions: index 0 is the number of posts and index 2 the followers, which
    // move when the viewer follows. The order is the one in which findChildren meets the labels.
    QStringList values;
    for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("profileStatValue")))
        values.append(label->text());
    return values;
}

QLabel *statusLabel(QWidget *dialog)
{
    // Only direct children count, so a label with the same object name deeper in the dialog is not
    // taken for the status line.
    return dialog->findChild<QLabel *>(QStringLiteral("cardMeta"), Qt::FindDirectChildrenOnly);
}

QList<QWidget *> postRows(QWidget *dialog)
{
    return dialog->findChildren<QWidget *>(QStringLiteral("profilePostRow"));
}

// What the posts area holds besides rows ("正在加载…", the empty or failure text).
QStringList postsAreaTexts(QWidget *dialog)
{
    QStringList texts;
    auto *host = dialog->findChild<QWidget *>(QStringLiteral("profilePostsHost"));
    QLayout *layout = host->layout();
    // Walking the layout instead of using findChildren leaves out the title and meta labels inside
    // the rows. A loaded list with rows therefore gives an empty result, and layout items without
    // a widget are skipped by the cast.
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget()))
            texts.append(label->text());
    }
    return texts;
}

QPushButton *heroButton(QWidget *dialog, const char *objectName)
{
    return dialog->findChild<QPushButton *>(QLatin1String(objectName));
}

// The badges that show (the administrator badge may be there, hidden).
QStringList shownBadges(QWidget *dialog)
{
    QStringList texts;
    for (QLabel *l : dialog->findChildren<QLabel *>()) {
        // Badges are recognised by their style sheet, so a changed corner radius in the dialog
        // empties this list. isHidden() asks about the label's own state and does not depend on
        // whether its parents are on screen.
        if (l->styleSheet().contains(QStringLiteral("border-radius:4px")) && !l->isHidden())
            texts.append(l->text());
    }
    return texts;
}

bool loaded(QWidget *dialog)
{
    // The counts start as "—" and are replaced only by a usable profile record. After a failed one
    // this stays false, so such tests wait for the status text instead.
    return statValues(dialog).value(0) != QStringLiteral("—");
}

}  // namespace

// QtTest runs init() and cleanup() around each test function and each data row, so every case
// starts a fixture of its own. The usual order is seedWorld(), then signIn(), then opening the
// dialog. Scripted or held answers have to be set before the action that sends the request.
class TestProfileDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cardClickOpensTheProfile();
    void recordEdgeCases_data();
    void recordEdgeCases();
    void answersInEitherOrder_data();
    void answersInEitherOrder();
    void failedProfileRecord_data();
    void failedProfileRecord();
    void retryLoadsBothAgain();
    void twelvePostsShowTenRows();
    void emptyPostLists_data();
    void emptyPostLists();
    void postRowOpensThePostView();
    void followUpdatesTheFollowerCount();
    void failedFollowPutsTheTextBack();
    void ownIdAndNobody();
    void signedOutGetsTheLoginGate();
    void recordMarkedAsOwn();
    void closingWhileAnswersArePending();
    void avatarAndBanner();

private:
    // Must run before signIn(), which takes one of the ids set here.
    void seedWorld();
    // Returns null when the dialog did not open or did not finish loading in time, so callers
    // check the result before they use it.
    QDialog *openAndLoad(int userId);
    QString profilePath(int userId) const { return QStringLiteral("/api/users/%1").arg(userId); }
    QString postsPath(int userId) const { return QStringLiteral("/api/users/%1/posts").arg(userId); }

    CommunityFixture f;
    int m_alice = 0;
    int m_bob = 0;
    int m_admin = 0;
    // In order of creation, oldest first, which is the reverse of how the service lists them.
    QList<int> m_bobPosts;
};

void TestProfileDialog::init()
{
    f.start();
    // One test object serves all cases. seedWorld() overwrites the user ids but appends to this
    // list, so ids of the previous case would stay in it without the clear.
    m_bobPosts.clear();
}

void TestProfileDialog::cleanup()
{
    f.stop();
}

void TestProfileDialog::seedWorld()
{
    FakeCommunityService &s = *f.service;
    m_alice = s.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_bob = s.addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_admin = s.addUser(QStringLiteral("root"), QStringLiteral("secret1"), QStringLiteral("管家"), true);
    // A fixed time gives the posts a date that a test can compare literally. The users are added
    // before it is set, so the check of the join date reads that date from the service's record.
    s.setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC));
    s.addPost(m_alice, QStringLiteral("阿丽的帖子"), QStringLiteral("你好"));
    m_bobPosts.append(s.addPost(m_bob, QStringLiteral("阿博的第一篇"), QStringLiteral("山")));
    m_bobPosts.append(s.addPost(m_bob, QString(), QStringLiteral("没有标题的一篇，正文拿来当标题")));
    s.setNow(QDateTime());
}

QDialog *TestProfileDialog::openAndLoad(int userId)
{
    f.window->openUserProfileDialog(userId);
    // This works only because openUserProfileDialog() returns while the dialog is still up; a
    // blocking call would never get here.
    QDialog *dialog = openProfile(*f.window);
    if (!dialog)
        return nullptr;
    // Both parts must be done, since the two answers arrive independently. A refused posts request
    // also ends the wait, because its failure text replaces "正在加载…". A failed profile does not:
    // its counts stay "—", the ten seconds run out and the result is null.
    if (!QTest::qWaitFor([&] { return loaded(dialog) && postsAreaTexts(dialog) != QStringList{"正在加载…"}; },
                         10000))
        return nullptr;
    return dialog;
}

void TestProfileDialog::cardClickOpensTheProfile()
{
    seedWorld();
    FakeCommunityService &s = *f.service;
    // The level title carries markup on purpose: the badge must show the tags as characters, which
    // the text format check below confirms.
    s.setUserLevel(m_bob, 4, QStringLiteral("<b>笔耕</b>"), QStringLiteral("#5B3D26"));
    s.setAdmin(m_bob, true);
    s.setFollow(m_alice, m_bob, true);
    s.setFollow(m_admin, m_bob, true);
    s.setFollow(m_bob, m_admin, true);
    MainWindow &w = f.signIn(m_alice);
    // Taken as Alice sees Bob, to supply the join date that the meta line is compared with.
    const QJsonObject record = s.userJson(m_bob, m_alice);

    QTest::mouseClick(CommunityFixture::label(f.card(QStringLiteral("阿博的第一篇")), "commAvatar"), Qt::LeftButton);
    QTRY_VERIFY(openProfile(w));
    QDialog *d = openProfile(w);
    // Shown without blocking: the click returned while the dialog is up.
    QVERIFY(d->isModal());
    QCOMPARE(d->windowTitle(), QStringLiteral("主页"));
    QCOMPARE(d->parentWidget(), &w);
    QVERIFY(d->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(d->minimumWidth(), 560);
    QCOMPARE(d->maximumWidth(), 560);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(d), 10000);

    QCOMPARE(named(d, "profileName")->text(), QStringLiteral("阿博"));
    QCOMPARE(shownBadges(d), (QStringList{"Lv.4 <b>笔耕</b>", "管理员"}));
    for (QLabel *badge : d->findChildren<QLabel *>()) {
        if (badge->text() == QStringLiteral("Lv.4 <b>笔耕</b>")) {
            QCOMPARE(badge->textFormat(), Qt::PlainText);
            QVERIFY(badge->styleSheet().contains(QStringLiteral("background:#5B3D26")));
            QVERIFY(badge->isVisible());
        }
        if (badge->text() == QStringLiteral("管理员"))
            QVERIFY(badge->isVisible());
    }
    QCOMPARE(named(d, "profileMeta")->text(),
             QStringLiteral("@bob · 加入于 ") + record.value("joinedAt").toString().left(10));
    // Bob has two seeded posts, follows only the administrator, is followed by Alice and the
    // administrator, and has no stories: 2, 1, 2, 0.
    QCOMPARE(statValues(d), (QStringList{"2", "1", "2", "0"}));
    QVERIFY(heroButton(d, "profileChatButton")->isVisible());
    QPushButton *follow = heroButton(d, "profileFollowButton");
    QVERIFY(follow->isVisible() && follow->isEnabled());
    QCOMPARE(follow->text(), QStringLiteral("已关注"));
    // This button belongs to a record marked as the viewer's own; for anyone else the chat and
    // follow buttons show in its place.
    QVERIFY(heroButton(d, "heroAction")->isHidden());
    QVERIFY(statusLabel(d)->isHidden());
    QVERIFY(CommunityFixture::button(d, QStringLiteral("重试"))->isHidden());

    QTRY_COMPARE_WITH_TIMEOUT(postRows(d).size(), 2, 10000);
    const QList<QWidget *> rows = postRows(d);
    // The service lists the newest first.
    QCOMPARE(rows[0]->property("profilePostId").toInt(), m_bobPosts[1]);
    // The newer post was stored with an empty title, so its row falls back to the body text.
    QCOMPARE(named(rows[0], "profilePostTitle")->text(), QStringLiteral("没有标题的一篇，正文拿来当标题"));
    QCOMPARE(named(rows[1], "profilePostTitle")->text(), QStringLiteral("阿博的第一篇"));
    QCOMPARE(named(rows[1], "commMeta")->text(),
             communityTimeText(QStringLiteral("2024-05-01 08:30:00")) + QStringLiteral(" · 赞 0 · 评论 0"));
    QCOMPARE(rows[1]->toolTip(), QStringLiteral("点击查看帖子"));
    QCOMPARE(rows[1]->cursor().shape(), Qt::PointingHandCursor);
    // The label lets mouse events through, so a click on the title text reaches the row beneath
    // it, which is what opens the post.
    QVERIFY(named(rows[1], "profilePostTitle")->testAttribute(Qt::WA_TransparentForMouseEvents));

    CommunityFixture::button(d, QStringLiteral("关闭"))->click();
    QVERIFY(!d->isVisible());
    // click() closes the dialog at once, but WA_DeleteOnClose only schedules the deletion. The
    // pointer is therefore still valid here, and it turns null once the event loop has deleted the
    // object.
    QPointer<QDialog> gone(d);
    QTRY_VERIFY(!gone);
}

void TestProfileDialog::recordEdgeCases_data()
{
    QTest::addColumn<QJsonObject>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("avatarText");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("meta");

    const QJsonObject base{{"id", 2}, {"username", "bob"}, {"nickname", "阿博"}, {"level", 3},
                           {"levelTitle", "新手"}, {"levelColor", "#123456"}, {"joinedAt", "2024-05-01 08:30:00"}};
    // insert() replaces the value of an existing key, so each row differs from the plain record
    // only in the fields it names.
    auto with = [&](std::initializer_list<QPair<QString, QJsonValue>> changes) {
        QJsonObject user = base;
        for (const auto &change : changes)
            user.insert(change.first, change.second);
        return user;
    };
    QTest::newRow("plain") << base << "阿博"
                           << "阿"
                           << "Lv.3 新手"
                           << "#123456"
                           << "@bob · 加入于 2024-05-01";
    // The name falls back to the username but the avatar does not: it shows "?" and not a letter
    // of "bob".
    QTest::newRow("no nickname") << with({{"nickname", ""}}) << "bob"
                                 << "?"
                                 << "Lv.3 新手"
                                 << "#123456"
                                 << "@bob · 加入于 2024-05-01";
    // Each unusable value has its own fallback: level 0 is shown as 1, a title of spaces counts as
    // blank and gets the default title, and an empty colour becomes the default grey.
    QTest::newRow("level 0, blank title and colour")
        << with({{"level", 0}, {"levelTitle", "  "}, {"levelColor", ""}}) << "阿博"
        << "阿"
        << "Lv.1 初入栎湾"
        << "#8B97A6"
        << "@bob · 加入于 2024-05-01";
    // The colour is written into a style sheet. Passed on as it stands, the text after the
    // semicolon would become a further style declaration, so anything that is not a colour has to
    // give the default grey.
    QTest::newRow("colour that is no colour") << with({{"levelColor", "red; background-image:url(x)"}}) << "阿博"
                                              << "阿"
                                              << "Lv.3 新手"
                                              << "#8B97A6"
                                              << "@bob · 加入于 2024-05-01";
    QTest::newRow("no join time") << with({{"joinedAt", ""}}) << "阿博"
                                  << "阿"
                                  << "Lv.3 新手"
                                  << "#123456"
                                  << "@bob";
    // The avatar text is cut from the raw name: "<b>x</b>" gives its first two characters in upper
    // case, "<B", while a name that starts with a Chinese character gives that one character.
    QTest::newRow("markup in the name") << with({{"nickname", "<b>x</b>"}}) << "<b>x</b>"
                                        << "<B"
                                        << "Lv.3 新手"
                                        << "#123456"
                                        << "@bob · 加入于 2024-05-01";
    // The limit of 200 characters applies to the name or title itself. The prefix and the ellipsis
    // come on top, so the badge text is 5 + 200 + 1 = 206 characters long.
    const QString huge(100000, QChar(u'长'));
    QTest::newRow("names of 100,000 characters are cut where they show")
        << with({{"nickname", huge}, {"username", huge}, {"levelTitle", huge}})
        << QString(200, QChar(u'长')) + QStringLiteral("…") << "长"
        << QStringLiteral("Lv.3 ") + QString(200, QChar(u'长')) + QStringLiteral("…") << "#123456"
        << QStringLiteral("@") + QString(200, QChar(u'长')) + QStringLiteral("… · 加入于 2024-05-01");
}

void TestProfileDialog::recordEdgeCases()
{
    QFETCH(QJsonObject, user);
    QFETCH(QString, name);
    QFETCH(QString, avatarText);
    QFETCH(QString, badge);
    QFETCH(QString, colour);
    QFETCH(QString, meta);
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // Scripted before opening, because opening the dialog sends the request. The record replaces
    // what the service would have answered for Bob.
    f.service->scriptOnce("GET", profilePath(m_bob), CommunityFixture::answer({{"user", user}}));
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QCOMPARE(named(d, "profileName")->text(), name);
    QCOMPARE(named(d, "profileName")->textFormat(), Qt::PlainText);
    QCOMPARE(named(d, "profileAvatar")->text(), avatarText);
    QCOMPARE(named(d, "profileMeta")->text(), meta);
    // The administrator badge stays hidden.
    QCOMPARE(shownBadges(d), QStringList{badge});
    // The comparison above has shown that a label with this text exists, so the loop cannot pass
    // by finding none.
    for (QLabel *label : d->findChildren<QLabel *>()) {
        if (label->text() == badge)
            QVERIFY2(label->styleSheet().contains(QStringLiteral("background:") + colour), qPrintable(label->styleSheet()));
    }
    Q_UNUSED(w);
}

void TestProfileDialog::answersInEitherOrder_data()
{
    QTest::addColumn<bool>("profileFirst");
    QTest::addColumn<bool>("profileOk");
    QTest::addColumn<bool>("postsOk");
    // Two orders times three outcomes make six rows.
    for (bool profileFirst : {true, false}) {
        const char *order = profileFirst ? "profile, then posts" : "posts, then profile";
        QTest::addRow("%s", order) << profileFirst << true << true;
        QTest::addRow("%s; posts fail", order) << profileFirst << true << false;
        QTest::addRow("%s; profile fails", order) << profileFirst << false << true;
    }
}

void TestProfileDialog::answersInEitherOrder()
{
    QFETCH(bool, profileFirst);
    QFETCH(bool, profileOk);
    QFETCH(bool, postsOk);
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    FakeCommunityService &s = *f.service;
    const QString profile = profilePath(m_bob);
    const QString posts = postsPath(m_bob);
    // With both answers held, the loading state can be checked at leisure and the test alone
    // decides which answer arrives first.
    s.holdAnswers("GET", profile);
    s.holdAnswers("GET", posts);
    if (!profileOk)
        s.scriptOnce("GET", profile, CommunityFixture::refused(500, QStringLiteral("主页服务坏了")));
    if (!postsOk)
        s.scriptOnce("GET", posts, CommunityFixture::refused(500, QStringLiteral("<b>作品服务坏了</b>")));
    const auto profileAnswers = f.countAnswers(profile);
    const auto postsAnswers = f.countAnswers(posts);

    w.openUserProfileDialog(m_bob);
    QDialog *d = openProfile(w);
    QVERIFY(d);
    QLabel *status = statusLabel(d);
    QPushButton *retry = CommunityFixture::button(d, QStringLiteral("重试"));
    QCOMPARE(status->text(), QStringLiteral("正在加载主页…"));
    QVERIFY(status->isVisible() && retry->isHidden());
    QCOMPARE(statValues(d), (QStringList{"—", "—", "—", "—"}));
    // Before the record arrives, the badge already shows the same default level and title that a
    // record with level 0 and a blank title gets.
    QCOMPARE(shownBadges(d), QStringList{"Lv.1 初入栎湾"});
    QVERIFY(heroButton(d, "profileChatButton")->isHidden() && heroButton(d, "profileFollowButton")->isHidden()
            && heroButton(d, "heroAction")->isHidden());
    QCOMPARE(postsAreaTexts(d), QStringList{"正在加载…"});
    // Both requests have to be waiting at the service before one is released, or releaseHeld()
    // would not return 1. It also shows that neither request waits for the other's answer.
    QTRY_VERIFY_WITH_TIMEOUT(s.heldCount(profile) == 1 && s.heldCount(posts) == 1, 10000);

    QCOMPARE(s.releaseHeld(profileFirst ? profile : posts), 1);
    // The second answer is released only after the first has arrived; releasing both together
    // would leave the order to chance. The zero on the next line proves that the other one is
    // still outstanding.
    QTRY_COMPARE_WITH_TIMEOUT(*(profileFirst ? profileAnswers : postsAnswers), 1, 10000);
    QCOMPARE(*(profileFirst ? postsAnswers : profileAnswers), 0);
    QCOMPARE(s.releaseHeld(profileFirst ? posts : profile), 1);
    QTRY_COMPARE_WITH_TIMEOUT(*(profileFirst ? postsAnswers : profileAnswers), 1, 10000);

    // Whatever the order, each answer filled its own part.
    if (profileOk) {
        QCOMPARE(named(d, "profileName")->text(), QStringLiteral("阿博"));
        QCOMPARE(statValues(d).value(0), QStringLiteral("2"));
        QVERIFY(heroButton(d, "profileFollowButton")->isVisible());
    } else {
        QCOMPARE(statValues(d), (QStringList{"—", "—", "—", "—"}));
        QVERIFY(heroButton(d, "profileFollowButton")->isHidden());
    }
    if (postsOk) {
        QCOMPARE(postRows(d).size(), 2);
        QCOMPARE(postsAreaTexts(d), QStringList());
    } else {
        QCOMPARE(postRows(d).size(), 0);
        QCOMPARE(postsAreaTexts(d), QStringList{"作品加载失败：<b>作品服务坏了</b>"});
    }
    // A failure's message and the retry stay, whichever answer came last.
    if (!profileOk) {
        QCOMPARE(status->text(), QStringLiteral("主页加载失败：主页服务坏了"));
        QVERIFY(status->isVisible() && retry->isVisible());
    } else if (!postsOk) {
        // The delicate row is "posts, then profile; posts fail": the profile succeeds last, and a
        // success normally hides the status line, yet the hint about the posts has to survive it.
        QCOMPARE(status->text(), QStringLiteral("作品没加载出来，可以点「重试」"));
        QVERIFY(status->isVisible() && retry->isVisible());
    } else {
        QVERIFY(status->isHidden() && retry->isHidden());
    }
}

void TestProfileDialog::failedProfileRecord_data()
{
    QTest::addColumn<QJsonObject>("user");
    QTest::newRow("no id") << QJsonObject{{"username", "bob"}};
    QTest::newRow("id 0") << QJsonObject{{"id", 0}, {"username", "bob"}};
    // The empty object is only a marker: the test then sends the string "nobody" as the user, so
    // the field is present but has the wrong type.
    QTest::newRow("not an object") << QJsonObject();
}

void TestProfileDialog::failedProfileRecord()
{
    QFETCH(QJsonObject, user);
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    f.service->scriptOnce("GET", profilePath(m_bob),
                          CommunityFixture::answer(user.isEmpty() ? QJsonObject{{"user", "nobody"}}
                                                                  : QJsonObject{{"user", user}}));
    // openAndLoad() would not do here, as the counts never leave "—" after an unusable record and
    // it would wait until its time ran out.
    w.openUserProfileDialog(m_bob);
    QDialog *d = openProfile(w);
    QVERIFY(d);
    QTRY_COMPARE_WITH_TIMEOUT(statusLabel(d)->text(), QStringLiteral("主页加载失败：资料不完整"), 10000);
    QVERIFY(CommunityFixture::button(d, QStringLiteral("重试"))->isVisible());
    QCOMPARE(statValues(d).value(0), QStringLiteral("—"));
}

void TestProfileDialog::retryLoadsBothAgain()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // Refused only once, so the retry later gets the real list.
    f.service->scriptOnce("GET", postsPath(m_bob), CommunityFixture::refused(429, QStringLiteral("太快了")));
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QLabel *status = statusLabel(d);
    QPushButton *retry = CommunityFixture::button(d, QStringLiteral("重试"));
    QTRY_VERIFY_WITH_TIMEOUT(retry->isVisible(), 10000);
    QCOMPARE(status->text(), QStringLiteral("作品没加载出来，可以点「重试」"));
    // Both counts are taken before the retry and compared as differences. The profile is asked for
    // again as well, although only the posts had failed.
    const int profiles = f.requestsTo("GET", profilePath(m_bob));
    const int posts = f.requestsTo("GET", postsPath(m_bob));

    // Holding the second posts answer creates the moment in which the profile is back and the
    // posts are not, so the status can be checked in between.
    f.service->holdAnswers("GET", postsPath(m_bob));
    retry->click();
    QCOMPARE(status->text(), QStringLiteral("正在加载主页…"));
    QVERIFY(status->isVisible() && retry->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", profilePath(m_bob)), profiles + 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", postsPath(m_bob)), posts + 1, 10000);
    // The new profile hides the status while the posts are still on their way.
    QTRY_VERIFY_WITH_TIMEOUT(status->isHidden(), 10000);
    f.service->releaseHeld(postsPath(m_bob));
    QTRY_COMPARE_WITH_TIMEOUT(postRows(d).size(), 2, 10000);
    QVERIFY(status->isHidden() && retry->isHidden());
    Q_UNUSED(w);
}

void TestProfileDialog::twelvePostsShowTenRows()
{
    seedWorld();
    // Two posts are seeded already, so the titles run on from 3 to 12 and Bob has twelve posts in
    // all.
    for (int i = 0; i < 10; ++i)
        m_bobPosts.append(f.service->addPost(m_bob, QStringLiteral("第 %1 篇").arg(i + 3), QStringLiteral("正文")));
    MainWindow &w = f.signIn(m_alice);
    // The feed no longer lists them.
    w.m_feedPage.feedPosts.clear();
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QTRY_COMPARE_WITH_TIMEOUT(postRows(d).size(), 10, 10000);
    // The count comes from the profile record and not from the rows, so it says 12 above a list of
    // ten.
    QCOMPARE(statValues(d).value(0), QStringLiteral("12"));
    // Newest first, the two oldest left out; each row joined the feed's list.
    QList<int> shown;
    for (QWidget *row : postRows(d))
        shown.append(row->property("profilePostId").toInt());
    // Reversed, the list starts with the twelfth post; its first ten entries end with the third,
    // which leaves out the two seeded ones.
    QList<int> newest = m_bobPosts;
    std::reverse(newest.begin(), newest.end());
    QCOMPARE(shown, newest.mid(0, 10));
    QCOMPARE(w.m_feedPage.feedPosts.size(), 10);
    for (int id : shown) {
        const CommunityPost *post = w.m_feedPage.findPost(id);
        QVERIFY(post);
        QCOMPARE(post->authorId, m_bob);
    }
}

void TestProfileDialog::emptyPostLists_data()
{
    QTest::addColumn<QJsonArray>("posts");
    QTest::newRow("none") << QJsonArray();
    // One entry has the id 0 and the other is a number instead of an object. Both are skipped, and
    // the area must then read as if the list were empty.
    QTest::newRow("only posts without an id") << QJsonArray{QJsonObject{{"id", 0}, {"title", "x"}}, 5};
}

void TestProfileDialog::emptyPostLists()
{
    QFETCH(QJsonArray, posts);
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // Compared again at the end: entries without an id must not get into the feed's list either.
    const int listed = int(w.m_feedPage.feedPosts.size());
    f.service->scriptOnce("GET", postsPath(m_bob), CommunityFixture::answer({{"posts", posts}}));
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QCOMPARE(postRows(d).size(), 0);
    QCOMPARE(postsAreaTexts(d), QStringList{"TA 还没有发布作品"});
    QCOMPARE(w.m_feedPage.feedPosts.size(), listed);
}

void TestProfileDialog::postRowOpensThePostView()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // With the feed's list empty, the post view can find the post only if loading the profile has
    // put it there.
    w.m_feedPage.feedPosts.clear();
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QTRY_COMPARE_WITH_TIMEOUT(postRows(d).size(), 2, 10000);
    QPointer<QDialog> profile(d);
    QString opened;
    // The handler has to be in place before the click. Rejected ends the post view at once, and
    // because the lambda refers to a local variable it is removed again before the test returns.
    f.onDialog = [&](QDialog *view) {
        opened = view->windowTitle();
        return int(QDialog::Rejected);
    };
    // The last row is the oldest post, hence the title expected below.
    QTest::mouseClick(postRows(d).constLast(), Qt::LeftButton);
    // The profile closes first, then the post opens from the list it joined.
    QVERIFY(!d->isVisible());
    QTRY_COMPARE(opened, QStringLiteral("阿博的第一篇"));
    f.onDialog = nullptr;
    QTRY_VERIFY(!profile);
    QCOMPARE(f.boxes(QStringLiteral("帖子")), 0);
    QVERIFY(!openProfile(w));
}

void TestProfileDialog::followUpdatesTheFollowerCount()
{
    seedWorld();
    // The administrator's follow makes the count start at 1, so following and unfollowing move it
    // from 1 to 2 and back, not merely away from zero.
    f.service->setFollow(m_admin, m_bob, true);
    MainWindow &w = f.signIn(m_alice);
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QPushButton *follow = heroButton(d, "profileFollowButton");
    QCOMPARE(follow->text(), QStringLiteral("关注"));
    QCOMPARE(statValues(d).value(2), QStringLiteral("1"));
    for (int id : m_bobPosts)
        QVERIFY(!w.m_feedPage.findPost(id)->following);

    const QString path = QStringLiteral("/api/users/%1/follow").arg(m_bob);
    // Held so that the text and the disabled state during the request can be seen.
    f.service->holdAnswers("POST", path);
    follow->click();
    QCOMPARE(follow->text(), QStringLiteral("处理中…"));
    QVERIFY(!follow->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(f.service->heldCount(path), 1, 10000);
    follow->click();  // disabled: nothing more is sent
    f.service->releaseHeld(path);
    QTRY_COMPARE_WITH_TIMEOUT(follow->text(), QStringLiteral("已关注"), 10000);
    QVERIFY(follow->isEnabled());
    QCOMPARE(statValues(d).value(2), QStringLiteral("2"));
    QVERIFY(f.service->isFollowing(m_alice, m_bob));
    // Following changes the author's posts in the feed's list too, not only the button, so cards
    // and profile agree.
    for (int id : m_bobPosts)
        QVERIFY(w.m_feedPage.findPost(id)->following);
    QCOMPARE(f.requestsTo("POST", path), 1);

    follow->click();
    QTRY_COMPARE_WITH_TIMEOUT(follow->text(), QStringLiteral("关注"), 10000);
    QCOMPARE(statValues(d).value(2), QStringLiteral("1"));
    QVERIFY(!f.service->isFollowing(m_alice, m_bob));
    QVERIFY(!w.m_feedPage.findPost(m_bobPosts[0])->following);
}

void TestProfileDialog::failedFollowPutsTheTextBack()
{
    seedWorld();
    // Alice follows Bob already, so the click below asks to unfollow. It goes to the same path,
    // and the refusal must leave the button text, the count and the posts as they were.
    f.service->setFollow(m_alice, m_bob, true);
    MainWindow &w = f.signIn(m_alice);
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QPushButton *follow = heroButton(d, "profileFollowButton");
    QCOMPARE(follow->text(), QStringLiteral("已关注"));
    f.service->scriptOnce("POST", QStringLiteral("/api/users/%1/follow").arg(m_bob),
                          CommunityFixture::refused(429, QStringLiteral("<b>慢点</b>")));
    follow->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes(QStringLiteral("关注")), 1, 10000);
    const modal::Request box = f.lastBox(QStringLiteral("关注"));
    QCOMPARE(box.kind, modal::Kind::Warning);
    QCOMPARE(box.text, QStringLiteral("<b>慢点</b>"));
    // The warning belongs to the profile dialog and not to the main window, since the profile is
    // modal and still open.
    QCOMPARE(box.parent, d);
    QCOMPARE(follow->text(), QStringLiteral("已关注"));
    QVERIFY(follow->isEnabled());
    QCOMPARE(statValues(d).value(2), QStringLiteral("1"));
    QVERIFY(w.m_feedPage.findPost(m_bobPosts[0])->following);
}

void TestProfileDialog::ownIdAndNobody()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // Ids of zero or below are ignored: no dialog opens and the page stays.
    w.openUserProfileDialog(0);
    w.openUserProfileDialog(-3);
    QVERIFY(!openProfile(w));
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_communityPage);

    w.openUserProfileDialog(m_alice);
    QVERIFY(!openProfile(w));
    // The viewer's own id leads to the page for the own account instead of a dialog, and no
    // profile is requested.
    QTRY_COMPARE(w.m_ui->stack->currentWidget(), w.m_mePage);
    QCOMPARE(f.requestsTo("GET", profilePath(m_alice)), 0);
    QVERIFY(f.seen.isEmpty());
}

void TestProfileDialog::signedOutGetsTheLoginGate()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // Set after a normal sign-in, so this flag alone is what leads to the login page, before any
    // request is sent.
    w.m_offlineMode = true;
    w.openUserProfileDialog(m_bob);
    QVERIFY(!openProfile(w));
    QCOMPARE(f.boxes(QStringLiteral("需要登录")), 1);
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_authPage);
    QCOMPARE(f.requestsTo("GET", profilePath(m_bob)), 0);
}

void TestProfileDialog::recordMarkedAsOwn()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    QJsonObject record = f.service->userJson(m_bob, m_alice);
    // The id is Bob's but the record claims to be the viewer's. The buttons and the status line
    // must follow the record's flag and not a comparison of ids.
    record.insert(QStringLiteral("isSelf"), true);
    f.service->scriptOnce("GET", profilePath(m_bob), CommunityFixture::answer({{"user", record}}));
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QCOMPARE(statusLabel(d)->text(), QStringLiteral("这是你的主页"));
    QVERIFY(statusLabel(d)->isVisible());
    QVERIFY(heroButton(d, "profileChatButton")->isHidden());
    QVERIFY(heroButton(d, "profileFollowButton")->isHidden());
    QPushButton *background = heroButton(d, "heroAction");
    QVERIFY(background->isVisible());
    // Not the viewer's own id, so the posts area speaks of someone else.
    QCOMPARE(postRows(d).size(), 2);

    // The background dialog runs over the profile, which stays.
    int dialogs = 0;
    f.onDialog = [&](QDialog *dialog) {
        dialogs += dialog->windowTitle() == QStringLiteral("主页背景");
        return int(QDialog::Rejected);
    };
    // The handler answers the background dialog during the click, so it can be removed on the next
    // line and the count is already final.
    background->click();
    f.onDialog = nullptr;
    QCOMPARE(dialogs, 1);
    QCOMPARE(openProfile(w), d);
}

void TestProfileDialog::closingWhileAnswersArePending()
{
    seedWorld();
    MainWindow &w = f.signIn(m_alice);
    // Emptied so that the check at the end can tell whether the late posts were still added to the
    // feed's list.
    w.m_feedPage.feedPosts.clear();
    FakeCommunityService &s = *f.service;
    s.holdAnswers("GET", profilePath(m_bob));
    s.holdAnswers("GET", postsPath(m_bob));
    const auto profileAnswers = f.countAnswers(profilePath(m_bob));
    const auto postsAnswers = f.countAnswers(postsPath(m_bob));
    w.openUserProfileDialog(m_bob);
    // A guarded pointer, because the dialog is deleted while the test goes on using the variable.
    QPointer<QDialog> d = openProfile(w);
    QVERIFY(d);
    QTRY_VERIFY_WITH_TIMEOUT(s.heldCount(profilePath(m_bob)) == 1 && s.heldCount(postsPath(m_bob)) == 1, 10000);
    CommunityFixture::button(d, QStringLiteral("关闭"))->click();
    QVERIFY(!openProfile(w));

    s.releaseHeld(postsPath(m_bob));
    s.releaseHeld(profilePath(m_bob));
    // Closing does not call the requests off: both answers still arrive. Waiting for them makes
    // the checks below run after the point where a late answer could have done something.
    QTRY_COMPARE_WITH_TIMEOUT(*postsAnswers, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(*profileAnswers, 1, 10000);
    QTRY_VERIFY(!d);
    QVERIFY(w.m_feedPage.feedPosts.isEmpty());
    QVERIFY(f.seen.isEmpty());
    // Nothing asked for the avatar or the banner of a closed profile.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/users/%1/background").arg(m_bob)), 0);
}

void TestProfileDialog::avatarAndBanner()
{
    seedWorld();
    f.service->setUserAvatar(m_bob, CommunityFixture::picture(120, 120));
    f.service->setUserBackground(m_bob, CommunityFixture::picture(800, 200));
    MainWindow &w = f.signIn(m_alice);
    QDialog *d = openAndLoad(m_bob);
    QVERIFY(d);
    QLabel *avatar = named(d, "profileAvatar");
    // openAndLoad() waits for the record and the posts but not for pictures, so the avatar needs a
    // wait of its own. Once it is there, the letter shown in its place has to be gone.
    QTRY_VERIFY_WITH_TIMEOUT(!avatar->pixmap().isNull(), 10000);
    QVERIFY(avatar->text().isEmpty());
    QLabel *hero = named(d, "profileHero");
    // The banner keeps its height of 130 although the picture is 800 by 200.
    QCOMPARE(hero->height(), 130);
    QVERIFY(!hero->pixmap().isNull());
    QTRY_COMPARE_WITH_TIMEOUT(f.requestsTo("GET", QStringLiteral("/api/users/%1/background").arg(m_bob)), 1, 10000);
    Q_UNUSED(w);
}

LOOMERY_TEST_MAIN(TestProfileDialog)
#include "tst_profiledialog.moc"
