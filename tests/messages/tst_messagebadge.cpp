// The unread badge on the four "消息" tabs, the moderation red dot and toast,
// and the notifications dialog, against the fake community service; what a
// logout or another account resets; late and hostile answers.

#include "inboxwindow.h"
#include "messages/notificationsdialog.h"
#include "messages/unreadtracker.h"
#include "support/accessiblewalker.h"
#include "ui/lazyrows.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

using namespace inbox;

namespace {

QList<QPushButton *> messageTabs(MainWindow &window)
{
    return {window.m_startNavMessages, window.m_meNavMessages, window.m_communityNavMessages,
            window.m_messagesNavMessages};
}

QLabel *redDot(QPushButton *tab)
{
    return tab->findChild<QLabel *>(QStringLiteral("navRedDot"));
}

bool tabsRead(MainWindow &window, const QString &text)
{
    for (QPushButton *tab : messageTabs(window))
        if (!tab || tab->text() != text)
            return false;
    return true;
}

NotificationsDialog *openDialog(MainWindow &window)
{
    const QList<NotificationsDialog *> dialogs = window.findChildren<NotificationsDialog *>();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
}

// The notes and cards of the dialog's list, in order: a note as its text, a
// card as its label texts joined by " | ".
QStringList dialogList(NotificationsDialog *dialog)
{
    QStringList out;
    for (QWidget *widget : itemsOf(dialog->listWidget())) {
        if (widget->objectName() == QLatin1String("meEmpty"))
            out.append(static_cast<QLabel *>(widget)->text());
        else
            out.append(labelTexts(widget).join(QStringLiteral(" | ")));
    }
    return out;
}

// Scrolls the dialog's list so the card of the notification at index is at
// the top of the view (or as near as the list's end allows); the cards around
// it are made.
void scrollDialogTo(NotificationsDialog *dialog, int index)
{
    auto *scroll = dialog->findChild<QScrollArea *>();
    scroll->verticalScrollBar()->setValue(dialog->cards()->offsetOf(index));
    dialog->cards()->update();
}

// The names a screen reader finds under the dialog.
void accessibleNames(QAccessibleInterface *iface, QStringList &out, int depth = 0)
{
    if (!iface || depth > 40)
        return;
    out.append(iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i)
        accessibleNames(iface->child(i), out, depth + 1);
}

}  // namespace

class TestMessageBadge : public InboxTest
{
    Q_OBJECT

private slots:
    void init() { startInbox(); }
    void cleanup() { stopInbox(); }

    void badgeCountsOnAllFourTabs_data();
    void badgeCountsOnAllFourTabs();
    void hostileCounts();
    void lateUnreadAnswerIsDropped();
    void toastOnlyForARise();
    void toastClickOpensTheDialogWhichListsAndMarksRead();
    void dialogNotes_data();
    void dialogNotes();
    void dialogClosedBeforeItsAnswer();
    void hostileSizedAnswersAreReadUpToTheirBound();
    void longListMakesOnlyTheCardsInView();
    void signedOutDialogShowsANotice_data();
    void signedOutDialogShowsANotice();

private:
    modal::Answer answer(const modal::Request &request) override
    {
        modal::Answer a;
        if (request.kind == modal::Kind::Question)
            a.button = QMessageBox::Yes;  // the logout question
        return a;
    }

    // Refreshes the badge and waits for both answers.
    static void refresh(MainWindow &window)
    {
        window.refreshMessageBadge();
        QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    }
};

void TestMessageBadge::badgeCountsOnAllFourTabs_data()
{
    QTest::addColumn<bool>("logout");
    QTest::newRow("logout") << true;
    QTest::newRow("another account") << false;
}

