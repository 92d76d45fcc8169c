// The poll of the private conversations and groups that notices new messages
// of others, and the banner that announces them at the top of the window.
#include "app/mainwindow.h"

#include "app/layoutrules.h"
#include "messages/chatsettings.h"
#include "messages/conversationsummary.h"
#include "messages/inboxsignin.h"
#include "messages/notificationrules.h"
#include "messages/unreadtracker.h"
#include "ui/avatars.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window the banner sits over: the active modal dialog while it is
// visible, else the main window; as a rectangle in screen coordinates.
QRect bannerReference(QWidget *window)
{
    // A shown modal dialog blocks input to the main window behind it, so the banner takes its
    // width and place from that dialog. The main window is the fallback when there is no such
    // dialog or it is hidden.
    QWidget *reference = QApplication::activeModalWidget();
    if (!reference || !reference->isVisible())
        reference = window;
    // The banner is a top-level window, and move() on such a window takes screen coordinates,
    // hence the mapping of the corner. The size needs none.
    return QRect(reference->mapToGlobal(QPoint(0, 0)), reference->size());
}

// Stops the banner's slides; a slide-out cut short must not hide it.
void stopSlides(QWidget *banner)
{
    // slide() makes the banner the parent of its animations, so looking at the direct children
    // finds every one still alive.
    for (auto *slide : banner->findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly)) {
        // The signals are blocked before the stop, so that finished, which slide() may have tied
        // to hide(), cannot reach the banner. The deletion asked for with DeleteWhenStopped does
        // not run through a signal and still happens.
        slide->blockSignals(true);
        slide->stop();
    }
}

// Moves the banner from where it stands now to the given point. The caller places it at the start
// point first and makes sure no other slide is running, as two animations would both write the
// same position.
void slide(QWidget *banner, const QPoint &to, int durationMs, QEasingCurve::Type curve, bool hideAtEnd)
{
    auto *animation = new QPropertyAnimation(banner, "pos", banner);
    animation->setDuration(durationMs);
    animation->setEasingCurve(curve);
    animation->setStartValue(banner->pos());
    animation->setEndValue(to);
    // The banner stays visible until the slide has ended, so a message that arrives during the
    // slide-out finds isVisible() still true in showChatBanner.
    if (hideAtEnd)
        QObject::connect(animation, &QPropertyAnimation::finished, banner, &QWidget::hide);
    // The animation frees itself at its end; if the banner goes first, it takes the animation
    // along as its child.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QLabel *bannerText(const QString &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Names and message bodies are written by other users; as plain text, tags in them show as
    // typed and are not rendered.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

// The entries of one list of a poll answer, up to the bound of a poll.
template<typename Summary>
QList<Summary> pollList(const QJsonObject &reply, const QString &key)
{
    // Summary must offer a static fromJson that takes one object. The order of the answer is kept.
    QList<Summary> list;
    for (const QJsonObject &object : pollAnswerEntries(reply, key))
        list.append(Summary::fromJson(object));
    return list;
}

// Records a poll answer of one list in its table, with the own user's mutes
// (looked up only for an entry that would be announced); returns the index
// of the entry to announce, or -1.
template<typename Summary, typename EntryOf>
int recordPollAnswer(const MainWindow &window, const QList<Summary> &list, UnreadTable table, bool group,
                     EntryOf entryOf)
{
    // The entries are built in the order of the list, one for each summary, so the index that
    // record() returns can be used on the list itself.
    QList<UnreadEntry> entries;
    entries.reserve(list.size());
    for (const Summary &summary : list)
        entries.append(entryOf(summary));
    const int myId = window.m_currentUser.id;
    // The mute lookup is handed over as a function and not worked out beforehand for every entry.
    // The group flag goes with it because a user and a group may have the same number as id.
    return table.record(entries, [myId, group](int id) { return chatMuted(myId, id, group); });
}

// Shows the banner while the window or a modal dialog of it is in front and
// plays the sound while the window is not in front.
void announce(MainWindow *window, int id, const QString &name, const QString &body, bool isGroup)
{
    // While a modal dialog has the focus, the main window does not count as the active one, so the
    // dialog is asked about separately.
    const AnnounceWay way =
        announceWay(window->isActiveWindow(), QApplication::activeModalWidget() != nullptr, window->isMinimized());
    if (way.banner)
        window->showChatBanner(id, name, body, isGroup);
    if (way.sound)
        QApplication::beep();
}

}  // namespace

