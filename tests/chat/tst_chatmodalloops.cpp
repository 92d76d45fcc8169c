// Menus, file dialogs and questions of the chat windows whose loop outlives
// what they were opened on. The responder of the modal seam stands for the
// loop: inside it the event loop runs on while an answer replaces what the
// menu acts on, or the window closes and is deleted. Afterwards nothing
// dangling is touched (the AddressSanitizer build tells), nothing is sent
// for what is gone, and a choice is carried out on what is there now.

#include "chat/chatpictures.h"
#include "chat/groupchatfixture.h"
#include "chat/rowmenuhelpers.h"

#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

enum class Scenario {
    StickersReloadedInDeleteMenu,
    ClosedInStickerMenu,
    ClosedInAttachMenu,
    ClosedWhilePickingAPicture,
    ClosedWhilePickingAStickerPicture,
    ClosedInPrivateMoreMenu,
    ClosedInGroupMenu,
    ClosedWhileConfirmingDisband,
    RecalledInRowMenu,
};

}  // namespace

Q_DECLARE_METATYPE(Scenario)

class TestChatModalLoops : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup() { f.stop(); }

    void nothingDanglesAfterTheLoop_data();
    void nothingDanglesAfterTheLoop();

private:
    // Opens the private chat's "我的表情" with these stickers loaded and shown.
    ChatWindow *openStickers(int count);
    // When the first request of this kind comes, closes the chat window and
    // runs the loop until it is deleted. Requests from now on are checked.
    void closeWindowOn(modal::Kind kind, ChatWindow *chat);
    QString picturePath();

    GroupChatFixture f;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_closed = false;
    int m_requestsBefore = 0;
};

void TestChatModalLoops::init()
{
    f.start();
    m_dir = std::make_unique<QTemporaryDir>();
    m_closed = false;
}

ChatWindow *TestChatModalLoops::openStickers(int count)
{
    for (int i = 0; i < count; ++i)
        f.service->addSticker(f.alice, pngBytes(QSize(64, 64), QColor::fromHsv(i * 90, 200, 200)));
    ChatWindow *chat = f.openChat();
    if (!chat)
        return nullptr;
    QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
    chat->stickerTabs->setCurrentIndex(1);
    const bool shown = QTest::qWaitFor([chat, count] {
        const QList<QPushButton *> buttons = stickerButtons(chat);
        if (buttons.size() != count)
            return false;
        for (QPushButton *button : buttons)
            if (button->icon().isNull())
                return false;
        return true;
    });
    return shown ? chat : nullptr;
}

void TestChatModalLoops::closeWindowOn(modal::Kind kind, ChatWindow *chat)
{
    const QPointer<ChatWindow> guard(chat);
    m_requestsBefore = f.service->requestCount();
    f.onRequest = [this, kind, guard](const modal::Request &request) {
        if (request.kind != kind || !guard)
            return;
        guard->reject();
        QVERIFY(QTest::qWaitFor([&guard] { return !guard; }, 5000));
        m_closed = true;
    };
}

QString TestChatModalLoops::picturePath()
{
    const QString path = m_dir->filePath(QStringLiteral("图.png"));
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image.save(path) ? path : QString();
}

void TestChatModalLoops::nothingDanglesAfterTheLoop_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::newRow("stickers reloaded while a delete menu is open") << Scenario::StickersReloadedInDeleteMenu;
    QTest::newRow("window closed in a sticker's menu") << Scenario::ClosedInStickerMenu;
    QTest::newRow("window closed in the attach menu") << Scenario::ClosedInAttachMenu;
    QTest::newRow("window closed while a picture is picked") << Scenario::ClosedWhilePickingAPicture;
    QTest::newRow("window closed while a sticker picture is picked") << Scenario::ClosedWhilePickingAStickerPicture;
    QTest::newRow("window closed in the private chat's menu") << Scenario::ClosedInPrivateMoreMenu;
    QTest::newRow("group window closed in its menu") << Scenario::ClosedInGroupMenu;
    QTest::newRow("group window closed while disbanding is confirmed") << Scenario::ClosedWhileConfirmingDisband;
    QTest::newRow("message recalled while its row menu is open") << Scenario::RecalledInRowMenu;
}

