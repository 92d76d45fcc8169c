// The conversation and group lists of the messages page: one row per private
// conversation or group, with avatar, markers, preview and time; the frame's
// event filter opens a row on double-click and shows its menu.
#include "app/mainwindow.h"

#include "messages/chatsettings.h"
#include "messages/conversationsummary.h"
#include "messages/inboxtexts.h"
#include "messages/messagelists.h"
#include "messages/messagescards.h"
#include "messages/onlinedot.h"
#include "theme/themepalette.h"
#include "ui/avatars.h"
#include "ui/displaytext.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The parts of a row that differ between a conversation and a group.
struct RowSpec
{
    int id = 0;
    QString name;
    bool group = false;
    int unread = 0;
    QString preview;
    QString lastAt;
};

QLabel *markerLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// The row with everything but its avatar; returns the row and, through the
// out-parameters, its layout and the top line where the markers go.
QWidget *buildRow(MainWindow *window, QWidget *list, const RowSpec &spec, QHBoxLayout **rowLayout,
                  QHBoxLayout **topLine, QLabel **nameLabel)
{
    const ThemePalette &palette = themePalette(normalizeThemeId(window->m_theme));
    auto *row = new QWidget(list);
    row->setObjectName(QStringLiteral("chatListItem"));
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setStyleSheet(QStringLiteral("QWidget#chatListItem { background:%1; border:1px solid %2; border-radius:10px; }"
                                      "QWidget#chatListItem:hover { background:%3; border-color:%4; }"
                                      "QWidget#chatListItem QWidget { background:transparent; }")
                           .arg(palette[ThemePalette::INPUT], palette[ThemePalette::BORDER],
                                palette[ThemePalette::HOVER], palette[ThemePalette::ACCENT]));
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(60);
    if (spec.group) {
        row->setProperty("groupId", spec.id);
        row->setProperty("groupName", spec.name);
        row->setToolTip(QStringLiteral("双击进入群聊"));
    } else {
        row->setProperty("chatUserId", spec.id);
        row->setProperty("chatNickname", spec.name);
        row->setToolTip(QStringLiteral("双击进入私聊"));
    }
    row->installEventFilter(window);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(10);
    *rowLayout = layout;

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    *nameLabel = messagescards::plainLabel(spec.name, QStringLiteral("commAuthor"), row);
    top->addWidget(*nameLabel, 0, Qt::AlignVCenter);
    *topLine = top;
    texts->addLayout(top);
    texts->addWidget(messagescards::plainLabel(spec.preview, QStringLiteral("commMeta"), row));
    layout->addLayout(texts, 1);
    return row;
}

// The pin marker, the presence word (conversations only), the mute marker,
// the unread pill and the closing stretch of the top line.
void addMarkers(MainWindow *window, QHBoxLayout *top, QWidget *row, const RowSpec &spec, const bool *online)
{
    const ThemePalette &palette = themePalette(normalizeThemeId(window->m_theme));
    const int ownId = window->m_currentUser.id;
    if (chatPinned(ownId, spec.id, spec.group)) {
        QLabel *pin = markerLabel(QStringLiteral("置顶"),
                                  QStringLiteral("QLabel { background:%1; color:%2; border-radius:7px; padding:0px 5px; "
                                                 "font-size:10px; }")
                                      .arg(palette[ThemePalette::ACCENT_SOFT], palette[ThemePalette::ACCENT]),
                                  row);
        pin->setToolTip(QStringLiteral("已置顶，右键可取消"));
        top->addWidget(pin, 0, Qt::AlignVCenter);
    }
    if (online) {
        QLabel *presence = *online ? markerLabel(QStringLiteral("在线"),
                                                 QStringLiteral("QLabel { color:#3CA97C; font-size:11px; }"), row)
                                   : markerLabel(QStringLiteral("离线"),
                                                 QStringLiteral("QLabel { color:#9A9387; font-size:11px; }"), row);
        presence->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(presence, 0, Qt::AlignVCenter);
    }
    if (chatMuted(ownId, spec.id, spec.group)) {
        QLabel *mute = markerLabel(QStringLiteral("🔕"), QStringLiteral("QLabel { background:transparent; font-size:11px; }"),
                                   row);
        mute->setToolTip(QStringLiteral("消息免打扰"));
        top->addWidget(mute, 0, Qt::AlignVCenter);
    }
    if (spec.unread > 0) {
        auto *pill = new QLabel(QString::number(spec.unread), row);
        messagescards::styleUnreadPill(pill);
        top->addWidget(pill, 0, Qt::AlignVCenter);
    }
    top->addStretch(1);
}

