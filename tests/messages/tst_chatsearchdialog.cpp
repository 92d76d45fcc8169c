// The in-chat search of a private chat against the fake community service,
// with a stand-in chat window of the same shape (a scroll area whose column
// holds one row per loaded message, and the row map the search reads), and
// with a real chat window over a long conversation, whose rows exist only
// around the view.

#include "inboxwindow.h"
#include "chat/chatwindow.h"
#include "messages/chatsearchdialog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>

using namespace inbox;

namespace {

// Offsets are added as seconds and may pass the hour: at(20) is 08:20 and at(100) is 09:40, both
// UTC. Fixed times let a test work out the text a hit must show.
QDateTime at(int minutes)
{
    return QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()).addSecs(minutes * 60);
}

// Expected texts go through the machine's own time zone, so the comparisons hold wherever the
// tests run.
QString local(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Types the text key by key, as a keyboard would.
void typeText(QWidget *widget, const QString &text)
{
    // The line edit inserts the text carried by the event, so an unknown key code is enough.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Searches at once, as Return does.
void searchFor(ChatSearchDialog *dialog, const QString &text)
{
    dialog->input()->setText(text);
    QTest::keyClick(dialog->input(), Qt::Key_Return);
}

// A chat window: rows of 60 pixels in a column inside a 300 pixel high view.
struct StandInChat
{
    // The dialog opened on this chat is found among this widget's children, so destroying the
    // struct takes the dialog along. The tests declare the struct after the MainWindow, so it goes
    // first.
    QWidget window;
    QScrollArea *scroll = nullptr;
    QWidget *column = nullptr;
    ChatRowMap rows = std::make_shared<ChatRowIndex>();

    // Rows stand from top to bottom in the order of messageIds. Twelve of them need 12 + 12 * 60 +
    // 11 * 14 + 12 = 898 pixels, about three times the view, and the second row starts at 12 + 60
    // + 14 = 86.
    explicit StandInChat(const QList<int> &messageIds)
    {
        auto *layout = new QVBoxLayout(&window);
        scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        column = new QWidget;
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(10, 12, 10, 12);
        columnLayout->setSpacing(14);
        for (int id : messageIds) {
            auto *row = new QLabel(QStringLiteral("消息 %1").arg(id), column);
            row->setFixedHeight(60);
            columnLayout->addWidget(row);
            rows->insert(id, row);
        }
        columnLayout->addStretch(1);
        scroll->setWidget(column);
        layout->addWidget(scroll);
        window.resize(420, 320);
        window.show();
    }
};

}  // namespace

class TestChatSearchDialog : public InboxTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusedWhenNotSignedIn_data();
    void refusedWhenNotSignedIn();
    void typingSearchesAfterAPauseAndListsThisPeersHits();
    void otherConversationsAndGroupsAreNeverListed();
    void withoutANameThePeerIsAFriend();
    void ampersandsMakeNoShortcut();
    void jumpScrollsHighlightsAndCloses();
    void aHitNotLoadedYetSaysSo();
    void aHitWithoutARowInALongChatGetsItsRow();
    void failureShowsTheServiceText();
    void onlyTheLatestSearchAnswerShows();

private:
    // Returns null when no dialog was made, which the refusal test relies on; the other tests sign
    // in first.
    ChatSearchDialog *open(MainWindow &window, StandInChat &chat, const QString &name);
    int searchRequests() const;

    // Index i holds the message sent at at(i), from alice for even i and from bob for odd i. The
    // apple texts are at 1 and 10.
    QList<int> m_bobIds;  // the messages with bob, oldest first
    int m_fileId = 0;
};

