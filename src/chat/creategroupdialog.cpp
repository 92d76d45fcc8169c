/*
 * Collects the people the user may put in a new group and asks the service to create it. start()
 * sends two list requests whose answers both go through listAnswered(), which merges them into one
 * map from id to name and counts them down from two. At zero buildList() swaps the loading line
 * for one check box per person, and create() later reads the name and the ticked boxes. The
 * answers arrive after the calls have returned, so the callbacks hold a QPointer and do nothing
 * once the dialog is gone.
 */
#include "chat/creategroupdialog.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatlistbounds.h"
#include "theme/themepalette.h"
#include "ui/textescape.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

QString groupCandidateName(const QJsonObject &user)
{
    QString name = user.value(QLatin1String("nickname")).toString().trimmed();
    if (name.isEmpty())
        name = user.value(QLatin1String("username")).toString().trimmed();
    // A user without an id would be named "用户 0" here; addGroupCandidates() drops such ids before
    // it asks for a name.
    if (name.isEmpty())
        name = QStringLiteral("用户 %1").arg(user.value(QLatin1String("id")).toInt(0));
    return name;
}

void addGroupCandidates(QMap<int, QString> &people, const QJsonObject &reply, int viewerId)
{
    const QJsonArray users = reply.value(QLatin1String("users")).toArray();
    // The bound counts entries read, not people added, so skipped entries use it up too.
    for (qsizetype i = 0; i < std::min<qsizetype>(users.size(), chatbounds::FollowList); ++i) {
        const QJsonObject user = users.at(i).toObject();
        const int id = user.value(QLatin1String("id")).toInt(0);
        // Someone who is both followed and a follower comes in both answers; contains() keeps them
        // to one entry and so to one check box.
        if (id <= 0 || id == viewerId || people.contains(id))
            continue;
        people.insert(id, groupCandidateName(user));
    }
}

QString groupCandidateStyle(const QString &themeId)
{
    const ThemePalette &palette = themePalette(normalizeThemeId(themeId));
    // Dialogs lie on the theme's background colour.
    const QColor ground = palette.color(ThemePalette::BG);
    // Lightness runs from 0 for black to 1 for white. A ground of #202020 has about 0.13 and takes
    // the theme's text colour; exactly 0.5 counts as light.
    const QString ink = ground.lightnessF() < 0.5 ? palette[ThemePalette::TEXT] : QStringLiteral("#26313D");
    return QStringLiteral("QCheckBox { color:%1; font-size:13px; padding:4px 2px; }").arg(ink);
}

CreateGroupDialog::CreateGroupDialog(MainWindow *main) : QDialog(main), m_main(main)
{
    using namespace ui;
    setWindowTitle(QStringLiteral("创建群聊"));
    resize(420, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(8);

    layout->addWidget(plainLabel(QStringLiteral("群聊名字"), "fieldCap", this));
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("commInput"));
    nameEdit->setAccessibleName(QStringLiteral("群聊名字"));
    nameEdit->setMaxLength(24);
    nameEdit->setPlaceholderText(QStringLiteral("比如：周末开黑群"));
    layout->addWidget(nameEdit);
    layout->addWidget(plainLabel(QStringLiteral("从关注或粉丝里选人（至少 1 个）"), "fieldCap", this));

    QScrollArea *scroll = columnScrollArea(this);
    auto *content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(2, 2, 6, 2);
    m_list->setSpacing(2);
    m_list->addWidget(plainLabel(QStringLiteral("正在读取好友…"), "meEmpty", content));
    m_list->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton = pointerButton(QStringLiteral("取消"), "subtleButton", this);
    // Push buttons in a dialog are auto-default, so a focused "取消" would take over Enter; with
    // this off, Enter stays with "创建".
    cancelButton->setAutoDefault(false);
    createButton = pointerButton(QStringLiteral("创建"), "primaryButton", this);
    createButton->setDefault(true);
    buttons->addWidget(cancelButton);
    buttons->addWidget(createButton);
    layout->addLayout(buttons);

    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(createButton, &QPushButton::clicked, this, &CreateGroupDialog::create);
}

