#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

// The rules of the chat banner, the message badge and the moderation toast,
// apart from their widgets.

// ---- Chat banner ----

// "NAME 发来消息" / "NAME 有新消息"; "新消息" / "群聊有新消息" without a name.
QString chatBannerTitle(const QString &name, bool isGroup);
// The last message, or "发来一条新消息" / "群里来新消息了" when it is empty.
QString chatBannerBody(const QString &lastBody, bool isGroup);
// The banner's width over a reference window of the given width: 48 px
// narrower, but between 240 and 430.
int chatBannerWidth(int referenceWidth);

// How a new message is announced: the banner while the window or a modal
// dialog of it is in front, the sound while the window is not in front or
// is minimised (so both over a modal dialog).
struct AnnounceWay
{
    bool banner = false;
    bool sound = false;
};
AnnounceWay announceWay(bool windowActive, bool modalActive, bool minimized);

// ---- Message badge ----

// The "消息" tabs' text and tool tip for a total of unread items.
struct MessageBadge
{
    QString text;
    QString toolTip;
};
MessageBadge messageBadge(int total);

// ---- Moderation toast ----

QString notifyToastText(int count);
// The toast's maximum width in a window of the given width: 80 px narrower,
// but between 160 and 420.
int notifyToastMaxWidth(int windowWidth);
// Where the toast goes inside the window: near the bottom-right corner, never
// closer than 16 px to the top-left one.
QPoint notifyToastPosition(const QSize &window, const QSize &toast);
// Whether an unread answer raises the toast: only a rise over the previous
// answer's count (-1: there was none yet), and not while the messages page,
// which shows the count itself, is in front.
bool raisesNotifyToast(int previousSeen, int notify, bool messagesPageInFront);

// ---- Answer order ----

// Numbers the requests of one kind and tells, per answer, whether it is
// newer than every answer taken so far; an older one arriving late is
// stale and must be dropped, or it would set back what a newer one
// recorded. forgetPending() makes every request still on its way stale.
class AnswerOrder
{
public:
    int next() { return ++m_sent; }
    bool take(int ticket)
    {
        if (ticket <= m_taken)
            return false;
        m_taken = ticket;
        return true;
    }
    void forgetPending() { m_taken = m_sent; }

private:
    int m_sent = 0;
    int m_taken = 0;
};

// The answer orders of the inbox's polls and of the badge refresh.
struct NotificationAnswerOrders
{
    AnswerOrder privatePoll;
    AnswerOrder groupPoll;
    AnswerOrder unreadBadge;
    AnswerOrder groupBadge;

    void forgetPending()
    {
        privatePoll.forgetPending();
        groupPoll.forgetPending();
        unreadBadge.forgetPending();
        groupBadge.forgetPending();
    }
};
