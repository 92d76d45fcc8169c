// The poll of conversations and groups against the fake community service:
// what it announces and when, the banner (texts, place, slides, clicks), and
// answers that fail, arrive late or arrive for nobody signed in.

#include "inboxwindow.h"
#include "messages/chatsettings.h"
#include "messages/unreadtracker.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

using namespace inbox;

namespace {

void showActive(QWidget &window)
{
    window.resize(1000, 700);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

bool bannerShown(MainWindow &window)
{
    return window.m_chatBanner && window.m_chatBanner->isVisible();
}

QRect globalRect(QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// The banner's resting place over a reference window.
QPoint restingPlace(QWidget *reference, QWidget *banner)
{
    const QRect r = globalRect(reference);
    return QPoint(r.x() + (r.width() - banner->width()) / 2, r.y() + 12);
}

// A modal dialog of the window, shown the way a dialog run with exec() is.
QDialog *openModal(MainWindow &window, int width)
{
    auto *dialog = new QDialog(&window);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->resize(width, 300);
    dialog->show();
    return dialog;
}

}  // namespace

class TestChatNotify : public InboxTest
{
    Q_OBJECT

private slots:
    void init() { startInbox(); }
    void cleanup() { stopInbox(); }

    void timerAnnouncesAMessageWithinOnePoll();
    void firstAnswerOnlyRecords();
    void mutedAndOwnMessagesAreSkipped();
    void lateAnswerAnnouncesNothingTwice();
    void groupBannerOpensTheGroup();
    void bannerPlaceAndSlides();
    void windowNotInFrontOnlyRecords();
    void failedAndGarbageAnswers();
    void hostileSizedAnswersAreReadUpToTheirBound();
    void signedOutTicksSendNothing_data();
    void signedOutTicksSendNothing();
    void answerAfterLogoutIsIgnored();

private:
    // Runs both polls once and waits for their answers.
    void pollOnce(MainWindow &window)
    {
        window.pollChatNotifications();
        window.pollGroupChatNotifications();
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    }
};

void TestChatNotify::timerAnnouncesAMessageWithinOnePoll()
{
    m_service->sendMessage(m_alice, m_bob, QStringLiteral("早"));
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showActive(window);
    QVERIFY(window.m_chatPollTimer);
    QVERIFY(window.m_chatPollTimer->isActive());
    QCOMPARE(window.m_chatPollTimer->interval(), 7000);
    QVERIFY(window.m_chatPollTimer->remainingTime() > 5000);  // no poll at once
    QVERIFY(!window.m_peerUnreadPrimed);

    // The first tick asks for both lists and only records.
    QTRY_VERIFY_WITH_TIMEOUT(window.m_peerUnreadPrimed && window.m_groupUnreadPrimed, 20000);
    QVERIFY(!bannerShown(window));

    // A message from the second account shows on the next tick.
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("在吗？"));
    QTRY_VERIFY_WITH_TIMEOUT(bannerShown(window), 20000);
    QCOMPARE(window.m_chatBannerTitle->text(), QStringLiteral("阿博 发来消息"));
    QCOMPARE(window.m_chatBannerBody->text(), QStringLiteral("在吗？"));
    QCOMPARE(window.m_bannerPeerId, m_bob);
    QCOMPARE(window.m_bannerGroupId, 0);
    QVERIFY(!window.m_bannerIsGroup);
    QCOMPARE(window.m_bannerName, QStringLiteral("阿博"));
    QCOMPARE(window.m_chatBannerAvatar->property("profileUserId").toInt(), m_bob);
    QCOMPARE(window.m_chatBannerAvatar->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!window.m_chatBannerAvatar->pixmap().isNull());

    // A click hides it and opens the chat with bob from the event loop; the
    // token is dropped first, so the chat says it refused, which shows it ran.
    release(window.m_chatBannerTitle);
    QVERIFY(!window.m_chatBanner->isVisible());
    QVERIFY(!window.m_chatBannerTimer->isActive());
    window.m_community->clearToken();
    QVERIFY(m_seen.isEmpty());
    QTRY_COMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen.at(0).text, QStringLiteral("登录社区之后才能私聊。"));
}

void TestChatNotify::firstAnswerOnlyRecords()
{
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("一"));
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("二"));
    const int room = m_service->createGroup(m_bob, QStringLiteral("读书会"), {m_alice});
    m_service->sendGroupMessage(room, m_bob, QStringLiteral("大家好"));
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showActive(window);

    pollOnce(window);
    QVERIFY(!window.m_chatBanner);
    QCOMPARE(window.m_peerUnread.value(m_bob), 2);
    QCOMPARE(window.m_groupUnreadSeen.value(room), 1);
    QVERIFY(window.m_peerUnreadPrimed && window.m_groupUnreadPrimed);

    pollOnce(window);
    QVERIFY(!window.m_chatBanner);

    // A new conversation counts from 0.
    m_service->sendMessage(m_carol, m_alice, QString());
    pollOnce(window);
    QVERIFY(bannerShown(window));
    QCOMPARE(window.m_bannerPeerId, m_carol);
    QCOMPARE(window.m_chatBannerTitle->text(), QStringLiteral("卡萝 发来消息"));
}

