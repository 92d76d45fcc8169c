// The follow lists: reading the service's list form, and the two dialogs
// against the fake service with their counts, empty and failure texts, the
// cards, profile clicks that replace the list, late answers, and a list of a
// hostile size whose cards exist only around the view.

#include "community/communityfixture.h"
#include "community/followlists.h"
#include "support/turnwatch.h"
#include "ui/avatars.h"

#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

// Finds the cards that exist at this moment. A long list makes and drops cards as it scrolls, so
// ask again after scrolling and do not keep an older result.
QList<QWidget *> cardsOf(QWidget *dialog)
{
    return dialog->findChildren<QWidget *>(QStringLiteral("communityCard"));
}

QLabel *headerOf(QWidget *dialog)
{
    // Null if the dialog has no such label; the callers use the result without checking.
    return dialog->findChild<QLabel *>(QStringLiteral("cardCap"));
}

// The texts shown in place of cards, for an empty list as well as for a failed one.
QStringList messages(QWidget *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("meEmpty")))
        texts.append(label->text());
    return texts;
}

// Badges are recognised by their style sheet alone, since no object name is used for them here.
// Changing the corner radius of a badge makes this return an empty list, and a different label
// with the same radius would be counted as a badge.
QStringList badgesOf(QWidget *card)
{
    QStringList texts;
    for (QLabel *l : card->findChildren<QLabel *>()) {
        if (l->styleSheet().contains(QStringLiteral("border-radius:4px")))
            texts.append(l->text());
    }
    return texts;
}

}  // namespace

class TestFollowLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsTheListForm();
    void texts();
    void gateWithoutConnection_data();
    void gateWithoutConnection();
    void listsWithCounts_data();
    void listsWithCounts();
    void emptyAndFailedLists_data();
    void emptyAndFailedLists();
    void namesWithoutNicknameOrUsername();
    void profileClickReplacesTheList_data();
    void profileClickReplacesTheList();
    void chatLeavesTheListOpen();
    void answerAfterTheListClosed();
    void hugeListIsBounded();

private:
    // Opens the list; inside it waits until the header shows a count, then runs `inside`.
    void openList(bool followers, const std::function<void(QDialog *)> &inside);

    CommunityFixture f;
    // The ids that addUser() returned in init(), new for each test and each data row.
    int m_alice = 0;
    int m_bob = 0;
    int m_admin = 0;
    int m_carl = 0;
    // Counts the dialogs that went through openList(). A test compares it with 1 because the
    // checks inside the callback would otherwise be skipped unnoticed if no dialog came up.
    int m_dialogs = 0;
};

void TestFollowLists::init()
{
    f.start();
    m_dialogs = 0;
    FakeCommunityService &s = *f.service;
    m_alice = s.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_bob = s.addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    // The last argument makes this user an administrator, which adds the second badge on the card.
    m_admin = s.addUser(QStringLiteral("root"), QStringLiteral("secret1"), QStringLiteral("管家"), true);
    // The nickname contains markup, so a card that showed it as rich text would lose the tags and
    // fail the name check.
    m_carl = s.addUser(QStringLiteral("carl"), QStringLiteral("secret1"), QStringLiteral("<b>卡尔</b>"));
}

void TestFollowLists::cleanup()
{
    f.stop();
}

// The handler has to be set before the dialog is asked for, because it runs while
// openFollowListDialog() is still in progress. When this function returns, the dialog is finished
// with and m_dialogs is up to date.
void TestFollowLists::openList(bool followers, const std::function<void(QDialog *)> &inside)
{
    f.onDialog = [this, inside](QDialog *dialog) {
        ++m_dialogs;
        // On failure the QTRY macros leave the enclosing function with a plain return, which does
        // not fit a handler returning int. The small lambda takes that return, and the line below
        // reads the failure from the test state.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(headerOf(dialog)->text().contains(QStringLiteral(" · ")), 10000); }();
        // If the header never showed a count, the checks in `inside` would run against a list that
        // has not loaded.
        if (inside && !QTest::currentTestFailed())
            inside(dialog);
        return int(QDialog::Accepted);
    };
    f.window->openFollowListDialog(followers);
    // Cleared so that a dialog opened later in the same test does not run a callback meant for
    // this one.
    f.onDialog = nullptr;
}

