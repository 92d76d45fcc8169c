// Save files: a saved story leaves as a ".liwan" file and comes back as a new
// story of the local store.
#include "app/mainwindow.h"

#include "app/modal.h"
#include "story/setup/savedstories.h"
#include "story/setup/sessionfile.h"

#include <QProgressDialog>

void MainWindow::exportSessionToFile(int sessionId)
{
    // Loaded before the file dialog opens, because the suggested file name is made from the title
    // and a story that is gone needs no dialog.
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

    // Declared outside the block so that the progress dialog is destroyed before a result box
    // opens.
    SaveFileResult result;
    {
        // Shown only when the import lasts longer than a moment; cancelling
        // it imports nothing.
        QProgressDialog progress(SessionFileTexts::importProgress(), SessionFileTexts::cancel(), 0, 0, this);
        progress.setWindowTitle(SessionFileTexts::importTitle());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(m_importProgressDelayMs);
        // With both switched off, reaching the maximum neither resets nor hides the dialog; it
        // lasts until the block ends.
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        result = importSessionFromPath(m_db, path, [&progress](qsizetype done, qsizetype total) {
            // The dialog starts with the range 0 to 0, a busy bar without a percentage, and gets
            // its real range from the first report with a total above zero.
            if (progress.maximum() != int(total))
                progress.setMaximum(int(total));
            // For a modal dialog setValue() also processes events, which lets a click on the
            // cancel button arrive. That is why wasCanceled() is asked after it; returning false
            // tells the import to stop.
            progress.setValue(int(done));
            return !progress.wasCanceled();
        });
    }
    // Tested before ok, so a cancelled import ends without a message.
    if (result.cancelled)
        return;
    if (!result.ok) {
        modal::warning(this, SessionFileTexts::importTitle(), result.message);
        return;
    }
    // Both lists are refreshed first, so the new story is already there behind the message box.
    refreshSessionList();
    refreshMePage();
    modal::information(this, SessionFileTexts::importTitle(), result.message);
}