void TestMessageBadge::badgeCountsOnAllFourTabs()
{
    QFETCH(bool, logout);
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("一"));
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("二"));
    const int room = m_service->createGroup(m_bob, QStringLiteral("读书会"), {m_alice, m_carol});
    const int other = m_service->createGroup(m_carol, QStringLiteral("散步"), {m_alice});
    m_service->sendGroupMessage(room, m_bob, QStringLiteral("甲"));
    m_service->sendGroupMessage(room, m_carol, QStringLiteral("乙"));
    m_service->sendGroupMessage(other, m_carol, QStringLiteral("丙"));
    m_service->addNotification(m_alice, QStringLiteral("帖子通过审核"), QStringLiteral("《雨夜》已发布"));
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    QCOMPARE(window.m_startNavMessages->text(), QStringLiteral("消息"));
    signIn(window, *m_service, m_alice);
    refresh(window);

    QCOMPARE(window.m_privateUnreadTotal, 2);
    QCOMPARE(window.m_groupUnreadTotal, 3);
    QCOMPARE(window.m_moderationUnread, 1);
    QCOMPARE(window.m_moderationSeen, 1);
    for (QPushButton *tab : messageTabs(window)) {
        QCOMPARE(tab->text(), QStringLiteral("消息 · 6"));
        QCOMPARE(tab->toolTip(), QStringLiteral("6 条未读（私聊、群聊 + 审核通知）"));
        QLabel *dot = redDot(tab);
        QVERIFY(dot);
        QVERIFY(!dot->isHidden());
        QCOMPARE(dot->size(), QSize(9, 9));
        QCOMPARE(dot->pos(), QPoint(std::max(0, tab->width() - 12), 5));
        QVERIFY(dot->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    QVERIFY(!window.m_notifyToast);  // the first answer only records

    // A refresh finds the same dot again rather than adding one.
    m_service->markRead(m_alice, m_bob);
    refresh(window);
    QVERIFY(tabsRead(window, QStringLiteral("消息 · 4")));
    for (QPushButton *tab : messageTabs(window))
        QCOMPARE(tab->findChildren<QLabel *>(QStringLiteral("navRedDot")).size(), 1);

    // An answer still on its way when the account goes changes nothing of
    // the next one.
    window.refreshMessageBadge();
    window.showNotifyToast(1);
    if (logout) {
        window.logoutCommunity();
    } else {
        CommunityUser carol;
        carol.id = m_carol;
        carol.nickname = QStringLiteral("卡萝");
        window.applyCommunityUser(carol);
    }
    for (QPushButton *tab : messageTabs(window)) {
        QCOMPARE(tab->text(), QStringLiteral("消息"));
        QCOMPARE(tab->toolTip(), QStringLiteral("私聊、群聊和审核通知"));
        QVERIFY(redDot(tab)->isHidden());
    }
    QVERIFY(window.m_notifyToast->isHidden());
    QVERIFY(!window.m_notifyToastTimer->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QVERIFY(tabsRead(window, QStringLiteral("消息")));
    QCOMPARE(window.m_privateUnreadTotal + window.m_groupUnreadTotal + window.m_moderationUnread, 0);
    QCOMPARE(window.m_moderationSeen, -1);

    // The next account's first answer only records again: no toast.
    signIn(window, *m_service, m_carol);
    m_service->addNotification(m_carol, QStringLiteral("评论通过审核"), QString());
    refresh(window);
    QVERIFY(tabsRead(window, QStringLiteral("消息 · 2")));  // one group message from bob, one notification
    QVERIFY(window.m_notifyToast->isHidden());
}

void TestMessageBadge::hostileCounts()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/unread"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"count", -3}, {"notify", -1}}));
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"),
                          FakeHttpServer::jsonReply(200, {{"ok", true},
                                                          {"groups", QJsonArray{QJsonObject{{"id", 1}, {"unread", -5}},
                                                                                QJsonObject{{"id", 2}, {"unread", 2}}}}}));
    refresh(window);
    QVERIFY(tabsRead(window, QStringLiteral("消息 · 2")));
    QCOMPARE(window.m_moderationUnread, 0);
    QVERIFY(!redDot(window.m_startNavMessages));

    // Counts that would overflow when added up stay at the largest number.
    QJsonArray huge;
    for (int i = 0; i < 3; ++i)
        huge.append(QJsonObject{{"id", i + 1}, {"unread", 2000000000}});
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"groups", huge}}));
    refresh(window);
    QCOMPARE(window.m_groupUnreadTotal, INT_MAX);
    QVERIFY(tabsRead(window, QStringLiteral("消息 · %1").arg(INT_MAX)));

    // Failures leave counters and tabs as they were.
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/unread"), FakeHttpServer::jsonReply(500, {}));
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"), FakeHttpServer::jsonReply(502, {}));
    refresh(window);
    QCOMPARE(window.m_groupUnreadTotal, INT_MAX);
    QVERIFY(tabsRead(window, QStringLiteral("消息 · %1").arg(INT_MAX)));
}

