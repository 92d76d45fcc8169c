// The private chat window against the fake community service with two
// accounts: opening and refusing, loading, polling, read marks, recalls,
// sending texts, rows that stay unique by id, dividers, drafts, the "⋯" menu,
// and answers that arrive after the window has closed.

#include "chat/privateconversation.h"
#include "messages/chatsettings.h"
#include "chat/chatfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>

// Opens a real ChatWindow from the main window, acts on it by calling its methods, typing,
// clicking or choosing from menus, and compares the widgets, the window's id tables and the
// requests that reached the service. One ChatFixture is shared by the whole class and restarted
// around each run, with alice as the signed-in account and bob as the peer. Tests store messages
// in the service or script its next answer first, then open the window or call pollTick() by hand.
// Answers come in through the event loop, so later effects are awaited with QTRY_ checks,
// ReplyCounter or a short wait. An answer has to be scripted before the request that should
// receive it goes out.
class TestPrivateChat : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row as well as around each test
    // function, so rows of one table don't share a running fixture.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void refusedPeers_data();
    void refusedPeers();
    void refusedWithoutSession_data();
    void refusedWithoutSession();
    void windowLooksAsNamed();
    void emptyConversationKeepsTheHint();
    void loadsPollsAndMarksRead();
    void readMarkFollowsTheChatState();
    void staleChatStateIsDropped();
    void recallsShowTheirNotice();
    void messageStoredBetweenPollAndSendIsShown();
    void doubleDeliveryGivesOneRow();
    void sendTextRules();
    void sendWhileInFlightIsRefusedAndKeepsNewText();
    void failedSendKeepsTheText();
    void firstLoadFailureAndPeerAvatar();
    void peerAvatarFromTheFirstLoad();
    void overlappingPollSendsNoSecondLoad();
    void markupShowsLiterally();
    void bubbleKinds();
    void bubblesWearTheirSide_data();
    void bubblesWearTheirSide();
    void dividersFollowFiveMinutes();
    void draftRoundTrip();
    void moreMenu();
    void copyEntryOfTheRowMenu();
    void closingWhileRequestsRunDoesNothingLater_data();
    void closingWhileRequestsRunDoesNothingLater();

private:
    ChatFixture f;
};

void TestPrivateChat::refusedPeers_data()
{
    QTest::addColumn<int>("peer");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -3;
    // Qt Test fills the table before it calls init() for a row, so the row carries a placeholder
    // and the test puts in f.alice once the fixture has started. The row "negative" uses -3
    // because -1 is taken by this.
    QTest::newRow("own id") << -1;  // replaced by alice's id
}

void TestPrivateChat::refusedPeers()
{
    QFETCH(int, peer);
    f.window->openChatDialog(peer == -1 ? f.alice : peer, QStringLiteral("x"));
    // A bad peer is refused silently: neither a window nor a box. A missing session, tested next,
    // does tell the user.
    QVERIFY(!f.chat());
    QCOMPARE(f.messageBoxes(), 0);
}

void TestPrivateChat::refusedWithoutSession_data()
{
    QTest::addColumn<bool>("offline");
    QTest::newRow("offline writing") << true;
    QTest::newRow("no token") << false;
}

