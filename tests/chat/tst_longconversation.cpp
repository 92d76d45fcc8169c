// A long private conversation: rows are made for the newest messages when the
// window opens and for older ones as the view reaches the top (the view stays
// put), recalls and read marks reach messages that have no row yet, a poll
// that brings many messages shows all of them in order, and reading back
// through a long conversation keeps a bounded number of rows: those far
// below are let go and made again, with what happened to them meanwhile.

#include "chat/chatfixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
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
    void readingBackKeepsRowsBounded();
    void textBubblesBecomeSelectableUnderTheMouse();

    // Not a check: pictures for a person to look at.
    void screenshots();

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
    // The newest ones have rows, one run of them up to the end.
    const int first = chat->builtRows();
    QVERIFY2(first >= 20 && first < 150, QByteArray::number(first).constData());
    QCOMPARE(chat->rows->size(), first);
    QVERIFY(chat->rows->contains(ids.last()));
    QVERIFY(chat->rows->contains(ids[150 - first]));
    QVERIFY(!chat->rows->contains(ids[149 - first]));
    QCOMPARE(chat->messages.size(), 150);
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());

    // Up to the top: the next older rows come above, the view stays on the
    // row it showed.
    QWidget *topRow = chat->rows->value(ids[150 - first]);
    bar->setValue(0);
    QTRY_VERIFY(chat->rows->size() > first);
    QTRY_VERIFY(bar->value() > 0);
    const int shownAt = topRow->mapTo(chat->scrollArea->viewport(), QPoint(0, 0)).y();
    QVERIFY2(shownAt >= -5 && shownAt <= 40, QByteArray::number(shownAt).constData());

    // All the way up, every message has its row, in order.
    for (int round = 0; round < 20 && chat->rows->size() < 150; ++round) {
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

void TestLongConversation::readingBackKeepsRowsBounded()
{
    f.service->setMessageListLimit(1000);
    const QList<int> ids = sendMany(1000, QStringLiteral("第"));
    ChatWindow *chat = openTall();
    QVERIFY(chat);
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());

    // Recalled and read while their rows are on screen.
    const int recalled = ids[998];
    const int ownLate = ids[996];
    QVERIFY(chat->rows->contains(recalled) && chat->readMarks.contains(ownLate));
    f.service->recallMessage(recalled);
    f.service->markRead(f.bob, f.alice);
    ReplyCounter states(f.window->m_network, QStringLiteral("/api/messages/state"));
    chat->pollTick();
    QVERIFY(states.waitFor(1));
    QTRY_COMPARE(chat->readMarks.value(ownLate)->text(), QStringLiteral("已读"));

    // Up to the very first message: the rows never grow past the bound,
    // those far below go, and the ones made are one run in order.
    const int widgetsAtStart = int(chat->findChildren<QWidget *>().size());
    int rounds = 0;
    int mostWidgets = 0;
    while (!chat->rows->contains(ids.first()) && rounds++ < 200) {
        QTRY_VERIFY(chat->rowsSettled());
        QVERIFY2(chat->builtRows() <= ChatWindow::KeptRows, QByteArray::number(chat->builtRows()).constData());
        mostWidgets = std::max(mostWidgets, int(chat->findChildren<QWidget *>().size()));
        bar->setValue(0);
        QTest::qWait(1);
    }
    QVERIFY(chat->rows->contains(ids.first()));
    QTRY_VERIFY(chat->rowsSettled());
    QVERIFY(chat->builtRows() <= ChatWindow::KeptRows);
    QVERIFY(!chat->newestBuilt());
    QVERIFY(!chat->rows->contains(recalled));
    QCOMPARE(chat->shownMessages(), 1000);
    QVERIFY2(mostWidgets < widgetsAtStart + ChatWindow::KeptRows * 8,
             qPrintable(QStringLiteral("%1 widgets, %2 at the start").arg(mostWidgets).arg(widgetsAtStart)));
    const QStringList texts = bubbleTexts(chat);
    QCOMPARE(texts.size(), chat->builtRows());
    for (int i = 0; i < texts.size(); ++i)
        QCOMPARE(texts[i], QStringLiteral("第%1").arg(i));

    // Newer messages wait below; "↓ 回到最新" (pressed as a screen reader
    // does) shows the newest again, as they were left.
    QTRY_VERIFY(!chat->jumpButton->isHidden());
    QAccessibleInterface *jump = QAccessible::queryAccessibleInterface(chat->jumpButton);
    QVERIFY(jump && jump->actionInterface());
    jump->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(chat->newestBuilt());
    QTRY_VERIFY(chat->rows->contains(recalled));
    QTRY_VERIFY(chat->rowsSettled());
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTRY_VERIFY(chat->jumpButton->isHidden());
    QLabel *tip = chat->rows->value(recalled)->findChild<QLabel *>(QStringLiteral("chatRecallTip"));
    QVERIFY(tip);
    QCOMPARE(tip->text(), QStringLiteral("对方撤回了一条消息"));
    QVERIFY(chat->readMarks.contains(ownLate));
    QCOMPARE(chat->readMarks.value(ownLate)->text(), QStringLiteral("已读"));
    QCOMPARE(bubbleTexts(chat).last(), QStringLiteral("第999"));

    // Scrolling down from the first rows instead makes the rows below as the
    // view comes near them.
    bar->setValue(0);
    QVERIFY(chat->revealRow(ids[10]));
    QVERIFY(!chat->newestBuilt());
    const int builtEndBefore = chat->builtRows() - chat->pendingRows();
    bar->setValue(bar->maximum());
    QTRY_VERIFY(chat->builtRows() - chat->pendingRows() > builtEndBefore);
}

