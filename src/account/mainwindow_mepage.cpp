// The Me page: the profile card with its banner, avatar, names, level and
// statistics, and below it every saved story. One set of widgets shows three
// variants: signed in, offline writing with a token still held, and a local
// player without an account.
#include "app/mainwindow.h"

#include "account/heroname.h"
#include "account/mepagetext.h"
#include "account/playerdisplayname.h"
#include "account/profilebackground.h"
#include "app/navbar.h"
#include "tutorial/tutorialoverlay.h"
#include "ui/avatars.h"
#include "ui/badges.h"
#include "ui/pictures.h"
#include "ui/widgets.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The translucent buttons over the banner.
const QString kHeroActionStyle = QStringLiteral(
    "QPushButton#heroAction { color:#ffffff; background:rgba(255,255,255,0.16); border:1px solid "
    "rgba(255,255,255,0.40); border-radius:9px; padding:7px 12px; font-size:12px; font-weight:600; "
    "}QPushButton#heroAction:hover { color:#ffffff; background:rgba(255,255,255,0.26); "
    "border-color:rgba(255,255,255,0.65); }QPushButton#heroAction:pressed { background:rgba(255,255,255,0.32); "
    "}QPushButton#heroAction:disabled { color:rgba(255,255,255,0.70); background:rgba(255,255,255,0.10); "
    "border-color:rgba(255,255,255,0.25); }");

// The radius of 36 is half of the fixed 72 pixel side set in buildMePage, which makes the label a
// circle. Changing one size means changing the other, and the radius used for the pending picture
// in refreshMePage as well.
const QString kHeroAvatarStyle = QStringLiteral(
    "QLabel#heroAvatar { color:#ffffff; background:rgba(255,255,255,0.18); border:2px solid "
    "rgba(255,255,255,0.92); border-radius:36px; font-size:24px; font-weight:600; }");

// The same rule as for the avatar: a 24 pixel button with a radius of 12 is drawn as a circle.
const QString kEditNameStyle = QStringLiteral(
    "QPushButton#editNameButton { color:#ffffff; background:rgba(255,255,255,0.18); border:1px solid "
    "rgba(255,255,255,0.38); border-radius:12px; }QPushButton#editNameButton:hover { "
    "background:rgba(255,255,255,0.28); border-color:rgba(255,255,255,0.60); }");

QLabel *badgeLabel(const QString &text, const QString &color, QWidget *parent)
{
    auto *badge = new QLabel(parent);
    // The Maximum policy keeps the badge no wider than its text, so spare room in the name row
    // goes to the stretch at its end.
    badge->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    styleBadge(badge, text, color);
    return badge;
}

// One statistic: the value over its caption, with a "查看" button when asked.
QLabel *addStatBox(QHBoxLayout *row, QWidget *card, const QString &caption, QPushButton **viewButton)
{
    // The box belongs to the card, and the value label is returned so that the caller can keep it
    // in a member. refreshMePage and openMePage later write their numbers through those members.
    auto *box = new QWidget(card);
    box->setObjectName(QStringLiteral("statBox"));
    // Lets this plain widget paint the background and border that a style sheet gives it by its
    // object name.
    box->setAttribute(Qt::WA_StyledBackground, true);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(1);
    QLabel *value = ui::plainLabel(QStringLiteral("0"), "statValue", box);
    layout->addWidget(value);
    auto *captionRow = new QHBoxLayout;
    captionRow->setSpacing(4);
    captionRow->addWidget(ui::plainLabel(caption, "statCap", box), 0, Qt::AlignVCenter);
    captionRow->addStretch(1);
    // The local statistics pass a null pointer and get no button. The community ones pass the
    // address of a member, which is filled here and must be filled before buildMePage connects its
    // clicked signal.
    if (viewButton) {
        *viewButton = ui::pointerButton(QStringLiteral("查看"), "statViewButton", box);
        captionRow->addWidget(*viewButton, 0, Qt::AlignVCenter);
    }
    layout->addLayout(captionRow);
    // Equal stretch factors share the row out evenly between its boxes.
    row->addWidget(box, 1);
    return value;
}