// Feeds the reader a reply with one full user, one sparse user and two entries that are no
// objects.
void TestFollowLists::readsTheListForm()
{
    const QJsonObject reply{
        {"users", QJsonArray{QJsonObject{{"id", 4},
                                         {"nickname", "  阿博 "},
                                         {"username", " bob "},
                                         {"level", 6},
                                         {"levelTitle", " 笔耕 "},
                                         {"levelColor", " #123456 "},
                                         {"hasAvatar", true},
                                         {"avatarVersion", 3},
                                         {"isAdmin", true}},
                             QJsonObject{{"username", "carl"}}, "not a user", 7}}};
    const FollowListAnswer answer = readFollowList(reply);
    // The count is the length of the array as sent, 4, while only the two objects become users.
    QCOMPARE(answer.count, 4);
    QCOMPARE(answer.users.size(), 2);
    const FollowListUser &bob = answer.users[0];
    QCOMPARE(bob.id, 4);
    // The strings were sent with blanks around them; the reader trims each one.
    QCOMPARE(bob.nickname, QStringLiteral("阿博"));
    QCOMPARE(bob.username, QStringLiteral("bob"));
    QCOMPARE(bob.displayName(), QStringLiteral("阿博"));
    QCOMPARE(bob.level, 6);
    QCOMPARE(bob.levelTitle, QStringLiteral("笔耕"));
    QCOMPARE(bob.levelColor, QStringLiteral("#123456"));
    QVERIFY(bob.hasAvatar && bob.isAdmin);
    QCOMPARE(bob.avatarVersion, 3);
    const FollowListUser &carl = answer.users[1];
    // What the entry leaves out gets a default: id 0, level 1, no avatar and no administrator
    // rights.
    QCOMPARE(carl.id, 0);
    QCOMPARE(carl.level, 1);
    // Without a nickname the username becomes the display name.
    QCOMPARE(carl.displayName(), QStringLiteral("carl"));
    QVERIFY(!carl.hasAvatar && !carl.isAdmin);
    // A reply with no user array at all reads as an empty list.
    QCOMPARE(readFollowList(QJsonObject()).count, 0);
}

void TestFollowLists::texts()
{
    // The flag means the same throughout: true for the people following the user, false for those
    // the user follows.
    QCOMPARE(followtext::windowTitle(true), QStringLiteral("关注我的人"));
    QCOMPARE(followtext::windowTitle(false), QStringLiteral("我关注的人"));
    QCOMPARE(followtext::header(true), QStringLiteral("关注我的"));
    QCOMPARE(followtext::headerWithCount(false, 3), QStringLiteral("我关注的 · 3"));
    QCOMPARE(followtext::empty(true), QStringLiteral("还没有粉丝。"));
    QCOMPARE(followtext::empty(false), QStringLiteral("还没有关注的人。"));
    // Only an empty message falls back to the general text; a message from the service is shown as
    // it came.
    QCOMPARE(followtext::failure(QString()), QStringLiteral("没能读取，稍后再试。"));
    QCOMPARE(followtext::failure(QStringLiteral("断了")), QStringLiteral("断了"));
    QCOMPARE(followtext::meta(QStringLiteral("bob")), QStringLiteral("@bob"));
    // An unknown username gives an empty line, not a lone "@".
    QCOMPARE(followtext::meta(QString()), QString());
}

void TestFollowLists::gateWithoutConnection_data()
{
    QTest::addColumn<bool>("offline");
    QTest::newRow("no token") << false;
    QTest::newRow("offline writing") << true;
}

void TestFollowLists::gateWithoutConnection()
{
    QFETCH(bool, offline);
    // Signs in first and only then takes the connection away, so the window already stands on the
    // community page when the list is asked for.
    MainWindow &w = f.signIn(m_alice);
    if (offline)
        w.m_offlineMode = true;
    else
        w.m_community->clearToken();
    w.openFollowListDialog(true);
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(f.boxes(QStringLiteral("社区未连接")), 1);
    const modal::Request box = f.lastBox(QStringLiteral("社区未连接"));
    QCOMPARE(box.kind, modal::Kind::Information);
    QCOMPARE(box.text, QStringLiteral("登录社区之后才能查看关注和粉丝。"));
    QCOMPARE(box.parent, &w);
    // It does not send anyone to the sign-in page.
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_communityPage);
    // The refusal comes before any request is sent.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/me/followers")), 0);
}