void TestMessageBadge::lateUnreadAnswerIsDropped()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    refresh(window);

    // The first refresh's answers say there were 5 and arrive after the
    // second refresh's, which say 0.
    FakeHttpServer::ScriptedReply unread =
        FakeHttpServer::jsonReply(200, {{"ok", true}, {"count", 5}, {"notify", 2}});
    unread.delayMs = 700;
    FakeHttpServer::ScriptedReply groups =
        FakeHttpServer::jsonReply(200, {{"ok", true}, {"groups", QJsonArray{QJsonObject{{"id", 1}, {"unread", 4}}}}});
    groups.delayMs = 700;
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/unread"), unread);
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"), groups);
    m_service->clearRequests();
    window.refreshMessageBadge();
    QVERIFY(m_service->waitForRequests(2, 10000));
    refresh(window);
    QVERIFY(tabsRead(window, QStringLiteral("消息")));
    QVERIFY(!window.m_notifyToast);
    QCOMPARE(window.m_moderationSeen, 0);
}

void TestMessageBadge::toastOnlyForARise()
{
    m_service->addNotification(m_alice, QStringLiteral("一"), QString());
    m_service->addNotification(m_alice, QStringLiteral("二"), QString());
    MainWindow window;
    window.resize(1120, 760);
    window.show();
    signIn(window, *m_service, m_alice);
    window.m_ui->stack->setCurrentWidget(window.m_startPage);
    refresh(window);
    QVERIFY(!window.m_notifyToast);

    m_service->addNotification(m_alice, QStringLiteral("三"), QString());
    refresh(window);
    QLabel *toast = window.m_notifyToast;
    QVERIFY(toast && toast->isVisible());
    QCOMPARE(toast->objectName(), QStringLiteral("notifyToast"));
    QCOMPARE(toast->text(), QStringLiteral("有 3 条审核结果，点这里查看"));
    QCOMPARE(toast->textFormat(), Qt::PlainText);
    QCOMPARE(toast->parentWidget(), &window);
    QCOMPARE(toast->maximumWidth(), 420);
    QVERIFY(toast->width() > 2 * toast->height());  // one line
    QCOMPARE(toast->pos(), QPoint(1120 - toast->width() - 32, 760 - toast->height() - 104));
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(toast->graphicsEffect());
    QVERIFY(effect);
    QTRY_COMPARE(effect->opacity(), 1.0);
    QVERIFY(window.m_notifyToastTimer->remainingTime() > 5000);

    // The same count again raises nothing.
    toast->hide();
    refresh(window);
    QVERIFY(toast->isHidden());

    // With the messages page in front a rise shows on the tabs only.
    window.m_ui->stack->setCurrentWidget(window.m_messagesPage);
    m_service->addNotification(m_alice, QStringLiteral("四"), QString());
    refresh(window);
    QVERIFY(toast->isHidden());
    QVERIFY(tabsRead(window, QStringLiteral("消息 · 4")));
    QVERIFY(!redDot(window.m_messagesNavMessages)->isHidden());

    // The window is resized: the toast follows its corner; 6 s after it
    // was shown it fades out and hides.
    window.m_ui->stack->setCurrentWidget(window.m_startPage);
    m_service->addNotification(m_alice, QStringLiteral("五"), QString());
    refresh(window);
    QVERIFY(toast->isVisible());
    window.resize(1000, 700);
    QTRY_COMPARE(toast->pos(), QPoint(1000 - toast->width() - 32, 700 - toast->height() - 104));
    QTRY_VERIFY_WITH_TIMEOUT(toast->isHidden(), 12000);
    QCOMPARE(window.findChildren<QLabel *>(QStringLiteral("notifyToast")).size(), 1);

    // Shown again while it fades out, it stays.
    window.showNotifyToast(6);
    QTRY_COMPARE(effect->opacity(), 1.0);
    window.m_notifyToastTimer->start(1);
    QTRY_VERIFY(effect->opacity() < 0.9);
    window.showNotifyToast(6);
    QTRY_COMPARE(effect->opacity(), 1.0);
    QTest::qWait(300);
    QVERIFY(toast->isVisible());
    QVERIFY(window.m_notifyToastTimer->isActive());
}

