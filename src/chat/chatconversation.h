#pragma once

#include "services/communityclient.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class ChatWindow;
class QVBoxLayout;
class QWidget;
struct ChatMessageFields;

// What a chat window shows and does the same way for either kind of
// conversation, told apart by these fixed values.
struct ChatTraits
{
    bool group = false;               // selects the group kind of the per-conversation settings
    QString objectName;               // of the window
    QString fallbackTitle;            // window title when the name is empty
    QSize size;
    int bubbleFloor = 180;            // widest bubble: max(floor, percent % of the width)
    int bubblePercent = 68;
    QString emptyHint;                // shown in an empty column
    int stickerTabsHeight = 180;
    bool stickersAtOpening = false;   // else on the first showing of "我的表情"
    bool mediaSendDisablesSend = false;
    bool skipsSeenIds = false;        // a load ignores ids not above the last one
    QString textFailureTitle;         // title of the box for a failed text send
    QString mediaFailureTitle;        // ... for a failed picture, video, sticker or voice send
    int avatarSize = 32;
    int bubbleSpacing = 3;            // between the bubble and what lies above or below it
    bool readMarks = false;           // "已读"/"未读" under own messages
    bool mergedForwardCards = false;  // "【合并转发】" texts show as a card
    bool senderNames = false;         // other people's name above their bubble
};

// Who a row shows beside a message of someone else.
struct ChatSender
{
    int userId = 0;           // profile link and avatar download; 0: neither
    bool hasAvatar = false;
    int avatarVersion = 0;
    QString initialsName;     // source of the initials avatar
    QString shownName;        // the name above the bubble; empty: none
};

// One message row's context when its menu is shown.
struct ChatRowContext
{
    QPointer<ChatWindow> window;
    QPointer<QWidget> bubble;
    QPointer<QWidget> row;
    int id = 0;
    bool fromMe = false;
    QJsonObject message;  // as it was when the row was built
};

// One entry of a row's context menu: shown when its condition holds, in table
// order; a separator goes before it when asked.
struct ChatRowAction
{
    QString text;
    bool separatorBefore = false;
    std::function<bool(const ChatRowContext &)> shown;
    std::function<void(const ChatRowContext &)> run;
};

// The private or group side of a chat window: its service calls, the parts of
// the window that differ, and the difference tables. ChatWindow holds one and
// does everything else itself.
class ChatConversation
{
public:
    virtual ~ChatConversation() = default;

    virtual const ChatTraits &traits() const = 0;
    // The peer's user id or the group id: the other half of every
    // per-conversation settings key.
    virtual int targetId() const = 0;

    // Service calls.
    virtual void fetchMessages(CommunityClient &client, int sinceId, JsonCallback done) const = 0;
    virtual void markRead(CommunityClient &client, JsonCallback done) const = 0;
    virtual void sendText(CommunityClient &client, const QString &text, JsonCallback done) const = 0;
    virtual void sendMedia(CommunityClient &client, const QByteArray &bytes, const QString &kind, int durationMs,
                           JsonCallback done) const = 0;
    virtual void sendFile(CommunityClient &client, const QString &fileName, const QString &mime,
                          const QByteArray &bytes, JsonCallback done) const = 0;
    virtual void fetchMedia(CommunityClient &client, int messageId, MediaCallback done) const = 0;
    virtual void recall(CommunityClient &client, int messageId, JsonCallback done) const = 0;

    // Builds what lies above the status line (the "⋯" button among it, kept
    // in the window's moreButton) and connects that button.
    virtual void buildHeader(ChatWindow &window, QVBoxLayout *layout) = 0;
    // Runs once when the window is shown, before the first load.
    virtual void opened(ChatWindow &window) = 0;
    // A successful message load: before its messages become rows, and after.
    virtual void beforeRows(ChatWindow &window, const QJsonObject &reply, bool initial) = 0;
    virtual void afterRows(ChatWindow &window, const QJsonObject &reply) = 0;
    // Every poll tick, after the tick's load was asked for.
    virtual void ticked(ChatWindow &window) = 0;

    // Rows.
    virtual ChatSender sender(const ChatMessageFields &message) const = 0;
    virtual QString recallText(const ChatMessageFields &message) const = 0;
    virtual QList<ChatRowAction> rowActions() const = 0;
};
