// The conversation and group lists of the messages page and its friends
// strip: one row per private conversation or group, with avatar, markers,
// preview and time, and one button per followed user. The rows exist only
// around the view and are made from the entries the page keeps; the frame's
// event filter opens a row on double-click and shows its menu.
#include "app/mainwindow.h"

#include "messages/inboxtexts.h"
#include "messages/messagelists.h"
#include "messages/messagerows.h"
#include "messages/messagescards.h"
#include "messages/onlinedot.h"
#include "theme/themepalette.h"
#include "ui/avatars.h"
#include "ui/displaytext.h"
#include "ui/lazyrows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The parts of a row that differ between a conversation and a group.
struct RowSpec
{
    // A user id or a group id, depending on the group field.
    int id = 0;
    // The full name. It is cut only where it is shown, so the row's properties and the chat's
    // title keep all of it.
    QString name;
    bool group = false;
    int unread = 0;
    // The finished preview text; a draft has already been taken into account.
    QString preview;
    QString lastAt;
    ChatFlags flags;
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
    // The name ties the row to the selectors of the style sheet below. The last rule there makes
    // the child widgets transparent, so the row's background and its hover colour show through
    // behind the labels.
    row->setObjectName(QStringLiteral("chatListItem"));
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setStyleSheet(QStringLiteral("QWidget#chatListItem { background:%1; border:1px solid %2; border-radius:10px; }"
                                      "QWidget#chatListItem:hover { background:%3; border-color:%4; }"
                                      "QWidget#chatListItem QWidget { background:transparent; }")
                           .arg(palette[ThemePalette::INPUT], palette[ThemePalette::BORDER],
                                palette[ThemePalette::HOVER], palette[ThemePalette::ACCENT]));
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(60);
    // Conversations and groups use different property names, so the event filter can tell user 7
    // from group 7. The name stored here is the full one, not the shortened one on the label.
    if (spec.group) {
        row->setProperty("groupId", spec.id);
        row->setProperty("groupName", spec.name);
        row->setToolTip(QStringLiteral("双击进入群聊"));
    } else {
        row->setProperty("chatUserId", spec.id);
        row->setProperty("chatNickname", spec.name);
        row->setToolTip(QStringLiteral("双击进入私聊"));
    }
    // The row has no handlers of its own: double-click and menu reach the window through this
    // filter, which finds the chat by the properties set above.
    row->installEventFilter(window);

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(10);
    *rowLayout = layout;

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The top line holds just the name when it is handed back. addMarkers appends the rest and
    // closes it with a stretch, so it has to run once for every row built here.
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    *nameLabel = messagescards::plainLabel(cutWithEllipsis(spec.name, ShownNameLength), QStringLiteral("commAuthor"),
                                           row);
    top->addWidget(*nameLabel, 0, Qt::AlignVCenter);
    *topLine = top;
    texts->addLayout(top);
    texts->addWidget(messagescards::plainLabel(spec.preview, QStringLiteral("commMeta"), row));
    // The texts take all the spare width, which pushes what addTail appends to the right edge. The
    // avatar is inserted in front of them later.
    layout->addLayout(texts, 1);
    return row;
}