void TestMessageBadge::toastClickOpensTheDialogWhichListsAndMarksRead()
{
    m_service->setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30), QTimeZone::utc()));
    m_service->addNotification(m_alice, QStringLiteral("头像通过审核"), QStringLiteral("新头像已经生效"));
    m_service->addNotification(m_alice, QStringLiteral("<b>x</b>"), QStringLiteral("<i>评论</i>没有通过：含有不适合的内容"));
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    signIn(window, *m_service, m_alice);
    window.m_ui->stack->setCurrentWidget(window.m_startPage);
    window.m_moderationSeen = 0;
    refresh(window);
    QVERIFY(window.m_notifyToast->isVisible());
    m_service->clearRequests();

    release(window.m_notifyToast);
    QVERIFY(window.m_notifyToast->isHidden());
    NotificationsDialog *dialog = openDialog(window);
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("notificationsDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("审核通知"));
    QCOMPARE(dialog->size(), QSize(460, 600));
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialogList(dialog), QStringList{"正在加载…"});

    // Newest first, as the service lists them; the service's texts as text.
    const QString time = QDateTime(QDate(2024, 5, 1), QTime(8, 30), QTimeZone::utc())
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    QTRY_COMPARE(dialogList(dialog).size(), 2);
    QCOMPARE(dialogList(dialog),
             (QStringList{"<b>x</b> | <i>评论</i>没有通过：含有不适合的内容 | " + time,
                          "头像通过审核 | 新头像已经生效 | " + time}));
    for (QLabel *label : dialog->listWidget()->findChildren<QLabel *>())
        QCOMPARE(label->textFormat(), Qt::PlainText);

    // Marked read; then the badge and the messages page are read again.
    QTRY_COMPARE(m_service->unreadNotifications(m_alice), 0);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window) && pageRequests(*m_service).contains("GET /api/me/following"),
                             15000);
    QCOMPARE(window.m_moderationUnread, 0);
    QVERIFY(tabsRead(window, QStringLiteral("消息")));
    QVERIFY(redDot(window.m_startNavMessages)->isHidden());
    QCOMPARE(cards(window).size(), 6);

    // "关闭" closes the dialog and deletes it.
    const QPointer<NotificationsDialog> guard(dialog);
    buttonNamed(dialog, QStringLiteral("关闭"))->click();
    QTRY_VERIFY(!guard);
}