void TestFollowLists::listsWithCounts_data()
{
    QTest::addColumn<bool>("followers");
    QTest::newRow("followers") << true;
    QTest::newRow("following") << false;
}

void TestFollowLists::listsWithCounts()
{
    QFETCH(bool, followers);
    FakeCommunityService &s = *f.service;
    // The first user follows the second. Alice follows three people and only Carl follows her, so
    // the headers must read 3 and 1, and mixing up the two directions shows at once.
    s.setFollow(m_alice, m_bob, true);
    s.setFollow(m_alice, m_admin, true);
    s.setFollow(m_alice, m_carl, true);
    s.setFollow(m_carl, m_alice, true);
    s.setUserLevel(m_admin, 7, QStringLiteral("守望"), QStringLiteral("#C0392B"));
    MainWindow &w = f.signIn(m_alice);
    openList(followers, [&](QDialog *d) {
        QCOMPARE(d->windowTitle(), followers ? QStringLiteral("关注我的人") : QStringLiteral("我关注的人"));
        QCOMPARE(d->parentWidget(), &w);
        QCOMPARE(headerOf(d)->text(), followers ? QStringLiteral("关注我的 · 1") : QStringLiteral("我关注的 · 3"));
        const QList<QWidget *> cards = cardsOf(d);
        QCOMPARE(cards.size(), followers ? 1 : 3);
        QStringList names;
        for (QWidget *card : cards)
            names.append(CommunityFixture::label(card, "commAuthor")->text());
        if (followers) {
            QCOMPARE(names, QStringList{"<b>卡尔</b>"});
            // A QLabel left on automatic format would render the tags, so the plain format is
            // checked as well as the text.
            QCOMPARE(CommunityFixture::label(cards[0], "commAuthor")->textFormat(), Qt::PlainText);
            return;
        }
        QCOMPARE(names.size(), 3);
        // The names are looked up, not compared in order, so this test does not fix the order of
        // the cards.
        QVERIFY(names.contains(QStringLiteral("阿博")) && names.contains(QStringLiteral("管家")));
        for (QWidget *card : cards) {
            QLabel *name = CommunityFixture::label(card, "commAuthor");
            QLabel *avatar = CommunityFixture::label(card, "commAvatar");
            const int id = name->property("profileUserId").toInt();
            QVERIFY(id == m_bob || id == m_admin || id == m_carl);
            // The name and the avatar of a card must lead to the same user.
            QCOMPARE(avatar->property("profileUserId").toInt(), id);
            QCOMPARE(avatar->size(), QSize(34, 34));
            QCOMPARE(CommunityFixture::label(card, "commMeta")->text(),
                     QStringLiteral("@") + (id == m_bob ? "bob" : id == m_admin ? "root" : "carl"));
            QVERIFY(CommunityFixture::button(card, QStringLiteral("私聊")));
            // The administrator has the level badge first and the role badge after it; the other
            // two have the level badge only.
            if (id == m_admin)
                QCOMPARE(badgesOf(card), (QStringList{"Lv.7 守望", "管理员"}));
            else
                QCOMPARE(badgesOf(card).size(), 1);
        }
    });
    QCOMPARE(m_dialogs, 1);
    // The closed dialog must not live on as a child of the main window.
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
}

void TestFollowLists::emptyAndFailedLists_data()
{
    QTest::addColumn<bool>("followers");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("message");
    // The header ends in "· 0" in the failed rows too, and openList() depends on it: it waits for
    // the " · " that comes with a count.
    QTest::newRow("no followers") << true << false << "关注我的 · 0"
                                  << "还没有粉丝。";
    QTest::newRow("following nobody") << false << false << "我关注的 · 0"
                                      << "还没有关注的人。";
    QTest::newRow("followers failed") << true << true << "关注我的 · 0"
                                      << "<b>列表坏了</b>";
    QTest::newRow("following failed") << false << true << "我关注的 · 0"
                                      << "<b>列表坏了</b>";
}

