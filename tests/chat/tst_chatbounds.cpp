// Both kinds of chat window against a hostile service: answers of more
// messages than one answer is read for, polls that keep bringing thousands,
// and texts far longer than anyone writes. The window takes the newest of an
// answer, keeps a bounded number of messages and of rows, never stalls for
// long, and cuts what it shows (what is copied stays whole). Outside text in
// a formatted line stays text.

#include "chat/groupchatfixture.h"
#include "chat/rowmenuhelpers.h"
#include "support/turnwatch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// A loose bound for one turn of the event loop: far above what the window
// needs, far below what taking every message or row made it cost.
constexpr double LooseStallMs = 3000;

QString cut(const QString &text, int units)
{
    return text.left(units) + QStringLiteral("…");
}

}  // namespace

class TestChatBounds : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void floodsStayBounded_data();
    void floodsStayBounded();
    void longTextsAreCutForDisplay_data();
    void longTextsAreCutForDisplay();
    void outsideTextInACardStaysText();

private:
    ChatWindow *open(bool group);
    QString messagesPath(bool group) const;
    QJsonObject message(bool group, int id, const QString &body, const QString &senderName = QString()) const;
    void scriptAnswer(bool group, const QJsonArray &messages);

    GroupChatFixture f;
};

ChatWindow *TestChatBounds::open(bool group)
{
    return group ? f.openGroup() : f.openChat();
}

QString TestChatBounds::messagesPath(bool group) const
{
    return group ? f.messagesPath() : QStringLiteral("/api/messages");
}

QJsonObject TestChatBounds::message(bool group, int id, const QString &body, const QString &senderName) const
{
    QJsonObject object{{"id", id}, {"kind", "text"}, {"body", body}, {"fromMe", id % 3 == 0},
                       {"createdAt", "2024-05-01 08:00:00"}};
    if (group) {
        object.insert(QStringLiteral("senderId"), id % 3 == 0 ? f.alice : f.bob);
        object.insert(QStringLiteral("senderName"), senderName.isEmpty() ? QStringLiteral("阿博") : senderName);
    }
    return object;
}

void TestChatBounds::scriptAnswer(bool group, const QJsonArray &messages)
{
    if (group)
        f.scriptMessages(messages);
    else
        f.service->scriptOnce("GET", messagesPath(false),
                              FakeHttpServer::jsonReply(200, {{"ok", true}, {"messages", messages}}));
}

void TestChatBounds::floodsStayBounded_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("private") << false;
    QTest::newRow("group") << true;
}

void TestChatBounds::floodsStayBounded()
{
    QFETCH(bool, group);
    ChatWindow *chat = open(group);
    QVERIFY(chat);
    const int widgetsAtStart = int(chat->findChildren<QWidget *>().size());
    TurnWatch watch;

    // Three polls of 12,000 new messages each.
    int next = 1000;
    QList<int> taken;  // the ids the window should have read, oldest first
    for (int round = 0; round < 3; ++round) {
        QJsonArray messages;
        for (int i = 0; i < 12000; ++i) {
            ++next;
            messages.append(message(group, next, QStringLiteral("第 %1 条").arg(next)));
            if (i >= 2000)
                taken.append(next);
        }
        scriptAnswer(group, messages);
        ReplyCounter loads(f.window->m_network, messagesPath(group));
        chat->pollTick();
        QVERIFY(loads.waitFor(1));
        // A long answer is parsed aside: the window has it once its reply is let go.
        QTRY_VERIFY(f.window->m_network->findChildren<QNetworkReply *>().isEmpty());
        QTRY_VERIFY(chat->rowsSettled());

        // The newest 10,000 of each answer are taken, 20,000 at most kept.
        QCOMPARE(chat->lastId, next);
        QCOMPARE(chat->shownMessages(), std::min(20000, 10000 * (round + 1)));
        QCOMPARE(chat->messages.size(), chat->shownMessages());
        QCOMPARE(chat->messages.firstKey(), taken.at(std::max<qsizetype>(0, taken.size() - 20000)));
        QVERIFY(chat->newestBuilt());
        QVERIFY2(chat->builtRows() > 0 && chat->builtRows() <= ChatWindow::KeptRows,
                 QByteArray::number(chat->builtRows()).constData());
        const int widgets = int(chat->findChildren<QWidget *>().size());
        QVERIFY2(widgets < widgetsAtStart + ChatWindow::KeptRows * 8,
                 qPrintable(QStringLiteral("%1 widgets, %2 at the start").arg(widgets).arg(widgetsAtStart)));
    }
    QVERIFY2(watch.longestMs() < LooseStallMs, QByteArray::number(watch.longestMs()).constData());
    QCOMPARE(bubbleTexts(chat).last(), QStringLiteral("第 %1 条").arg(next));
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());

    // Messages let go are gone for the message actions and the search too;
    // the oldest kept one still gets its row.
    const int forgotten = taken.at(taken.size() - 20001);
    const int oldestKept = taken.at(taken.size() - 20000);
    QVERIFY(!chat->messages.contains(forgotten));
    QVERIFY(!chat->revealRow(forgotten));
    QVERIFY(chat->revealRow(oldestKept));
    QCOMPARE(bubbleTexts(chat).first(), QStringLiteral("第 %1 条").arg(oldestKept));
}