// The pin marker, the presence word (conversations only), the mute marker,
// the unread pill and the closing stretch of the top line.
void addMarkers(MainWindow *window, QHBoxLayout *top, QWidget *row, const RowSpec &spec, const bool *online)
{
    const ThemePalette &palette = themePalette(normalizeThemeId(window->m_theme));
    // The markers stand in the order in which they are added here: pin, presence, mute, unread
    // count.
    if (spec.flags.pinned) {
        QLabel *pin = markerLabel(QStringLiteral("置顶"),
                                  QStringLiteral("QLabel { background:%1; color:%2; border-radius:7px; padding:0px 5px; "
                                                 "font-size:10px; }")
                                      .arg(palette[ThemePalette::ACCENT_SOFT], palette[ThemePalette::ACCENT]),
                                  row);
        pin->setToolTip(QStringLiteral("已置顶，右键可取消"));
        top->addWidget(pin, 0, Qt::AlignVCenter);
    }
    // A pointer gives three cases: null shows no presence word at all, as for a group, while true
    // and false show the online and the offline word.
    if (online) {
        QLabel *presence = *online ? markerLabel(QStringLiteral("在线"),
                                                 QStringLiteral("QLabel { color:#3CA97C; font-size:11px; }"), row)
                                   : markerLabel(QStringLiteral("离线"),
                                                 QStringLiteral("QLabel { color:#9A9387; font-size:11px; }"), row);
        // The word lets the mouse through, so a double-click on it still lands on the row.
        presence->setAttribute(Qt::WA_TransparentForMouseEvents);
        top->addWidget(presence, 0, Qt::AlignVCenter);
    }
    if (spec.flags.muted) {
        QLabel *mute = markerLabel(QStringLiteral("🔕"), QStringLiteral("QLabel { background:transparent; font-size:11px; }"),
                                   row);
        mute->setToolTip(QStringLiteral("消息免打扰"));
        top->addWidget(mute, 0, Qt::AlignVCenter);
    }
    // A count of 0 gets no pill.
    if (spec.unread > 0) {
        auto *pill = new QLabel(QString::number(spec.unread), row);
        messagescards::styleUnreadPill(pill);
        top->addWidget(pill, 0, Qt::AlignVCenter);
    }
    // Must come last: the stretch takes the remaining width and keeps the name and markers
    // together at the left.
    top->addStretch(1);
}