void TestMessageBadge::dialogNotes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("note");
    QTest::newRow("no notifications") << 200 << QJsonObject{{"ok", true}, {"notifications", QJsonArray{}}}
                                      << "还没有审核通知。";
    QTest::newRow("the service's error") << 500 << QJsonObject{{"ok", false}, {"error", "<b>通知坏了</b>"}}
                                         << "<b>通知坏了</b>";
    QTest::newRow("no error text") << 503 << QJsonObject{} << "社区服务返回了 503";
}

void TestMessageBadge::dialogNotes()
{
    QFETCH(int, status);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, note);
    MainWindow window;
    signIn(window, *m_service, m_alice);
    m_service->scriptOnce("GET", QStringLiteral("/api/notifications"), FakeHttpServer::jsonReply(status, reply));
    m_service->clearRequests();
    window.openNotificationsDialog();
    NotificationsDialog *dialog = openDialog(window);
    QTRY_COMPARE(dialogList(dialog), QStringList{note});
    QCOMPARE(dialog->listWidget()->findChild<QLabel *>()->textFormat(), Qt::PlainText);
    QTest::qWait(100);
    QCOMPARE(pageRequests(*m_service), QStringList{"GET /api/notifications"});  // nothing marked read

    // Without any text from the client the dialog has its own.
    QVERIFY(!dialog->showAnswer(false, {}, QString()));
    QCOMPARE(dialogList(dialog), QStringList{"没能读取通知，稍后再试。"});
}

void TestMessageBadge::dialogClosedBeforeItsAnswer()
{
    m_service->addNotification(m_alice, QStringLiteral("审核结果"), QString());
    MainWindow window;
    signIn(window, *m_service, m_alice);
    FakeHttpServer::ScriptedReply slow = FakeHttpServer::jsonReply(
        200, {{"ok", true}, {"notifications", QJsonArray{QJsonObject{{"title", "迟到"}}}}, {"unread", 1}});
    slow.delayMs = 400;
    m_service->scriptOnce("GET", QStringLiteral("/api/notifications"), slow);
    m_service->clearRequests();
    window.openNotificationsDialog();
    const QPointer<NotificationsDialog> dialog = openDialog(window);
    dialog->close();
    QTRY_VERIFY(!dialog);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QTest::qWait(100);
    QCOMPARE(pageRequests(*m_service), QStringList{"GET /api/notifications"});
    QCOMPARE(m_service->unreadNotifications(m_alice), 1);

    // Two dialogs at once fill only themselves.
    window.openNotificationsDialog();
    window.openNotificationsDialog();
    const QList<NotificationsDialog *> open = window.findChildren<NotificationsDialog *>();
    QCOMPARE(open.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    for (NotificationsDialog *each : open)
        QCOMPARE(dialogList(each).size(), 1);
    QCOMPARE(m_service->unreadNotifications(m_alice), 0);
}

void TestMessageBadge::hostileSizedAnswersAreReadUpToTheirBound()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);

    // 100,000 groups of one unread message each: the badge counts the
    // first thousand.
    QJsonArray groups;
    for (int i = 1; i <= 100000; ++i)
        groups.append(QJsonObject{{"id", i}, {"unread", 1}});
    m_service->scriptOnce("GET", QStringLiteral("/api/groups"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"groups", groups}}));
    refresh(window);
    QCOMPARE(window.m_groupUnreadTotal, kMaxPollEntries);

    // 100,000 notifications: the dialog lists the first thousand, and the
    // window keeps turning while it fills.
    QJsonArray notifications;
    for (int i = 1; i <= 100000; ++i)
        notifications.append(QJsonObject{{"id", i}, {"title", QStringLiteral("第 %1 条").arg(i)}, {"body", "通过"}});
    m_service->scriptOnce("GET", QStringLiteral("/api/notifications"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"notifications", notifications}}));
    m_service->clearRequests();
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    ticker.start(10);
    window.openNotificationsDialog();
    NotificationsDialog *dialog = openDialog(window);
    QTRY_VERIFY_WITH_TIMEOUT(dialogList(dialog).size() > 1, 30000);
    ticker.stop();
    QCOMPARE(dialog->cards()->count(), NotificationsDialog::kMaxListedNotifications);
    QVERIFY(dialogList(dialog).first().startsWith(QStringLiteral("第 1 条")));
    scrollDialogTo(dialog, NotificationsDialog::kMaxListedNotifications - 1);
    QVERIFY(dialogList(dialog).last().startsWith(QStringLiteral("第 1000 条")));
    QVERIFY2(longest < 15000, qPrintable(QString::number(longest)));
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
}