// The join date shown on the page: the stored one, or today's, which is stored.
QString joinedDate()
{
    QSettings settings;
    // A stored value of nothing but spaces is trimmed to empty and so counts as missing.
    QString joined = settings.value(QStringLiteral("player/joined")).toString().trimmed();
    if (joined.isEmpty()) {
        // Written back at once, so the date stays the same on later days: a page first shown on
        // 2024-05-01 still says 2024-05-01 a month later.
        joined = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        settings.setValue(QStringLiteral("player/joined"), joined);
    }
    return joined;
}

}  // namespace

// Builds the widgets once, with neutral values, and connects them; refreshMePage puts the real
// data in. It has to run before the page is refreshed or opened, and it needs the page stack to
// exist, as the page is added to it near the end.
void MainWindow::buildMePage()
{
    // Created without a parent; the stack takes ownership when the page is added to it below.
    m_mePage = new QWidget;
    m_mePage->setObjectName(QStringLiteral("mePage"));
    auto *pageLayout = new QVBoxLayout(m_mePage);
    pageLayout->setContentsMargins(0, 16, 0, 0);
    pageLayout->setSpacing(10);

    // Header: title and the account's buttons.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 0, 24, 0);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(ui::plainLabel(QStringLiteral("我 · 我的主页"), "meTitle", m_mePage));
    titles->addWidget(ui::plainLabel(QStringLiteral("个人主页、背景和所有存档"), "appSub", m_mePage));
    header->addLayout(titles);
    header->addStretch(1);
    m_logoutButton = ui::pointerButton(QStringLiteral("退出登录"), "subtleButton", m_mePage);
    m_meThemeButton = ui::pointerButton(QStringLiteral("主题"), "ghostButton", m_mePage);
    m_meModerationButton = ui::pointerButton(QStringLiteral("审核"), "ghostButton", m_mePage);
    m_meModerationButton->setToolTip(QStringLiteral("审核帖子、评论和头像"));
    // Stays hidden until openMePage finds a connected administrator.
    m_meModerationButton->hide();
    for (QPushButton *button : {m_logoutButton, m_meThemeButton, m_meModerationButton})
        header->addWidget(button, 0, Qt::AlignVCenter);
    pageLayout->addLayout(header);

    auto *scroll = new QScrollArea(m_mePage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The banner's height follows its width, so a vertical bar that came and
    // went with the content's height would change the width, the banner and
    // the height again, without end: it stays.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("startContent"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 0, 24, 8);
    contentLayout->setSpacing(10);

    // The profile card.
    m_meProfileCard = new QWidget(content);
    m_meProfileCard->setObjectName(QStringLiteral("meProfileCard"));
    m_meProfileCard->setAttribute(Qt::WA_StyledBackground, true);
    auto *card = new QVBoxLayout(m_meProfileCard);
    card->setContentsMargins(18, 16, 18, 16);
    card->setSpacing(12);
    card->addWidget(ui::plainLabel(QStringLiteral("我的主页"), "cardCap", m_meProfileCard));

    m_meHero = new QLabel(m_meProfileCard);
    m_meHero->setObjectName(QStringLiteral("meHero"));
    m_meHero->setMinimumHeight(158);
    m_meHero->setAlignment(Qt::AlignCenter);
    // The banner picture is stretched to the label, so the label stays filled even when a picture
    // was painted for a slightly different size.
    m_meHero->setScaledContents(true);
    m_meHero->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The banner label doubles as a container: a layout without margins spreads the overlay over
    // the whole picture, and the name, avatar and buttons sit on that overlay.
    auto *heroFill = new QVBoxLayout(m_meHero);
    heroFill->setContentsMargins(0, 0, 0, 0);
    auto *overlay = new QWidget(m_meHero);
    overlay->setObjectName(QStringLiteral("meHeroOverlay"));
    // The selector names the overlay itself, so the transparent background does not spread to the
    // buttons and labels inside it.
    overlay->setStyleSheet(QStringLiteral("QWidget#meHeroOverlay { background: transparent; }"));
    heroFill->addWidget(overlay);
    auto *overlayLayout = new QVBoxLayout(overlay);
    overlayLayout->setContentsMargins(18, 14, 18, 14);
    overlayLayout->setSpacing(0);

    auto *topRow = new QHBoxLayout;
    topRow->setSpacing(8);
    topRow->addStretch(1);
    m_heroAction = ui::pointerButton(QStringLiteral("更换主页背景"), "heroAction", overlay);
    m_heroAction->setStyleSheet(kHeroActionStyle);
    topRow->addWidget(m_heroAction, 0, Qt::AlignTop);
    overlayLayout->addLayout(topRow);
    // This stretch takes the spare height, which holds the background button at the top edge and
    // the identity row at the bottom.
    overlayLayout->addStretch(1);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    m_heroAvatar = new QLabel(overlay);
    m_heroAvatar->setObjectName(QStringLiteral("heroAvatar"));
    m_heroAvatar->setFixedSize(72, 72);
    m_heroAvatar->setAlignment(Qt::AlignCenter);
    // The initials come from a name the player can edit, so they are shown as plain text and never
    // read as markup.
    m_heroAvatar->setTextFormat(Qt::PlainText);
    m_heroAvatar->setToolTip(QStringLiteral("点击更换头像"));
    m_heroAvatar->setCursor(Qt::PointingHandCursor);
    m_heroAvatar->setStyleSheet(kHeroAvatarStyle);
    identity->addWidget(m_heroAvatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(7);
    m_heroName = ui::plainLabel(QString(), "heroName", overlay);
    m_heroName->setAccessibleName(QStringLiteral("当前昵称"));
    // A placeholder until the first refreshMePage, which replaces it with the player's display
    // name.
    showHeroName(m_heroName, QStringLiteral("旅人"));
    m_heroName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_levelBadge = badgeLabel(signedOutBadgeText(), QLatin1String(kDefaultBadgeColor), overlay);
    m_levelBadge->setObjectName(QStringLiteral("levelBadge"));
    m_levelBadge->setToolTip(QStringLiteral("发帖和玩小说都会升级"));
    m_adminBadge = badgeLabel(QStringLiteral("管理员"), QStringLiteral("#C0392B"), overlay);
    m_adminBadge->setObjectName(QStringLiteral("adminBadge"));
    m_adminBadge->setToolTip(QStringLiteral("可以审核和删除社区内容"));
    // Shown by refreshMePage for a signed-in administrator, and hidden again there when nobody is
    // signed in.
    m_adminBadge->hide();
    m_editNameButton = ui::pointerButton(QStringLiteral("✎"), "editNameButton", overlay);
    m_editNameButton->setFixedSize(24, 24);
    m_editNameButton->setAccessibleName(QStringLiteral("修改昵称"));
    m_editNameButton->setToolTip(QStringLiteral("修改昵称"));
    m_editNameButton->setStyleSheet(kEditNameStyle);
    nameRow->addWidget(m_heroName, 0, Qt::AlignVCenter);
    nameRow->addWidget(m_levelBadge, 0, Qt::AlignVCenter);
    nameRow->addWidget(m_adminBadge, 0, Qt::AlignVCenter);
    nameRow->addWidget(m_editNameButton);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);

    m_heroMeta = ui::plainLabel(QString(), "heroMeta", overlay);
    m_heroMeta->setWordWrap(true);
    texts->addWidget(m_heroMeta);
    m_heroLevel = ui::plainLabel(QString(), "heroLevel", overlay);
    m_heroLevel->setWordWrap(true);
    texts->addWidget(m_heroLevel);

    auto *heroButtons = new QHBoxLayout;
    heroButtons->setSpacing(6);
    m_changeAvatarButton = ui::pointerButton(QStringLiteral("换头像"), "heroAction", overlay);
    m_meLoginButton = ui::pointerButton(QStringLiteral("登录 / 注册"), "heroAction", overlay);
    // Both buttons carry the object name heroAction, like the background button above, because the
    // shared style sheet selects by that name.
    for (QPushButton *button : {m_changeAvatarButton, m_meLoginButton}) {
        button->setStyleSheet(kHeroActionStyle);
        heroButtons->addWidget(button);
    }
    heroButtons->addStretch(1);
    texts->addLayout(heroButtons);
    identity->addLayout(texts, 1);
    overlayLayout->addLayout(identity);
    card->addWidget(m_meHero);

    auto *divider = new QFrame(m_meProfileCard);
    divider->setObjectName(QStringLiteral("meDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    card->addWidget(divider);

    auto *localStats = new QHBoxLayout;
    localStats->setSpacing(10);
    // These three are filled from the local database and so have values without an account too.
    // The row below them holds the community's numbers, which read 0 when signed out.
    m_statStories = addStatBox(localStats, m_meProfileCard, QStringLiteral("故事"), nullptr);
    m_statTurns = addStatBox(localStats, m_meProfileCard, QStringLiteral("对话轮数"), nullptr);
    m_statLastPlayed = addStatBox(localStats, m_meProfileCard, QStringLiteral("最近游玩"), nullptr);
    card->addLayout(localStats);
    auto *communityStats = new QHBoxLayout;
    communityStats->setSpacing(10);
    m_statFollowing = addStatBox(communityStats, m_meProfileCard, QStringLiteral("关注"), &m_followingViewButton);
    m_statFollowers = addStatBox(communityStats, m_meProfileCard, QStringLiteral("粉丝"), &m_followersViewButton);
    m_statFavorites = addStatBox(communityStats, m_meProfileCard, QStringLiteral("收藏"), &m_favoritesViewButton);
    card->addLayout(communityStats);
    QLabel *storeNote = ui::plainLabel(QStringLiteral("故事存档只留在这台电脑；社区里的作品、评论和关注会同步到服务器。"),
                                      "meEmpty", m_meProfileCard);
    storeNote->setWordWrap(true);
    card->addWidget(storeNote);
    contentLayout->addWidget(m_meProfileCard);
    contentLayout->addSpacing(6);

    // The saved stories.
    auto *savesHeader = new QHBoxLayout;
    savesHeader->setSpacing(8);
    m_savesTitle = ui::plainLabel(savedStoriesTitle(0), "cardCap", content);
    savesHeader->addWidget(m_savesTitle);
    savesHeader->addStretch(1);
    QPushButton *importButton = ui::pointerButton(QStringLiteral("导入存档"), "subtleButton", content);
    importButton->setToolTip(QStringLiteral("读取另一台设备导出的 .liwan 存档"));
    m_shareStoryMeButton = ui::pointerButton(QStringLiteral("分享到社区"), "subtleButton", content);
    savesHeader->addWidget(importButton);
    savesHeader->addWidget(m_shareStoryMeButton);
    contentLayout->addLayout(savesHeader);

    auto *saves = new QVBoxLayout;
    saves->setSpacing(6);
    m_savesEmpty = ui::plainLabel(QStringLiteral("还没有存档。回「开始小说」写第一个吧。"), "meEmpty", content);
    m_savesEmpty->setWordWrap(true);
    saves->addWidget(m_savesEmpty);
    m_sessionList = new QListWidget(content);
    m_sessionList->setObjectName(QStringLiteral("sessionList"));
    m_sessionList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without this policy the list would not emit customContextMenuRequested, which is connected
    // to onMeSaveMenu further down.
    m_sessionList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list starts with no height at all; refreshMePage sets one from the number of stories.
    m_sessionList->setFixedHeight(0);
    saves->addWidget(m_sessionList, 1);
    QLabel *savesHint = ui::plainLabel(QStringLiteral("双击读取存档；右键可以查看信息、读取或删除。"),
                                      "savesHint", content);
    savesHint->setWordWrap(true);
    saves->addWidget(savesHint);
    contentLayout->addLayout(saves);
    contentLayout->addStretch(1);

    scroll->setWidget(content);
    pageLayout->addWidget(scroll, 1);

    // The bar's buttons are kept in members for this page. The tab for this page starts out
    // checked, and syncNavCheckedToPage brings the tabs back in line after clicks.
    NavBar nav = buildNavBar(m_mePage);
    m_meNavStory = nav.story;
    m_meNavMe = nav.me;
    m_meNavCommunity = nav.community;
    m_meNavMessages = nav.messages;
    m_meNavMe->setChecked(true);
    pageLayout->addWidget(nav.bar);

    connect(m_logoutButton, &QPushButton::clicked, this, &MainWindow::logoutCommunity);
    connect(m_meThemeButton, &QPushButton::clicked, this, &MainWindow::openThemeDialog);
    connect(m_meModerationButton, &QPushButton::clicked, this, &MainWindow::openModerationDialog);
    connect(m_heroAction, &QPushButton::clicked, this, &MainWindow::changeProfileBackground);
    connect(m_editNameButton, &QPushButton::clicked, this, &MainWindow::editNickname);
    connect(m_changeAvatarButton, &QPushButton::clicked, this, &MainWindow::changeAvatar);
    connect(m_meLoginButton, &QPushButton::clicked, this, &MainWindow::showAuthPage);
    // One dialog serves both lists: false opens it from the box for followed players, true from
    // the box for followers.
    connect(m_followingViewButton, &QPushButton::clicked, this, [this] { openFollowListDialog(false); });
    connect(m_followersViewButton, &QPushButton::clicked, this, [this] { openFollowListDialog(true); });
    connect(m_favoritesViewButton, &QPushButton::clicked, this, &MainWindow::openCommunityFavorites);
    connect(m_shareStoryMeButton, &QPushButton::clicked, this, &MainWindow::openShareStoryDialog);
    connect(importButton, &QPushButton::clicked, this, &MainWindow::importSessionFromFile);
    connect(m_sessionList, &QListWidget::customContextMenuRequested, this, &MainWindow::onMeSaveMenu);
    connect(m_sessionList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // The row carries its story's id in the user role, written by refreshMePage. A missing
        // item or missing data gives 0, and the test below then opens nothing.
        const int id = item ? item->data(Qt::UserRole).toInt() : 0;
        if (id > 0)
            openSession(id);
    });
    connect(m_meNavStory, &QPushButton::clicked, this, [this] {
        hidePageTutorials();
        fadeToPage(m_startPage);
        syncNavCheckedToPage();
    });
    // A click on the checked tab would uncheck it; the page stays as it is.
    connect(m_meNavMe, &QPushButton::clicked, this, [this] { syncNavCheckedToPage(); });
    connect(m_meNavCommunity, &QPushButton::clicked, this, &MainWindow::openCommunityPage);
    connect(m_meNavMessages, &QPushButton::clicked, this, &MainWindow::openMessagesPage);

    // Labels have no clicked signal, so events of the banner and the avatar are routed through
    // this window's event filter. The hand cursor and tooltip on the avatar depend on it to mean
    // anything.
    m_meHero->installEventFilter(this);
    m_heroAvatar->installEventFilter(this);

    m_ui->stack->addWidget(m_mePage);
    m_meTutorial = new TutorialOverlay(m_mePage);
}

// Redraws the whole page from the current user, the settings and the local database. It can be
// called at any time and as often as needed: synchronous values are written first, and pictures
// that have to be fetched replace their placeholders later.
void MainWindow::refreshMePage()
{
    // Account changes can ask for a refresh before buildMePage has run; there is nothing to fill
    // then.
    if (!m_mePage)
        return;
    {
        QSettings settings;
        // The default name is stored only when the key is absent, so a name already saved is left
        // alone.
        if (!settings.contains(QStringLiteral("player/name")))
            settings.setValue(QStringLiteral("player/name"), defaultPlayerName());
    }
    const QString joined = joinedDate();
    const bool tokenHeld = m_community && m_community->hasToken();
    // Signed in needs a token, online mode and a known user id together. Offline writing with a
    // token held therefore gives tokenHeld true and signedIn false, which is how the variants are
    // told apart below.
    const bool signedIn = tokenHeld && !m_offlineMode && m_currentUser.id > 0;
    const CommunityUser &user = m_currentUser;

    const QString name = playerDisplayName();
    // An unchanged name is not set again, so a refresh leaves the label alone. Spaces around the
    // shown text do not count as a change.
    if (m_heroName->text().trimmed() != name)
        showHeroName(m_heroName, name);

    if (signedIn) {
        styleBadge(m_levelBadge, levelBadgeText(user.level, user.levelTitle), user.levelColor);
        m_adminBadge->setVisible(user.isAdmin);
        m_heroLevel->setText(heroLevelText(user.level, user.levelTitle, user.levelExp, user.levelNextExp));
    } else {
        styleBadge(m_levelBadge, signedOutBadgeText(), QLatin1String(kDefaultBadgeColor));
        m_adminBadge->hide();
    }
    // The signed-out branch does not clear the level text; hiding the label keeps an earlier
    // account's text out of sight.
    m_heroLevel->setVisible(signedIn);

    // The picture goes first and the initials second, because a label holds either a picture or a
    // text and setting a pixmap afterwards would wipe the initials. They remain visible until an
    // avatar arrives, or for good if none does.
    m_heroAvatar->setPixmap(QPixmap());
    m_heroAvatar->setText(avatarInitials(name));

    const bool pending = signedIn && user.avatarStatus == QLatin1String("pending");
    HeroMetaInput meta;
    // Both flags are handed over, since the token alone separates offline writing from a player
    // without an account.
    meta.signedIn = signedIn;
    meta.tokenHeld = tokenHeld;
    meta.username = user.username;
    meta.joined = joined;
    meta.avatarPending = pending;
    m_heroMeta->setText(heroMetaText(meta));

    if (signedIn) {
        if (user.hasAvatar)
            refreshAvatar(user.id, true, user.avatarVersion, m_heroAvatar, 72);
        if (pending) {
            // The picture under review is shown to its owner only, and never cached.
            const QPointer<QLabel> avatar(m_heroAvatar);
            // Remembered so that an answer arriving after a change of account is dropped instead
            // of showing one player's picture on another's page.
            const int generation = m_accountGeneration;
            m_community->fetchMyPendingAvatar([this, avatar, generation](bool ok, const QByteArray &bytes,
                                                                         const QString &) {
                if (!ok || !avatar || generation != m_accountGeneration)
                    return;
                // Bytes that do not decode are ignored, and whatever the avatar label shows at
                // that moment stays.
                const QImage image = decodeServicePicture(bytes);
                if (image.isNull())
                    return;
                avatar->setText(QString());
                // A 72 pixel picture with a radius of 36 is a full circle, matching the label. The
                // device pixel ratio is passed on for sharp drawing on scaled screens.
                avatar->setPixmap(roundedPixmap(QPixmap::fromImage(image), 72, 36, avatar->devicePixelRatioF()));
            });
        }
        applyProfileBackground(m_meHero, user.id, user.hasBackground, user.backgroundVersion,
                               user.backgroundPreset);
    } else {
        // With user id 0 applyProfileBackground does not read the local choice, so a background
        // kept for an account does not appear on the signed-out page.
        applyProfileBackground(m_meHero, 0, false, 0, QLatin1String(kThemeBackgroundKey));
    }

    // These act on an account and vanish together without one. Offline writing counts as signed
    // out here even with a token held, so the login button below takes their place.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_heroAction, m_changeAvatarButton, m_followingViewButton,
                                                            m_followersViewButton, m_favoritesViewButton,
                                                            m_logoutButton})
        widget->setVisible(signedIn);
    m_meLoginButton->setVisible(!signedIn);

    const PlayerStats stats = m_db.playerStats();
    m_statStories->setText(QString::number(stats.stories));
    m_statTurns->setText(QString::number(stats.turns));
    m_statLastPlayed->setText(lastPlayedText(stats.lastPlayed));
    // The member counts may still hold numbers from earlier, so 0 is written explicitly when
    // nobody is signed in.
    m_statFollowing->setText(QString::number(signedIn ? m_followingCount : 0));
    m_statFollowers->setText(QString::number(signedIn ? m_followersCount : 0));
    // When signed in the number is left as it is, because openMePage fetches it separately;
    // writing 0 here would wipe it on every refresh.
    if (!signedIn)
        m_statFavorites->setText(QStringLiteral("0"));

    // The saved stories, keeping the chosen one chosen.
    const QListWidgetItem *current = m_sessionList->currentItem();
    // The id is remembered rather than the item, because clear() below deletes the items. With
    // nothing selected it is 0.
    const int currentId = current ? current->data(Qt::UserRole).toInt() : 0;
    const QList<SessionInfo> sessions = m_db.listSessions();
    m_sessionList->clear();
    for (const SessionInfo &info : sessions) {
        // Giving the list as parent appends the row and hands its ownership to the list.
        auto *item = new QListWidgetItem(savedStoryRowText(info), m_sessionList);
        item->setData(Qt::UserRole, info.id);
        item->setSizeHint(QSize(0, kSavedStoryRowHeight));
        if (info.id == currentId)
            m_sessionList->setCurrentItem(item);
    }
    const int rows = int(sessions.size());
    // Height, title and empty note all follow the same row count: with no stories the note
    // appears, with one or more it is hidden.
    m_sessionList->setFixedHeight(savedStoryListHeight(rows));
    m_savesTitle->setText(savedStoriesTitle(rows));
    m_savesEmpty->setVisible(rows == 0);
    // Reached when nothing was selected before or the selected story is gone. If the rows were 7,
    // 5 and 2 and story 5 was chosen and then deleted, story 7 in the first row becomes the
    // current one.
    if (rows > 0 && !m_sessionList->currentItem())
        m_sessionList->setCurrentRow(0);
}

