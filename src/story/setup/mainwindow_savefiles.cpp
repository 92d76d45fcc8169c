// Save files: a saved story leaves as a ".liwan" file and comes back as a new
// story of the local store.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "story/setup/savedstories.h"
#include "story/setup/sessionfile.h"

void MainWindow::exportSessionToFile(int sessionId)
{
    SessionInfo info;
    if (!m_db.loadSession(sessionId, info)) {
        modal::warning(this, SessionFileTexts::exportTitle(), vanishedSessionText());
        return;
    }
    const QString path = modal::saveFileName(this, SessionFileTexts::exportTitle(), defaultExportPath(info.title),
                                             SessionFileTexts::exportFilter());
    if (path.isEmpty())
        return;
    const SaveFileResult result = exportSessionToPath(m_db, sessionId, path);
    if (result.ok)
        modal::information(this, SessionFileTexts::exportTitle(), result.message);
    else
        modal::warning(this, SessionFileTexts::exportTitle(), result.message);
}

void MainWindow::importSessionFromFile()
{
    const QString path =
        modal::openFileName(this, SessionFileTexts::importTitle(), QString(), SessionFileTexts::importFilter());
    if (path.isEmpty())
        return;
    const SaveFileResult result = importSessionFromPath(m_db, path);
    if (!result.ok) {
        modal::warning(this, SessionFileTexts::importTitle(), result.message);
        return;
    }
    refreshSessionList();
    refreshMePage();
    modal::information(this, SessionFileTexts::importTitle(), result.message);
}