void TestFollowLists::emptyAndFailedLists()
{
    QFETCH(bool, followers);
    QFETCH(bool, fail);
    QFETCH(QString, header);
    QFETCH(QString, message);
    f.service->setFollow(m_bob, m_carl, true);  // someone else's follow
    f.signIn(m_alice);
    if (fail) {
        // The message holds markup and must appear literally, since the label is checked for plain
        // text.
        f.service->scriptOnce("GET", followers ? QStringLiteral("/api/me/followers") : QStringLiteral("/api/me/following"),
                              CommunityFixture::refused(500, QStringLiteral("<b>列表坏了</b>")));
    }
    openList(followers, [&](QDialog *d) {
        QCOMPARE(headerOf(d)->text(), header);
        QCOMPARE(messages(d), QStringList{message});
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("meEmpty"))->textFormat(), Qt::PlainText);
        QVERIFY(cardsOf(d).isEmpty());
    });
    QCOMPARE(m_dialogs, 1);
}

void TestFollowLists::namesWithoutNicknameOrUsername()
{
    f.signIn(m_alice);
    // The reply is written by hand because it needs a blank nickname and a missing username.
    // Neither entry has a level.
    const QJsonArray users{QJsonObject{{"id", m_bob}, {"nickname", " "}, {"username", "bob"}},
                           QJsonObject{{"id", m_carl}, {"nickname", "卡尔"}}};
    f.service->scriptOnce("GET", QStringLiteral("/api/me/following"), CommunityFixture::answer({{"users", users}}));
    openList(false, [&](QDialog *d) {
        QCOMPARE(headerOf(d)->text(), QStringLiteral("我关注的 · 2"));
        const QList<QWidget *> cards = cardsOf(d);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(CommunityFixture::label(cards[0], "commAuthor")->text(), QStringLiteral("bob"));
        // The initials are painted from the account name.
        QLabel painted;
        painted.setText(QStringLiteral("BO"));
        // Paints a second label with the same size, theme and initials, then compares the images
        // pixel by pixel, as the initials cannot be read back from a pixmap.
        drawInitialAvatar(&painted, 34, f.window->m_theme);
        QCOMPARE(CommunityFixture::label(cards[0], "commAvatar")->pixmap().toImage(), painted.pixmap().toImage());
        QCOMPARE(CommunityFixture::label(cards[0], "commMeta")->text(), QStringLiteral("@bob"));
        QCOMPARE(CommunityFixture::label(cards[1], "commMeta")->text(), QString());
        // With no level in the reply, the card shows level 1 and its default title.
        QCOMPARE(badgesOf(cards[1]), QStringList{"Lv.1 初入栎湾"});
    });
}

void TestFollowLists::profileClickReplacesTheList_data()
{
    QTest::addColumn<bool>("own");
    QTest::newRow("another user") << false;
    QTest::newRow("the own entry") << true;
}

void TestFollowLists::profileClickReplacesTheList()
{
    QFETCH(bool, own);
    f.service->setFollow(m_alice, m_bob, true);
    MainWindow &w = f.signIn(m_alice);
    if (own) {
        // Puts Alice into her own list through a scripted reply.
        const QJsonArray users{QJsonObject{{"id", m_alice}, {"nickname", "阿丽"}, {"username", "alice"}}};
        f.service->scriptOnce("GET", QStringLiteral("/api/me/following"), CommunityFixture::answer({{"users", users}}));
    }
    // Becomes null when the dialog is deleted, so the check after openList() proves that the list
    // was destroyed and not just hidden.
    QPointer<QDialog> list;
    openList(false, [&](QDialog *d) {
        list = d;
        QTest::mouseClick(CommunityFixture::label(cardsOf(d).value(0), "commAuthor"), Qt::LeftButton);
        // The list closes within the click itself, while its handler is still running.
        QVERIFY(!d->isVisible());
    });
    QVERIFY(!list);
    if (own) {
        // The own entry leads to the Me page, and no profile dialog may appear.
        QTRY_COMPARE(w.m_ui->stack->currentWidget(), w.m_mePage);
        QVERIFY(w.findChildren<QDialog *>(QStringLiteral("profileDialog")).isEmpty());
        return;
    }
    QTRY_VERIFY(w.findChild<QDialog *>(QStringLiteral("profileDialog")));
    QDialog *profile = w.findChild<QDialog *>(QStringLiteral("profileDialog"));
    QVERIFY(profile->isVisible());
    // The dialog is there before its name is, so the name is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(profile->findChild<QLabel *>(QStringLiteral("profileName"))->text(), QStringLiteral("阿博"),
                              10000);
}

