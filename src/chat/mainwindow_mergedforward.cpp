// Opening a merged forward from its card in a private chat.
#include "app/mainwindow.h"

#include "chat/mergedforwardviewer.h"

void MainWindow::showMergedForward(QWidget *parent, const QString &text)
{
    showMergedForwardViewer(parent, text, m_community, m_theme);
}