void TestChatNotify::mutedAndOwnMessagesAreSkipped()
{
    const int dave = m_service->addUser(QStringLiteral("dave"), QStringLiteral("secret1"), QString());
    m_service->sendMessage(m_alice, m_bob, QStringLiteral("嗨"));
    m_service->sendMessage(m_alice, m_carol, QStringLiteral("嗨"));
    m_service->sendMessage(m_alice, dave, QStringLiteral("嗨"));
    setChatMuted(m_alice, m_bob, false, true);
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showActive(window);
    pollOnce(window);

    // Carol writes and alice has answered before the poll; bob is muted.
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("静音的"));
    m_service->sendMessage(m_carol, m_alice, QStringLiteral("问"));
    m_service->sendMessage(m_alice, m_carol, QStringLiteral("答"));
    pollOnce(window);
    QVERIFY(!window.m_chatBanner);
    QCOMPARE(window.m_peerUnread.value(m_bob), 1);
    QCOMPARE(window.m_peerUnread.value(m_carol), 1);

    // Unmuting does not bring bob's old message back; dave (no nickname)
    // is announced by his user name.
    setChatMuted(m_alice, m_bob, false, false);
    m_service->sendMessage(dave, m_alice, QStringLiteral("我是大卫"));
    pollOnce(window);
    QVERIFY(bannerShown(window));
    QCOMPARE(window.m_bannerPeerId, dave);
    QCOMPARE(window.m_chatBannerTitle->text(), QStringLiteral("dave 发来消息"));
}

void TestChatNotify::lateAnswerAnnouncesNothingTwice()
{
    m_service->sendMessage(m_alice, m_bob, QStringLiteral("早"));
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showActive(window);
    window.pollChatNotifications();
    QTRY_VERIFY_WITH_TIMEOUT(window.m_peerUnreadPrimed && allAnswered(window), 15000);

    // The first of two polls gets the state from before bob's message, and
    // gets it only after the second poll's answer was handled.
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("新消息"));
    const QJsonObject bob{{"id", m_bob}, {"nickname", "阿博"}, {"username", "bob"}};
    FakeHttpServer::ScriptedReply stale = FakeHttpServer::jsonReply(
        200, {{"ok", true},
              {"conversations", QJsonArray{QJsonObject{{"user", bob}, {"unread", 0}, {"lastBody", "早"}, {"fromMe", true}}}}});
    stale.delayMs = 800;
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"), stale);
    m_service->clearRequests();
    window.pollChatNotifications();
    QVERIFY(m_service->waitForRequests(1, 10000));
    window.pollChatNotifications();
    QTRY_VERIFY_WITH_TIMEOUT(bannerShown(window), 15000);
    QCOMPARE(window.m_chatBannerBody->text(), QStringLiteral("新消息"));
    window.m_chatBanner->hide();
    window.m_chatBannerTimer->stop();

    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QCOMPARE(window.m_peerUnread.value(m_bob), 1);
    window.pollChatNotifications();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window) && m_service->requestCount() == 3, 15000);
    QVERIFY(!window.m_chatBanner->isVisible());
}

void TestChatNotify::groupBannerOpensTheGroup()
{
    const int room = m_service->createGroup(m_bob, QString(), {m_alice});
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showActive(window);
    pollOnce(window);
    m_service->sendMedia(m_bob, m_alice, QStringLiteral("image"), QByteArray("png"));  // the private side rises too
    m_service->sendGroupMessage(room, m_bob, QStringLiteral("<b>开会</b>"));
    // The group answer is handled last here, so its banner replaces the private one.
    window.pollChatNotifications();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window) && bannerShown(window), 15000);
    QCOMPARE(window.m_chatBannerBody->text(), QStringLiteral("[图片]"));
    window.pollGroupChatNotifications();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window) && window.m_bannerIsGroup, 15000);
    QCOMPARE(window.m_bannerGroupId, room);
    QCOMPARE(window.m_bannerPeerId, 0);
    QCOMPARE(window.m_chatBannerTitle->text(), QStringLiteral("群聊有新消息"));
    QCOMPARE(window.m_chatBannerBody->text(), QStringLiteral("<b>开会</b>"));
    QCOMPARE(window.m_chatBannerBody->textFormat(), Qt::PlainText);
    QCOMPARE(window.m_chatBannerTitle->textFormat(), Qt::PlainText);
    QCOMPARE(window.m_chatBannerAvatar->property("profileUserId").toInt(), 0);
    QCOMPARE(window.m_chatBannerAvatar->cursor().shape(), Qt::ArrowCursor);

    // While a modal dialog is in front a click on the banner only hides it.
    QDialog *dialog = openModal(window, 500);
    QCOMPARE(QApplication::activeModalWidget(), dialog);
    window.m_community->clearToken();
    release(window.m_chatBanner);
    QVERIFY(!window.m_chatBanner->isVisible());
    QTest::qWait(50);
    QVERIFY(m_seen.isEmpty());

    // The avatar of a group banner opens the group even then.
    window.showChatBanner(room, QStringLiteral("读书会"), QStringLiteral("下一条"), true);
    QVERIFY(bannerShown(window));
    release(window.m_chatBannerAvatar);
    QVERIFY(!window.m_chatBanner->isVisible());
    QVERIFY(!window.m_chatBannerTimer->isActive());
    QTRY_COMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen.at(0).text, QStringLiteral("登录社区之后才能群聊。"));
    delete dialog;
}