void TestChatBounds::longTextsAreCutForDisplay_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("private") << false;
    QTest::newRow("group") << true;
}

void TestChatBounds::longTextsAreCutForDisplay()
{
    QFETCH(bool, group);
    QString body;
    for (int i = 0; body.size() < 200000; ++i)
        body += QStringLiteral("很长很长的一段话 %1。").arg(i);
    const QString longName = QString(200000, QChar(u'名'));
    QString longFile;
    while (longFile.size() < 300)
        longFile += QStringLiteral("文件名");
    longFile += QStringLiteral(".txt");
    QJsonObject file = message(group, 3, QString(), longName);
    file.insert(QStringLiteral("kind"), QStringLiteral("file"));
    file.insert(QStringLiteral("fileName"), longFile);
    file.insert(QStringLiteral("fileSize"), 12);
    QJsonObject recalled = message(group, 4, QString(), longName);
    recalled.insert(QStringLiteral("recalled"), true);
    scriptAnswer(group, {message(group, 1, body, longName), message(group, 2, QStringLiteral("短"), longName), file,
                         recalled});
    TurnWatch watch;
    ChatWindow *chat = open(group);
    QVERIFY(chat);
    QCOMPARE(chat->shownMessages(), 4);
    QVERIFY2(watch.longestMs() < LooseStallMs, QByteArray::number(watch.longestMs()).constData());

    // The bubble shows the first 5,000 characters; copying gives them all.
    QCOMPARE(bubbleTexts(chat).first(), cut(body, 5000));
    chooseEntry(f, bubbleOf(chat, 1), QStringLiteral("复制"));
    QCOMPARE(QGuiApplication::clipboard()->text(), body);
    QCOMPARE(chat->messages.value(1).value("body").toString(), body);

    // Names and file names at 200.
    if (group) {
        QLabel *name = chat->rows->value(2)->findChild<QLabel *>(QStringLiteral("commMeta"));
        QVERIFY(name);
        QCOMPARE(name->text(), cut(longName, 200));
        QLabel *tip = chat->rows->value(4)->findChild<QLabel *>(QStringLiteral("chatRecallTip"));
        QVERIFY(tip);
        QCOMPARE(tip->text(), cut(longName, 200) + QStringLiteral(" 撤回了一条消息"));
    }
    QLabel *fileName = chat->rows->value(3)->findChild<QLabel *>(QStringLiteral("chatFileName"));
    QVERIFY(fileName);
    QVERIFY(fileName->text().size() < 200);
    QVERIFY(fileName->toolTip().contains(longFile.left(200) + QStringLiteral("…")));
    QVERIFY(!fileName->toolTip().contains(longFile.left(201)));
}

void TestChatBounds::outsideTextInACardStaysText()
{
    // A merged forward from a peer whose name reads "A%1 & B": the card
    // shows it as it is, and the "&" takes no shortcut.
    const QString title = QStringLiteral("【合并转发】与 A%1 & B 的聊天记录");
    f.service->sendMessage(f.bob, f.alice, title + QStringLiteral("\n甲：%2\n乙：好"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    auto *card = chat->column->findChild<QPushButton *>(QStringLiteral("mergedForwardCard"));
    QVERIFY(card);
    QCOMPARE(card->text(), QStringLiteral("合并转发的聊天记录\n【合并转发】与 A%1 && B 的聊天记录\n共 2 条 · 点击查看"));
    QCOMPARE(card->shortcut(), QKeySequence());
}

LOOMERY_TEST_MAIN(TestChatBounds)

#include "tst_chatbounds.moc"
