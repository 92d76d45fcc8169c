#include "community/communitypage.h"

#include "app/navbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(const QString &text, const char *objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton *makeFilter(const QString &text, QWidget *parent)
{
    QPushButton *tab = makeButton(text, "commFilter", parent);
    tab->setCheckable(true);
    return tab;
}

QLabel *makeLabel(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    return label;
}

}  // namespace

CommunityPost *CommunityPage::findPost(int postId)
{
    for (CommunityPost &post : feedPosts) {
        if (post.id == postId)
            return &post;
    }
    return nullptr;
}

void CommunityPage::setFollowingAuthor(int authorId, bool following)
{
    for (CommunityPost &post : feedPosts) {
        if (post.authorId == authorId)
            post.following = following;
    }
}

void buildCommunityPageWidgets(CommunityPage &c, QWidget *page, const NavBar &nav)
{
    auto *root = new QVBoxLayout(page);
    root->setContentsMargins(0, 16, 0, 0);
    root->setSpacing(10);

    // Header.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 0, 24, 0);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeLabel(QStringLiteral("社区"), "meTitle", page));
    titles->addWidget(makeLabel(QStringLiteral("看看别人怎么写，也把你的故事拿出来"), "appSub", page));
    header->addLayout(titles);
    header->addStretch(1);
    c.communityThemeButton = makeButton(QStringLiteral("主题"), "ghostButton", page);
    header->addWidget(c.communityThemeButton, 0, Qt::AlignVCenter);
    root->addLayout(header);

    // Search row.
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(24, 0, 24, 0);
    searchRow->setSpacing(8);
    c.communitySearch = new QLineEdit(page);
    c.communitySearch->setObjectName(QStringLiteral("commInput"));
    c.communitySearch->setPlaceholderText(QStringLiteral("搜索小说、帖子或用户…"));
    c.communitySearch->setClearButtonEnabled(true);
    c.communitySearch->setMinimumHeight(38);
    searchRow->addWidget(c.communitySearch, 1);
    c.searchButton = makeButton(QStringLiteral("搜索"), "commPrimary", page);
    searchRow->addWidget(c.searchButton);
    c.searchBackButton = makeButton(QStringLiteral("返回社区"), "ghostButton", page);
    c.searchBackButton->hide();
    searchRow->addWidget(c.searchBackButton);
    root->addLayout(searchRow);

    // The scrolling column.
    c.feedScroll = new QScrollArea(page);
    c.feedScroll->setWidgetResizable(true);
    c.feedScroll->setFrameShape(QFrame::NoFrame);
    c.feedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    c.feedScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("startContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 8);
    column->setSpacing(10);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    c.newPostButton = makeButton(QStringLiteral("发帖子"), "commPrimary", content);
    c.shareStoryButton = makeButton(QStringLiteral("分享我的故事"), "ghostButton", content);
    c.feedSummary = makeLabel(QString(), "meEmpty", content);
    c.feedSummary->setTextFormat(Qt::PlainText);  // holds the searched text
    c.feedSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    actions->addWidget(c.newPostButton);
    actions->addWidget(c.shareStoryButton);
    actions->addStretch(1);
    actions->addWidget(c.feedSummary);
    column->addLayout(actions);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(6);
    c.tabRecommended = makeFilter(QStringLiteral("推荐"), content);
    c.tabNewest = makeFilter(QStringLiteral("最新"), content);
    c.tabFavorites = makeFilter(QStringLiteral("收藏"), content);
    c.tabRecommended->setChecked(true);
    c.refreshButton = makeButton(QStringLiteral("↻ 刷新"), "ghostButton", content);
    c.refreshButton->setToolTip(QStringLiteral("重新加载社区内容，看看有没有人发了新东西"));
    filters->addWidget(c.tabRecommended);
    filters->addWidget(c.tabNewest);
    filters->addWidget(c.tabFavorites);
    filters->addStretch(1);
    filters->addWidget(c.refreshButton);
    column->addLayout(filters);

    c.relatedUsersBox = new QWidget(content);
    c.relatedUsersLayout = new QVBoxLayout(c.relatedUsersBox);
    c.relatedUsersLayout->setContentsMargins(0, 0, 0, 0);
    c.relatedUsersLayout->setSpacing(8);
    c.relatedUsersBox->hide();
    column->addWidget(c.relatedUsersBox);

    c.communityFeed = new QWidget(content);
    c.communityFeed->setObjectName(QStringLiteral("communityFeed"));
    c.feedLayout = new QVBoxLayout(c.communityFeed);
    c.feedLayout->setContentsMargins(0, 0, 0, 0);
    c.feedLayout->setSpacing(10);
    column->addWidget(c.communityFeed);

    c.feedStatus = makeLabel(QString(), "meEmpty", content);
    c.feedStatus->setTextFormat(Qt::PlainText);  // holds the service's error text
    c.feedStatus->setWordWrap(true);
    c.feedStatus->setAlignment(Qt::AlignCenter);
    c.feedStatus->hide();
    column->addWidget(c.feedStatus);
    column->addStretch(1);

    c.feedScroll->setWidget(content);
    root->addWidget(c.feedScroll, 1);

    nav.community->setChecked(true);
    root->addWidget(nav.bar);
}
