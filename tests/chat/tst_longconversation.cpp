// A long private conversation: rows are made for the newest messages when the
// window opens and for older ones as the view reaches the top (the view stays
// put), recalls and read marks reach messages that have no row yet, and a
// poll that brings many messages shows all of them in order.

#include "chat/chatfixture.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QScrollBar>

class TestLongConversation : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void olderRowsFollowTheViewUp();
    void changesReachMessagesWithoutRows();
    void bigPollShowsEverythingInOrder();
    void viewFollowsOnlyOwnMessagesWhenScrolledUp();

private:
    QList<int> sendMany(int count, const QString &prefix);
    ChatWindow *openTall();

    ChatFixture f;
};

QList<int> TestLongConversation::sendMany(int count, const QString &prefix)
{
    QList<int> ids;
    for (int i = 0; i < count; ++i)
        ids.append(i % 4 == 0 ? f.service->sendMessage(f.alice, f.bob, prefix + QString::number(i))
                              : f.service->sendMessage(f.bob, f.alice, prefix + QString::number(i)));
    return ids;
}

ChatWindow *TestLongConversation::openTall()
{
    ChatWindow *chat = f.openChat();
    if (chat)
        (void)QTest::qWaitFor([chat] { return chat->scrollArea->verticalScrollBar()->maximum() > 0; });
    return chat;
}

void TestLongConversation::olderRowsFollowTheViewUp()
{
    const QList<int> ids = sendMany(150, QStringLiteral("消息"));
    ChatWindow *chat = openTall();
    QVERIFY(chat);
    QCOMPARE(chat->shownMessages(), 150);
    QCOMPARE(chat->rows->size(), 60);
    QVERIFY(chat->rows->contains(ids.last()));
    QVERIFY(!chat->rows->contains(ids[89]));
    QVERIFY(chat->rows->contains(ids[90]));
    QCOMPARE(chat->messages.size(), 150);
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());

    // Up to the top: the next older rows come above, the view stays on the
    // row it showed.
    QWidget *topRow = chat->rows->value(ids[90]);
    bar->setValue(0);
    QTRY_COMPARE(chat->rows->size(), 84);
    QTRY_VERIFY(bar->value() > 0);
    const int shownAt = topRow->mapTo(chat->scrollArea->viewport(), QPoint(0, 0)).y();
    QVERIFY2(shownAt >= -5 && shownAt <= 40, QByteArray::number(shownAt).constData());

    // All the way up, every message has its row, in order.
    for (int round = 0; round < 10 && chat->rows->size() < 150; ++round) {
        QTRY_VERIFY(bar->value() > ChatWindow::OlderRowsMargin);
        const int before = chat->rows->size();
        bar->setValue(0);
        QTRY_VERIFY2(chat->rows->size() > before, qPrintable(QStringLiteral("%1 rows, value %2 of %3").arg(before).arg(bar->value()).arg(bar->maximum())));
    }
    QCOMPARE(chat->rows->size(), 150);
    const QStringList texts = bubbleTexts(chat);
    QCOMPARE(texts.size(), 150);
    for (int i = 0; i < 150; ++i)
        QCOMPARE(texts[i], QStringLiteral("消息%1").arg(i));
    QCOMPARE(chat->readMarks.size(), 38);
}

void TestLongConversation::changesReachMessagesWithoutRows()
{
    const QList<int> ids = sendMany(100, QStringLiteral("话"));
    ChatWindow *chat = openTall();
    QVERIFY(chat);
    const int peerOld = ids[1];
    const int ownOld = ids[4];
    const int ownOlder = ids[8];
    QVERIFY(!chat->rows->contains(peerOld) && !chat->rows->contains(ownOld));

    // Recalled and read while they have no rows.
    f.service->recallMessage(peerOld);
    f.service->recallMessage(ownOld);
    f.service->markRead(f.bob, f.alice);
    ReplyCounter states(f.window->m_network, QStringLiteral("/api/messages/state"));
    chat->pollTick();
    QVERIFY(states.waitFor(1));
    QVERIFY(!chat->messages.contains(peerOld));
    QVERIFY(!chat->messages.contains(ownOld));

    while (!chat->rows->contains(peerOld)) {
        const int before = chat->rows->size();
        chat->buildOlderRows();
        QVERIFY(chat->rows->size() > before);
    }
    auto tip = [chat](int id) {
        QLabel *label = chat->rows->value(id)->findChild<QLabel *>(QStringLiteral("chatRecallTip"));
        return label ? label->text() : QString();
    };
    QCOMPARE(tip(peerOld), QStringLiteral("对方撤回了一条消息"));
    QCOMPARE(tip(ownOld), QStringLiteral("你撤回了一条消息"));
    QCOMPARE(chat->readMarks.value(ownOlder)->text(), QStringLiteral("已读"));
    QVERIFY(!chat->readMarks.contains(ownOld));
}

void TestLongConversation::bigPollShowsEverythingInOrder()
{
    sendMany(10, QStringLiteral("旧"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    const QList<int> fresh = sendMany(150, QStringLiteral("新"));
    ReplyCounter loads(f.window->m_network, QStringLiteral("/api/messages"));
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    // A send answered while rows are still being made goes after them.
    chat->input->setText(QStringLiteral("最后一句"));
    chat->sendText();
    QTRY_COMPARE(chat->pendingRows(), 0);
    QTRY_COMPARE(chat->rows->size(), 161);
    const QStringList texts = bubbleTexts(chat);
    QCOMPARE(texts.size(), 161);
    QCOMPARE(texts[10], QStringLiteral("新0"));
    QCOMPARE(texts[159], QStringLiteral("新149"));
    QCOMPARE(texts.last(), QStringLiteral("最后一句"));
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QCOMPARE(chat->lastId, fresh.last());
}

void TestLongConversation::viewFollowsOnlyOwnMessagesWhenScrolledUp()
{
    sendMany(40, QStringLiteral("聊"));
    ChatWindow *chat = openTall();
    QVERIFY(chat);
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    const int middle = bar->maximum() / 2;
    QVERIFY(middle > ChatWindow::OlderRowsMargin);
    bar->setValue(middle);
    QVERIFY(!chat->jumpButton->isHidden());

    f.service->sendMessage(f.bob, f.alice, QStringLiteral("对方新消息"));
    ReplyCounter loads(f.window->m_network, QStringLiteral("/api/messages"));
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    QTRY_COMPARE(chat->pendingRows(), 0);
    QTest::qWait(50);
    QCOMPARE(bar->value(), middle);

    chat->input->setText(QStringLiteral("我说一句"));
    chat->sendText();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTRY_VERIFY(chat->jumpButton->isHidden());
}

LOOMERY_TEST_MAIN(TestLongConversation)

#include "tst_longconversation.moc"
