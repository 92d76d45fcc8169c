/*
 * Gives a chat window its private-chat behaviour for one peer. The request methods add the peer's
 * id and pass the callback on to the client, so the window need not know whom it talks to. Opening
 * and every tick ask for the chat state; the answers come back asynchronously, are put in order by
 * number, and then update read marks and recalled rows. The first message load also supplies the
 * avatar data that sender() hands out later. The header has to be built before its menu can be
 * shown.
 */
#include "chat/privateconversation.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatformat.h"
#include "chat/chatrowactions.h"
#include "chat/chatwindow.h"
#include "chat/forwardpicker.h"
#include "theme/thememenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

PrivateConversation::PrivateConversation(int peerId, const QString &peerName) : m_peerId(peerId), m_peerName(peerName)
{
}

const ChatTraits &PrivateConversation::traits() const
{
    // Built on the first call and shared by all private conversations, so nothing that depends on
    // the peer may go in here. Being static, it also keeps the returned reference valid.
    static const ChatTraits t = [] {
        ChatTraits t;
        t.group = false;
        t.objectName = QStringLiteral("chatDialog");
        t.fallbackTitle = QStringLiteral("私聊");
        t.size = QSize(460, 620);
        t.bubbleFloor = 180;
        t.bubblePercent = 68;
        t.emptyHint = QStringLiteral("还没有聊过。打个招呼吧。");
        t.stickerTabsHeight = 180;
        t.stickersAtOpening = false;
        t.mediaSendDisablesSend = false;
        t.skipsSeenIds = false;
        t.textFailureTitle = QStringLiteral("私聊");
        t.mediaFailureTitle = QStringLiteral("发送失败");
        t.avatarSize = 32;
        t.bubbleSpacing = 3;
        t.readMarks = true;
        t.mergedForwardCards = true;
        t.senderNames = false;
        t.forwardPickerAvatars = true;
        t.forwardNobodyText = QStringLiteral("还没有可以转发的人，先去关注对方或聊过天。");
        return t;
    }();
    return t;
}

void PrivateConversation::fetchMessages(CommunityClient &client, int sinceId, JsonCallback done) const
{
    client.fetchMessages(m_peerId, sinceId, std::move(done));
}

void PrivateConversation::markRead(CommunityClient &client, JsonCallback done) const
{
    client.markMessagesRead(m_peerId, std::move(done));
}

void PrivateConversation::sendText(CommunityClient &client, const QString &text, JsonCallback done) const
{
    client.sendMessage(m_peerId, text, std::move(done));
}

void PrivateConversation::sendMedia(CommunityClient &client, const QByteArray &bytes, const QString &kind,
                                    int durationMs, JsonCallback done) const
{
    client.sendMessageMedia(m_peerId, bytes, kind, durationMs, std::move(done));
}

void PrivateConversation::sendFile(CommunityClient &client, const QString &fileName, const QString &mime,
                                   const QByteArray &bytes, JsonCallback done) const
{
    client.sendMessageFile(m_peerId, fileName, mime, bytes, std::move(done));
}

void PrivateConversation::fetchMedia(CommunityClient &client, int messageId, MediaCallback done) const
{
    client.fetchMessageMedia(m_peerId, messageId, std::move(done));
}

void PrivateConversation::recall(CommunityClient &client, int messageId, JsonCallback done) const
{
    client.recallMessage(m_peerId, messageId, std::move(done));
}