void TestChatNotify::bannerPlaceAndSlides()
{
    MainWindow window;
    showActive(window);

    // Over a modal dialog the banner sits on the dialog and takes its width
    // from it: 48 px narrower, at most 430 and at least 240.
    QDialog *wide = openModal(window, 600);
    window.showChatBanner(m_bob, QStringLiteral("阿博"), QStringLiteral("你好"), false);
    QWidget *banner = window.m_chatBanner;
    QCOMPARE(banner->objectName(), QStringLiteral("chatBanner"));
    QCOMPARE(banner->width(), 430);
    QVERIFY(banner->height() >= 60);
    QVERIFY(banner->y() < globalRect(wide).y());  // it comes down from above
    QTRY_COMPARE(banner->pos(), restingPlace(wide, banner));
    delete wide;
    banner->hide();

    QDialog *narrow = openModal(window, 260);
    window.showChatBanner(m_bob, QStringLiteral("阿博"), QStringLiteral("你好"), false);
    QCOMPARE(banner->width(), 240);
    QTRY_COMPARE(banner->pos(), restingPlace(narrow, banner));
    delete narrow;
    banner->hide();

    // Over the window itself; a long body is cut at 300 px.
    const QString longBody = QStringLiteral("很长的一段话").repeated(30);
    window.showChatBanner(m_bob, QStringLiteral("阿博"), longBody, false);
    QTRY_COMPARE(banner->pos(), restingPlace(&window, banner));
    const QString shown = window.m_chatBannerBody->text();
    QVERIFY(shown.endsWith(QStringLiteral("…")));
    QVERIFY(window.m_chatBannerBody->fontMetrics().horizontalAdvance(shown) <= 300);

    // The window is resized: the banner follows.
    window.resize(1100, 700);
    QTRY_COMPARE(banner->pos(), restingPlace(&window, banner));
    const QPoint place = banner->pos();

    // A second announcement changes the texts in place and starts the five
    // seconds again; then the banner slides up off the screen and hides.
    window.showChatBanner(m_carol, QStringLiteral("卡萝"), QStringLiteral("第二条"), false);
    QCOMPARE(banner->pos(), place);
    QCOMPARE(window.m_chatBannerTitle->text(), QStringLiteral("卡萝 发来消息"));
    QCOMPARE(window.m_bannerPeerId, m_carol);
    QVERIFY(window.m_chatBannerTimer->isSingleShot());
    QVERIFY(window.m_chatBannerTimer->remainingTime() > 4500);
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isVisible(), 10000);
    QCOMPARE(banner->y(), -(banner->height() + 12));

    // Hidden, it waits above the window; shown again, it slides back in.
    window.positionChatBanner();
    QCOMPARE(banner->pos().y(), globalRect(&window).y() - banner->height() - 12);
    window.showChatBanner(m_carol, QStringLiteral("卡萝"), QStringLiteral("第三条"), false);
    QTRY_COMPARE(banner->pos(), restingPlace(&window, banner));
    QCOMPARE(window.findChildren<QFrame *>(QStringLiteral("chatBanner")).size(), 1);
}

void TestChatNotify::windowNotInFrontOnlyRecords()
{
    MainWindow window;  // never shown: another program is in front
    signIn(window, *m_service, m_alice);
    pollOnce(window);
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("在吗"));
    pollOnce(window);
    QVERIFY(!window.m_chatBanner);
    QCOMPARE(window.m_peerUnread.value(m_bob), 1);
}

