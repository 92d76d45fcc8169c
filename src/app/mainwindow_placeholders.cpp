// The smallest working form of the pages and operations whose own features
// are not built yet: each page exists with its navigation bar and the widgets
// other parts of the window touch. Each feature replaces its entries here.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "account/selfavatarfile.h"
#include "app/navbar.h"
#include "community/postview.h"
#include "story/presentation/avatarhelpers.h"
#include "tutorial/tutorialoverlay.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget *newPage(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    return page;
}

}  // namespace

// ---- Own avatar ----

void MainWindow::changeAvatar()
{
    ensureCommunityLogin();
}

void MainWindow::loadCachedSelfAvatar()
{
    QImage image;
    const QString path = selfAvatarCachePath();
    if (QFile::exists(path) && image.load(path))
        applySelfAvatar(QPixmap::fromImage(image));
}

void MainWindow::applySelfAvatar(const QPixmap &picture)
{
    m_selfAvatar = picture;
    g_selfAvatarReady = !picture.isNull();
    registerSelfAvatarResource();
}

// Stand-in until the Me page's avatar cache lands: the cache of every user's
// avatar by id and version, without the own-avatar handling.
void MainWindow::refreshAvatar(int userId, bool hasAvatar, int version, QLabel *label, int size)
{
    if (!label)
        return;
    if (!hasAvatar) {
        label->setText(avatarInitials(userId == m_currentUser.id ? m_currentUser.nickname : QString()));
        drawInitialAvatar(label, size, m_theme);
        return;
    }
    if (m_avatarCache.contains(userId) && m_avatarCacheVersion.value(userId) == version) {
        setAvatarPixmap(label, m_avatarCache.value(userId), size);
        return;
    }
    label->setPixmap(QPixmap());
    label->setText(QStringLiteral("…"));
    if (!m_community)
        return;
    const QPointer<QLabel> guard(label);
    m_community->fetchAvatar(userId, version, [this, guard, userId, version, size](bool ok, const QByteArray &bytes,
                                                                                 const QString &) {
        QPixmap picture;
        if (!ok || !guard || !picture.loadFromData(bytes))
            return;
        m_avatarCache.insert(userId, picture);
        m_avatarCacheVersion.insert(userId, version);
        setAvatarPixmap(guard, picture, size);
    });
}

// Stand-in until the avatar cache lands.
void styleBadge(QLabel *label, const QString &text, const QString &color)
{
    if (!label)
        return;
    const QString shown = color.trimmed().isEmpty() ? QStringLiteral("#8B97A6") : color.trimmed();
    label->setText(text);
    label->setStyleSheet(QStringLiteral("QLabel { background:%1; color:#FFFFFF; border-radius:4px; padding:1px 6px; "
                                        "font-size:11px; font-weight:600; }")
                             .arg(shown));
}

// ---- Me page ----

void MainWindow::buildMePage()
{
    m_mePage = newPage(QStringLiteral("mePage"));
    auto *layout = new QVBoxLayout(m_mePage);
    layout->setContentsMargins(0, 0, 0, 0);
    NavBar nav = buildNavBar(m_mePage);
    m_meNavStory = nav.story;
    m_meNavMe = nav.me;
    m_meNavCommunity = nav.community;
    m_meNavMessages = nav.messages;
    m_meThemeButton = new QPushButton(QStringLiteral("主题"), nav.bar);
    m_meThemeButton->setObjectName(QStringLiteral("ghostButton"));
    nav.layout->addWidget(m_meThemeButton);
    layout->addWidget(nav.bar);
    connect(m_meNavStory, &QPushButton::clicked, this, [this] {
        hidePageTutorials();
        fadeToPage(m_startPage);
        syncNavCheckedToPage();
    });
    connect(m_meNavMe, &QPushButton::clicked, this, [this] { syncNavCheckedToPage(); });
    connect(m_meNavCommunity, &QPushButton::clicked, this, &MainWindow::openCommunityPage);
    connect(m_meNavMessages, &QPushButton::clicked, this, &MainWindow::openMessagesPage);
    connect(m_meThemeButton, &QPushButton::clicked, this, &MainWindow::openThemeDialog);

    m_meHero = new QLabel(m_mePage);
    m_meHero->setObjectName(QStringLiteral("meHero"));
    m_meHero->setMinimumHeight(158);
    m_heroAvatar = new QLabel(m_meHero);
    m_heroAvatar->setFixedSize(72, 72);
    m_heroAvatar->move(24, 40);
    m_meHero->installEventFilter(this);
    m_heroAvatar->installEventFilter(this);
    layout->addWidget(m_meHero);

    auto *importButton = new QPushButton(QStringLiteral("导入存档"), m_mePage);
    connect(importButton, &QPushButton::clicked, this, &MainWindow::importSessionFromFile);
    m_sessionList = new QListWidget(m_mePage);
    m_sessionList->setObjectName(QStringLiteral("sessionList"));
    m_sessionList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_sessionList, &QListWidget::customContextMenuRequested, this, &MainWindow::onMeSaveMenu);
    connect(m_sessionList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int id = item ? item->data(256).toInt() : 0;
        if (id > 0)
            openSession(id);
    });
    auto *content = new QVBoxLayout;
    content->setContentsMargins(24, 12, 24, 12);
    content->addWidget(importButton, 0, Qt::AlignLeft);
    content->addWidget(m_sessionList, 1);
    layout->addLayout(content, 1);

    m_meTutorial = new TutorialOverlay(m_mePage);
    m_ui->stack->addWidget(m_mePage);
}

void MainWindow::openMePage()
{
    hidePageTutorials();
    refreshMePage();
    fadeToPage(m_mePage);
    syncNavCheckedToPage();
}

void MainWindow::refreshMePage()
{
    if (!m_mePage || !m_sessionList)
        return;
    m_sessionList->clear();
    for (const SessionInfo &info : m_db.listSessions()) {
        auto *item = new QListWidgetItem(info.title.trimmed().isEmpty() ? QStringLiteral("未命名的故事") : info.title);
        item->setData(256, info.id);
        m_sessionList->addItem(item);
    }
}

// ---- Community: comment thread and user profiles ----

void MainWindow::startCommentThread(PostView &view)
{
    // Nothing to caption until the thread loads.
    if (view.commentCaption)
        view.commentCaption->hide();
}

void MainWindow::openUserProfileDialog(int userId)
{
    if (userId > 0 && userId == m_currentUser.id)
        openMePage();
}

// ---- Messages ----
// The messages page itself lives in messages/; what is left here belongs to
// the badge, the notification polling and the notifications dialog.

// Stand-in until the notification polling lands.
void MainWindow::startChatNotifications() {}

void MainWindow::refreshMessageBadge() {}
void MainWindow::openNotificationsDialog() {}

void MainWindow::positionNotifyToast()
{
    if (!m_notifyToast)
        return;
    m_notifyToast->move(std::max(16, width() - m_notifyToast->width() - 32),
                        std::max(16, height() - m_notifyToast->height() - 104));
}

// ---- Chats ----

void MainWindow::showMergedForward(QWidget *parent, const QString &text)
{
    Q_UNUSED(parent);
    Q_UNUSED(text);
}

void MainWindow::openGroupChat(int groupId, const QString &groupName)
{
    Q_UNUSED(groupName);
    if (groupId <= 0)
        return;
    if (!m_community || !m_community->hasToken() || m_offlineMode) {
        modal::information(this, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能群聊。"));
        return;
    }
}

void MainWindow::openCreateGroupDialog() {}