void TestPrivateChat::refusedWithoutSession()
{
    QFETCH(bool, offline);
    // The two rows reach the same refusal by different ways: the offline flag with the token left
    // alone, or a cleared token with the flag left alone. Either one must be enough.
    if (offline)
        f.window->m_offlineMode = true;
    else
        f.window->m_community->clearToken();
    f.window->openChatDialog(f.bob, QStringLiteral("阿博"));
    QVERIFY(!f.chat());
    QCOMPARE(f.boxes(modal::Kind::Information, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能私聊。")), 1);
    // The refusal has to come before any loading, so not even the message list is asked for.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages")), 0);
}

void TestPrivateChat::windowLooksAsNamed()
{
    // An empty peer name falls back to the title "私聊"; the second window below is opened with a
    // name and shows that instead.
    ChatWindow *chat = f.openChat(QString());
    QVERIFY(chat);
    QCOMPARE(chat->windowTitle(), QStringLiteral("私聊"));
    QCOMPARE(chat->objectName(), QStringLiteral("chatDialog"));
    QCOMPARE(chat->size(), QSize(460, 620));
    QCOMPARE(chat->maxBubbleWidth, 312);
    QVERIFY(chat->isModal());
    QVERIFY(chat->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(chat->input->hasFocus());
    QCOMPARE(chat->stickerTabs->height(), 180);
    QVERIFY(chat->stickerPanel->isHidden());
    QVERIFY(chat->voice.bar->isHidden());
    // Enter in a line edit of a QDialog also clicks an auto-default button, and Qt makes push
    // buttons inside a dialog auto-default unless told otherwise. The input sends on Enter by
    // itself, so a button that kept the setting could be triggered along with it.
    for (QPushButton *button : chat->findChildren<QPushButton *>())
        QVERIFY2(!button->autoDefault(), qPrintable(button->text()));
    chat->close();
    // WA_DeleteOnClose deletes through deleteLater(), so the window goes once the event loop runs.
    // The second window is opened after that, and `chat` must not be used any more.
    QTRY_VERIFY(!f.chat());

    ChatWindow *named = f.openChat(QStringLiteral("阿博"));
    QCOMPARE(named->windowTitle(), QStringLiteral("阿博"));
}

void TestPrivateChat::emptyConversationKeepsTheHint()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QVERIFY(!chat->emptyHint->isHidden());
    QCOMPARE(chat->emptyHint->text(), QStringLiteral("还没有聊过。打个招呼吧。"));
    QVERIFY(chat->statusLabel->isHidden());
    // With no message from the peer there is nothing to mark, so opening an empty conversation
    // must not post a read request.
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages/read")), 0);
}

void TestPrivateChat::loadsPollsAndMarksRead()
{
    const int fromBob = f.service->sendMessage(f.bob, f.alice, QStringLiteral("在吗"));
    const int fromAlice = f.service->sendMessage(f.alice, f.bob, QStringLiteral("在的"));
    QVERIFY(!f.service->isRead(fromBob));

    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // Compared without waiting: f.openChat() returns with the first load already shown. The read
    // request follows on its own, which is why the check on the service further down has to wait.
    QCOMPARE(bubbleTexts(chat), (QStringList{QStringLiteral("在吗"), QStringLiteral("在的")}));
    QVERIFY(chat->emptyHint->isHidden());
    // lastId covers messages of both sides. Here the newest one is alice's own, and the next poll
    // asks for what came after it.
    QCOMPARE(chat->lastId, fromAlice);
    QTRY_VERIFY(f.service->isRead(fromBob));
    // Read marks exist for own messages, not for the peer's: two bubbles, one mark, keyed by the
    // id of alice's message.
    QCOMPARE(chat->readMarks.size(), 1);
    QCOMPARE(chat->readMarks.value(fromAlice)->text(), QStringLiteral("未读"));

    // Bob reads and writes again; one tick shows both.
    f.service->markRead(f.bob, f.alice);
    const int later = f.service->sendMessage(f.bob, f.alice, QStringLiteral("好的"));
    f.service->clearRequests();
    // One tick asks for two things: the new messages and the state of the known ones. The first
    // brings bob's "好的", the second turns the mark of the older message to "已读".
    chat->pollTick();
    QTRY_COMPARE(bubbleTexts(chat).size(), 3);
    QCOMPARE(bubbleTexts(chat).last(), QStringLiteral("好的"));
    QTRY_COMPARE(chat->readMarks.value(fromAlice)->text(), QStringLiteral("已读"));
    QCOMPARE(chat->lastId, later);
    QTRY_VERIFY(f.service->isRead(later));
    // The tick also sends state and read requests, so the loop looks through everything recorded
    // for one list request whose "since" is the lastId from before the tick, which is fromAlice
    // and not `later`.
    bool askedSince = false;
    for (const auto &request : f.service->requests())
        askedSince |= request.path == QLatin1String("/api/messages")
                      && request.queryItems().queryItemValue(QStringLiteral("since")) == QString::number(fromAlice);
    QVERIFY(askedSince);

    // A quiet tick adds nothing and marks nothing read.
    f.service->clearRequests();
    // Created before the tick so that it sees that tick's answer. Waiting for a real answer
    // matters here, because the checks below expect nothing to happen and would pass at once if
    // the answer were still out.
    ReplyCounter loads(f.window->m_network, QStringLiteral("/api/messages"));
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    QCOMPARE(bubbleTexts(chat).size(), 3);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages/read")), 0);
}

void TestPrivateChat::readMarkFollowsTheChatState()
{
    const int own = f.service->sendMessage(f.alice, f.bob, QStringLiteral("一"));
    // The service goes on holding this message as read. Only the scripted answer below says
    // otherwise, which shows that the mark is set from what an answer lists and can go back as
    // well as forward.
    f.service->markRead(f.bob, f.alice);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QTRY_COMPARE(chat->readMarks.value(own)->text(), QStringLiteral("已读"));

    // The id leaves "readIds": the mark goes back to "未读".
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/state"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"readIds", QJsonArray{}}, {"recalledIds", QJsonArray{}}}));
    // The opening's own state answer may still be on its way: wait for the
    // mark, not for the first answer.
    chat->pollTick();
    QTRY_COMPARE(chat->readMarks.value(own)->text(), QStringLiteral("未读"));
}

void TestPrivateChat::staleChatStateIsDropped()
{
    const int own = f.service->sendMessage(f.alice, f.bob, QStringLiteral("一"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // The opening sends a state request of its own. It must have reached the service before
    // anything is scripted, or it would take the slow answer meant for the first tick.
    QTRY_VERIFY(f.requestsTo("GET", QStringLiteral("/api/messages/state")) >= 1);

    // An older answer that says "read" arrives after a newer one that says
    // "unread": the newer one stands.
    auto slowRead = FakeHttpServer::jsonReply(200, {{"ok", true}, {"readIds", QJsonArray{own}}, {"recalledIds", QJsonArray{}}});
    // The older answer comes about 800 ms after its tick, the newer one soon after the second tick
    // at about 50 ms. So the order of arrival is the reverse of the order of asking, and applying
    // answers as they arrive would end on "已读".
    slowRead.delayMs = 800;
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/state"), slowRead);
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/state"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"readIds", QJsonArray{}}, {"recalledIds", QJsonArray{}}}));
    ReplyCounter states(f.window->m_network, QStringLiteral("/api/messages/state"));
    chat->pollTick();
    // Lets the first request reach the service before the second leaves. Scripted answers are
    // handed out in order, so the slow one goes to the older tick.
    QTest::qWait(50);
    chat->pollTick();
    QVERIFY(states.waitFor(2));
    QCOMPARE(chat->readMarks.value(own)->text(), QStringLiteral("未读"));
}

void TestPrivateChat::recallsShowTheirNotice()
{
    const int bobs = f.service->sendMessage(f.bob, f.alice, QStringLiteral("说错了"));
    const int own = f.service->sendMessage(f.alice, f.bob, QStringLiteral("我的"));
    const int early = f.service->sendMessage(f.alice, f.bob, QStringLiteral("早撤回的"));
    // Recalled before the window opens, so this one arrives as a recall in the first load. The
    // other two are recalled later and change through the chat state of a poll.
    f.service->recallMessage(early);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // Gives the text of the visible notice in a row, or an empty string when the row, the notice
    // or its visibility is missing, so one comparison covers all three.
    auto tipOf = [chat](int id) {
        QWidget *row = chat->rows->value(id);
        QLabel *tip = row ? row->findChild<QLabel *>(QStringLiteral("chatRecallTip")) : nullptr;
        return tip && !explicitlyHidden(tip) ? tip->text() : QString();
    };
    // Arrived recalled: a notice row without divider, avatar or read mark.
    QCOMPARE(tipOf(early), QStringLiteral("你撤回了一条消息"));
    QVERIFY(!chat->rows->value(early)->findChild<QLabel *>(QStringLiteral("commAvatar")));
    QVERIFY(!chat->readMarks.contains(early));
    // A recalled message leaves `messages` but keeps its entry in `rows`, because the notice still
    // needs its place in the column.
    QVERIFY(!chat->messages.contains(early));
    QVERIFY(chat->messages.contains(bobs));

    f.service->recallMessage(bobs);
    f.service->recallMessage(own);
    chat->pollTick();
    QTRY_COMPARE(tipOf(bobs), QStringLiteral("对方撤回了一条消息"));
    QTRY_COMPARE(tipOf(own), QStringLiteral("你撤回了一条消息"));
    QVERIFY(!chat->messages.contains(bobs));
    // The old content of the row must be gone and not merely hidden: one direct child is left, the
    // notice. Widgets may be deleted a little later, hence the retry.
    QTRY_COMPARE(chat->rows->value(own)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    // Every tick rebuilds the notices; each row keeps exactly one.
    ReplyCounter states(f.window->m_network, QStringLiteral("/api/messages/state"));
    chat->pollTick();
    QVERIFY(states.waitFor(1));
    QTRY_COMPARE(chat->rows->value(early)->findChildren<QLabel *>().size(), 1);
    QCOMPARE(tipOf(early), QStringLiteral("你撤回了一条消息"));
    // None of the three texts may remain as a bubble, neither the peer's nor the own ones.
    QCOMPARE(bubbleTexts(chat), QStringList());
}

void TestPrivateChat::messageStoredBetweenPollAndSendIsShown()
{
    // The steps live in chatscenario. This test supplies how to open the window and how the other
    // side stores a message, here bob writing to alice, with the id of the stored message as the
    // result.
    chatscenario::messageStoredJustBeforeAnOwnSend(f, [this] { return f.openChat(); }, [this](const QString &text) {
        return f.service->sendMessage(f.bob, f.alice, text);
    });
}

void TestPrivateChat::doubleDeliveryGivesOneRow()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    chat->input->setText(QStringLiteral("只出现一次"));
    chat->sendText();
    // The bubble comes from the answer to the send, without a poll. The poll below then has to
    // recognise the id and update the existing row instead of adding a second one.
    QTRY_COMPARE(bubbleTexts(chat), QStringList{QStringLiteral("只出现一次")});
    const int id = f.service->lastMessageId();
    QCOMPARE(chat->readMarks.value(id)->text(), QStringLiteral("未读"));

    // The next poll brings the same message again, now read.
    f.service->markRead(f.bob, f.alice);
    ReplyCounter loads(f.window->m_network, QStringLiteral("/api/messages"));
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    QCOMPARE(bubbleTexts(chat), QStringList{QStringLiteral("只出现一次")});
    QCOMPARE(columnRows(chat).size(), 2);  // divider and message
    QCOMPARE(chat->readMarks.value(id)->text(), QStringLiteral("已读"));
    QCOMPARE(chat->lastId, id);
}

void TestPrivateChat::sendTextRules()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    chat->input->setText(QStringLiteral("   "));
    QTest::keyClick(chat->input, Qt::Key_Return);
    // The button is disabled while a send is out, so finding it enabled right after Enter shows
    // that a text of blanks never started one.
    QVERIFY(chat->sendButton->isEnabled());
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);

    chat->input->setText(QStringLiteral("  前后有空格  "));
    QTest::mouseClick(chat->sendButton, Qt::LeftButton);
    // The button must be off as soon as the click returns, before any answer. The retry after it
    // then waits for the send to finish.
    QVERIFY(!chat->sendButton->isEnabled());
    QTRY_VERIFY(chat->sendButton->isEnabled());
    QVERIFY(chat->input->text().isEmpty());
    QCOMPARE(f.service->messageJson(f.service->lastMessageId(), f.alice).value("body").toString(),
             QStringLiteral("前后有空格"));
    QCOMPARE(bubbleTexts(chat), QStringList{QStringLiteral("前后有空格")});
    // The click was made on the button, yet the user must be able to go on typing at once.
    QVERIFY(chat->input->hasFocus());
}

void TestPrivateChat::sendWhileInFlightIsRefusedAndKeepsNewText()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // The scripted answer stands in for storing, so id 900 exists in this reply and not in the
    // service. The checks below therefore read the window and the request log.
    auto slow = FakeHttpServer::jsonReply(
        200, {{"ok", true}, {"message", QJsonObject{{"id", 900}, {"fromMe", true}, {"kind", "text"}, {"body", "第一句"}}}});
    slow.delayMs = 400;
    f.service->scriptOnce("POST", QStringLiteral("/api/messages"), slow);
    chat->input->setText(QStringLiteral("第一句"));
    QTest::keyClick(chat->input, Qt::Key_Return);
    QTest::keyClick(chat->input, Qt::Key_Return);  // refused while the first is in flight
    // Moves the cursor to the end without selecting. The input then holds "第一句，还有", and when the
    // answer comes, only the sent part "第一句" is taken from its front, leaving "，还有".
    chat->input->end(false);
    chat->input->insert(QStringLiteral("，还有"));
    ReplyCounter sends(f.window->m_network, QStringLiteral("/api/messages"));
    QVERIFY(sends.waitFor(1));
    // Time for a wrongly accepted second send to reach the service before the requests are
    // counted.
    QTest::qWait(100);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 1);
    QCOMPARE(chat->input->text(), QStringLiteral("，还有"));
    QCOMPARE(bubbleTexts(chat), QStringList{QStringLiteral("第一句")});
    QVERIFY(chat->sendButton->isEnabled());
}

