/*
 * Makes a chat window work as a group chat by supplying its traits, requests, header, sender
 * details, row actions and forward candidates for one group id. buildHeader() creates the labels
 * that opened(), the menu and rename() change later, so it has to run before them. opened() stores
 * the owner's id, on which the menu's choice of actions depends. Network answers can come after
 * the window has closed, taking this conversation with it, so their callbacks hold a QPointer to
 * the window and reach the conversation through it instead of capturing this.
 */
#include "chat/groupconversation.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatformat.h"
#include "chat/chatrowactions.h"
#include "chat/chatwindow.h"
#include "chat/chatlistbounds.h"
#include "chat/chatnamelabel.h"
#include "chat/groupmembers.h"
#include "theme/thememenu.h"
#include "ui/avatars.h"
#include "ui/widgets.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The widths the header card gives its title and its line below, at the
// window's size.
constexpr int TitleWidth = 320;
constexpr int SubtitleWidth = 360;

}  // namespace

// Two names are kept: m_groupName stays as given here and fills the header when it is built, while
// m_currentName follows renames and is what the rename dialog starts from.
GroupConversation::GroupConversation(int groupId, const QString &groupName)
    : m_groupId(groupId), m_groupName(groupName), m_currentName(groupName)
{
}

const ChatTraits &GroupConversation::traits() const
{
    // Built at the first call and then shared by every group conversation, so only values that are
    // the same for all groups belong here; anything about one group needs a member instead.
    static const ChatTraits t = [] {
        ChatTraits t;
        t.group = true;
        t.objectName = QStringLiteral("groupChatDialog");
        t.fallbackTitle = QStringLiteral("群聊");
        t.size = QSize(520, 680);
        t.bubbleFloor = 200;
        t.bubblePercent = 62;
        t.emptyHint = QStringLiteral("群里还没有消息。说点什么吧。");
        t.stickerTabsHeight = 190;
        t.stickersAtOpening = true;
        t.mediaSendDisablesSend = true;
        t.skipsSeenIds = true;
        t.textFailureTitle = QStringLiteral("群聊");
        t.mediaFailureTitle = QStringLiteral("群聊");
        t.avatarSize = 30;
        t.bubbleSpacing = 2;
        t.readMarks = false;
        t.mergedForwardCards = false;
        t.senderNames = true;
        // With false, runPicker() shows no pictures and puts "[群]" or "[好友]" before each name.
        // This chat's candidates mix groups and users, so the prefix is what tells them apart.
        t.forwardPickerAvatars = false;
        t.forwardNobodyText = QStringLiteral("还没有可以转发的对象，先去关注对方或加入群聊。");
        return t;
    }();
    return t;
}

void GroupConversation::fetchMessages(CommunityClient &client, int sinceId, JsonCallback done) const
{
    // Here and in the request methods down to recall(), the callback is handed on unchanged with
    // the group id added to the call. No lifetime check is added, so the caller's callback must
    // guard what it captures.
    client.fetchGroupMessages(m_groupId, sinceId, std::move(done));
}

void GroupConversation::markRead(CommunityClient &client, JsonCallback done) const
{
    client.markGroupRead(m_groupId, std::move(done));
}

void GroupConversation::sendText(CommunityClient &client, const QString &text, JsonCallback done) const
{
    client.sendGroupMessage(m_groupId, text, std::move(done));
}

void GroupConversation::sendMedia(CommunityClient &client, const QByteArray &bytes, const QString &kind,
                                  int durationMs, JsonCallback done) const
{
    client.sendGroupMedia(m_groupId, bytes, kind, durationMs, std::move(done));
}

void GroupConversation::sendFile(CommunityClient &client, const QString &fileName, const QString &mime,
                                 const QByteArray &bytes, JsonCallback done) const
{
    client.sendGroupFile(m_groupId, fileName, mime, bytes, std::move(done));
}

