#pragma once

// A main window signed in as "alice" on the fake community service, with
// "bob" to chat with, and a responder that records every modal request and
// answers file dialogs and menus from queues.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatmedia.h"
#include "chat/chatwindow.h"
#include "chat/voicebubble.h"
#include "fakes/fakecommunityservice.h"
#include "messages/chatsettings.h"
#include "messages/messagespagestate.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// Counts the replies the network manager finishes for one path, from its
// construction on.
class ReplyCounter
{
public:
    ReplyCounter(QNetworkAccessManager *manager, const QString &path)
    {
        QObject::connect(manager, &QNetworkAccessManager::finished, &m_context,
                         [this, path](QNetworkReply *reply) { m_count += reply->url().path() == path; });
    }
    int count() const { return m_count; }
    bool waitFor(int count, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this, count] { return m_count >= count; }, timeoutMs);
    }

private:
    QObject m_context;
    int m_count = 0;
};

class ChatFixture
{
public:
    FakeCommunityService *service = nullptr;
    std::unique_ptr<MainWindow> window;
    int alice = 0;
    int bob = 0;
    QList<modal::Request> seen;
    QStringList files;        // answers to open-file dialogs, oldest first; none left: cancelled
    QStringList menuChoices;  // texts of the actions to choose, oldest first; none left: dismissed
    int dialogResult = QDialog::Accepted;  // the answer to dialogs run modally (the crop dialog)
    QMessageBox::StandardButton questionAnswer = QMessageBox::No;  // the answer to questions
    std::function<void(const modal::Request &)> onRequest;

    void start()
    {
        testenv::clearSettings();
        platform::CredentialStore::instance().remove(QStringLiteral("community/token"));
        seen.clear();
        files.clear();
        menuChoices.clear();
        dialogResult = QDialog::Accepted;
        questionAnswer = QMessageBox::No;
        onRequest = nullptr;
        modal::setResponder([this](const modal::Request &request) {
            seen.append(request);
            if (onRequest)
                onRequest(request);
            modal::Answer answer;
            if (request.kind == modal::Kind::Dialog)
                answer.dialogResult = dialogResult;
            if (request.kind == modal::Kind::Question)
                answer.button = questionAnswer;
            if (request.kind == modal::Kind::OpenFile && !files.isEmpty())
                answer.fileName = files.takeFirst();
            if (request.kind == modal::Kind::Menu && request.menu && !menuChoices.isEmpty()) {
                const QString text = menuChoices.takeFirst();
                for (QAction *action : request.menu->actions())
                    if (action->text() == text && action->isEnabled())
                        answer.action = action;
            }
            return answer;
        });
        service = new FakeCommunityService;
        QVERIFY(service->listen());
        qputenv("QUILLHOLLOW_COMMUNITY_URL", service->baseUrl().toUtf8());
        alice = service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
        bob = service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
        service->setRecallLimitSeconds(0);
        window = std::make_unique<MainWindow>();
        // The inbox's own polls (7 s) and badge refresh (30 s) would take
        // answers a test scripts for the lists they ask for too.
        if (window->m_chatPollTimer)
            window->m_chatPollTimer->stop();
        if (window->m_messagesState.badgeTimer)
            window->m_messagesState.badgeTimer->stop();
        signIn(alice);
    }

    void stop()
    {
        window.reset();
        modal::setResponder({});
        platform::CredentialStore::instance().remove(QStringLiteral("community/token"));
        delete service;
        service = nullptr;
        qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
    }

    void signIn(int userId)
    {
        window->m_community->setToken(service->loginToken(userId));
        window->m_currentUser = CommunityClient::userFromJson(service->userJson(userId, userId));
    }

    // The open chat window, or null.
    ChatWindow *chat() const { return window->findChild<ChatWindow *>(); }

    // Opens the chat with bob and waits for the first load's answer. Polls
    // are left to the test (pollTick), the timer is stopped.
    ChatWindow *openChat(const QString &name = QStringLiteral("阿博"))
    {
        window->openChatDialog(bob, name);
        return settled(chat());
    }

    // The chat window with its poll timer stopped, once its first load has
    // answered and its rows are made; null when there is none or the answer
    // never comes.
    static ChatWindow *settled(ChatWindow *chatWindow)
    {
        if (!chatWindow)
            return nullptr;
        chatWindow->pollTimer->stop();
        if (!QTest::qWaitFor([chatWindow] { return !chatWindow->loading; }, 10000))
            return nullptr;
        // Rows are made a few at a time: wait for those of the first answer.
        if (!QTest::qWaitFor([chatWindow] { return chatWindow->rowsSettled(); }, 10000))
            return nullptr;
        return chatWindow;
    }

    int boxes(modal::Kind kind, const QString &title, const QString &text = QString()) const
    {
        int n = 0;
        for (const modal::Request &request : seen)
            n += request.kind == kind && request.title == title && (text.isEmpty() || request.text == text);
        return n;
    }

    int messageBoxes() const
    {
        int n = 0;
        for (const modal::Request &request : seen)
            n += request.kind == modal::Kind::Information || request.kind == modal::Kind::Warning;
        return n;
    }