void TestPrivateChat::failedSendKeepsTheText()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    f.service->scriptOnce("POST", QStringLiteral("/api/messages"),
                          FakeHttpServer::jsonReply(429, {{"ok", false}, {"error", "说得太快了"}}));
    chat->input->setText(QStringLiteral("留着"));
    chat->sendText();
    // The box shows the "error" text of the answer itself. Since a bubble is made from a
    // successful answer, there is none to take back, and the text stays in the input for another
    // try.
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("私聊"), QStringLiteral("说得太快了")), 1);
    QCOMPARE(chat->input->text(), QStringLiteral("留着"));
    QVERIFY(chat->sendButton->isEnabled());
    QVERIFY(bubbleTexts(chat).isEmpty());
}

void TestPrivateChat::firstLoadFailureAndPeerAvatar()
{
    // The bytes need not be an image: this test and the next count avatar requests and never look
    // at the picture.
    f.service->setUserAvatar(f.bob, QByteArray("not really a picture"));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("你好"));
    f.service->scriptOnce("GET", QStringLiteral("/api/messages"),
                          FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "服务忙"}}));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QCOMPARE(chat->statusLabel->text(), QStringLiteral("加载失败：服务忙"));
    QVERIFY(!chat->statusLabel->isHidden());

    // The next tick loads; the peer's avatar was never read, so it stays
    // the initials and nothing is downloaded.
    chat->pollTick();
    // A failed first load doesn't stop the polling: the next tick brings the message and hides the
    // status line again.
    QTRY_COMPARE(bubbleTexts(chat), QStringList{QStringLiteral("你好")});
    QVERIFY(chat->statusLabel->isHidden());
    // A download would start from the event loop, so it gets some time before its absence is
    // checked.
    QTest::qWait(100);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/users/%1/avatar").arg(f.bob)), 0);
}