void GroupConversation::fetchMedia(CommunityClient &client, int messageId, MediaCallback done) const
{
    client.fetchGroupMessageImage(m_groupId, messageId, std::move(done));
}

void GroupConversation::recall(CommunityClient &client, int messageId, JsonCallback done) const
{
    client.recallGroupMessage(m_groupId, messageId, std::move(done));
}

void GroupConversation::buildHeader(ChatWindow &window, QVBoxLayout *layout)
{
    using namespace ui;
    auto *card = new QFrame(&window);
    card->setObjectName(QStringLiteral("chatHeadCard"));
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(12, 10, 10, 10);
    cardLayout->setSpacing(10);

    // The first character, whole when it lies outside the basic plane.
    const QString initial = m_groupName.left(!m_groupName.isEmpty() && m_groupName.at(0).isHighSurrogate() ? 2 : 1);
    // An empty name has no first character and shows "群". A name that starts with an emoji such as
    // 🎮 gave two UTF-16 units above, because half of a surrogate pair cannot be drawn.
    headAvatar = plainLabel(m_groupName.isEmpty() ? QStringLiteral("群") : initial, "commAvatar", card);
    headAvatar->setFixedSize(40, 40);
    headAvatar->setAlignment(Qt::AlignCenter);
    drawInitialAvatar(headAvatar, 40, window.theme);
    cardLayout->addWidget(headAvatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleLabel = plainLabel(QString(), "chatTitle", card);
    // The name is cut twice: shownName() first, then the elision to the pixel width. rename()
    // repeats both steps, so a new title follows the same limits.
    setElidedText(titleLabel, m_groupName.isEmpty() ? QStringLiteral("群聊") : chatbounds::shownName(m_groupName),
                  TitleWidth);
    muteMark = new QLabel(QStringLiteral("🔕"), card);
    muteMark->setToolTip(QStringLiteral("消息免打扰"));
    muteMark->setStyleSheet(QStringLiteral("QLabel { background:transparent; font-size:11px; }"));
    // This sets the mark once, from the window's state; later changes come from showGroupMenu(),
    // which has to update the mark together with the setting.
    muteMark->setVisible(window.muted());
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(muteMark, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    subtitleLabel = plainLabel(QStringLiteral("正在读取成员…"), "chatSub", card);
    texts->addWidget(subtitleLabel);
    cardLayout->addLayout(texts, 1);

    QPushButton *more = pointerButton(QStringLiteral("⋯"), "chatMoreButton", card);
    more->setFixedSize(30, 30);
    more->setToolTip(QStringLiteral("群成员 / 免打扰 / 聊天壁纸 / 退群"));
    cardLayout->addWidget(more, 0, Qt::AlignTop);
    layout->addWidget(card);
    // showGroupMenu() uses this button as the menu's parent and as the point it opens under, so it
    // must be set before the menu can be asked for.
    window.moreButton = more;

    ChatWindow *target = &window;
    // The window is the connection's context, so the connection ends with it and the captured this
    // is not called for a window that has been destroyed.
    QObject::connect(more, &QPushButton::clicked, &window, [this, target] { showGroupMenu(*target); });
}

void GroupConversation::opened(ChatWindow &window)
{
    CommunityClient *client = window.client();
    if (!client)
        return;
    QPointer<ChatWindow> self(&window);
    client->fetchGroupMembers(m_groupId, [self](bool ok, const QJsonObject &reply, const QString &) {
        // A failed answer leaves the owner as it was and the subtitle on its loading text; the
        // chat itself goes on without either.
        if (!ok || !self)
            return;
        // The cast holds because a GroupConversation sent this request and the window is expected
        // to keep the same conversation for its whole life. A window that could change its
        // conversation would need a check here.
        auto &conversation = static_cast<GroupConversation &>(self->conversation());
        // An answer without an owner gives 0, and the menu then does not offer "退出群聊", which asks
        // for an owner id above 0.
        conversation.ownerId = reply.value(QLatin1String("ownerId")).toInt(0);
        setElidedText(conversation.subtitleLabel, groupSubtitle(reply), SubtitleWidth);
    });
}

// A group chat does nothing before the rows; its recalled messages are dealt with in afterRows().
void GroupConversation::beforeRows(ChatWindow &, const QJsonObject &, bool) {}

void GroupConversation::afterRows(ChatWindow &window, const QJsonObject &reply)
{
    // The list is passed on as bare ids, so the text names nobody and the lambda ignores its
    // argument. recallText() has the whole message and can name the sender.
    window.markRecalledIds(reply.value(QLatin1String("recalledIds")),
                           [](int) { return QStringLiteral("有一条消息被撤回"); });
}

void GroupConversation::ticked(ChatWindow &) {}

ChatSender GroupConversation::sender(const ChatMessageFields &message) const
{
    ChatSender s;
    s.userId = message.senderId;
    s.hasAvatar = message.senderHasAvatar;
    s.avatarVersion = message.senderAvatarVersion;
    s.initialsName = message.senderName.isEmpty() ? QStringLiteral("友") : message.senderName;
    s.shownName = chatbounds::shownName(message.senderName);
    return s;
}

QString GroupConversation::recallText(const ChatMessageFields &message) const
{
    return message.fromMe ? QStringLiteral("你撤回了一条消息")
                          : QStringLiteral("%1 撤回了一条消息").arg(chatbounds::shownName(message.senderName));
}

QList<ChatRowAction> GroupConversation::rowActions() const
{
    return {copyRowAction(), translateRowAction(), transcribeRowAction(), forwardRowAction(false),
            recallRowAction()};
}

QList<ForwardTarget> groupForwardUsers(const QJsonObject &following, int ownId)
{
    QList<ForwardTarget> targets;
    const QJsonArray users = following.value(QLatin1String("users")).toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(users.size(), chatbounds::FollowList); ++i) {
        const QJsonObject user = users.at(i).toObject();
        // The avatar fields are left at their defaults, since the picker shows no pictures for
        // this chat. Turning forwardPickerAvatars on would need them filled, as
        // forwardUserTarget() does.
        ForwardTarget target;
        target.id = user.value(QLatin1String("id")).toInt(0);
        if (target.id <= 0 || target.id == ownId)
            continue;
        target.name = user.value(QLatin1String("nickname")).toString();
        if (target.name.isEmpty())
            target.name = user.value(QLatin1String("username")).toString();
        target.name = chatbounds::shownName(target.name);
        targets.append(target);
    }
    return targets;
}

QList<ForwardTarget> groupForwardGroups(const QJsonObject &groups, int currentGroupId)
{
    QList<ForwardTarget> targets;
    const QJsonArray list = groups.value(QLatin1String("groups")).toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), chatbounds::Groups); ++i) {
        const QJsonObject group = list.at(i).toObject();
        ForwardTarget target;
        target.id = group.value(QLatin1String("id")).toInt(0);
        // The group being read is no target for its own messages: of the groups 5, 7 and 9, a chat
        // in group 7 offers 5 and 9.
        if (target.id <= 0 || target.id == currentGroupId)
            continue;
        target.isGroup = true;
        target.name = chatbounds::shownName(group.value(QLatin1String("name")).toString());
        if (target.name.isEmpty())
            target.name = QStringLiteral("群聊");
        targets.append(target);
    }
    return targets;
}

