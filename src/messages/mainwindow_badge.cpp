// The unread count on the four "消息" tabs with the moderation red dot, the
// toast that tells of new moderation results, and the notifications dialog.
#include "app/mainwindow.h"

#include "app/layoutrules.h"
#include "app/modal.h"
#include "messages/conversationsummary.h"
#include "messages/inboxsignin.h"
#include "messages/notificationrules.h"
#include "messages/notificationsdialog.h"
#include "messages/unreadtracker.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// A sum of counts that a hostile answer cannot make overflow.
int cappedSum(qint64 a, qint64 b)
{
    return int(std::min<qint64>(INT_MAX, std::max<qint64>(0, a) + std::max<qint64>(0, b)));
}

// Fades the toast's opacity effect to `to`; the animation belongs to the toast.
QPropertyAnimation *fadeToast(QLabel *toast, QGraphicsOpacityEffect *effect, qreal to, int durationMs)
{
    auto *fade = new QPropertyAnimation(effect, "opacity", toast);
    fade->setDuration(durationMs);
    fade->setStartValue(effect->opacity());
    fade->setEndValue(to);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return fade;
}

}  // namespace

void MainWindow::refreshMessageBadge()
{
    if (!inboxSignedIn(*this))
        return;
    const int unreadTicket = m_notifyOrder.unreadBadge.next();
    m_community->fetchUnreadMessages([this, unreadTicket](bool ok, const QJsonObject &reply, const QString &) {
        if (!ok || !m_notifyOrder.unreadBadge.take(unreadTicket))
            return;
        m_privateUnreadTotal = std::max(0, reply.value(QLatin1String("count")).toInt());
        const int notify = std::max(0, reply.value(QLatin1String("notify")).toInt());
        const int previous = m_moderationSeen;
        m_moderationUnread = notify;
        m_moderationSeen = notify;
        applyMessageBadge();
        if (raisesNotifyToast(previous, notify, m_ui->stack->currentWidget() == m_messagesPage))
            showNotifyToast(notify);
    });
    const int groupTicket = m_notifyOrder.groupBadge.next();
    m_community->fetchGroups([this, groupTicket](bool ok, const QJsonObject &reply, const QString &) {
        if (!ok || !m_notifyOrder.groupBadge.take(groupTicket))
            return;
        int sum = 0;
        for (const QJsonObject &group : pollAnswerEntries(reply, QStringLiteral("groups")))
            sum = cappedSum(sum, GroupSummary::fromJson(group).unread);
        m_groupUnreadTotal = sum;
        applyMessageBadge();
    });
}

void MainWindow::applyMessageBadge()
{
    const MessageBadge badge =
        messageBadge(cappedSum(cappedSum(m_privateUnreadTotal, m_groupUnreadTotal), m_moderationUnread));
    for (QPushButton *tab : {m_startNavMessages, m_meNavMessages, m_communityNavMessages, m_messagesNavMessages}) {
        if (!tab)
            continue;
        tab->setText(badge.text);
        tab->setToolTip(badge.toolTip);
        auto *dot = tab->findChild<QLabel *>(QStringLiteral("navRedDot"));
        if (m_moderationUnread <= 0) {
            if (dot)
                dot->hide();
            continue;
        }
        if (!dot) {
            dot = new QLabel(tab);
            dot->setObjectName(QStringLiteral("navRedDot"));
            dot->setAttribute(Qt::WA_TransparentForMouseEvents);
            dot->setFixedSize(9, 9);
            dot->setStyleSheet(QStringLiteral("QLabel#navRedDot { background:#D9534F; border-radius:4px; }"));
            tab->installEventFilter(this);  // the dot follows the tab's resizes
        }
        dot->move(navDotPosition(tab->width()));
        dot->show();
        dot->raise();
    }
}