void TestPrivateChat::peerAvatarFromTheFirstLoad()
{
    f.service->setUserAvatar(f.bob, QByteArray("not really a picture"));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("你好"));
    QVERIFY(f.openChat());
    // The counterpart of the test above: when the first load succeeds, it brings the peer's avatar
    // data and the picture is fetched.
    QTRY_COMPARE(f.requestsTo("GET", QStringLiteral("/api/users/%1/avatar").arg(f.bob)), 1);
}

void TestPrivateChat::overlappingPollSendsNoSecondLoad()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    auto slow = FakeHttpServer::jsonReply(200, {{"ok", true}, {"messages", QJsonArray{}}});
    slow.delayMs = 500;
    f.service->scriptOnce("GET", QStringLiteral("/api/messages"), slow);
    // Drops the opening's own requests from the log, so the counts below belong to the two ticks.
    f.service->clearRequests();
    ReplyCounter loads(f.window->m_network, QStringLiteral("/api/messages"));
    chat->pollTick();
    // The flag is set inside pollTick() itself, before any answer, so a second call right after it
    // already sees a load running.
    QVERIFY(chat->loading);
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    // The guard covers the message list alone: two ticks give two state requests but one list
    // request. Paths are counted exactly, so the state requests don't add to "/api/messages".
    QTRY_COMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/state")), 2);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages")), 1);
    // The flag must fall again with the answer. Left set, it would make the later ticks skip the
    // list and new messages would stop appearing.
    QVERIFY(!chat->loading);
}