// The time and the open button that end every row.
QPushButton *addTail(QHBoxLayout *layout, QWidget *row, const RowSpec &spec, const QString &buttonText)
{
    layout->addWidget(messagescards::plainLabel(communityTimeText(spec.lastAt), QStringLiteral("commMeta"), row), 0, Qt::AlignVCenter);
    // The button comes back unconnected, because a conversation and a group open different chats.
    QPushButton *button = messagescards::ghostButton(buttonText, row);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

// The initials are passed in ready-made, since people and groups form them by different functions.
// They go into the label before drawInitialAvatar, which gets only the label, the size and the
// theme.
QLabel *rowAvatar(MainWindow *window, QWidget *row, const QString &initials)
{
    auto *avatar = new QLabel(initials, row);
    avatar->setObjectName(QStringLiteral("commAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    drawInitialAvatar(avatar, 40, window->m_theme);
    return avatar;
}

// Turns one kept entry into a row: the differing parts go into a RowSpec, buildRow makes the
// frame, and then markers, avatar and tail are added to the layouts it hands back.
QWidget *conversationRow(MainWindow *window, QWidget *list, const ConversationRow &entry)
{
    const ConversationSummary &c = entry.entry;
    RowSpec spec;
    spec.id = c.userId;
    spec.name = c.displayName();
    spec.unread = c.unread;
    spec.preview = conversationPreview(c.lastBody, entry.flags.draft, c.fromMe);
    spec.lastAt = c.lastAt;
    spec.flags = entry.flags;

    QHBoxLayout *layout = nullptr;
    QHBoxLayout *top = nullptr;
    QLabel *name = nullptr;
    QWidget *row = buildRow(window, list, spec, &layout, &top, &name);
    window->makeProfileClickable(name, spec.id);
    // Passing the address of the flag, even when it is false, is what makes the presence word
    // appear.
    addMarkers(window, top, row, spec, &c.online);

    QLabel *avatar = rowAvatar(window, row, avatarInitials(cutText(spec.name, ShownNameLength)));
    // The initials are drawn already; they are all the label shows for a user without a picture.
    if (c.hasAvatar)
        window->refreshAvatar(spec.id, true, c.avatarVersion, avatar, 40);
    // The dot gets INPUT, the same colour buildRow uses as the row's background. The friends strip
    // passes CARD instead.
    attachOnlineDot(avatar, c.online, themePalette(normalizeThemeId(window->m_theme))[ThemePalette::INPUT]);
    window->makeProfileClickable(avatar, spec.id);
    // Index 0 puts the avatar before the texts that buildRow has already added.
    layout->insertWidget(0, avatar, 0, Qt::AlignVCenter);

    QPushButton *open = addTail(layout, row, spec, QStringLiteral("聊天"));
    // The click handler keeps its own copies, because entry is a reference into the page's list,
    // and that list is replaced by the next answer.
    const int id = spec.id;
    const QString title = spec.name;
    QObject::connect(open, &QPushButton::clicked, window, [window, id, title] { window->openChatDialog(id, title); });
    return row;
}

// The counterpart of conversationRow for a group. It has no presence and no picture to fetch, and
// neither its name nor its avatar leads to a profile.
QWidget *groupRow(MainWindow *window, QWidget *list, const GroupRow &entry)
{
    const GroupSummary &g = entry.entry;
    RowSpec spec;
    spec.id = g.id;
    spec.name = g.name;
    // Makes buildRow store the group properties and the group tooltip instead of those of a
    // private chat.
    spec.group = true;
    spec.unread = g.unread;
    spec.preview = groupPreview(g.lastBody, entry.flags.draft);
    spec.lastAt = g.lastAt;
    spec.flags = entry.flags;

    QHBoxLayout *layout = nullptr;
    QHBoxLayout *top = nullptr;
    QLabel *name = nullptr;
    QWidget *row = buildRow(window, list, spec, &layout, &top, &name);
    // Null stands for no presence, so neither word is shown.
    addMarkers(window, top, row, spec, nullptr);
    layout->insertWidget(0, rowAvatar(window, row, groupInitial(spec.name)), 0, Qt::AlignVCenter);

    QPushButton *open = addTail(layout, row, spec, QStringLiteral("进入"));
    const int id = spec.id;
    const QString title = spec.name;
    QObject::connect(open, &QPushButton::clicked, window, [window, id, title] { window->openGroupChat(id, title); });
    return row;
}

// One followed user in the friends strip: avatar with presence, name below.
QWidget *friendButton(MainWindow *window, QWidget *strip, const FriendEntry &user)
{
    auto *button = new QPushButton(strip);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // All buttons have the same size whatever the name, so the label below is limited to 56 of the
    // 58 pixels.
    button->setFixedSize(58, 92);
    auto *layout = new QVBoxLayout(button);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(4);
    // This stretch and the one after the label centre avatar and name vertically.
    layout->addStretch(1);

    const QString name = cutText(user.name, ShownNameLength);
    auto *avatar = new QLabel(avatarInitials(name), button);
    avatar->setObjectName(QStringLiteral("commAvatar"));
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    drawInitialAvatar(avatar, 40, window->m_theme);
    if (user.hasAvatar)
        window->refreshAvatar(user.id, true, user.avatarVersion, avatar, 40);
    attachOnlineDot(avatar, user.online, themePalette(normalizeThemeId(window->m_theme))[ThemePalette::CARD]);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);

    auto *label = new QLabel(button);
    label->setObjectName(QStringLiteral("commMeta"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(56);
    // The font may come from the style sheet, which counts only after polishing; the cut to 56
    // pixels must be measured with the font that is drawn.
    label->ensurePolished();
    label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, 56));
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    const int id = user.id;
    QObject::connect(button, &QPushButton::clicked, window, [window, id] { window->openUserProfileDialog(id); });
    return button;
}

}  // namespace

namespace messagelists {

// Sets up the three lazy lists once the cards of the page exist, as their layouts are looked up
// here. The answers below do nothing for a list that has not been attached.
void attach(MainWindow *window)
{
    MessagesPageState &s = window->m_messagesState;
    s.conversationRows = new ui::LazyRows(
        s.pageScroll, messagescards::listLayout(s.conversationsCard, QStringLiteral("convList")),
        [window](int index, QWidget *parent) {
            // The entry is looked up when the row is made, not when the list is set up. An index
            // is therefore valid only while the shown rows and conversationEntries belong to the
            // same answer.
            return conversationRow(window, parent, window->m_messagesState.conversationEntries.at(index));
        });
    s.groupRows = new ui::LazyRows(s.pageScroll, messagescards::listLayout(s.groups.card, QStringLiteral("groupList")),
                                   [window](int index, QWidget *parent) {
                                       return groupRow(window, parent, window->m_messagesState.groupEntries.at(index));
                                   });
    // The strip's buttons stand before its closing stretch.
    s.friendRows = new ui::LazyRows(
        s.friends.scroll, s.friends.strip,
        [window](int index, QWidget *parent) {
            return friendButton(window, parent, window->m_messagesState.friendEntries.at(index));
        },
        s.friends.strip->count() - 1);
}

// Makes the callback for one request of the conversation list. The generation is the page's at the
// time of the request and is compared again when the answer comes.
JsonCallback conversationListAnswer(MainWindow *window, int generation)
{
    return [window, generation](bool ok, const QJsonObject &reply, const QString &error) {
        MessagesPageState &s = window->m_messagesState;
        // If the page has moved on to another generation, this answer belongs to an earlier state
        // and must not overwrite the newer list.
        if (generation != s.generation || !s.conversationRows)
            return;
        QBoxLayout *layout = messagescards::listLayout(s.conversationsCard, QStringLiteral("convList"));
        // A failure counts as an empty list, so the old rows go away and the error note does not
        // stand beside outdated conversations.
        const QList<ConversationSummary> entries = ok ? conversationsFromReply(reply) : QList<ConversationSummary>();
        // The entries must be replaced before showConversations runs, because the row maker reads
        // them by index.
        s.conversationEntries = conversationRows(entries, window->m_currentUser.id);
        s.showConversations(window->m_theme);
        // One of three notes results: the error, with a fixed text when it is empty; the hint for
        // a list without conversations; or an empty string, which leaves no note beside the rows.
        if (!ok)
            messagescards::setListNote(layout, error.isEmpty() ? QStringLiteral("没能读取私聊，稍后再试。") : error);
        else
            messagescards::setListNote(layout, entries.isEmpty() ? messagescards::noConversationsText() : QString());
    };
}

// The same steps as for the conversations, with the groups' own entries, rows and card. Each of
// the two lists can fail without touching the other.
JsonCallback groupListAnswer(MainWindow *window, int generation)
{
    return [window, generation](bool ok, const QJsonObject &reply, const QString &error) {
        MessagesPageState &s = window->m_messagesState;
        if (generation != s.generation || !s.groupRows)
            return;
        QBoxLayout *layout = messagescards::listLayout(s.groups.card, QStringLiteral("groupList"));
        const QList<GroupSummary> entries = ok ? groupsFromReply(reply) : QList<GroupSummary>();
        // As above, the entries come before showGroups, which has rows made from them.
        s.groupEntries = groupRows(entries, window->m_currentUser.id);
        s.showGroups(window->m_theme);
        if (!ok)
            messagescards::setListNote(layout, error.isEmpty() ? QStringLiteral("没能读取群聊，稍后再试。") : error);
        else
            messagescards::setListNote(layout, entries.isEmpty() ? messagescards::noGroupsText() : QString());
    };
}

JsonCallback friendsAnswer(MainWindow *window, int generation)
{
    return [window, generation](bool ok, const QJsonObject &reply, const QString &) {
        MessagesPageState &s = window->m_messagesState;
        // A failure leaves the strip as it is.
        if (!ok || generation != s.generation || !s.friendRows)
            return;
        const FriendList list = friendsFromReply(reply);
        s.friendEntries = list.users;
        s.showFriends(window->m_theme);
        // The note goes by list.sent and not by the users: with sent at 3 and no users the strip
        // stays empty, but does not claim that nobody is followed.
        messagescards::setListNote(s.friends.strip, list.sent == 0 ? QStringLiteral("还没有关注的人") : QString());
    };
}

}  // namespace messagelists
