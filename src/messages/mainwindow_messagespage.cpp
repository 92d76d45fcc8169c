// The messages page: its frame and navigation, opening it, and the refresh
// that fills its six cards (built by the first one) from fresh answers of
// the service.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "messages/inboxsignin.h"
#include "messages/messagelists.h"
#include "messages/messagescards.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Which of the two search cards a wiring is for.
enum class SearchKind { People, History };

void runSearch(MainWindow *window, SearchKind kind, const QString &query)
{
    MessagesPageState &s = window->m_messagesState;
    if (kind == SearchKind::People)
        window->performMessageSearch(query, s.people.results);
    else
        window->performChatHistorySearch(query, s.history.results);
}

// Connects a search card: its button and Return store the trimmed query of
// the box and search.
void wireSearchCard(MainWindow *window, const messagescards::SearchCard &card, SearchKind kind)
{
    MessagesPageState &state = window->m_messagesState;
    (kind == SearchKind::People ? state.peopleSearchEdit : state.historySearchEdit) = card.edit;
    const QPointer<QLineEdit> edit(card.edit);
    auto run = [window, edit, kind] {
        if (!edit)
            return;
        MessagesPageState &s = window->m_messagesState;
        QString &query = kind == SearchKind::People ? s.peopleSearchText : s.historySearchText;
        query = edit->text().trimmed();
        runSearch(window, kind, query);
    };
    QObject::connect(card.button, &QPushButton::clicked, window, run);
    QObject::connect(card.edit, &QLineEdit::returnPressed, window, run);
}

// A stored query runs once more as soon as the event loop is free, so the
// results show what the refresh may have changed (a follow, say); of
// refreshes in a row only the latest runs it.
void rerunStoredSearch(MainWindow *window, SearchKind kind, int generation)
{
    MessagesPageState &s = window->m_messagesState;
    if ((kind == SearchKind::People ? s.peopleSearchText : s.historySearchText).isEmpty())
        return;
    QTimer::singleShot(0, window, [window, kind, generation] {
        MessagesPageState &now = window->m_messagesState;
        const QString &query = kind == SearchKind::People ? now.peopleSearchText : now.historySearchText;
        if (generation == now.generation && !query.isEmpty())
            runSearch(window, kind, query);
    });
}

// The six cards with their placeholders, in the page's order, and the rows
// of their lists.
void buildCards(MainWindow *window)
{
    MessagesPageState &s = window->m_messagesState;
    QWidget *content = window->m_messagesContent;
    s.people = messagescards::buildSearchCard(content, QStringLiteral("找好友"),
                                              QStringLiteral("输入昵称或用户名，搜到就能关注、私聊"));
    wireSearchCard(window, s.people, SearchKind::People);
    s.history = messagescards::buildSearchCard(content, QStringLiteral("聊天记录"),
                                               QStringLiteral("搜索私聊和群聊里说过的话"));
    wireSearchCard(window, s.history, SearchKind::History);
    if (!s.peopleSearchText.isEmpty())
        s.people.edit->setText(s.peopleSearchText);
    if (!s.historySearchText.isEmpty())
        s.history.edit->setText(s.historySearchText);

    s.moderation = messagescards::buildModerationCard(content);
    QObject::connect(s.moderation.view, &QPushButton::clicked, window, &MainWindow::openNotificationsDialog);
    s.friends = messagescards::buildFriendsCard(content);
    s.conversationsCard = messagescards::buildConversationsCard(content);
    s.groups = messagescards::buildGroupsCard(content);
    QObject::connect(s.groups.create, &QPushButton::clicked, window, &MainWindow::openCreateGroupDialog);
    window->m_messagesLayout->addStretch(1);
    messagelists::attach(window);
}

}  // namespace

void MainWindow::buildMessagesPage()
{
    const messagescards::Skeleton page = messagescards::buildSkeleton();
    m_messagesPage = page.page;
    m_messagesContent = page.content;
    m_messagesLayout = page.layout;
    m_messagesState.pageScroll = page.scroll;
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
    // The cards stay; what changed since the last refresh is filled in as
    // the answers come, and only the rows whose entry changed are made again.
    MessagesPageState &s = m_messagesState;
    if (!s.built())
        buildCards(this);
    const int generation = ++s.generation;
    refreshMessageBadge();
    rerunStoredSearch(this, SearchKind::People, generation);
    rerunStoredSearch(this, SearchKind::History, generation);

    if (!m_community)
        return;
    m_community->fetchNotifications([this, generation](bool ok, const QJsonObject &reply, const QString &) {
        MessagesPageState &now = m_messagesState;
        if (!ok || generation != now.generation)
            return;
        m_moderationUnread = std::max(0, reply.value(QLatin1String("unread")).toInt());
        messagescards::showModerationUnread(now.moderation.card, m_moderationUnread);
        refreshMessageBadge();
    });
    m_community->fetchFollowing(messagelists::friendsAnswer(this, generation));
    m_community->fetchConversations(messagelists::conversationListAnswer(this, generation));
    m_community->fetchGroups(messagelists::groupListAnswer(this, generation));
}