// Can be called repeatedly: a second call finds the timer and leaves, and a call made before there
// is a community client changes nothing, so a later one can still start the polls.
void MainWindow::startChatNotifications()
{
    if (m_chatPollTimer || !m_community)
        return;
    m_chatPollTimer = new QTimer(this);
    // Every 7 seconds, and the first poll comes 7 seconds after the start, since none is sent here
    // directly. The ticks go on whatever the sign-in state; each poll asks inboxSignedIn first and
    // sends nothing when it says no.
    m_chatPollTimer->setInterval(7000);
    connect(m_chatPollTimer, &QTimer::timeout, this, &MainWindow::pollChatNotifications);
    connect(m_chatPollTimer, &QTimer::timeout, this, &MainWindow::pollGroupChatNotifications);
    m_chatPollTimer->start();
}

void MainWindow::pollChatNotifications()
{
    if (!inboxSignedIn(*this))
        return;
    // A request may take longer than the 7 seconds between ticks, so two can be under way at once.
    // The ticket lets the answer be checked against that order when it arrives.
    const int ticket = m_notifyOrder.privatePoll.next();
    m_community->fetchConversations([this, ticket](bool ok, const QJsonObject &reply, const QString &) {
        // The user may have signed out while the request was under way, so the sign-in is asked
        // about again. The ticket is taken last: a failed answer, or one that comes after the
        // sign-out, leaves the order untouched.
        if (!ok || !inboxSignedIn(*this) || !m_notifyOrder.privatePoll.take(ticket))
            return;
        const QList<ConversationSummary> list = pollList<ConversationSummary>(reply, QStringLiteral("conversations"));
        const int chosen = recordPollAnswer(*this, list, UnreadTable{m_peerUnread, m_peerUnreadPrimed}, false,
                                            [](const ConversationSummary &entry) {
                                                return UnreadEntry{entry.userId, entry.unread, entry.fromMe};
                                            });
        // The answer has been recorded by now even if nothing is announced, so the next poll
        // compares with these counts.
        if (chosen < 0)
            return;
        // One poll announces at most one conversation, however many have new messages.
        const ConversationSummary &entry = list.at(chosen);
        announce(this, entry.userId, entry.displayName(), chatBannerBody(entry.lastBody, false), false);
    });
}

// Works like pollChatNotifications but with a ticket order and an unread table of its own, so a
// slow answer for the groups does not hold up or discard one for the private conversations.
void MainWindow::pollGroupChatNotifications()
{
    if (!inboxSignedIn(*this))
        return;
    const int ticket = m_notifyOrder.groupPoll.next();
    m_community->fetchGroups([this, ticket](bool ok, const QJsonObject &reply, const QString &) {
        if (!ok || !inboxSignedIn(*this) || !m_notifyOrder.groupPoll.take(ticket))
            return;
        const QList<GroupSummary> list = pollList<GroupSummary>(reply, QStringLiteral("groups"));
        const int chosen = recordPollAnswer(*this, list, UnreadTable{m_groupUnreadSeen, m_groupUnreadPrimed}, true,
                                            [](const GroupSummary &entry) {
                                                // The third value is fromMe for a conversation; for
                                                // a group it is a fixed false.
                                                return UnreadEntry{entry.id, entry.unread, false};
                                            });
        if (chosen < 0)
            return;
        const GroupSummary &entry = list.at(chosen);
        announce(this, entry.id, entry.name, chatBannerBody(entry.lastBody, true), true);
    });
}

