#include "messages/notificationsdialog.h"

#include "messages/messagescards.h"
#include "ui/displaytext.h"
#include "ui/lazyrows.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One notification's card, child of the list: its title, its body and when
// it was sent.
QWidget *notificationCard(QWidget *content, const QJsonObject &notification)
{
    auto *card = new QWidget(content);
    card->setObjectName(QStringLiteral("communityCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(3);
    layout->addWidget(messagescards::plainLabel(notification.value(QLatin1String("title")).toString(),
                                                QStringLiteral("commAuthor"), card));
    QLabel *body = messagescards::plainLabel(notification.value(QLatin1String("body")).toString(),
                                             QStringLiteral("commMeta"), card);
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addWidget(messagescards::plainLabel(
        communityTimeText(notification.value(QLatin1String("createdAt")).toString()), QStringLiteral("commMeta"), card));
    return card;
}

}  // namespace

NotificationsDialog::NotificationsDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("notificationsDialog"));
    setWindowTitle(QStringLiteral("审核通知"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(460, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(8);
    layout->addWidget(messagescards::plainLabel(QStringLiteral("审核通知"), QStringLiteral("cardCap"), this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_list = new QVBoxLayout(m_content);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    messagescards::addNote(m_list, m_content, QStringLiteral("正在加载…"), false);
    m_list->addStretch(1);
    scroll->setWidget(m_content);
    // The cards stand between the note and the closing stretch.
    m_rows = new ui::LazyRows(
        scroll, m_list,
        [this](int index, QWidget *parent) { return notificationCard(parent, m_notifications.at(index)); },
        m_list->count() - 1);
    layout->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("subtleButton"));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(close);
    layout->addLayout(bottom);
}

bool NotificationsDialog::showAnswer(bool ok, const QJsonObject &reply, const QString &error)
{
    m_rows->clear();
    m_notifications.clear();
    if (!ok) {
        messagescards::setListNote(m_list, error.isEmpty() ? QStringLiteral("没能读取通知，稍后再试。") : error);
        return false;
    }
    const QJsonArray notifications = reply.value(QLatin1String("notifications")).toArray();
    if (notifications.isEmpty()) {
        messagescards::setListNote(m_list, QStringLiteral("还没有审核通知。"));
        return false;
    }
    messagescards::setListNote(m_list, QString());
    const qsizetype shown = std::min<qsizetype>(notifications.size(), kMaxListedNotifications);
    QList<ui::LazyRows::Item> items;
    items.reserve(shown);
    m_notifications.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        m_notifications.append(notifications.at(i).toObject());
        items.append({QString::number(i), 0});
    }
    m_rows->setItems(items);
    return true;
}
