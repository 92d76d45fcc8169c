// Opening a group chat, and making a new group.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "chat/chatwindow.h"
#include "chat/creategroupdialog.h"
#include "chat/groupconversation.h"

#include <QPointer>

void MainWindow::openGroupChat(int groupId, const QString &groupName)
{
    // Checked first, so an id that can't name a group opens nothing and shows no message.
    if (groupId <= 0)
        return;
    if (!chatCommunityReady(QStringLiteral("登录社区之后才能群聊。")))
        return;
    auto *window = new ChatWindow(this, std::make_unique<GroupConversation>(groupId, groupName), groupName);
    window->start();
}

void MainWindow::openCreateGroupDialog()
{
    if (!chatCommunityReady(QStringLiteral("登录社区之后才能创建群聊。")))
        return;
    QPointer<CreateGroupDialog> dialog = new CreateGroupDialog(this);
    dialog->start();
    modal::exec(dialog);
    // The dialog may be gone once exec returns, so its results are read through the guarded
    // pointer and copied before the delete. An id of 0 means there is no group to open.
    const int id = dialog ? dialog->createdId() : 0;
    const QString name = dialog ? dialog->createdName() : QString();
    delete dialog.data();
    if (id <= 0)
        return;
    refreshMessagesPage();
    openGroupChat(id, name);
}