void CreateGroupDialog::start()
{
    CommunityClient *client = m_main->m_community;
    if (!client)
        return;
    QPointer<CreateGroupDialog> self(this);
    // Both requests share this callback. The answers may come in either order, which decides no
    // more than whose name is kept for an id found in both.
    auto answered = [self](bool ok, const QJsonObject &reply, const QString &) {
        if (self)
            self->listAnswered(ok, reply);
    };
    client->fetchFollowing(answered);
    client->fetchFollowers(answered);
    nameEdit->setFocus();
}

void CreateGroupDialog::listAnswered(bool ok, const QJsonObject &reply)
{
    if (ok)
        addGroupCandidates(m_people, reply, m_main->m_currentUser.id);
    // A failed answer adds nobody but still counts, so one failure leaves the other list's people
    // on show and two failures lead to the text for an empty list.
    if (--m_pending <= 0)
        buildList();
}

void CreateGroupDialog::buildList()
{
    // takeAt() hands over the layout item but not its widget, which stays a child of the content,
    // so the two are deleted separately. The stretch is an item without a widget.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    boxes.clear();
    QWidget *content = m_list->parentWidget();
    if (m_people.isEmpty()) {
        QLabel *empty = ui::plainLabel(QStringLiteral("还没有关注或粉丝。先去关注几个人，再来建群。"),
                                                    "meEmpty", content);
        empty->setWordWrap(true);
        m_list->addWidget(empty);
    } else {
        const QString style = groupCandidateStyle(m_main->m_theme);
        for (auto it = m_people.cbegin(); it != m_people.cend(); ++it) {
            // A name is shown cut, and an "&" in it stays a character.
            auto *box = new QCheckBox(escapeMnemonic(chatbounds::shownName(it.value())), content);
            box->setStyleSheet(style);
            box->setCursor(Qt::PointingHandCursor);
            m_list->addWidget(box);
            boxes.insert(it.key(), box);
        }
    }
    m_list->addStretch(1);
}

void CreateGroupDialog::create()
{
    const QString name = nameEdit->text().trimmed();
    if (name.isEmpty()) {
        modal::warning(this, QStringLiteral("创建群聊"), QStringLiteral("先给群聊起个名字。"));
        return;
    }
    QList<int> members;
    // After the first of the two answers m_people holds ids that have no box yet; value() gives
    // null for those and they count as not ticked. The map's order makes the members ascend by id.
    for (auto it = m_people.cbegin(); it != m_people.cend(); ++it)
        if (QCheckBox *box = boxes.value(it.key()); box && box->isChecked())
            members.append(it.key());
    if (members.isEmpty()) {
        modal::warning(this, QStringLiteral("创建群聊"), QStringLiteral("至少从关注或粉丝里选一个人。"));
        return;
    }
    CommunityClient *client = m_main->m_community;
    if (!client)
        return;
    // Disabled until the answer comes, so a second click cannot ask for a second group. The
    // callback enables it again on failure too, for another try.
    createButton->setEnabled(false);
    QPointer<CreateGroupDialog> self(this);
    client->createGroup(name, members, [self](bool ok, const QJsonObject &reply, const QString &error) {
        if (!self)
            return;
        self->createButton->setEnabled(true);
        if (!ok) {
            modal::warning(self, QStringLiteral("创建群聊"), error);
            return;
        }
        const QJsonObject group = reply.value(QLatin1String("group")).toObject();
        // Both values are stored before accept(), which ends a running exec() and emits its
        // signals at once; a reader of createdId() would otherwise still find 0.
        self->m_createdId = group.value(QLatin1String("id")).toInt(0);
        self->m_createdName = group.value(QLatin1String("name")).toString();
        self->accept();
    });
}