void TestChatSearchDialog::init()
{
    startInbox();
    // QtTest runs all test functions on one object. Without this the ids of the previous test
    // would stay in front, and m_bobIds[1] would name one of its messages.
    m_bobIds.clear();
    for (int i = 0; i < 12; ++i) {
        // The clock is set before the message is sent, because the times shown in the hits are
        // later compared with at(i).
        m_service->setNow(at(i));
        const bool mine = i % 2 == 0;
        // The outer spaces must be gone from the hits. The numbers stop at 11, so a search for "闲聊
        // 3" or "闲聊 5" matches exactly one message.
        const QString text = i == 1 || i == 10 ? QStringLiteral("  买苹果了吗 ") : QStringLiteral("闲聊 %1").arg(i);
        m_bobIds.append(mine ? m_service->sendMessage(m_alice, m_bob, text)
                             : m_service->sendMessage(m_bob, m_alice, text));
    }
    m_service->setNow(at(20));
    // The search word occurs only in the file name, so this message is a hit that has no text to
    // show.
    m_fileId = m_service->sendMedia(m_bob, m_alice, QStringLiteral("file"), QByteArray("list"), 0,
                                    QStringLiteral("苹果清单.txt"), QStringLiteral("text/plain"));
    // This message and the group message below hold both fruit words but lie outside the chat with
    // bob. A search that did not filter by conversation would list them.
    m_service->sendMessage(m_carol, m_alice, QStringLiteral("苹果和香蕉"));
    const int room = m_service->createGroup(m_bob, QStringLiteral("水果群"), {m_alice});
    m_service->sendGroupMessage(room, m_bob, QStringLiteral("香蕉和苹果"));
}

void TestChatSearchDialog::cleanup()
{
    stopInbox();
}

ChatSearchDialog *TestChatSearchDialog::open(MainWindow &window, StandInChat &chat, const QString &name)
{
    window.openChatSearchDialog(m_bob, name, chat.rows, chat.scroll, chat.column);
    return chat.window.findChild<ChatSearchDialog *>();
}

int TestChatSearchDialog::searchRequests() const
{
    int n = 0;
    for (const auto &request : m_service->requests())
        n += request.path == QLatin1String("/api/messages/search");
    return n;
}

void TestChatSearchDialog::refusedWhenNotSignedIn_data()
{
    addSignedOutRows();
}

void TestChatSearchDialog::refusedWhenNotSignedIn()
{
    MainWindow window;
    applySignedOutRow(window);
    StandInChat chat(m_bobIds);
    QVERIFY(!open(window, chat, QStringLiteral("阿博")));
    // The count comes first: a failed QCOMPARE leaves the function, so the entry read below is
    // sure to exist.
    QCOMPARE(m_seen.size(), 1);
    QCOMPARE(m_seen[0].kind, modal::Kind::Information);
    QCOMPARE(m_seen[0].parent, &chat.window);
    QCOMPARE(m_seen[0].title, QStringLiteral("社区未连接"));
    QCOMPARE(m_seen[0].text, QStringLiteral("登录社区之后才能查找聊天记录。"));
}

void TestChatSearchDialog::typingSearchesAfterAPauseAndListsThisPeersHits()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    StandInChat chat(m_bobIds);
    ChatSearchDialog *dialog = open(window, chat, QStringLiteral("阿博"));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("查找聊天记录"));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->size(), QSize(440, 520));
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->input()->placeholderText(), QStringLiteral("搜索和 阿博 的聊天记录"));
    QCOMPARE(dialog->status()->text(), QStringLiteral("输入关键字，回车查找"));

    // Note when the search reaches the service and what the dialog says then.
    QElapsedTimer sinceLastKey;
    qint64 arrivedAfter = -1;
    QString statusThen;
    // The status is noted at the moment of arrival, because the answer soon replaces it. With the
    // dialog as context object the connection ends when the dialog is destroyed.
    connect(m_service, &FakeHttpServer::requestReceived, dialog, [&](const FakeHttpServer::RecordedRequest &request) {
        if (request.path == QLatin1String("/api/messages/search")) {
            arrivedAfter = sinceLastKey.elapsed();
            statusThen = dialog->status()->text();
        }
    });
    typeText(dialog->input(), QStringLiteral("苹果"));
    // The clock starts once the last key has been handled, so the measured wait can come out
    // slightly shorter than the dialog's own pause. The check below is therefore a lower bound in
    // milliseconds.
    sinceLastKey.start();
    QCOMPARE(dialog->status()->text(), QStringLiteral("输入关键字，回车查找"));
    QTRY_VERIFY(arrivedAfter >= 0);
    QVERIFY2(arrivedAfter >= 330, qPrintable(QString::number(arrivedAfter)));
    QCOMPARE(statusThen, QStringLiteral("正在查找…"));
    // The three are messages 1 and 10 and the file, which is found by its name.
    QTRY_COMPARE(dialog->status()->text(), QStringLiteral("找到 3 条，点击可定位"));
    // Two keys led to one search for the whole word, so the first key alone must not send
    // anything.
    QCOMPARE(searchRequests(), 1);
    QCOMPARE(m_service->lastRequest().queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
             QStringLiteral("苹果"));

    // The service's order (newest first); the own message reads "我".
    const QList<QPushButton *> hits = dialog->hitButtons();
    QCOMPARE(hits.size(), 3);
    // The first line names the sender and the local time, the second the content. The file has no
    // text, so a fixed note takes its place.
    QCOMPARE(hits[0]->text(), QStringLiteral("阿博 · %1\n[非文字消息]").arg(local(at(20))));
    QCOMPARE(hits[1]->text(), QStringLiteral("我 · %1\n买苹果了吗").arg(local(at(10))));
    QCOMPARE(hits[2]->text(), QStringLiteral("阿博 · %1\n买苹果了吗").arg(local(at(1))));
    QCOMPARE(hits[0]->toolTip(), QStringLiteral("点击定位到这条消息"));
    QVERIFY(hits[0]->minimumHeight() >= 52);
    QCOMPARE(hits[0]->styleSheet(), ChatSearchDialog::hitStyle(window.m_theme));

    // Clearing the field empties the list without a request.
    dialog->input()->clear();
    QTRY_COMPARE(dialog->status()->text(), QStringLiteral("输入关键字，回车查找"));
    QTRY_VERIFY(dialog->hitButtons().isEmpty());
    QCOMPARE(searchRequests(), 1);
}