// Creates the button and its menu and stores the actions that showMoreMenu() compares against.
// Until this has run, those pointers are null.
void PrivateConversation::buildHeader(ChatWindow &window, QVBoxLayout *layout)
{
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addStretch(1);
    auto *more = new QPushButton(QStringLiteral("⋯"), &window);
    more->setObjectName(QStringLiteral("chatMoreButton"));
    more->setFlat(true);
    more->setFixedSize(30, 26);
    more->setCursor(Qt::PointingHandCursor);
    more->setToolTip(QStringLiteral("查找聊天记录 / 免打扰 / 聊天壁纸"));
    top->addWidget(more, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(top);
    window.moreButton = more;

    // The button owns the menu and the menu owns its actions, so the stored plain pointers are
    // valid only as long as the button exists.
    moreMenu = new QMenu(more);
    applyMenuTheme(moreMenu, window.theme);
    searchAction = moreMenu->addAction(QStringLiteral("查找聊天记录"));
    moreMenu->addSeparator();
    muteAction = moreMenu->addAction(QStringLiteral("消息免打扰"));
    muteAction->setCheckable(true);
    moreMenu->addSeparator();
    wallpaperAction = moreMenu->addAction(QStringLiteral("设置聊天壁纸…"));
    resetWallpaperAction = moreMenu->addAction(QStringLiteral("恢复默认壁纸"));

    ChatWindow *target = &window;
    // With the window as context object the connection ends when the window is destroyed, so the
    // captured pointers are not used after that.
    QObject::connect(more, &QPushButton::clicked, &window, [this, target] { showMoreMenu(*target); });
}

// Shows the menu and waits for a choice, then carries it out. Events are handled while the menu is
// open, so neither the members nor the window may be touched afterwards until the guard has been
// tested.
void PrivateConversation::showMoreMenu(ChatWindow &window)
{
    // Both states are read again at each opening, since they can change between two uses of the
    // menu.
    muteAction->setChecked(window.muted());
    resetWallpaperAction->setEnabled(window.hasStoredWallpaper());
    QPushButton *more = window.moreButton;
    // The menu belongs to the "⋯" button; the window, and this conversation
    // with it, may go while it is open.
    const QPointer<ChatWindow> self(&window);
    // The menu opens 4 pixels below the button: with a button height of 26, its top is at 30 in
    // the button's coordinates.
    QAction *chosen = modal::execMenu(moreMenu, more->mapToGlobal(QPoint(0, more->height() + 4)));
    // Closing the menu without a choice gives a null action.
    if (!self || !chosen)
        return;
    if (chosen == searchAction)
        window.main->openChatSearchDialog(m_peerId, m_peerName, window.rows, window.scrollArea, window.column);
    else if (chosen == muteAction)
        window.setMuted(muteAction->isChecked());
    else if (chosen == wallpaperAction)
        window.chooseWallpaper();
    else if (chosen == resetWallpaperAction)
        window.resetWallpaper();
}

// Asks right away, so that read marks do not have to wait for the first tick.
void PrivateConversation::opened(ChatWindow &window)
{
    requestChatState(window);
}

void PrivateConversation::beforeRows(ChatWindow &, const QJsonObject &reply, bool initial)
{
    // Only the first load is used for the avatar. A later reply without a "user" object would
    // reset the values to no avatar and version 0.
    if (!initial)
        return;
    const QJsonObject user = reply.value(QLatin1String("user")).toObject();
    m_peerHasAvatar = user.value(QLatin1String("hasAvatar")).toBool(false);
    m_peerAvatarVersion = user.value(QLatin1String("avatarVersion")).toInt(0);
}

void PrivateConversation::afterRows(ChatWindow &, const QJsonObject &) {}

void PrivateConversation::ticked(ChatWindow &window)
{
    requestChatState(window);
}

// Sends one numbered request for read marks and recalls. Nothing happens without a client, and a
// failed answer changes nothing; the next tick asks again.
void PrivateConversation::requestChatState(ChatWindow &window)
{
    CommunityClient *client = window.client();
    if (!client)
        return;
    // Numbers rise with each request. If 4 and 5 are both open and 5 is answered first,
    // m_stateApplied becomes 5 and the late answer to 4 is dropped. If 5 fails instead,
    // m_stateApplied stays lower and 4 is still applied.
    const int asked = ++m_stateAsked;
    // The callback holds the guarded window and not this object, because the conversation goes
    // when the window does.
    QPointer<ChatWindow> self(&window);
    client->fetchChatState(m_peerId, [self, asked](bool ok, const QJsonObject &reply, const QString &) {
        if (!ok || !self)
            return;
        // The conversation is reached through the living window. The cast is not checked at run
        // time, so it relies on the window still holding a PrivateConversation.
        auto &conversation = static_cast<PrivateConversation &>(self->conversation());
        if (asked < conversation.m_stateApplied)
            return;
        conversation.m_stateApplied = asked;
        conversation.applyChatState(*self, reply);
    });
}

void PrivateConversation::applyChatState(ChatWindow &window, const QJsonObject &state)
{
    // The set is built anew from each answer and handed over whole. A missing "readIds" gives an
    // empty set, and an element that is not a number goes in as 0.
    QSet<int> read;
    for (const QJsonValue &value : state.value(QLatin1String("readIds")).toArray())
        read.insert(value.toInt(0));
    window.applyReadIds(read);
    // The callback refers to this object and the window directly, without a guard, so it must not
    // be called after either is gone.
    window.markRecalledIds(state.value(QLatin1String("recalledIds")), [this, &window](int id) {
        // Only ids arrive for recalled messages, so a message is put together with fromMe alone.
        // That is enough as long as recallText() reads no other field.
        ChatMessageFields recalled;
        recalled.fromMe = window.rowFromMe.value(id);
        return recallText(recalled);
    });
}

// The message is ignored: the answer is the peer, also for a message of the user's own. Until the
// first load has been processed it reports no avatar and version 0, which leaves the name for the
// initials.
ChatSender PrivateConversation::sender(const ChatMessageFields &) const
{
    ChatSender s;
    s.userId = m_peerId;
    s.hasAvatar = m_peerHasAvatar;
    s.avatarVersion = m_peerAvatarVersion;
    s.initialsName = m_peerName;
    return s;
}

QString PrivateConversation::recallText(const ChatMessageFields &message) const
{
    return message.fromMe ? QStringLiteral("你撤回了一条消息") : QStringLiteral("对方撤回了一条消息");
}

QList<ChatRowAction> PrivateConversation::rowActions() const
{
    return {copyRowAction(),           translateRowAction(),   transcribeRowAction(),
            forwardRowAction(true),    multiSelectRowAction(), recallRowAction()};
}

void PrivateConversation::forwardCandidates(ChatWindow &window,
                                            std::function<void(const QList<ForwardTarget> &)> done)
{
    collectForwardPeers(window, std::move(done));
}