void TestLongConversation::textBubblesBecomeSelectableUnderTheMouse()
{
    sendMany(3, QStringLiteral("可以选中的一段话，长到要换行才放得下，再长一点，再长一点，再长一点"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QLabel *bubble = nullptr;
    for (QWidget *row : columnRows(chat))
        for (QLabel *label : row->findChildren<QLabel *>())
            if (label->wordWrap())
                bubble = label;
    QVERIFY(bubble);
    QTRY_VERIFY(bubble->isVisible());
    const QSize before = bubble->size();
    const QSize hint = bubble->sizeHint();
    QTest::mouseMove(bubble, bubble->rect().center());
    QTRY_VERIFY(bubble->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::qWait(20);
    QCOMPARE(bubble->sizeHint(), hint);
    QCOMPARE(bubble->size(), before);

    // A press selects from the first time too, mouse moved there or not.
    QLabel *other = nullptr;
    for (QWidget *row : columnRows(chat))
        for (QLabel *label : row->findChildren<QLabel *>())
            if (label->wordWrap() && !other)
                other = label;
    QVERIFY(other && other != bubble);
    QVERIFY(!(other->textInteractionFlags() & Qt::TextSelectableByMouse));
    QTest::mousePress(other, Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    QTest::mouseRelease(other, Qt::LeftButton, Qt::NoModifier, QPoint(60, 15));
    QVERIFY(other->textInteractionFlags() & Qt::TextSelectableByMouse);
}

void TestLongConversation::screenshots()
{
    const QString folder = chatShotsFolder();
    if (folder.isEmpty())
        QSKIP("set LOOMERY_CHAT_SHOTS to a folder for the pictures");
    f.service->setMessageListLimit(1000);
    QList<int> ids;
    for (int i = 0; i < 600; ++i) {
        const QString text = i % 5 == 0 ? QStringLiteral("第 %1 句：今天下午去图书馆还书，顺便借两本新到的小说，要不要一起？").arg(i)
                                        : QStringLiteral("第 %1 句").arg(i);
        ids.append(i % 3 == 0 ? f.service->sendMessage(f.alice, f.bob, text) : f.service->sendMessage(f.bob, f.alice, text));
    }
    ChatWindow *chat = openTall();
    QVERIFY(chat);
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTest::qWait(200);
    chat->grab().save(folder + QStringLiteral("/long-newest.png"));
    // The middle of the conversation, as the search jumps there, then a
    // little scrolling up and down around it.
    QWidget *row = chat->revealRow(ids[300]);
    QVERIFY(row);
    chat->scrollArea->ensureWidgetVisible(row, 0, 80);
    QTest::qWait(200);
    chat->grab().save(folder + QStringLiteral("/long-middle.png"));
    for (int step = 0; step < 6; ++step) {
        bar->setValue(std::max(0, bar->value() - 400));
        QTest::qWait(50);
    }
    QTRY_VERIFY(chat->rowsSettled());
    chat->grab().save(folder + QStringLiteral("/long-middle-up.png"));
    for (int step = 0; step < 30; ++step) {
        bar->setValue(std::min(bar->maximum(), bar->value() + 400));
        QTest::qWait(30);
    }
    QTRY_VERIFY(chat->rowsSettled());
    chat->grab().save(folder + QStringLiteral("/long-middle-down.png"));
}

LOOMERY_TEST_MAIN(TestLongConversation)

#include "tst_longconversation.moc"