void TestChatSearchDialog::otherConversationsAndGroupsAreNeverListed()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    StandInChat chat(m_bobIds);
    ChatSearchDialog *dialog = open(window, chat, QStringLiteral("阿博"));
    // Only carol's message and the group message hold this word, so the list stays empty although
    // the service has messages that contain it.
    searchFor(dialog, QStringLiteral("香蕉"));
    QTRY_COMPARE(dialog->status()->text(), QStringLiteral("没有找到相关聊天记录"));
    QVERIFY(dialog->hitButtons().isEmpty());
}

void TestChatSearchDialog::withoutANameThePeerIsAFriend()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    StandInChat chat(m_bobIds);
    // A name made of spaces counts as no name. The replacement must appear both in the placeholder
    // and, since message 3 is from bob, as the sender of the hit.
    ChatSearchDialog *dialog = open(window, chat, QStringLiteral("  "));
    QCOMPARE(dialog->input()->placeholderText(), QStringLiteral("搜索和 好友 的聊天记录"));
    searchFor(dialog, QStringLiteral("闲聊 3"));
    QTRY_COMPARE(dialog->hitButtons().size(), 1);
    QCOMPARE(dialog->hitButtons()[0]->text(), QStringLiteral("好友 · %1\n闲聊 3").arg(local(at(3))));
}

void TestChatSearchDialog::ampersandsMakeNoShortcut()
{
    m_service->sendMessage(m_bob, m_alice, QStringLiteral("猫&狗"));
    MainWindow window;
    signIn(window, *m_service, m_alice);
    StandInChat chat(m_bobIds);
    ChatSearchDialog *dialog = open(window, chat, QStringLiteral("A&B"));
    searchFor(dialog, QStringLiteral("猫&狗"));
    QTRY_COMPARE(dialog->hitButtons().size(), 1);
    // Qt takes a single ampersand in a button's text as the mark of a shortcut, so "A&B" would
    // claim Alt+B. Doubling it shows one plain ampersand and leaves the shortcut empty.
    QCOMPARE(dialog->hitButtons()[0]->shortcut(), QKeySequence());
    QVERIFY(dialog->hitButtons()[0]->text().startsWith(QStringLiteral("A&&B · ")));
}

