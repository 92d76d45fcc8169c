// The messages page: its frame and navigation, opening it, and the refresh
// that rebuilds its six cards from fresh answers of the service.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "messages/inboxsignin.h"
#include "messages/inboxtexts.h"
#include "messages/messagelists.h"
#include "messages/messagescards.h"
#include "messages/onlinedot.h"
#include "theme/themepalette.h"
#include "ui/avatars.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Which of the two search cards a wiring is for.
enum class SearchKind { People, History };

// Connects a search card: its button and Return store the trimmed query and
// search; a stored query is put back into the new box and run once more as
// soon as the event loop is free, so the last results come back after a
// refresh. The re-run does nothing when the card was replaced meanwhile.
void wireSearchCard(MainWindow *window, const messagescards::SearchCard &card, SearchKind kind)
{
    MessagesPageState &state = window->m_messagesState;
    QPointer<QLineEdit> &current = kind == SearchKind::People ? state.peopleSearchEdit : state.historySearchEdit;
    QString &stored = kind == SearchKind::People ? state.peopleSearchText : state.historySearchText;
    current = card.edit;

    const QPointer<QLineEdit> edit(card.edit);
    const QPointer<QWidget> results(card.results);
    auto run = [window, edit, results, kind] {
        MessagesPageState &s = window->m_messagesState;
        const QPointer<QLineEdit> &box = kind == SearchKind::People ? s.peopleSearchEdit : s.historySearchEdit;
        if (!edit || !results || box != edit)
            return;
        QString &query = kind == SearchKind::People ? s.peopleSearchText : s.historySearchText;
        query = edit->text().trimmed();
        if (kind == SearchKind::People)
            window->performMessageSearch(query, results);
        else
            window->performChatHistorySearch(query, results);
    };
    QObject::connect(card.button, &QPushButton::clicked, window, run);
    QObject::connect(card.edit, &QLineEdit::returnPressed, window, run);
    if (!stored.isEmpty()) {
        card.edit->setText(stored);
        QTimer::singleShot(0, window, run);
    }
}

// One followed user in the friends strip: avatar with presence, name below.
QPushButton *friendButton(MainWindow *window, QWidget *strip, const QJsonObject &user)
{
    const int id = user.value(QLatin1String("id")).toInt();
    const QString name = personName(user.value(QLatin1String("nickname")).toString(),
                                    user.value(QLatin1String("username")).toString());

    auto *button = new QPushButton(strip);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(58, 92);
    auto *layout = new QVBoxLayout(button);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);
    layout->addStretch(1);

    auto *avatar = new QLabel(avatarInitials(name), button);
    avatar->setObjectName(QStringLiteral("commAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    drawInitialAvatar(avatar, 40, window->m_theme);
    if (user.value(QLatin1String("hasAvatar")).toBool())
        window->refreshAvatar(id, true, user.value(QLatin1String("avatarVersion")).toInt(), avatar, 40);
    attachOnlineDot(avatar, user.value(QLatin1String("online")).toBool(),
                    themePalette(normalizeThemeId(window->m_theme))[ThemePalette::CARD]);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);

    auto *label = new QLabel(button);
    label->setObjectName(QStringLiteral("commMeta"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(56);
    label->ensurePolished();
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 56));
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    QObject::connect(button, &QPushButton::clicked, window, [window, id] { window->openUserProfileDialog(id); });
    return button;
}

}  // namespace

void MainWindow::buildMessagesPage()
{
    const messagescards::Skeleton page = messagescards::buildSkeleton();
    m_messagesPage = page.page;
    m_messagesContent = page.content;
    m_messagesLayout = page.layout;
    m_messagesNavStory = page.nav.story;
    m_messagesNavCommunity = page.nav.community;
    m_messagesNavMessages = page.nav.messages;
    m_messagesNavMe = page.nav.me;

    connect(m_messagesNavStory, &QPushButton::clicked, this, [this] {
        fadeToPage(m_startPage);
        syncNavCheckedToPage();
    });
    connect(m_messagesNavCommunity, &QPushButton::clicked, this, &MainWindow::openCommunityPage);
    connect(m_messagesNavMessages, &QPushButton::clicked, this, &MainWindow::openMessagesPage);
    connect(m_messagesNavMe, &QPushButton::clicked, this, &MainWindow::openMePage);

    m_messagesState.badgeTimer = new QTimer(this);
    m_messagesState.badgeTimer->setInterval(30000);
    connect(m_messagesState.badgeTimer, &QTimer::timeout, this, [this] {
        if (inboxSignedIn(*this))
            refreshMessageBadge();
    });
    m_messagesState.badgeTimer->start();

    startChatNotifications();
    m_ui->stack->addWidget(m_messagesPage);
}