void TestMessageBadge::longListMakesOnlyTheCardsInView()
{
    const int count = NotificationsDialog::kMaxListedNotifications;
    m_service->setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30), QTimeZone::utc()));
    for (int i = count; i >= 1; --i)  // the service lists the newest first
        m_service->addNotification(m_alice, QStringLiteral("第 %1 条").arg(i), QStringLiteral("你的帖子已通过审核"));
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    signIn(window, *m_service, m_alice);
    AccessibleWalker walker;
    window.openNotificationsDialog();
    NotificationsDialog *dialog = openDialog(window);
    QTRY_VERIFY_WITH_TIMEOUT(dialogList(dialog).size() > 1, 15000);
    QCOMPARE(dialog->cards()->count(), count);

    const QString time = QDateTime(QDate(2024, 5, 1), QTime(8, 30), QTimeZone::utc())
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    for (int index : {0, count / 2, count - 1}) {
        scrollDialogTo(dialog, index);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ui::LazyRows *cards = dialog->cards();
        QVERIFY(cards->firstMade() <= index && index <= cards->lastMade());

        // The cards around the view exist, in order, as they always looked;
        // the rest do not.
        const QStringList listed = dialogList(dialog);
        QVERIFY2(listed.size() < 60, qPrintable(QString::number(listed.size())));
        QCOMPARE(listed.size(), cards->lastMade() - cards->firstMade() + 1);
        for (int i = 0; i < listed.size(); ++i)
            QCOMPARE(listed.at(i),
                     QStringLiteral("第 %1 条 | 你的帖子已通过审核 | %2").arg(cards->firstMade() + i + 1).arg(time));
        QWidget *card = cards->rowAt(index);
        QCOMPARE(card->objectName(), QStringLiteral("communityCard"));
        QVERIFY(card->testAttribute(Qt::WA_StyledBackground));
        QCOMPARE(card->findChildren<QLabel *>().size(), 3);
        for (QLabel *label : card->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY2(dialog->findChildren<QWidget *>().size() < 300,
                 qPrintable(QString::number(dialog->findChildren<QWidget *>().size())));

        // A screen reader finds every made card's texts under the dialog.
        const QStringList faults = walker.walk();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QStringList names;
        accessibleNames(QAccessible::queryAccessibleInterface(dialog), names);
        for (int i = cards->firstMade(); i <= cards->lastMade(); ++i)
            QVERIFY2(names.contains(QStringLiteral("第 %1 条").arg(i + 1)), qPrintable(QString::number(i)));
    }
}

void TestMessageBadge::signedOutDialogShowsANotice_data()
{
    addSignedOutRows();
}

void TestMessageBadge::signedOutDialogShowsANotice()
{
    MainWindow window;
    applySignedOutRow(window);
    m_service->clearRequests();
    window.openNotificationsDialog();
    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen.at(0).kind, modal::Kind::Information);
    QCOMPARE(m_seen.at(0).title, QStringLiteral("社区未连接"));
    QCOMPARE(m_seen.at(0).text, QStringLiteral("登录社区之后才能看审核通知。"));
    QVERIFY(!openDialog(window));
    window.refreshMessageBadge();
    QTest::qWait(100);
    QCOMPARE(m_service->requestCount(), 0);
}

LOOMERY_TEST_MAIN(TestMessageBadge)
#include "tst_messagebadge.moc"
