#pragma once

#include "chat/chatconversation.h"

#include <QPointer>

class QAction;
class QMenu;

// The private side of a chat window: one peer, read marks and recalls from the
// conversation's state (asked for on every tick), and the "⋯" menu with the
// history search, mute and wallpaper.
class PrivateConversation : public ChatConversation
{
public:
    PrivateConversation(int peerId, const QString &peerName);

    const ChatTraits &traits() const override;
    int targetId() const override { return m_peerId; }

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

    // Read marks and recalls from a chat-state answer.
    void applyChatState(ChatWindow &window, const QJsonObject &state);
    // The "⋯" menu (built by buildHeader).
    void showMoreMenu(ChatWindow &window);

    QMenu *moreMenu = nullptr;
    QAction *searchAction = nullptr;
    QAction *muteAction = nullptr;
    QAction *wallpaperAction = nullptr;
    QAction *resetWallpaperAction = nullptr;

private:
    void requestChatState(ChatWindow &window);

    int m_peerId = 0;
    QString m_peerName;
    bool m_peerHasAvatar = false;   // from the first load's "user"
    int m_peerAvatarVersion = 0;
    // Chat-state requests may overlap; an answer older than the last one
    // applied is dropped.
    int m_stateAsked = 0;
    int m_stateApplied = 0;
};
