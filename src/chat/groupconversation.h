#pragma once

#include "chat/chatconversation.h"

#include <QPointer>

class QLabel;

// The forward targets a group message can go to, from the answers of the
// following list and the group list: users with an id above 0 that are not
// the own user, named by their nickname unless it is empty, then by their
// user name; groups with an id above 0 but the current one, "群聊" when
// they have no name. Each in the answer's order, from its first 2,000 users
// or 1,000 groups, the names cut for display.
QList<ForwardTarget> groupForwardUsers(const QJsonObject &following, int ownId);
QList<ForwardTarget> groupForwardGroups(const QJsonObject &groups, int currentGroupId);

// The group side of a chat window: the group's service calls, the header card
// with the member count and owner, recalls from each message answer, sender
// names on the rows, and the "⋯" menu with the members and the owner's
// actions.
class GroupConversation : public ChatConversation
{
public:
    GroupConversation(int groupId, const QString &groupName);

    const ChatTraits &traits() const override;
    int targetId() const override { return m_groupId; }

    void fetchMessages(CommunityClient &client, int sinceId, JsonCallback done) const override;
    void markRead(CommunityClient &client, JsonCallback done) const override;
    void sendText(CommunityClient &client, const QString &text, JsonCallback done) const override;
    void sendMedia(CommunityClient &client, const QByteArray &bytes, const QString &kind, int durationMs,
                   JsonCallback done) const override;
    void sendFile(CommunityClient &client, const QString &fileName, const QString &mime, const QByteArray &bytes,
                  JsonCallback done) const override;
    void fetchMedia(CommunityClient &client, int messageId, MediaCallback done) const override;
    void recall(CommunityClient &client, int messageId, JsonCallback done) const override;

    void buildHeader(ChatWindow &window, QVBoxLayout *layout) override;
    void opened(ChatWindow &window) override;
    void beforeRows(ChatWindow &window, const QJsonObject &reply, bool initial) override;
    void afterRows(ChatWindow &window, const QJsonObject &reply) override;
    void ticked(ChatWindow &window) override;

    ChatSender sender(const ChatMessageFields &message) const override;
    QString recallText(const ChatMessageFields &message) const override;
    QList<ChatRowAction> rowActions() const override;
    // The followed users, then the groups the user is in but this one.
    void forwardCandidates(ChatWindow &window, std::function<void(const QList<ForwardTarget> &)> done) override;

    // The "⋯" menu, built afresh on every click from the role, mute and
    // wallpaper state of that moment.
    void showGroupMenu(ChatWindow &window);
    // Asks for the member list and shows it in the member dialog.
    void showMembers(ChatWindow &window);
    void rename(ChatWindow &window);
    // Disbands the group (the owner) or leaves it (anyone else); a success
    // closes the window.
    void endMembership(ChatWindow &window, bool disband);
    // The user owns the group, as far as the member list of the opening says.
    bool ownedBy(int userId) const { return ownerId > 0 && ownerId == userId; }

    // The group owner's id from the member list asked for at opening; -1
    // until it has come, and for good when it failed.
    int ownerId = -1;

    // The header card.
    QLabel *headAvatar = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *muteMark = nullptr;
    QLabel *subtitleLabel = nullptr;

private:
    int m_groupId = 0;
    QString m_groupName;    // as the window was opened with it
    QString m_currentName;  // whole, as last renamed; the title shows it cut
};