void TestChatModalLoops::nothingDanglesAfterTheLoop()
{
    QFETCH(Scenario, scenario);
    switch (scenario) {
    case Scenario::StickersReloadedInDeleteMenu: {
        // A reload (as after adding a sticker) answers while the menu of the
        // first sticker is open: its button is replaced. The deletion goes
        // by id, and the new button of that sticker goes when it succeeds.
        ChatWindow *chat = openStickers(2);
        QVERIFY(chat);
        const int doomed = f.service->stickersOf(f.alice).first();
        const int kept = f.service->stickersOf(f.alice).last();
        f.service->holdAnswers("GET", QStringLiteral("/api/stickers"));
        chat->reloadStickers();
        QTRY_COMPARE(f.service->heldCount(QStringLiteral("/api/stickers")), 1);
        const QPointer<QPushButton> opened = stickerButtons(chat).first();
        f.onRequest = [&](const modal::Request &request) {
            if (request.kind != modal::Kind::Menu)
                return;
            QCOMPARE(f.service->releaseHeld(QStringLiteral("/api/stickers")), 1);
            QVERIFY(QTest::qWaitFor([&] { return !opened && stickerButtons(chat).size() == 2; }, 5000));
        };
        f.menuChoices = {QStringLiteral("删除这个表情")};
        emit opened->customContextMenuRequested(QPoint(3, 3));
        QTRY_COMPARE(f.service->stickersOf(f.alice), QList<int>{kept});
        QTRY_COMPARE(stickerButtons(chat).size(), 1);
        QCOMPARE(stickerButtons(chat).first()->property("stickerId").toInt(), kept);
        QCOMPARE(f.requestsTo("DELETE", QStringLiteral("/api/stickers/%1").arg(doomed)), 1);
        return;
    }
    case Scenario::ClosedInStickerMenu: {
        ChatWindow *chat = openStickers(1);
        QVERIFY(chat);
        const int sticker = f.service->stickersOf(f.alice).first();
        closeWindowOn(modal::Kind::Menu, chat);
        emit stickerButtons(chat).first()->customContextMenuRequested(QPoint(3, 3));
        QCOMPARE(f.requestsTo("DELETE", QStringLiteral("/api/stickers/%1").arg(sticker)), 0);
        break;
    }
    case Scenario::ClosedInAttachMenu: {
        ChatWindow *chat = f.openChat();
        QVERIFY(chat);
        closeWindowOn(modal::Kind::Menu, chat);
        QTest::mouseClick(chat->attachButton, Qt::LeftButton);
        QCOMPARE(f.boxes(modal::Kind::OpenFile, QStringLiteral("选择图片或视频")), 0);
        break;
    }
    case Scenario::ClosedWhilePickingAPicture: {
        ChatWindow *chat = f.openChat();
        QVERIFY(chat);
        closeWindowOn(modal::Kind::OpenFile, chat);
        f.files = {picturePath()};
        f.menuChoices = {QStringLiteral("图片")};
        QTest::mouseClick(chat->attachButton, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
        break;
    }
    case Scenario::ClosedWhilePickingAStickerPicture: {
        ChatWindow *chat = openStickers(0);
        QVERIFY(chat);
        closeWindowOn(modal::Kind::OpenFile, chat);
        f.files = {picturePath()};
        QTest::mouseClick(chat->addStickerButton, Qt::LeftButton);
        QCOMPARE(f.boxes(modal::Kind::Dialog, QStringLiteral("把这张图裁成表情")), 0);
        QTest::qWait(100);
        QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/stickers")), 0);
        break;
    }
    case Scenario::ClosedInPrivateMoreMenu: {
        ChatWindow *chat = f.openChat();
        QVERIFY(chat);
        closeWindowOn(modal::Kind::Menu, chat);
        QTest::mouseClick(chat->moreButton, Qt::LeftButton);
        break;
    }
    case Scenario::ClosedInGroupMenu: {
        ChatWindow *chat = f.openGroup();
        QVERIFY(chat);
        closeWindowOn(modal::Kind::Menu, chat);
        QTest::mouseClick(chat->moreButton, Qt::LeftButton);
        break;
    }
    case Scenario::ClosedWhileConfirmingDisband: {
        ChatWindow *chat = f.openGroup();
        QVERIFY(chat);
        closeWindowOn(modal::Kind::Question, chat);
        f.questionAnswer = QMessageBox::Yes;
        f.menuChoices = {QStringLiteral("解散群聊")};
        QTest::mouseClick(chat->moreButton, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(f.requestsTo("POST", f.groupPath(QStringLiteral("disband"))), 0);
        QVERIFY(f.service->groupExists(f.group));
        break;
    }
    case Scenario::RecalledInRowMenu: {
        // Bob recalls his message while its menu is open: the recall notice
        // takes the bubble's place, and the menu goes with the bubble.
        const int id = f.service->sendMessage(f.bob, f.alice, QStringLiteral("马上撤回"));
        ChatWindow *chat = f.openChat();
        QVERIFY(chat);
        const QPointer<QWidget> bubble = bubbleOf(chat, id);
        QVERIFY(bubble);
        f.onRequest = [&](const modal::Request &request) {
            if (request.kind != modal::Kind::Menu)
                return;
            f.service->recallMessage(id);
            chat->pollTick();
            QVERIFY(QTest::qWaitFor([&] { return !bubble; }, 5000));
        };
        emit bubble->customContextMenuRequested(QPoint(4, 4));
        QCOMPARE(recallTipOf(chat, id), QStringLiteral("对方撤回了一条消息"));
        QVERIFY(f.chat());
        return;
    }
    }
    QVERIFY(m_closed);
    QVERIFY(!f.chat());
    // The window's own closing work asks for the inbox badge; nothing goes
    // out for what was chosen in the loop, and no box shows.
    QTest::qWait(100);
    for (const auto &request : f.service->requests().mid(m_requestsBefore))
        QVERIFY2(request.verb == "GET", qPrintable(request.verb + ' ' + request.path));
    QCOMPARE(f.messageBoxes(), 0);
}

LOOMERY_TEST_MAIN(TestChatModalLoops)

#include "tst_chatmodalloops.moc"