void TestChatNotify::failedAndGarbageAnswers()
{
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("旧的"));
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showActive(window);

    m_service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"),
                          FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "坏了"}}));
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"), FakeHttpServer::jsonReply(503, {}));
    pollOnce(window);
    QVERIFY(!window.m_peerUnreadPrimed && !window.m_groupUnreadPrimed);
    QVERIFY(window.m_peerUnread.isEmpty());

    // Not a list, and elements that are not objects: nothing to record, but
    // the answer counts as the first one.
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"conversations", "很多"}}));
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"groups", QJsonArray{1, "x", QJsonArray{}}}}));
    pollOnce(window);
    QVERIFY(window.m_peerUnreadPrimed && window.m_groupUnreadPrimed);
    QVERIFY(window.m_peerUnread.isEmpty() && window.m_groupUnreadSeen.isEmpty());
    QVERIFY(!window.m_chatBanner);

    // So the old unread message counts as new now: it was never recorded.
    pollOnce(window);
    QVERIFY(bannerShown(window));
    QCOMPARE(window.m_chatBannerBody->text(), QStringLiteral("旧的"));
}

void TestChatNotify::hostileSizedAnswersAreReadUpToTheirBound()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    showActive(window);
    // The polls run by hand here: each round takes a while to build.
    if (window.m_chatPollTimer)
        window.m_chatPollTimer->stop();

    // 100,000 conversations and groups, each new on every answer (the ids
    // move on), the first thousand muted.
    auto answers = [](int round) {
        QJsonArray conversations;
        QJsonArray groups;
        for (int i = 1; i <= 100000; ++i) {
            const int id = round * 1000 + i;
            conversations.append(QJsonObject{{"user", QJsonObject{{"id", id}, {"nickname", QStringLiteral("某人")}}},
                                             {"unread", round + 1},
                                             {"lastBody", QStringLiteral("第 %1 轮").arg(round)}});
            groups.append(QJsonObject{{"id", id}, {"name", QStringLiteral("群")}, {"unread", round + 1}});
        }
        return std::make_pair(FakeHttpServer::jsonReply(200, {{"ok", true}, {"conversations", conversations}}),
                              FakeHttpServer::jsonReply(200, {{"ok", true}, {"groups", groups}}));
    };
    for (int id = 1; id <= 1000; ++id)
        setChatMuted(m_alice, 1000 + id, false, true);

    qint64 longest = 0;
    // The fifth round passes the tables' bound and forgets the older ids.
    for (int round = 0; round < 5; ++round) {
        const auto [conversations, groups] = answers(round);
        m_service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"), conversations);
        m_service->scriptOnce("GET", QStringLiteral("/api/groups"), groups);
        m_service->clearRequests();
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticker.start(10);
        pollOnce(window);
        ticker.stop();
        // One request per list and poll; the tables hold what the answers'
        // first thousand entries named, however many answers there were.
        QCOMPARE(m_service->requestCount(), 2);
        QVERIFY(window.m_peerUnread.size() <= UnreadTable::kMaxRememberedIds);
        QVERIFY(window.m_groupUnreadSeen.size() <= UnreadTable::kMaxRememberedIds);
        QVERIFY(window.m_peerUnread.contains(round * 1000 + 1000));
        QVERIFY(!window.m_peerUnread.contains(round * 1000 + 1001));
    }
    QVERIFY2(longest < 15000, qPrintable(QString::number(longest)));
    // The first round only recorded; from the second on, the first entry of
    // each answer is announced (the conversations of the second round are
    // all muted). The last announcement is the last round's first group or
    // first conversation, whichever of the two answers came in last.
    QVERIFY(bannerShown(window));
    const bool lastGroup = window.m_bannerGroupId == 4 * 1000 + 1;
    const bool lastPeer = window.m_bannerGroupId == 0 && window.m_bannerPeerId == 4 * 1000 + 1;
    QVERIFY2(lastGroup || lastPeer,
             qPrintable(QStringLiteral("group %1, peer %2").arg(window.m_bannerGroupId).arg(window.m_bannerPeerId)));
    QCOMPARE(window.m_peerUnread.size(), kMaxPollEntries);
}

void TestChatNotify::signedOutTicksSendNothing_data()
{
    addSignedOutRows();
}

void TestChatNotify::signedOutTicksSendNothing()
{
    MainWindow window;
    applySignedOutRow(window);
    m_service->clearRequests();
    window.pollChatNotifications();
    window.pollGroupChatNotifications();
    QTest::qWait(100);
    QCOMPARE(m_service->requestCount(), 0);
}

void TestChatNotify::answerAfterLogoutIsIgnored()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    FakeHttpServer::ScriptedReply slow = FakeHttpServer::jsonReply(200, {{"ok", true}, {"conversations", QJsonArray{}}});
    slow.delayMs = 400;
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"), slow);
    window.pollChatNotifications();
    QVERIFY(m_service->waitForRequests(1, 10000));
    window.m_community->clearToken();
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QVERIFY(!window.m_peerUnreadPrimed);
}

LOOMERY_TEST_MAIN(TestChatNotify)
#include "tst_chatnotify.moc"