void TestChatSearchDialog::jumpScrollsHighlightsAndCloses()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    StandInChat chat(m_bobIds);
    QScrollBar *bar = chat.scroll->verticalScrollBar();
    // The scroll range is known only once the shown window has been laid out, hence the wait. 898
    // pixels of rows less a view of about 300 leave roughly 600.
    QTRY_VERIFY(bar->maximum() > 300);
    bar->setValue(bar->maximum());
    // A QPointer turns null when the dialog is destroyed, which is how its closing is noticed
    // further down.
    QPointer<ChatSearchDialog> dialog = open(window, chat, QStringLiteral("阿博"));
    searchFor(dialog, QStringLiteral("苹果"));
    QTRY_COMPARE(dialog->hitButtons().size(), 3);

    // The oldest hit: the second row, far above the view.
    QWidget *row = chat.rows->value(m_bobIds[1]);
    // Hits run from newest to oldest, so index 2 is message 1, whose row was looked up above.
    dialog->hitButtons()[2]->click();
    // The row at 86 puts the bar at 6, leaving 80 pixels above the row. The first row, at 12,
    // would give a negative value, hence the floor of 0. No waiting here: the click itself must
    // scroll.
    QCOMPARE(bar->value(), std::max(0, row->y() - 80));
    QWidget *highlight = nullptr;
    // The highlight lies in the column beside the rows and lets the mouse through. The plain row
    // labels lack that attribute, so it tells the two apart.
    for (QWidget *widget : chat.column->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (widget->testAttribute(Qt::WA_TransparentForMouseEvents))
            highlight = widget;
    QVERIFY(highlight);
    QCOMPARE(highlight->geometry(), row->geometry().adjusted(-4, -2, 4, 2));
    QVERIFY(highlight->isVisible());
    QTRY_VERIFY(!dialog);

    const QPointer<QWidget> lit(highlight);
    QTRY_VERIFY_WITH_TIMEOUT(!lit, 5000);
    QVERIFY(row);
}

void TestChatSearchDialog::aHitNotLoadedYetSaysSo()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    // The oldest apple message is not loaded; the file's row was removed.
    StandInChat chat(m_bobIds.mid(2));
    // The row is added and destroyed at once, so the dialog meets an id whose widget is gone. It
    // must treat this like an id that was never added.
    chat.rows->insert(m_fileId, new QLabel(chat.column));
    delete chat.rows->value(m_fileId).data();
    ChatSearchDialog *dialog = open(window, chat, QStringLiteral("阿博"));
    searchFor(dialog, QStringLiteral("苹果"));
    QTRY_COMPARE(dialog->hitButtons().size(), 3);
    // Index 2 is the apple message left out of the chat, index 0 the file with the destroyed row.
    // The dialog has to stay open after the first click for the second to be possible.
    for (int index : {2, 0}) {
        dialog->hitButtons()[index]->click();
        QCOMPARE(dialog->status()->text(), QStringLiteral("这条消息在更早的记录里，先在聊天里向上翻加载后再试。"));
        QVERIFY(dialog->isVisible());
    }
}

void TestChatSearchDialog::aHitWithoutARowInALongChatGetsItsRow()
{
    // 700 more messages; the chat loads the newest 600 and makes rows only
    // for the newest few dozen.
    QList<int> ids;
    for (int i = 0; i < 700; ++i) {
        m_service->setNow(at(100 + i));
        const QString text = i == 50 || i == 400 ? QStringLiteral("暗号 %1").arg(i) : QStringLiteral("长聊 %1").arg(i);
        ids.append(i % 3 ? m_service->sendMessage(m_bob, m_alice, text) : m_service->sendMessage(m_alice, m_bob, text));
    }
    // The conversation holds 12 + 1 + 700 messages, so the newest 600 are ids[100] to ids[699].
    // That leaves ids[50] out, while ids[400] is loaded but far above the view.
    m_service->setMessageListLimit(600);
    MainWindow window;
    signIn(window, *m_service, m_alice);
    window.openChatDialog(m_bob, QStringLiteral("阿博"));
    auto *chat = window.findChild<ChatWindow *>();
    QVERIFY(chat);
    // Without the timer no poll can bring in messages or move rows while positions are being
    // compared.
    chat->pollTimer->stop();
    QTRY_VERIFY(!chat->loading && chat->rowsSettled());
    QCOMPARE(chat->shownMessages(), 600);
    const int held = ids[400];
    // Makes sure the row is really missing beforehand; otherwise the jump below would not show
    // that rows are made on demand.
    QVERIFY(!chat->rows->contains(held));
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());

    window.openChatSearchDialog(m_bob, QStringLiteral("阿博"), chat->rows, chat->scrollArea, chat->column);
    QPointer<ChatSearchDialog> dialog = chat->findChild<ChatSearchDialog *>();
    QVERIFY(dialog);
    searchFor(dialog, QStringLiteral("暗号"));
    QTRY_COMPARE(dialog->hitButtons().size(), 2);

    // The older hit was never loaded: the dialog says so and stays.
    dialog->hitButtons()[1]->click();
    QCOMPARE(dialog->status()->text(), QStringLiteral("这条消息在更早的记录里，先在聊天里向上翻加载后再试。"));
    QVERIFY(dialog->isVisible());

    // The newer one is held without a row: it gets its row, the view goes
    // there 80 pixels below the top, the row lights up and the dialog closes.
    dialog->hitButtons()[0]->click();
    // Read straight after the click, without running the event loop, so the row must have been
    // made during the click.
    QWidget *row = chat->rows->value(held);
    QVERIFY(row);
    QCOMPARE(bar->value(), std::max(0, row->y() - 80));
    QLabel *bubble = nullptr;
    // The message text is recognised as the label that wraps its words, because a row may hold
    // other labels too.
    for (QLabel *label : row->findChildren<QLabel *>())
        if (label->wordWrap())
            bubble = label;
    QVERIFY(bubble);
    QCOMPARE(bubble->text(), QStringLiteral("暗号 400"));
    QWidget *highlight = nullptr;
    for (QWidget *widget : chat->column->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (widget->testAttribute(Qt::WA_TransparentForMouseEvents))
            highlight = widget;
    QVERIFY(highlight);
    QCOMPARE(highlight->geometry(), row->geometry().adjusted(-4, -2, 4, 2));
    QTRY_VERIFY(!dialog);
    const QPointer<QWidget> lit(highlight);
    QTRY_VERIFY_WITH_TIMEOUT(!lit, 5000);
    // The view stays there, with rows around it, no more than the bound.
    QTRY_VERIFY(chat->rowsSettled());
    // Rows around the target may be made or dropped while things settle, so the position is worked
    // out again from where the row lies now.
    QCOMPARE(bar->value(), std::max(0, row->y() - 80));
    QVERIFY(chat->builtRows() <= ChatWindow::KeptRows);
    QVERIFY(chat->rows->contains(ids[399]) && chat->rows->contains(ids[401]));
    chat->close();
}