void TestPrivateChat::markupShowsLiterally()
{
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("<b>x</b>"));
    // A closing tag would put a slash into the name, and the window shows file names without their
    // folders, so the name repeats the opening tag.
    f.service->sendMedia(f.bob, f.alice, QStringLiteral("file"), QByteArray("data"), 0, QStringLiteral("<u>y<u>.txt"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QCOMPARE(bubbleTexts(chat), QStringList{QStringLiteral("<b>x</b>")});
    // QLabel::text() returns the source string even when the label renders it as rich text, so
    // comparing texts isn't enough. With the default Qt::AutoText such strings could be taken for
    // markup, hence the check of the format.
    for (QLabel *label : chat->column->findChildren<QLabel *>()) {
        if (label->text().contains(QLatin1Char('<'))) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }
    bool nameShown = false;
    for (QLabel *label : chat->column->findChildren<QLabel *>())
        nameShown |= label->text() == QLatin1String("<u>y<u>.txt");
    // Collected for the failure message, to show which labels were there if the name isn't found.
    QStringList all;
    for (QLabel *label : chat->column->findChildren<QLabel *>())
        all.append(label->text());
    QVERIFY2(nameShown, qPrintable(all.join("|")));
}

void TestPrivateChat::bubbleKinds()
{
    // Message objects as a service could send them, through a scripted list.
    const QJsonArray list{
        QJsonObject{{"id", 41}, {"kind", "text"}, {"body", "【合并转发】和阿博的聊天记录\n阿博：在吗\n我：在"}},
        QJsonObject{{"id", 42}, {"kind", "file"}, {"body", "【合并转发】不是卡片"}},
        QJsonObject{{"id", 43}, {"fromMe", true}, {"kind", "sticker"}},
        QJsonObject{{"id", 44}, {"kind", "file"}, {"fileName", "docs/季度报告-最终版-真的最终版-不改了.pdf"}},
        QJsonObject{{"id", 0}, {"body", "没有编号"}},
        QJsonObject{{"body", "也没有编号"}, {"fromMe", true}},
    };
    // The list goes through the first load, so these objects reach the window unchecked by the
    // service, with ids and fields left out.
    f.service->scriptOnce("GET", QStringLiteral("/api/messages"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"messages", list}}));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);

    auto *card = chat->rows->value(41)->findChild<QPushButton *>(QStringLiteral("mergedForwardCard"));
    QVERIFY(card);
    // The first line of the body becomes the title and the lines after it are counted: "阿博：在吗" and
    // "我：在" give "共 2 条".
    QCOMPARE(card->text(), QStringLiteral("合并转发的聊天记录\n【合并转发】和阿博的聊天记录\n共 2 条 · 点击查看"));
    // The prefix makes a card only for a text message. Message 42 starts with the same characters
    // but is of kind "file", and having no file name it shows its body as a plain bubble.
    QVERIFY(!chat->rows->value(42)->findChild<QPushButton *>(QStringLiteral("mergedForwardCard")));
    QCOMPARE(bubbleTexts(chat), (QStringList{QStringLiteral("【合并转发】不是卡片"), QStringLiteral("没有编号"),
                                             QStringLiteral("也没有编号")}));

    // An unknown kind without body: only the avatar and the read mark.
    QWidget *unknown = chat->rows->value(43);
    QCOMPARE(unknown->findChildren<QPushButton *>().size(), 0);
    QVERIFY(unknown->findChild<QLabel *>(QStringLiteral("commAvatar")));
    QCOMPARE(chat->readMarks.value(43)->text(), QStringLiteral("未读"));

    // A file without size: its name without folders, elided, "文件" as size.
    QWidget *file = chat->rows->value(44);
    QStringList texts;
    for (QLabel *label : file->findChildren<QLabel *>())
        texts.append(label->text());
    QVERIFY(texts.contains(QStringLiteral("文件")));
    bool elided = false;
    // The same label must have the ellipsis and no slash. Checked apart, an uncut "docs/…" in one
    // label and an ellipsis in another would pass.
    for (QLabel *label : file->findChildren<QLabel *>())
        elided |= label->text().contains(QChar(0x2026)) && !label->text().contains(QLatin1Char('/'));
    QVERIFY(elided);

    // Messages without an id are shown but never registered.
    QCOMPARE(chat->rows->size(), 4);
    QVERIFY(!chat->rows->contains(0));
    QCOMPARE(chat->lastId, 44);
    // Two of the messages are own ones, 43 and the last without an id, and only 43 gets a
    // registered mark.
    QVERIFY(chat->readMarks.size() == 1);
}