void TestFollowLists::chatLeavesTheListOpen()
{
    f.service->setFollow(m_bob, m_alice, true);
    f.signIn(m_alice);
    openList(true, [&](QDialog *d) {
        CommunityFixture::button(cardsOf(d).value(0), QStringLiteral("私聊"))->click();
        // Unlike a click on the name, starting a chat neither closes the list nor removes the
        // card.
        QVERIFY(d->isVisible());
        QCOMPARE(cardsOf(d).size(), 1);
    });
    QCOMPARE(m_dialogs, 1);
}

void TestFollowLists::answerAfterTheListClosed()
{
    f.service->setFollow(m_bob, m_alice, true);
    MainWindow &w = f.signIn(m_alice);
    const QString path = QStringLiteral("/api/me/followers");
    // The answer has to be held before the dialog opens, or it could arrive while the list still
    // exists.
    f.service->holdAnswers("GET", path);
    const auto answers = f.countAnswers(path);
    QPointer<QDialog> list;
    f.onDialog = [&](QDialog *d) {
        list = d;
        // Leaves the dialog only once the request has reached the service, so an answer is certain
        // to be outstanding when it closes.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(f.service->heldCount(path), 1, 10000); }();
        return int(QDialog::Rejected);
    };
    w.openFollowListDialog(true);
    f.onDialog = nullptr;
    QVERIFY(!list);
    QCOMPARE(f.service->releaseHeld(path), 1);
    // Waits for the late answer to arrive; checking sooner would prove nothing about what it does.
    QTRY_COMPARE_WITH_TIMEOUT(*answers, 1, 10000);
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
    QVERIFY(f.seen.size() == 1);  // the list itself
}

void TestFollowLists::hugeListIsBounded()
{
    QJsonArray users;
    // The ids start at 1000. The first user gets a name of 5000 characters, the others 粉丝1 to
    // 粉丝99999.
    for (int i = 0; i < 100000; ++i)
        users.append(QJsonObject{{"id", 1000 + i},
                                 {"nickname", i == 0 ? QString(5000, QChar(u'长')) : QStringLiteral("粉丝%1").arg(i)},
                                 {"username", QStringLiteral("fan%1").arg(i)}});
    f.service->scriptOnce("GET", QStringLiteral("/api/me/followers"),
                          CommunityFixture::answer({{"users", users}}));
    f.signIn(m_alice);
    // Created before the list opens, so that loading it falls within the measured time.
    TurnWatch watch;
    openList(true, [&](QDialog *d) {
        // Loose: every card was built before.
        QVERIFY2(watch.longestMs() < 3000, qPrintable(QString::number(watch.longestMs())));
        // The header gives the full size of the reply, although the scrolling below ends with the
        // 2000th user.
        QCOMPARE(headerOf(d)->text(), QStringLiteral("关注我的 · 100000"));
        QVERIFY(!cardsOf(d).isEmpty());
        // A bound on the widgets alive at once, far below the number of users listed.
        QVERIFY(cardsOf(d).size() < 60);
        // A long name is cut where it shows.
        const QString first = CommunityFixture::label(cardsOf(d).first(), "commAuthor")->text();
        // 5000 characters become 200 plus the ellipsis.
        QCOMPARE(first, QString(200, QChar(u'长')) + QStringLiteral("…"));

        // The list ends with the last user it read; the cards there are made as it scrolls.
        QScrollBar *bar = d->findChild<QScrollArea *>()->verticalScrollBar();
        // 2000 users at more than 40 pixels each: the scroll range must cover the whole list,
        // including users whose cards do not exist yet.
        QVERIFY(bar->maximum() > 2000 * 40);
        bar->setValue(bar->maximum());
        // Widgets passed to deleteLater() can still be found until their deferred delete event
        // runs. Delivering those events now keeps them out of the names and the count below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList names;
        for (QWidget *card : cardsOf(d))
            names.append(CommunityFixture::label(card, "commAuthor")->text());
        // Numbering starts at 0, so the 2000th user is 粉丝1999 and 粉丝2000 must be absent.
        QVERIFY(names.contains(QStringLiteral("粉丝1999")));
        QVERIFY(!names.contains(QStringLiteral("粉丝2000")));
        QVERIFY(cardsOf(d).size() < 60);
    });
}

LOOMERY_TEST_MAIN(TestFollowLists)
#include "tst_followlists.moc"

