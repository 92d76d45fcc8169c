/*
 * Turns the service's member answer into a capped list of display entries, a one-line summary and
 * a dialog with a row for each entry. The dialog's constructor reads the reply through
 * groupMembersFrom and keys the rows and removal buttons it builds by member id; the summary walks
 * the same reply by itself, under the same cap. Once built, the dialog doesn't look at the reply
 * again. A removal goes from the question to the service call, and success hides the row on screen
 * instead of loading the list anew.
 */
#include "chat/groupmembers.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatlistbounds.h"
#include "chat/chatnamelabel.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QList<GroupMember> groupMembersFrom(const QJsonObject &reply)
{
    // A reply without a "members" array reads as an empty one, so the result is then an empty list
    // and the dialog shows no rows.
    QList<GroupMember> members;
    const QJsonArray list = reply.value(QLatin1String("members")).toArray();
    for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), chatbounds::GroupMembers); ++i) {
        const QJsonObject object = list.at(i).toObject();
        GroupMember member;
        member.id = object.value(QLatin1String("id")).toInt(0);
        member.name = object.value(QLatin1String("nickname")).toString().trimmed();
        // The nickname is trimmed before this test, so one made of spaces alone also falls back:
        // nickname "  " with username "lin" gives "lin".
        if (member.name.isEmpty())
            member.name = object.value(QLatin1String("username")).toString().trimmed();
        // A member with neither name gets no row, so the dialog can show fewer rows than the
        // number in the subtitle.
        if (member.name.isEmpty())
            continue;
        member.name = chatbounds::shownName(member.name);
        member.hasAvatar = object.value(QLatin1String("hasAvatar")).toBool(false);
        member.avatarVersion = object.value(QLatin1String("avatarVersion")).toInt(0);
        members.append(member);
    }
    return members;
}

// Builds the line in one arg call with both values, so a "%1" inside the owner's name stays as it
// is. Three members with an owner nicknamed "Lin" give "3 人 · 群主：Lin"; without an owner name the
// line ends after "3 人".
QString groupSubtitle(const QJsonObject &reply)
{
    const int ownerId = reply.value(QLatin1String("ownerId")).toInt(0);
    const QJsonArray members = reply.value(QLatin1String("members")).toArray();
    QString ownerName;
    for (qsizetype i = 0; i < std::min<qsizetype>(members.size(), chatbounds::GroupMembers); ++i) {
        const QJsonObject member = members.at(i).toObject();
        // The first member with the owner's id settles the name. If that nickname is empty, the
        // owner part is left out; the username is not tried here.
        if (member.value(QLatin1String("id")).toInt(0) == ownerId) {
            ownerName = member.value(QLatin1String("nickname")).toString();
            break;
        }
    }
    // The count is the service's whole list, though only its first members are read.
    return QStringLiteral("%1 人%2").arg(QString::number(members.size()),
                                        ownerName.isEmpty() ? QString()
                                                            : QStringLiteral(" · 群主：") + chatbounds::shownName(ownerName));
}

// Keeps main as a plain pointer, so the main window must outlive the dialog. viewerId is needed
// only while the rows are built, to decide who gets removal buttons.
GroupMembersDialog::GroupMembersDialog(MainWindow *main, QWidget *parent, int groupId, int viewerId,
                                       const QJsonObject &reply)
    : QDialog(parent), m_main(main), m_groupId(groupId)
{
    using namespace ui;
    setWindowTitle(QStringLiteral("群成员"));
    resize(380, 460);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(6);

    QScrollArea *scroll = columnScrollArea(this);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 4, 0);
    list->setSpacing(4);

    const int ownerId = reply.value(QLatin1String("ownerId")).toInt(0);
    const bool viewerOwns = ownerId == viewerId;
    for (const GroupMember &member : groupMembersFrom(reply)) {
        QWidget *row = styledBox("communityCard", content);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 4, 10, 4);
        rowLayout->setSpacing(8);
        // The label starts with the member's initials, and refreshAvatar is called only for
        // members the service says have a picture; the others keep the initials.
        QLabel *avatar = initialsAvatar(member.name, 32, main->m_theme, row);
        if (member.hasAvatar)
            main->refreshAvatar(member.id, true, member.avatarVersion, avatar, 32);
        main->makeProfileClickable(avatar, member.id);
        const bool owner = member.id == ownerId;
        QLabel *name = plainLabel(QString(), "commAuthor", row);
        // As wide as the row leaves beside the avatar and "移出".
        setElidedText(name, owner ? member.name + QStringLiteral("  · 群主") : member.name, 200);
        main->makeProfileClickable(name, member.id);
        rowLayout->addWidget(avatar, 0, Qt::AlignVCenter);
        rowLayout->addWidget(name, 1, Qt::AlignVCenter);
        // Only the owner sees removal buttons, and the owner's own row has none, so removeButtons
        // holds fewer entries than rows or stays empty.
        if (viewerOwns && !owner) {
            QPushButton *remove = pointerButton(QStringLiteral("移出"), "ghostButton", row);
            // Push buttons in a QDialog are auto-default unless told otherwise; without this,
            // Enter could press a removal button.
            remove->setAutoDefault(false);
            rowLayout->addWidget(remove, 0, Qt::AlignVCenter);
            removeButtons.insert(member.id, remove);
            // The member is captured by value because the loop's reference ends with the
            // constructor, long before a click.
            connect(remove, &QPushButton::clicked, this, [this, member] { removeMember(member); });
        }
        list->addWidget(row);
        rows.insert(member.id, row);
    }
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // its rows.
    list->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    QPushButton *close = pointerButton(QStringLiteral("关闭"), "subtleButton", this);
    close->setAutoDefault(false);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void GroupMembersDialog::removeMember(const GroupMember &asked)
{
    // The dialog, and the button whose connection holds `asked`, may go
    // while the question is open.
    const GroupMember member = asked;
    const QPointer<GroupMembersDialog> self(this);
    // Tested before asking, so that no question appears when there is no client to carry it out.
    if (!m_main->m_community)
        return;
    // The guard is tested after the question has returned and before any member is touched again;
    // m_main below is read through this dialog, which must still exist.
    if (modal::question(this, QStringLiteral("移出成员"), QStringLiteral("把「%1」移出群聊？").arg(member.name))
            != QMessageBox::Yes
        || !self)
        return;
    // Read afresh, since the client may have changed or gone while the question was open.
    CommunityClient *client = m_main->m_community;
    if (!client)
        return;
    // An id without a row gives null here, which the answer below takes into account.
    const QPointer<QWidget> row = rows.value(member.id);
    // The answer can come after the dialog has closed, so it holds guarded pointers only. The row
    // is hidden, not deleted, which keeps the pointers in rows and removeButtons valid.
    client->kickGroupMember(m_groupId, member.id, [self, row](bool ok, const QJsonObject &, const QString &error) {
        if (!self)
            return;
        if (!ok)
            modal::warning(self, QStringLiteral("移出成员"), error);
        else if (row)
            row->hide();
    });
}