// The time and the open button that end every row.
QPushButton *addTail(QHBoxLayout *layout, QWidget *row, const RowSpec &spec, const QString &buttonText)
{
    layout->addWidget(messagescards::plainLabel(communityTimeText(spec.lastAt), QStringLiteral("commMeta"), row), 0, Qt::AlignVCenter);
    QPushButton *button = messagescards::ghostButton(buttonText, row);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

QLabel *rowAvatar(MainWindow *window, QWidget *row, const QString &initials)
{
    auto *avatar = new QLabel(initials, row);
    avatar->setObjectName(QStringLiteral("commAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    drawInitialAvatar(avatar, 40, window->m_theme);
    return avatar;
}

void addConversationRow(MainWindow *window, QWidget *list, QVBoxLayout *listLayout, const ConversationSummary &entry)
{
    const int ownId = window->m_currentUser.id;
    RowSpec spec;
    spec.id = entry.userId;
    spec.name = entry.displayName();
    spec.unread = entry.unread;
    spec.preview = conversationPreview(entry.lastBody, chatDraft(ownId, entry.userId, false), entry.fromMe);
    spec.lastAt = entry.lastAt;

    QHBoxLayout *layout = nullptr;
    QHBoxLayout *top = nullptr;
    QLabel *name = nullptr;
    QWidget *row = buildRow(window, list, spec, &layout, &top, &name);
    window->makeProfileClickable(name, spec.id);
    addMarkers(window, top, row, spec, &entry.online);

    QLabel *avatar = rowAvatar(window, row, avatarInitials(spec.name));
    if (entry.hasAvatar)
        window->refreshAvatar(spec.id, true, entry.avatarVersion, avatar, 40);
    attachOnlineDot(avatar, entry.online, themePalette(normalizeThemeId(window->m_theme))[ThemePalette::INPUT]);
    window->makeProfileClickable(avatar, spec.id);
    layout->insertWidget(0, avatar, 0, Qt::AlignVCenter);

    QPushButton *open = addTail(layout, row, spec, QStringLiteral("聊天"));
    const int id = spec.id;
    const QString title = spec.name;
    QObject::connect(open, &QPushButton::clicked, window, [window, id, title] { window->openChatDialog(id, title); });
    listLayout->addWidget(row);
}

void addGroupRow(MainWindow *window, QWidget *list, QVBoxLayout *listLayout, const GroupSummary &entry)
{
    RowSpec spec;
    spec.id = entry.id;
    spec.name = entry.name;
    spec.group = true;
    spec.unread = entry.unread;
    spec.preview = groupPreview(entry.lastBody, chatDraft(window->m_currentUser.id, entry.id, true));
    spec.lastAt = entry.lastAt;

    QHBoxLayout *layout = nullptr;
    QHBoxLayout *top = nullptr;
    QLabel *name = nullptr;
    QWidget *row = buildRow(window, list, spec, &layout, &top, &name);
    addMarkers(window, top, row, spec, nullptr);
    layout->insertWidget(0, rowAvatar(window, row, groupInitial(spec.name)), 0, Qt::AlignVCenter);

    QPushButton *open = addTail(layout, row, spec, QStringLiteral("进入"));
    const int id = spec.id;
    const QString title = spec.name;
    QObject::connect(open, &QPushButton::clicked, window, [window, id, title] { window->openGroupChat(id, title); });
    listLayout->addWidget(row);
}

// The steps both lists share: find the list, empty it, show a failure or the
// empty text, else let addRows fill it.
template<typename Fill>
JsonCallback listBuilder(QWidget *card, const QString &listName, const QString &failureText, const QString &emptyText,
                         Fill fill)
{
    const QPointer<QWidget> guard(card);
    return [guard, listName, failureText, emptyText, fill](bool ok, const QJsonObject &reply, const QString &error) {
        QVBoxLayout *layout = guard ? messagescards::listLayout(guard, listName) : nullptr;
        if (!layout)
            return;
        QWidget *list = layout->parentWidget();
        ui::clearWidgets(layout);
        if (!ok) {
            messagescards::addNote(layout, list, error.isEmpty() ? failureText : error, true);
            return;
        }
        if (!fill(reply, list, layout))
            messagescards::addNote(layout, list, emptyText, true);
    };
}

}  // namespace

namespace messagelists {

JsonCallback conversationListBuilder(MainWindow *window, QWidget *card)
{
    return listBuilder(card, QStringLiteral("convList"), QStringLiteral("没能读取私聊，稍后再试。"),
                       messagescards::noConversationsText(),
                       [window](const QJsonObject &reply, QWidget *list, QVBoxLayout *layout) {
                           QList<ConversationSummary> entries = conversationsFromReply(reply);
                           sortConversations(entries, window->m_currentUser.id);
                           for (const ConversationSummary &entry : entries) {
                               if (entry.userId > 0)
                                   addConversationRow(window, list, layout, entry);
                           }
                           return !entries.isEmpty();
                       });
}

JsonCallback groupListBuilder(MainWindow *window, QWidget *card)
{
    return listBuilder(card, QStringLiteral("groupList"), QStringLiteral("没能读取群聊，稍后再试。"),
                       messagescards::noGroupsText(),
                       [window](const QJsonObject &reply, QWidget *list, QVBoxLayout *layout) {
                           QList<GroupSummary> entries = groupsFromReply(reply);
                           sortGroups(entries, window->m_currentUser.id);
                           for (const GroupSummary &entry : entries) {
                               if (entry.id > 0)
                                   addGroupRow(window, list, layout, entry);
                           }
                           return !entries.isEmpty();
                       });
}

}  // namespace messagelists