// Fills the page before fading to it, so the player does not see old values during the change.
// Favorites and the progress report are asked for in the background, and the page opens without
// waiting for either.
void MainWindow::openMePage()
{
    hidePageTutorials();
    refreshMePage();
    // Looser than signedIn in refreshMePage, as no user id is required. With a token but no user
    // loaded yet, the page is drawn as signed out while the requests below still go out.
    const bool connected = m_community && m_community->hasToken() && !m_offlineMode;
    const int generation = m_accountGeneration;
    if (connected && m_statFavorites) {
        const QPointer<QLabel> favorites(m_statFavorites);
        m_community->fetchFavorites([this, favorites, generation](bool ok, const QJsonObject &reply, const QString &) {
            if (!ok || !favorites || generation != m_accountGeneration)
                return;
            // The number is the length of the returned list. A reply without a posts array counts
            // as 0.
            favorites->setText(QString::number(reply.value(QLatin1String("posts")).toArray().size()));
        });
    }
    fadeToPage(m_mePage);
    syncNavCheckedToPage();
    // refreshMePage does not touch this button, so its visibility is decided here, each time the
    // page is opened.
    if (m_meModerationButton)
        m_meModerationButton->setVisible(connected && m_currentUser.isAdmin);

    if (!connected)
        return;
    // Read again from the database here, because the copy in refreshMePage is local to that
    // method.
    const PlayerStats stats = m_db.playerStats();
    m_community->reportStats(stats.stories, stats.turns, [this, generation](bool, const QJsonObject &, const QString &) {
        // Success is not looked at: the user is fetched again even if the report failed. Starting
        // the fetch from this answer keeps it from overtaking the report, so it can bring back a
        // level that already takes the new numbers into account. After a change of account the
        // fetch is skipped.
        if (generation != m_accountGeneration)
            return;
        refetchCommunityUser();
    });
}

