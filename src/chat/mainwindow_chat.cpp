// Opening a private chat, and the community test every chat window makes first.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "chat/chatwindow.h"
#include "chat/privateconversation.h"

bool MainWindow::chatCommunityReady(const QString &refusal)
{
    // Needs all three: a client, its token and online mode. Otherwise the caller's own text is
    // shown, and the caller just returns on false.
    if (m_community && m_community->hasToken() && !m_offlineMode)
        return true;
    modal::information(this, QStringLiteral("社区未连接"), refusal);
    return false;
}

void MainWindow::openChatDialog(int peerId, const QString &nickname)
{
    // Ids of 0 or below and the user's own id end here silently, before the community test could
    // show its message.
    if (peerId <= 0 || peerId == m_currentUser.id)
        return;
    if (!chatCommunityReady(QStringLiteral("登录社区之后才能私聊。")))
        return;
    auto *window = new ChatWindow(this, std::make_unique<PrivateConversation>(peerId, nickname), nickname);
    window->start();
}