void GroupConversation::forwardCandidates(ChatWindow &window, std::function<void(const QList<ForwardTarget> &)> done)
{
    CommunityClient *client = window.client();
    if (!client)
        return;
    const QPointer<ChatWindow> self(&window);
    // Copied so that the callbacks need not touch this conversation, which may be gone when they
    // run.
    const int groupId = m_groupId;
    // Either request may fail; the other's candidates are offered alone.
    client->fetchFollowing([self, groupId, done](bool ok, const QJsonObject &reply, const QString &) {
        if (!self || !self->client())
            return;
        const QList<ForwardTarget> users =
            ok ? groupForwardUsers(reply, self->main->m_currentUser.id) : QList<ForwardTarget>();
        // The second request starts only after the first has answered, and carries its users
        // along. done is then called once, users before groups: 3 users and 2 groups make 5
        // targets, with the groups in the last two rows.
        self->client()->fetchGroups([self, groupId, done, users](bool ok, const QJsonObject &reply, const QString &) {
            if (!self)
                return;
            done(ok ? users + groupForwardGroups(reply, groupId) : users);
        });
    });
}

void GroupConversation::showGroupMenu(ChatWindow &window)
{
    QPushButton *more = window.moreButton;
    // The menu lives on the heap: an answer that closes the window may come
    // while it runs.
    QPointer<QMenu> menu = new QMenu(more);
    applyMenuTheme(menu, window.main->m_theme);
    QAction *mute = menu->addAction(QStringLiteral("消息免打扰"));
    mute->setCheckable(true);
    mute->setChecked(window.muted());
    QAction *wallpaper = menu->addAction(QStringLiteral("设置聊天壁纸…"));
    QAction *resetWallpaper = menu->addAction(QStringLiteral("恢复默认壁纸"));
    resetWallpaper->setEnabled(window.hasStoredWallpaper());
    menu->addSeparator();
    QAction *members = menu->addAction(QStringLiteral("群成员"));
    const bool owner = ownedBy(window.main->m_currentUser.id);
    QAction *renameAction = menu->addAction(QStringLiteral("改群名"));
    // Actions that do not apply are hidden instead of left out, so each pointer compared with the
    // chosen action further down exists in every case.
    renameAction->setVisible(owner);
    QAction *disband = menu->addAction(QStringLiteral("解散群聊"));
    disband->setVisible(owner);
    QAction *leave = menu->addAction(QStringLiteral("退出群聊"));
    // Leaving is offered only when an owner is known and it is someone else; the owner gets "解散群聊"
    // in its place.
    leave->setVisible(!owner && ownerId > 0);

    QPointer<ChatWindow> self(&window);
    QAction *chosen = modal::execMenu(menu, more->mapToGlobal(QPoint(0, more->height())));
    // Gone with the window: the menu, its actions and this conversation.
    if (!self || !menu)
        return;
    // Choosing a checkable action flips it first, so isChecked() is already the new state: an
    // unmuted chat gives true here. It has to be read before the menu, which owns the action, is
    // deleted.
    const bool muteChecked = chosen == mute && mute->isChecked();
    delete menu.data();
    if (!chosen)
        return;
    // The actions went with the menu, so from here on their pointers are compared and must not be
    // followed. Deleting the menu first also keeps it from lingering behind the dialogs these
    // branches open.
    if (chosen == mute) {
        window.setMuted(muteChecked);
        muteMark->setVisible(muteChecked);
    } else if (chosen == wallpaper) {
        window.chooseWallpaper();
    } else if (chosen == resetWallpaper) {
        window.resetWallpaper();
    } else if (chosen == members) {
        showMembers(window);
    } else if (chosen == renameAction) {
        rename(window);
    } else if (chosen == disband || chosen == leave) {
        endMembership(window, chosen == disband);
    }
}