void TestPrivateChat::bubblesWearTheirSide_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("mist") << "mist";
    QTest::newRow("starry") << "starry";
}

void TestPrivateChat::bubblesWearTheirSide()
{
    QFETCH(QString, theme);
    // Set before the window opens, so that the window is built with this theme's colours.
    f.window->m_theme = theme;
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("对方"));
    f.service->sendMessage(f.alice, f.bob, QStringLiteral("自己"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    auto bubble = [chat](const QString &text) -> QLabel * {
        for (QLabel *label : chat->column->findChildren<QLabel *>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    QLabel *peer = bubble(QStringLiteral("对方"));
    QLabel *own = bubble(QStringLiteral("自己"));
    QVERIFY(peer && own);
    // The bubbles are grabbed as pixels below, so they have to be laid out and shown first.
    QTRY_VERIFY(peer->isVisible() && own->isVisible());
    // A point inside the padding, away from the text and the rounded corners.
    auto ground = [](QLabel *label) {
        return label->grab().toImage().pixelColor(label->width() / 2, 4);
    };
    // Allows 12 steps in each channel: 200 against 212 is near, 200 against 213 is not.
    auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 && qAbs(a.blue() - b.blue()) <= 12;
    };
    const QColor peerGround = ground(peer);
    QVERIFY2(near(peerGround, QColor::fromString(chat->colours.cardAlt)), qPrintable(peerGround.name()));
    // The own bubble runs from the accent to its deep shade.
    const QColor ownGround = ground(own);
    const QColor accent = QColor::fromString(chat->colours.accent);
    const QColor deep = QColor::fromString(chat->colours.accentDeep);
    // The sampled point lies somewhere within the gradient, so each channel is checked against a
    // range and not a value. min and max are needed because the deep shade may be higher or lower
    // than the accent in a channel.
    auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 12 && v <= std::max(a, b) + 12; };
    QVERIFY2(between(ownGround.red(), accent.red(), deep.red()) && between(ownGround.green(), accent.green(), deep.green())
                 && between(ownGround.blue(), accent.blue(), deep.blue()),
             qPrintable(ownGround.name()));
    // Rules out that both sides got the same ground and passed by the tolerances alone.
    QVERIFY(!near(ownGround, peerGround));
}

void TestPrivateChat::dividersFollowFiveMinutes()
{
    // A day back, so that the divider text begins with "昨天".
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
    // The gaps are 299, 299, 300 and -600 seconds. The gap counts from the previous message and
    // not from the last divider: 598 is almost ten minutes after the divider at 0 and still gets
    // none, because 299 is just 299 seconds before it.
    const int seconds[] = {0, 299, 598, 898, 898 - 600};
    for (int s : seconds) {
        f.service->setNow(start.addSecs(s));
        f.service->sendMessage(f.bob, f.alice, QString::number(s));
    }
    f.service->setNow(QDateTime());
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // Dividers before 0 (the first), before 898 (300 s after 598); the
    // ones 299 s apart and the one going backwards get none.
    QStringList layout;
    // A message row is told from a divider by its avatar, so the column can be read as a string of
    // "m" and "d".
    for (QWidget *row : columnRows(chat))
        layout.append(row->findChild<QLabel *>(QStringLiteral("commAvatar")) ? QStringLiteral("m") : QStringLiteral("d"));
    QCOMPARE(layout.join(QString()), QStringLiteral("dmmmdmm"));
    QWidget *first = columnRows(chat).first();
    QVERIFY(first->findChild<QLabel *>()->text().startsWith(QStringLiteral("昨天 ")));
}

void TestPrivateChat::draftRoundTrip()
{
    chatscenario::draftRoundTrip(f, [this] { return f.openChat(); }, f.bob, false);
    // After the round trip the stored entry itself must be gone, not just empty.
    QVERIFY(!QSettings().contains(chatLocalKey(QStringLiteral("draft"), f.alice, f.bob)));
}

void TestPrivateChat::moreMenu()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // The cast is unchecked and holds because this window was opened for a private chat.
    auto &conversation = static_cast<PrivateConversation &>(chat->conversation());
    // Starts as the opposite of what the first click expects, so the check fails if the handler
    // below never saw this menu.
    bool resetEnabled = true;
    bool muteChecked = false;
    // The states are read while the menu is being requested, before the choice takes effect. So
    // the first click sees the mute entry unchecked and the second sees it checked, although each
    // click then flips it.
    f.onRequest = [&](const modal::Request &request) {
        if (request.kind == modal::Kind::Menu && request.menu == conversation.moreMenu) {
            resetEnabled = conversation.resetWallpaperAction->isEnabled();
            muteChecked = conversation.muteAction->isChecked();
        }
    };
    QStringList texts;
    for (QAction *action : conversation.moreMenu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"查找聊天记录", "-", "消息免打扰", "-", "设置聊天壁纸…", "恢复默认壁纸"}));

    f.menuChoices = {QStringLiteral("消息免打扰")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QVERIFY(!resetEnabled);
    QVERIFY(!muteChecked);
    QVERIFY(chatMuted(f.alice, f.bob, false));

    f.menuChoices = {QStringLiteral("消息免打扰")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QVERIFY(muteChecked);
    QVERIFY(!chatMuted(f.alice, f.bob, false));
    // Switching the mute off leaves an entry in the settings, so the key alone doesn't mean muted;
    // its value has to be read.
    QVERIFY(QSettings().contains(chatLocalKey(QStringLiteral("mute"), f.alice, f.bob)));

    // Dismissed: nothing changes.
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QVERIFY(!chatMuted(f.alice, f.bob, false));

    // A stored wallpaper enables the reset, which removes it.
    setChatWallpaperFile(f.alice, f.bob, false, QStringLiteral("/nowhere/gone.png"));
    // The stored path points to no real file. The reset entry goes by what is stored, so a
    // wallpaper whose file has vanished can still be removed.
    f.menuChoices = {QStringLiteral("恢复默认壁纸")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QVERIFY(resetEnabled);
    QVERIFY(chatWallpaperFile(f.alice, f.bob, false).isEmpty());
}

void TestPrivateChat::copyEntryOfTheRowMenu()
{
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("抄下来"));
    f.service->sendMedia(f.bob, f.alice, QStringLiteral("video"), QByteArray("v"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QLabel *text = nullptr;
    for (QLabel *label : chat->column->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("抄下来"))
            text = label;
    QVERIFY2(text, qPrintable(bubbleTexts(chat).join("|")));
    QStringList offered;
    // Records the entries of each menu asked for, whatever the choice made in it. The list is
    // cleared before the second menu so the two don't mix.
    f.onRequest = [&](const modal::Request &request) {
        if (request.kind == modal::Kind::Menu)
            for (QAction *action : request.menu->actions())
                offered.append(action->text());
    };
    f.menuChoices = {QStringLiteral("复制")};
    // Emitted directly instead of a right click. The menu is answered within the call, so the
    // clipboard can be compared on the next lines without waiting.
    emit text->customContextMenuRequested(QPoint(4, 4));
    QCOMPARE(offered.first(), QStringLiteral("复制"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("抄下来"));

    // The video has nothing to copy.
    offered.clear();
    // The text bubble is a label, so the push button found in the column is the video's.
    auto *video = chat->column->findChild<QPushButton *>();
    QVERIFY(video);
    emit video->customContextMenuRequested(QPoint(4, 4));
    // Makes sure a menu was shown at all; with an empty list the check for the missing entry would
    // pass for nothing.
    QVERIFY(!offered.isEmpty());
    QVERIFY(!offered.contains(QStringLiteral("复制")));
}

void TestPrivateChat::closingWhileRequestsRunDoesNothingLater_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("first load") << "load";
    QTest::newRow("poll") << "poll";
    QTest::newRow("text send") << "text";
    QTest::newRow("sticker list") << "stickers";
}

void TestPrivateChat::closingWhileRequestsRunDoesNothingLater()
{
    QFETCH(QString, what);
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("旧的"));
    const QJsonObject message{{"id", 777}, {"fromMe", false}, {"kind", "text"}, {"body", "迟到的"}};
    // Holds the answer back for 600 ms, long enough to close the window while the request is still
    // out.
    auto late = [](const QJsonObject &object) {
        auto reply = FakeHttpServer::jsonReply(200, object);
        reply.delayMs = 600;
        return reply;
    };
    QString path = QStringLiteral("/api/messages");
    ChatWindow *chat = nullptr;
    if (what == QLatin1String("load")) {
        f.service->scriptOnce("GET", path, late({{"ok", true}, {"messages", QJsonArray{message}}}));
        // f.openChat() returns with the first load done, so this case opens the window directly
        // and catches it while that load is running.
        f.window->openChatDialog(f.bob, QStringLiteral("阿博"));
        chat = f.chat();
    } else {
        chat = f.openChat();
        QVERIFY(chat);
        if (what == QLatin1String("poll")) {
            f.service->scriptOnce("GET", path, late({{"ok", true}, {"messages", QJsonArray{message}}}));
            chat->pollTick();
        } else if (what == QLatin1String("text")) {
            // A failed send shows a warning box while the window lives, as
            // failedSendKeepsTheText() checks. Here the same kind of answer must show none.
            f.service->scriptOnce("POST", path, late({{"ok", false}, {"error", "失败也不该弹窗"}}));
            chat->input->setText(QStringLiteral("发出去"));
            chat->sendText();
        } else {
            path = QStringLiteral("/api/stickers");
            f.service->scriptOnce("GET", path, late({{"ok", true}, {"stickers", QJsonArray{}}}));
            // Switching to this tab asks for the sticker list, so the path to wait for changes
            // too.
            chat->stickerTabs->setCurrentIndex(1);
        }
    }
    QVERIFY(chat);
    // Watches the main window's network manager, which outlives the chat window, so the reply can
    // be counted after the chat is gone.
    ReplyCounter replies(f.window->m_network, path);
    chat->close();
    QTRY_VERIFY(!f.chat());
    QVERIFY(replies.waitFor(1));
    // Gives whatever still reacts to the answer time to run. A box would be counted below, and a
    // handler touching the deleted window could crash the test.
    QTest::qWait(50);
    QCOMPARE(f.messageBoxes(), 0);
}

// The .moc file is included below because the Q_OBJECT class is declared in a .cpp file, so its
// meta-object code has to be compiled in the same unit.
LOOMERY_TEST_MAIN(TestPrivateChat)

#include "tst_privatechat.moc"
