#pragma once

// The chat fixture with a third account, "carol", and the group "读书会" that
// alice owns with bob and carol in it.

#include "chat/chatfixture.h"
#include "chat/groupconversation.h"
#include "ui/avatars.h"

#include <QJsonArray>

class GroupChatFixture : public ChatFixture
{
public:
    int carol = 0;
    int group = 0;

    void start()
    {
        ChatFixture::start();
        carol = service->addUser(QStringLiteral("carol"), QStringLiteral("secret1"), QStringLiteral("小卡"));
        group = service->createGroup(alice, QStringLiteral("读书会"), {bob, carol});
    }

    static GroupConversation &conversation(ChatWindow *chat)
    {
        return static_cast<GroupConversation &>(chat->conversation());
    }

    // Opens the group's window and waits for the first load and, unless
    // told otherwise, for the member list of the header. When the load
    // brought messages it waits for the badge refresh that follows marking
    // them read too, so that its group list takes no answer the test scripts
    // later. The poll timer is stopped: the test ticks.
    ChatWindow *openGroup(int groupId = 0, const QString &name = QStringLiteral("读书会"), bool waitForMembers = true)
    {
        ReplyCounter badgeGroups(window->m_network, QStringLiteral("/api/groups"));
        window->openGroupChat(groupId > 0 ? groupId : group, name);
        ChatWindow *chatWindow = settled(chat());
        if (!chatWindow)
            return nullptr;
        if (chatWindow->shownMessages() > 0 && !badgeGroups.waitFor(1))
            return nullptr;
        if (waitForMembers
            && !QTest::qWaitFor([chatWindow] { return conversation(chatWindow).ownerId != -1; }, 10000))
            return nullptr;
        return chatWindow;
    }

    // Runs `open`, and `check` while the dialog of that title is up (a
    // dialog of that class); true when it came.
    template <typename Dialog>
    bool inDialog(const QString &title, const std::function<void()> &open, const std::function<void(Dialog *)> &check)
    {
        bool shown = false;
        onRequest = [&](const modal::Request &request) {
            if (request.kind != modal::Kind::Dialog || request.title != title)
                return;
            shown = true;
            check(dynamic_cast<Dialog *>(request.dialog));
        };
        open();
        onRequest = nullptr;
        return shown;
    }

    // Answers the next message list of the group with these messages.
    void scriptMessages(const QJsonArray &messages, const QJsonArray &recalledIds = {}, int groupId = 0)
    {
        service->scriptOnce("GET", messagesPath(groupId),
                            FakeHttpServer::jsonReply(200, {{"ok", true},
                                                            {"messages", messages},
                                                            {"recalledIds", recalledIds}}));
    }

    QString messagesPath(int groupId = 0) const
    {
        return QStringLiteral("/api/groups/%1/messages").arg(groupId > 0 ? groupId : group);
    }
    QString groupPath(const QString &rest) const { return QStringLiteral("/api/groups/%1/%2").arg(group).arg(rest); }

    // The texts of the actions of a menu that are visible, separators as "-".
    static QStringList visibleEntries(const QMenu *menu)
    {
        QStringList texts;
        for (QAction *action : menu->actions())
            if (action->isVisible())
                texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }
};

// The avatar shows the initials of this text as drawInitialAvatar paints them.
inline bool showsInitials(const QLabel *avatar, const QString &text, int size, const QString &theme)
{
    QLabel reference;
    reference.setText(text);
    drawInitialAvatar(&reference, size, theme);
    return avatar && !avatar->pixmap().isNull() && avatar->pixmap().toImage() == reference.pixmap().toImage();
}

// The recall notice of a message's row, empty when it has none.
inline QString recallTipOf(ChatWindow *chat, int id)
{
    QWidget *row = chat->rows->value(id);
    if (!row)
        return QString();
    for (QLabel *tip : row->findChildren<QLabel *>(QStringLiteral("chatRecallTip")))
        if (!explicitlyHidden(tip))
            return tip->text();
    return QString();
}