// Builds the banner at the first call and reuses it afterwards. Each call fills in the chat, sizes
// the banner, brings it into place and starts its 5 seconds anew; a banner already on screen
// changes its text without sliding in again.
void MainWindow::showChatBanner(int id, const QString &name, const QString &body, bool isGroup)
{
    if (!m_chatBanner) {
        // With these flags the frame is a window of its own that can lie over a modal dialog,
        // while the parent still deletes it together with the main window.
        m_chatBanner = new QFrame(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // Showing the banner must not take the keyboard focus from a text being typed.
        m_chatBanner->setAttribute(Qt::WA_ShowWithoutActivating);
        m_chatBanner->setAttribute(Qt::WA_StyledBackground);
        m_chatBanner->setObjectName(QStringLiteral("chatBanner"));
        m_chatBanner->setCursor(Qt::PointingHandCursor);
        m_chatBanner->setStyleSheet(QStringLiteral("QFrame#chatBanner { background: rgba(38,31,24,245); "
                                                   "border:1px solid rgba(201,150,63,170); border-radius:14px; }"));
        m_chatBanner->installEventFilter(this);

        auto *row = new QHBoxLayout(m_chatBanner);
        row->setContentsMargins(10, 9, 14, 9);
        row->setSpacing(10);
        m_chatBannerAvatar = new QLabel(m_chatBanner);
        m_chatBannerAvatar->setObjectName(QStringLiteral("commAvatar"));
        m_chatBannerAvatar->setFixedSize(40, 40);
        m_chatBannerAvatar->setAlignment(Qt::AlignCenter);
        m_chatBannerAvatar->setTextFormat(Qt::PlainText);
        m_chatBannerAvatar->setCursor(Qt::PointingHandCursor);
        m_chatBannerAvatar->setProperty("profileUserId", 0);
        m_chatBannerAvatar->installEventFilter(this);
        row->addWidget(m_chatBannerAvatar, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        m_chatBannerTitle = bannerText(
            QStringLiteral("color:#FFF6E8; font-size:13px; font-weight:600; background:transparent;"), m_chatBanner);
        m_chatBannerBody = bannerText(
            QStringLiteral("color:rgba(255,246,232,0.78); font-size:12px; background:transparent;"), m_chatBanner);
        texts->addWidget(m_chatBannerTitle);
        texts->addWidget(m_chatBannerBody);
        row->addLayout(texts, 1);

        m_chatBannerTimer = new QTimer(this);
        m_chatBannerTimer->setSingleShot(true);
        // With a height of 60 the slide ends at y = -(60 + 12) = -72, which leaves the lower edge
        // 12 pixels above y 0. A banner hidden in the meantime needs no slide.
        connect(m_chatBannerTimer, &QTimer::timeout, this, [this] {
            if (!m_chatBanner || !m_chatBanner->isVisible())
                return;
            // Up and off the screen's top edge, then hidden.
            slide(m_chatBanner, QPoint(m_chatBanner->x(), -(m_chatBanner->height() + 12)), 220,
                  QEasingCurve::InCubic, true);
        });
    }

    // At most one of the two ids is set: private chat 7 gives peer 7 and group 0, group 7 gives
    // peer 0 and group 7. Both are written each time, so nothing of the previous banner remains.
    m_bannerIsGroup = isGroup;
    m_bannerPeerId = isGroup ? 0 : id;
    m_bannerGroupId = isGroup ? id : 0;
    m_bannerName = name;

    m_chatBannerAvatar->setProperty("profileUserId", isGroup ? 0 : id);
    m_chatBannerAvatar->setCursor(isGroup ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // drawInitialAvatar is given no initials, so the label must have its text first. It runs at
    // every call and so follows a changed theme.
    m_chatBannerAvatar->setText(avatarInitials(name));
    drawInitialAvatar(m_chatBannerAvatar, 40, m_theme);

    m_chatBannerTitle->setText(chatBannerTitle(name, isGroup));
    // The style sheet sets the font size, and it is applied only when the label is polished.
    // Without this the first text would be measured in another font and cut at the wrong place.
    m_chatBannerBody->ensurePolished();
    m_chatBannerBody->setText(m_chatBannerBody->fontMetrics().elidedText(body, Qt::ElideRight, 300));

    const QRect reference = bannerReference(this);
    m_chatBanner->setFixedWidth(chatBannerWidth(reference.width()));
    m_chatBanner->adjustSize();
    // The order counts: the width is fixed first, the height comes from the size hint, and the
    // position below needs the final size. A hint of 48 gives a height of 60, a hint of 74 stays
    // 74.
    m_chatBanner->setFixedHeight(std::max(60, m_chatBanner->sizeHint().height()));
    const QPoint target = chatBannerPosition(reference, m_chatBanner->size(), true);

    // A slide still running would write its own positions over the move below.
    stopSlides(m_chatBanner);
    if (m_chatBanner->isVisible()) {
        m_chatBanner->move(target);
    } else {
        // The banner is put at its hidden place before show(), so it does not flash up at the
        // target before sliding in.
        m_chatBanner->move(chatBannerPosition(reference, m_chatBanner->size(), false));
        m_chatBanner->show();
        m_chatBanner->raise();
        slide(m_chatBanner, target, 260, QEasingCurve::OutCubic, false);
    }
    // Starting a running timer restarts it: a second message 3 seconds after the first keeps the
    // banner until second 8.
    m_chatBannerTimer->start(5000);
}

// Puts the banner back in its place at once, without a slide, when its reference has moved or
// changed size. A hidden banner goes to its hidden place; the size stays as showChatBanner set it.
void MainWindow::positionChatBanner()
{
    if (!m_chatBanner)
        return;
    m_chatBanner->move(
        chatBannerPosition(bannerReference(this), m_chatBanner->size(), m_chatBanner->isVisible()));
}