    int requestsTo(const QByteArray &verb, const QString &path) const
    {
        int n = 0;
        for (const auto &request : service->requests())
            n += request.verb == verb && request.path == path;
        return n;
    }
};

// The row widgets of the column in layout order (dividers and notices too).
inline QList<QWidget *> columnRows(ChatWindow *chat)
{
    QList<QWidget *> rows;
    for (int i = 0; i < chat->columnLayout->count(); ++i)
        if (QWidget *widget = chat->columnLayout->itemAt(i)->widget(); widget && widget != chat->emptyHint)
            rows.append(widget);
    return rows;
}

// The sticker buttons of the "我的表情" grid, in grid order.
inline QList<QPushButton *> stickerButtons(ChatWindow *chat)
{
    QList<QPushButton *> buttons;
    for (int i = 0; i < chat->stickerGridLayout->count(); ++i)
        if (auto *button = qobject_cast<QPushButton *>(chat->stickerGridLayout->itemAt(i)->widget()))
            buttons.append(button);
    return buttons;
}

// Hidden on purpose (new widgets in a shown window are hidden until the
// layout shows them, a moment later).
inline bool explicitlyHidden(const QWidget *widget)
{
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Texts of the bubbles (text labels) in a chat's column, top to bottom.
inline QStringList bubbleTexts(ChatWindow *chat)
{
    QStringList texts;
    for (QWidget *row : columnRows(chat)) {
        if (explicitlyHidden(row))
            continue;
        for (QLabel *label : row->findChildren<QLabel *>())
            if (label->wordWrap() && !explicitlyHidden(label))
                texts.append(label->text());
    }
    return texts;
}

// Clicks the voice bubble of message `id` and waits until the file it plays,
// "voice_<id>.wav" in the media folder, holds these bytes.
inline bool clickPlaysVoice(VoiceBubble *bubble, int id, const QByteArray &wav)
{
    const QString played = QDir(chatMediaFolder()).filePath(QStringLiteral("voice_%1.wav").arg(id));
    QFile::remove(played);
    QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, bubble->rect().center());
    return QTest::qWaitFor([&] {
        QFile file(played);
        return file.open(QIODevice::ReadOnly) && file.readAll() == wav;
    }, 10000);
}

// The folder LOOMERY_CHAT_SHOTS names for pictures of the chat windows, or
// empty; with a folder the pictures' font is set too.
inline QString chatShotsFolder()
{
    const QString folder = QString::fromLocal8Bit(qgetenv("LOOMERY_CHAT_SHOTS"));
    if (!folder.isEmpty()) {
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(14);
        QApplication::setFont(font);
    }
    return folder;
}

// What private and group chats do alike, walked through for one kind: `open`
// opens the conversation and returns its settled window; `otherSends` stores
// a text from someone else in it and returns its id.
namespace chatscenario {

// Someone writes after the last load; the own send is stored after that.
// The own row shows at once, the other message with the next load, since
// only loads raise the last id.
inline void messageStoredJustBeforeAnOwnSend(ChatFixture &f, const std::function<ChatWindow *()> &open,
                                             const std::function<int(const QString &)> &otherSends)
{
    otherSends(QStringLiteral("第一条"));
    ChatWindow *chat = open();
    QVERIFY(chat);
    const int before = chat->lastId;
    const int between = otherSends(QStringLiteral("中间那条"));
    chat->input->setText(QStringLiteral("我的回复"));
    chat->sendText();
    QTRY_COMPARE(bubbleTexts(chat).size(), 2);
    QCOMPARE(bubbleTexts(chat).last(), QStringLiteral("我的回复"));
    QCOMPARE(chat->lastId, before);

    chat->pollTick();
    QTRY_VERIFY(chat->rows->contains(between));
    QTRY_COMPARE(chat->lastId, f.service->lastMessageId());
    QCOMPARE(bubbleTexts(chat), (QStringList{"第一条", "我的回复", "中间那条"}));
}

// The draft comes back exactly as typed, cursor at its end, is kept by any
// close under the conversation's own key, and goes when the input is cleared.
inline void draftRoundTrip(ChatFixture &f, const std::function<ChatWindow *()> &open, int otherId, bool group)
{
    setChatDraft(f.alice, otherId, group, QStringLiteral("  没写完的话 "));
    ChatWindow *chat = open();
    QVERIFY(chat);
    QCOMPARE(chat->input->text(), QStringLiteral("  没写完的话 "));
    QCOMPARE(chat->input->cursorPosition(), int(chat->input->text().size()));
    chat->input->setText(QStringLiteral("换一句 "));
    chat->reject();
    QTRY_VERIFY(!f.chat());
    QCOMPARE(chatDraft(f.alice, otherId, group), QStringLiteral("换一句 "));
    QVERIFY(chatDraft(f.alice, otherId, !group).isEmpty());

    chat = open();
    QVERIFY(chat);
    QCOMPARE(chat->input->text(), QStringLiteral("换一句 "));
    chat->input->clear();
    chat->close();
    QTRY_VERIFY(!f.chat());
    QVERIFY(chatDraft(f.alice, otherId, group).isEmpty());
}

}  // namespace chatscenario
