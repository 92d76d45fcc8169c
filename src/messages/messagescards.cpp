#include "messages/messagescards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace messagescards {

namespace {

QPushButton *newButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *caption(const QString &text, QWidget *card)
{
    return plainLabel(text, QStringLiteral("cardCap"), card);
}

QVBoxLayout *verticalCard(QWidget *card, int spacing)
{
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(spacing);
    return layout;
}

// A list container of cards 5 and 6, starting with its placeholder.
QWidget *listContainer(QWidget *card, const QString &objectName, const QString &placeholder)
{
    auto *list = new QWidget(card);
    list->setObjectName(objectName);
    auto *layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    addNote(layout, list, placeholder, true);
    return list;
}

}  // namespace

Skeleton buildSkeleton()
{
    Skeleton s;
    s.page = new QWidget;
    s.page->setObjectName(QStringLiteral("messagesPage"));
    auto *pageLayout = new QVBoxLayout(s.page);
    pageLayout->setContentsMargins(0, 16, 0, 0);
    pageLayout->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 0, 24, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(plainLabel(QStringLiteral("消息"), QStringLiteral("meTitle"), s.page));
    titles->addWidget(plainLabel(QStringLiteral("好友私聊和审核通知都在这里"), QStringLiteral("appSub"), s.page));
    header->addLayout(titles);
    header->addStretch(1);
    pageLayout->addLayout(header);

    s.scroll = new QScrollArea(s.page);
    s.scroll->setWidgetResizable(true);
    s.scroll->setFrameShape(QFrame::NoFrame);
    s.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s.scroll->viewport()->setAutoFillBackground(false);
    s.content = new QWidget;
    s.content->setAutoFillBackground(false);
    s.layout = new QVBoxLayout(s.content);
    s.layout->setContentsMargins(24, 0, 24, 8);
    s.layout->setSpacing(10);
    s.scroll->setWidget(s.content);
    pageLayout->addWidget(s.scroll, 1);

    s.nav = buildNavBar(s.page);
    s.nav.messages->setChecked(true);
    pageLayout->addWidget(s.nav.bar);
    return s;
}

QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QPushButton *ghostButton(const QString &text, QWidget *parent)
{
    return newButton(text, QStringLiteral("ghostButton"), parent);
}

QWidget *newCard(QWidget *content)
{
    auto *card = new QWidget(content);
    card->setObjectName(QStringLiteral("communityCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    if (auto *layout = qobject_cast<QBoxLayout *>(content->layout()))
        layout->addWidget(card);
    return card;
}

QLabel *addNote(QBoxLayout *layout, QWidget *parent, const QString &text, bool wordWrap)
{
    QLabel *note = plainLabel(text, QStringLiteral("meEmpty"), parent);
    note->setWordWrap(wordWrap);
    if (layout)
        layout->addWidget(note);
    return note;
}

void setListNote(QBoxLayout *layout, const QString &text)
{
    if (!layout)
        return;
    for (int i = layout->count() - 1; i >= 0; --i) {
        QWidget *widget = layout->itemAt(i)->widget();
        if (widget && widget->objectName() == QLatin1String("meEmpty")) {
            delete layout->takeAt(i);
            widget->hide();
            widget->deleteLater();
        }
    }
    if (text.isEmpty())
        return;
    const bool across = layout->direction() == QBoxLayout::LeftToRight;
    QLabel *note = addNote(nullptr, layout->parentWidget(), text, !across);
    if (across)
        layout->insertWidget(0, note, 0, Qt::AlignVCenter);
    else
        layout->insertWidget(0, note);
    note->show();
}

SearchCard buildSearchCard(QWidget *content, const QString &captionText, const QString &placeholder)
{
    SearchCard c;
    c.card = newCard(content);
    auto *layout = verticalCard(c.card, 8);
    layout->addWidget(caption(captionText, c.card));

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    c.edit = new QLineEdit(c.card);
    c.edit->setObjectName(QStringLiteral("commInput"));
    c.edit->setAccessibleName(captionText);
    c.edit->setPlaceholderText(placeholder);
    c.edit->setClearButtonEnabled(true);
    row->addWidget(c.edit, 1);
    c.button = newButton(QStringLiteral("搜索"), QStringLiteral("commPrimary"), c.card);
    row->addWidget(c.button);
    layout->addLayout(row);

    c.results = new QWidget(c.card);
    c.results->setObjectName(QStringLiteral("searchResults"));
    auto *results = new QVBoxLayout(c.results);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(4);
    c.results->hide();
    layout->addWidget(c.results);
    return c;
}

ModerationCard buildModerationCard(QWidget *content)
{
    ModerationCard c;
    c.card = newCard(content);
    auto *layout = new QHBoxLayout(c.card);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(12);

    auto *icon = new QLabel(QStringLiteral("审"), c.card);
    icon->setFixedSize(40, 40);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("QLabel { background:#C9963F; color:#FFFFFF; border-radius:20px; "
                                       "font-size:15px; font-weight:600; }"));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("审核通知"), QStringLiteral("commAuthor"), c.card));
    QLabel *meta = plainLabel(QStringLiteral("帖子、评论、头像的审核结果会发到这里"), QStringLiteral("commMeta"), c.card);
    meta->setWordWrap(true);
    texts->addWidget(meta);
    layout->addLayout(texts, 1);

    QLabel *pill = plainLabel(QString(), QStringLiteral("notifyUnread"), c.card);
    pill->hide();
    layout->addWidget(pill, 0, Qt::AlignVCenter);

    c.view = ghostButton(QStringLiteral("查看"), c.card);
    layout->addWidget(c.view, 0, Qt::AlignVCenter);
    return c;
}