void MainWindow::openMessagesPage()
{
    if (!m_messagesPage)
        return;
    if (!inboxSignedIn(*this)) {
        modal::information(this, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能看消息。"));
        syncNavCheckedToPage();
        return;
    }
    fadeToPage(m_messagesPage);
    syncNavCheckedToPage();
    refreshMessagesPage();
    if (m_moderationUnread > 0) {
        m_moderationUnread = 0;
        m_moderationSeen = 0;
    }
    if (m_notifyToast) {
        m_notifyToast->hide();
        if (m_notifyToastTimer)
            m_notifyToastTimer->stop();
    }
    if (inboxSignedIn(*this)) {
        m_community->markNotificationsRead([this](bool ok, const QJsonObject &, const QString &) {
            if (ok)
                refreshMessagesPage();
            refreshMessageBadge();
        });
    }
    refreshMessageBadge();
}

void MainWindow::refreshMessagesPage()
{
    if (!m_messagesLayout || !m_messagesContent)
        return;
    // The old cards go through the event loop: the row menu that asked for
    // this refresh may still be handling an event of one of their rows.
    ui::clearWidgets(m_messagesLayout);
    refreshMessageBadge();

    const messagescards::SearchCard people = messagescards::buildSearchCard(
        m_messagesContent, QStringLiteral("找好友"), QStringLiteral("输入昵称或用户名，搜到就能关注、私聊"));
    wireSearchCard(this, people, SearchKind::People);

    const messagescards::SearchCard history = messagescards::buildSearchCard(
        m_messagesContent, QStringLiteral("聊天记录"), QStringLiteral("搜索私聊和群聊里说过的话"));
    wireSearchCard(this, history, SearchKind::History);

    const messagescards::ModerationCard moderation = messagescards::buildModerationCard(m_messagesContent);
    connect(moderation.view, &QPushButton::clicked, this, &MainWindow::openNotificationsDialog);

    QWidget *friends = messagescards::buildFriendsCard(m_messagesContent);
    QWidget *conversations = messagescards::buildConversationsCard(m_messagesContent);
    const messagescards::GroupsCard groups = messagescards::buildGroupsCard(m_messagesContent);
    connect(groups.create, &QPushButton::clicked, this, &MainWindow::openCreateGroupDialog);
    m_messagesLayout->addStretch(1);

    if (!m_community)
        return;
    const QPointer<QWidget> moderationCard(moderation.card);
    m_community->fetchNotifications([this, moderationCard](bool ok, const QJsonObject &reply, const QString &) {
        if (!ok || !moderationCard)
            return;
        m_moderationUnread = std::max(0, reply.value(QLatin1String("unread")).toInt());
        messagescards::showModerationUnread(moderationCard, m_moderationUnread);
        refreshMessageBadge();
    });

    const QPointer<QWidget> friendsCard(friends);
    m_community->fetchFollowing([this, friendsCard](bool ok, const QJsonObject &reply, const QString &) {
        QHBoxLayout *strip = ok && friendsCard ? messagescards::friendsStrip(friendsCard) : nullptr;
        if (!strip)
            return;
        QWidget *stripWidget = strip->parentWidget();
        while (QLayoutItem *item = strip->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        const QJsonArray users = reply.value(QLatin1String("users")).toArray();
        if (users.isEmpty())
            messagescards::addNote(strip, stripWidget, QStringLiteral("还没有关注的人"), false);
        for (const QJsonValue &value : users) {
            const QJsonObject user = value.toObject();
            if (user.value(QLatin1String("id")).toInt() > 0)
                strip->addWidget(friendButton(this, stripWidget, user));
        }
        strip->addStretch(1);
    });

    m_community->fetchConversations(messagelists::conversationListBuilder(this, conversations));
    m_community->fetchGroups(messagelists::groupListBuilder(this, groups.card));
}
