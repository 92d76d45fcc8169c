// The signed-in user's follow lists: whom they follow and who follows them.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "community/followlists.h"
#include "ui/lazyrows.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

// Builds the dialog with an empty list, sends the request, and only then enters the modal loop.
// The answer arrives while that loop runs and fills the header, the rows or a message.
void MainWindow::openFollowListDialog(bool followers)
{
    if (!m_community || !m_community->hasToken() || m_offlineMode) {
        modal::information(this, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能查看关注和粉丝。"));
        return;
    }

    QDialog *dialog = ui::modalDialog(this, nullptr, followtext::windowTitle(followers), QSize(460, 620));
    auto *root = new QVBoxLayout(dialog);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(8);
    QLabel *header = ui::plainLabel(followtext::header(followers), "cardCap", dialog);
    root->addWidget(header);
    QScrollArea *scroll = ui::columnScrollArea(dialog);
    auto *content = new QWidget;
    QVBoxLayout *list = ui::listLayout(content, 6);
    scroll->setWidget(content);
    root->addWidget(scroll, 1);
    // The cards exist only around the view.
    auto users = std::make_shared<QList<FollowListUser>>();
    // The builder gets only a row index and looks the user up in the shared list, so that list and
    // the row items must have the same order and length whenever a card is built.
    auto *rows = new ui::LazyRows(scroll, list, [this, users](int index, QWidget *parent) {
        const FollowListUser &user = users->at(index);
        const FollowCardWidgets card = buildFollowCard(user, m_theme, parent);
        if (user.hasAvatar)
            refreshAvatar(user.id, true, user.avatarVersion, card.avatar, 34);
        makeProfileClickable(card.avatar, user.id);
        makeProfileClickable(card.name, user.id);
        // The id and the name are copied for the click handler, because user refers into a list
        // that the answer replaces as a whole.
        const int id = user.id;
        const QString name = user.displayName();
        connect(card.chat, &QPushButton::clicked, this, [this, id, name] { openChatDialog(id, name); });
        return card.card;
    });
    list->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    QPushButton *close = ui::pointerButton(QStringLiteral("关闭"), "subtleButton", dialog);
    bottom->addWidget(close);
    root->addLayout(bottom);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);

    // The request can outlive the dialog. The layout is captured as a plain pointer, which is
    // usable only after these guards have proved that the dialog's widgets still exist.
    const QPointer<QDialog> guard(dialog);
    const QPointer<QLabel> headerGuard(header);
    const QPointer<ui::LazyRows> rowsGuard(rows);
    auto answer = [guard, headerGuard, rowsGuard, users, list, followers](bool ok, const QJsonObject &reply,
                                                                         const QString &error) {
        if (!guard || !headerGuard || !rowsGuard)
            return;
        // A failed request takes the same path with a default answer, so the text and the rows are
        // set in either case.
        const FollowListAnswer found = ok ? readFollowList(reply) : FollowListAnswer();
        headerGuard->setText(followtext::headerWithCount(followers, found.count));
        *users = found.users;
        QList<ui::LazyRows::Item> items;
        items.reserve(users->size());
        for (const FollowListUser &user : std::as_const(*users))
            items.append({QString::number(user.id), 0});
        // The shared list was replaced just before this call. In the other order the builder could
        // index the old users with the new row numbers.
        rowsGuard->setItems(items);
        // Failure is tested first. Otherwise a failed request with a count of 0 would be shown as
        // an empty list.
        if (!ok)
            showFollowListMessage(list, followtext::failure(error));
        else if (found.count == 0)
            showFollowListMessage(list, followtext::empty(followers));
    };
    if (followers)
        m_community->fetchFollowers(answer);
    else
        m_community->fetchFollowing(answer);

    modal::exec(dialog);
    // The guard is null if the dialog was already destroyed, and deleting null does nothing. After
    // the delete, a late answer finds the guards null and returns.
    delete guard.data();
}