void showModerationUnread(QWidget *card, int count)
{
    QLabel *pill = card ? card->findChild<QLabel *>(QStringLiteral("notifyUnread")) : nullptr;
    if (!pill)
        return;
    pill->setText(QString::number(count));
    styleUnreadPill(pill);
    pill->setVisible(count > 0);
}

FriendsCard buildFriendsCard(QWidget *content)
{
    FriendsCard c;
    QWidget *card = newCard(content);
    c.card = card;
    auto *layout = verticalCard(card, 8);
    layout->addWidget(caption(QStringLiteral("好友"), card));

    auto *scroll = new QScrollArea(card);
    c.scroll = scroll;
    scroll->setFixedHeight(96);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("friendsStrip"));
    strip->setAutoFillBackground(false);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(10);
    QLabel *placeholder = addNote(nullptr, strip, QStringLiteral("关注一些人，这里就会出现好友"), false);
    stripLayout->addWidget(placeholder, 0, Qt::AlignVCenter);
    stripLayout->addStretch(1);
    scroll->setWidget(strip);
    layout->addWidget(scroll);
    c.strip = stripLayout;
    return c;
}

QWidget *buildConversationsCard(QWidget *content)
{
    QWidget *card = newCard(content);
    auto *layout = verticalCard(card, 4);
    layout->addWidget(caption(QStringLiteral("最近私聊"), card));
    layout->addWidget(listContainer(card, QStringLiteral("convList"), noConversationsText()));
    return card;
}

GroupsCard buildGroupsCard(QWidget *content)
{
    GroupsCard c;
    c.card = newCard(content);
    auto *layout = verticalCard(c.card, 6);
    auto *top = new QHBoxLayout;
    top->addWidget(caption(QStringLiteral("群聊"), c.card));
    top->addStretch(1);
    c.create = ghostButton(QStringLiteral("创建群聊"), c.card);
    top->addWidget(c.create);
    layout->addLayout(top);
    layout->addWidget(listContainer(c.card, QStringLiteral("groupList"), noGroupsText()));
    return c;
}

QVBoxLayout *listLayout(QWidget *card, const QString &listName)
{
    QWidget *list = card ? card->findChild<QWidget *>(listName) : nullptr;
    return list ? qobject_cast<QVBoxLayout *>(list->layout()) : nullptr;
}

QString noConversationsText()
{
    return QStringLiteral("还没有私聊。点好友头像看主页，再从主页点「聊天」开始。");
}

QString noGroupsText()
{
    return QStringLiteral("还没有群聊。从关注和粉丝里拉人，一起聊。");
}

void styleUnreadPill(QLabel *label)
{
    label->setStyleSheet(QStringLiteral("QLabel { background:#D9534F; color:#FFFFFF; border-radius:8px; "
                                        "padding:1px 6px; font-size:11px; font-weight:600; }"));
    label->setMinimumHeight(16);
}

}  // namespace messagescards