void GroupConversation::showMembers(ChatWindow &window)
{
    CommunityClient *client = window.client();
    if (!client)
        return;
    QPointer<ChatWindow> self(&window);
    const int groupId = m_groupId;
    // The members are fetched anew at each opening instead of reusing the answer opened() got, so
    // the dialog starts from the present list.
    client->fetchGroupMembers(groupId, [self, groupId](bool ok, const QJsonObject &reply, const QString &error) {
        if (!self)
            return;
        if (!ok) {
            modal::warning(self, QStringLiteral("群成员"), error);
            return;
        }
        // Shown from the event loop, not from inside the network answer.
        QTimer::singleShot(0, self, [self, groupId, reply] {
            // The window is the timer's context, so this does not run once the window is gone and
            // self needs no second test.
            QPointer<GroupMembersDialog> dialog =
                new GroupMembersDialog(self->main, self, groupId, self->main->m_currentUser.id, reply);
            modal::exec(dialog);
            // If the dialog was already destroyed while it ran, the pointer is null and the delete
            // does nothing.
            delete dialog.data();
        });
    });
}

void GroupConversation::rename(ChatWindow &window)
{
    CommunityClient *client = window.client();
    if (!client)
        return;
    // The dialog belongs to the window; when the window goes while it is
    // open, so do the dialog and this conversation.
    const QPointer<ChatWindow> self(&window);
    QPointer<QInputDialog> ask = new QInputDialog(&window);
    ask->setWindowTitle(QStringLiteral("改群名"));
    ask->setLabelText(QStringLiteral("新的群名"));
    ask->setInputMode(QInputDialog::TextInput);
    ask->setTextEchoMode(QLineEdit::Normal);
    // Starting from m_currentName means a second rename in the same window shows the result of the
    // first, not the name the chat was opened with.
    ask->setTextValue(m_currentName.isEmpty() ? QStringLiteral("群聊") : m_currentName);
    const int result = modal::exec(ask);
    if (!self || !ask)
        return;
    // The text is read before the dialog is deleted. A name of spaces alone trims to nothing and
    // ends the rename below without a message, just like cancelling.
    const QString name = ask->textValue().trimmed();
    delete ask.data();
    // The dialog ran an event loop in which the client may have gone, so the pointer from before
    // it is not used again.
    client = window.client();
    if (result != QDialog::Accepted || name.isEmpty() || !client)
        return;
    client->renameGroup(m_groupId, name, [self, name](bool ok, const QJsonObject &reply, const QString &error) {
        if (!self)
            return;
        if (!ok) {
            modal::warning(self, QStringLiteral("改群名"), error);
            return;
        }
        // The name as the service now keeps it.
        const QJsonValue stored = reply.value(QLatin1String("name"));
        auto &conversation = static_cast<GroupConversation &>(self->conversation());
        // Any string in the answer wins over the typed name, so if the service shortens or cleans
        // "Club  A" to "Club A", the title shows the latter. The typed name is used only when the
        // answer holds no string.
        conversation.m_currentName = stored.isString() ? stored.toString() : name;
        setElidedText(conversation.titleLabel, chatbounds::shownName(conversation.m_currentName), TitleWidth);
    });
}