void MainWindow::showNotifyToast(int count)
{
    if (!m_notifyToast) {
        m_notifyToast = new QLabel(this);
        m_notifyToast->setObjectName(QStringLiteral("notifyToast"));
        m_notifyToast->setTextFormat(Qt::PlainText);
        m_notifyToast->setWordWrap(true);
        m_notifyToast->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_notifyToast->setCursor(Qt::PointingHandCursor);
        m_notifyToast->setStyleSheet(QStringLiteral(
            "QLabel#notifyToast { background: rgba(38,31,24,235); color:#FFF6E8; border:1px solid rgba(201,150,63,170); "
            "border-radius:12px; padding:10px 16px; font-size:13px; }"));
        m_notifyToast->installEventFilter(this);
        m_notifyToastTimer = new QTimer(this);
        m_notifyToastTimer->setSingleShot(true);
        connect(m_notifyToastTimer, &QTimer::timeout, this, [this] {
            if (!m_notifyToast)
                return;
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_notifyToast->graphicsEffect());
            if (!effect) {
                m_notifyToast->hide();
                return;
            }
            connect(fadeToast(m_notifyToast, effect, 0.0, 260), &QPropertyAnimation::finished, m_notifyToast,
                    &QWidget::hide);
        });
    }
    m_notifyToast->setText(notifyToastText(count));
    const int maxWidth = notifyToastMaxWidth(width());
    m_notifyToast->setMaximumWidth(maxWidth);
    m_notifyToast->adjustSize();
    // A wrapping label spreads a short text over several narrow lines; the
    // toast keeps to one line while that fits.
    m_notifyToast->setWordWrap(false);
    const int oneLine = std::min(maxWidth, m_notifyToast->sizeHint().width());
    m_notifyToast->setWordWrap(true);
    m_notifyToast->resize(oneLine, m_notifyToast->heightForWidth(oneLine));
    positionNotifyToast();

    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_notifyToast->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_notifyToast);
        m_notifyToast->setGraphicsEffect(effect);
    }
    effect->setOpacity(0.0);
    m_notifyToast->show();
    m_notifyToast->raise();
    // Starting the fade-in stops a fade-out still running (one animation per
    // property), so that one cannot hide the toast shown now.
    fadeToast(m_notifyToast, effect, 1.0, 180);
    m_notifyToastTimer->start(6000);
}

void MainWindow::positionNotifyToast()
{
    if (m_notifyToast)
        m_notifyToast->move(notifyToastPosition(size(), m_notifyToast->size()));
}

void MainWindow::openNotificationsDialog()
{
    if (!inboxSignedIn(*this)) {
        modal::information(this, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能看审核通知。"));
        return;
    }
    auto *dialog = new NotificationsDialog(this);
    const QPointer<NotificationsDialog> guard(dialog);
    m_community->fetchNotifications([this, guard](bool ok, const QJsonObject &reply, const QString &error) {
        if (!guard || !guard->showAnswer(ok, reply, error))
            return;
        // The badge and the page are read again once the service has marked
        // the notifications read, so they cannot show the old count.
        m_community->markNotificationsRead([this](bool, const QJsonObject &, const QString &) {
            refreshMessageBadge();
            if (m_messagesLayout)
                refreshMessagesPage();
        });
    });
    dialog->show();
}

void MainWindow::resetInboxNotifications()
{
    UnreadTable{m_peerUnread, m_peerUnreadPrimed}.reset();
    UnreadTable{m_groupUnreadSeen, m_groupUnreadPrimed}.reset();
    m_notifyOrder.forgetPending();
    m_privateUnreadTotal = 0;
    m_groupUnreadTotal = 0;
    m_moderationUnread = 0;
    m_moderationSeen = -1;
    if (m_chatBannerTimer)
        m_chatBannerTimer->stop();
    if (m_chatBanner)
        m_chatBanner->hide();
    if (m_notifyToastTimer)
        m_notifyToastTimer->stop();
    if (m_notifyToast)
        m_notifyToast->hide();
    applyMessageBadge();
}
