// The in-chat search of a private chat window.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "messages/chatsearchdialog.h"

#include <QScrollArea>

void MainWindow::openChatSearchDialog(int peerId, const QString &peerName, const ChatRowMap &rows,
                                      QScrollArea *scrollArea, QWidget *column)
{
    // With a column, the dialog belongs to the window that column stands in, otherwise to the main
    // window. The notice below uses the same parent.
    QWidget *parent = column ? column->window() : this;
    if (!m_community || !m_community->hasToken() || m_offlineMode) {
        modal::information(parent, QStringLiteral("社区未连接"), QStringLiteral("登录社区之后才能查找聊天记录。"));
        return;
    }
    // The dialog's search function may be called after the client is gone. The pointer is null by
    // then, so nothing is sent and done is not called.
    const QPointer<CommunityClient> client(m_community);
    auto *dialog = new ChatSearchDialog(parent, peerId, peerName, rows, scrollArea, column, m_theme,
                                        [client](const QString &text, JsonCallback done) {
                                            if (client)
                                                client->searchChatHistory(text, std::move(done));
                                        });
    dialog->input()->setFocus();
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