void TestChatSearchDialog::failureShowsTheServiceText()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    StandInChat chat(m_bobIds);
    ChatSearchDialog *dialog = open(window, chat, QStringLiteral("阿博"));
    // The scripted answer serves one request only and must be in place before the search is sent.
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/search"),
                          FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "<b>搜索坏了</b>"}}));
    searchFor(dialog, QStringLiteral("苹果"));
    QTRY_COMPARE(dialog->status()->text(), QStringLiteral("查找失败：<b>搜索坏了</b>"));
    // The service's text contains tags. As plain text they appear literally instead of being
    // rendered as bold.
    QCOMPARE(dialog->status()->textFormat(), Qt::PlainText);
    QVERIFY(dialog->hitButtons().isEmpty());
}

void TestChatSearchDialog::onlyTheLatestSearchAnswerShows()
{
    MainWindow window;
    signIn(window, *m_service, m_alice);
    StandInChat chat(m_bobIds);
    ChatSearchDialog *dialog = open(window, chat, QStringLiteral("阿博"));
    FakeHttpServer::ScriptedReply late = FakeHttpServer::jsonReply(
        200, {{"ok", true},
              {"private", QJsonArray{QJsonObject{{"id", m_bobIds[4]}, {"peerId", m_bob}, {"body", "迟到的 & 旧的"}}}}});
    late.delayMs = 500;
    m_service->scriptOnce("GET", QStringLiteral("/api/messages/search"), late);

    searchFor(dialog, QStringLiteral("旧的"));
    // The first search must have reached the service before the second starts. Otherwise the
    // second could take the delayed answer, which is given only once.
    QVERIFY(m_service->waitForRequests(m_service->requestCount() + 1, 10000));
    searchFor(dialog, QStringLiteral("闲聊 5"));
    // Waiting until nothing is outstanding gives the delayed answer its chance to replace the
    // newer hits; only then do the checks below mean something.
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(window), 15000);
    QCOMPARE(searchRequests(), 2);
    QCOMPARE(dialog->hitButtons().size(), 1);
    QCOMPARE(dialog->hitButtons()[0]->text(), QStringLiteral("阿博 · %1\n闲聊 5").arg(local(at(5))));
    QCOMPARE(dialog->status()->text(), QStringLiteral("找到 1 条，点击可定位"));
}

LOOMERY_TEST_MAIN(TestChatSearchDialog)
#include "tst_chatsearchdialog.moc"