void GroupConversation::endMembership(ChatWindow &window, bool disband)
{
    CommunityClient *client = window.client();
    if (!client)
        return;
    const QString title = disband ? QStringLiteral("解散群聊") : QStringLiteral("退出群聊");
    const QString question = disband ? QStringLiteral("解散后所有消息都会删除，确定吗？")
                                     : QStringLiteral("退出后就看不到这个群的消息了，确定吗？");
    const QPointer<ChatWindow> self(&window);
    // The question waits in its own event loop, so self has to be tested after it, on the right of
    // the ||. m_groupId is read only past this test, because this conversation goes with the
    // window.
    if (modal::question(&window, title, question) != QMessageBox::Yes || !self)
        return;
    client = window.client();
    if (!client)
        return;
    // One callback serves both requests; the title is captured by value so that an error appears
    // under the heading of the action the user chose.
    JsonCallback done = [self, title](bool ok, const QJsonObject &, const QString &error) {
        if (!self)
            return;
        // Success closes the window, since the user no longer belongs to the group it shows. A
        // failure leaves the chat open and usable.
        if (ok)
            self->accept();
        else
            modal::warning(self, title, error);
    };
    if (disband)
        client->disbandGroup(m_groupId, std::move(done));
    else
        client->leaveGroup(m_groupId, std::move(done));
}
