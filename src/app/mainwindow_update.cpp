/*
 * Polls a server for a newer version, asks the player, downloads the program to a temporary file,
 * checks its signature and hands over to a script that swaps the files. The steps chain through
 * signals: checkForUpdates leads to promptUpdate, then startUpdateDownload, handOverUpdate and
 * finishHandOver. Addresses, delays and the size limit come from m_updateOptions, while
 * m_updateAttempts carries the retry count between checks. The signature check must finish before
 * the swap script is written.
 */
#include "app/mainwindow.h"

#include "app/modal.h"
#include "app/updatecheck.h"
#include "platform/privatetemp.h"
#include "platform/updatesignature.h"
#include "platform/updateswap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

namespace {

QNetworkRequest updateRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // A redirect from https to http is refused and ends the request with an error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, updateUserAgent());
    return request;
}

// An empty result means there is no usable folder; startUpdateDownload tests for that before it
// opens anything.
QString updateFolder()
{
    return platform::privateTempSubdir(QStringLiteral("QuillhollowUpdate"));
}

void warnTooLarge(MainWindow *window)
{
    modal::warning(window, QStringLiteral("更新失败"),
                   QStringLiteral("新版本的文件大得不正常，已经停止下载。"));
}

// The rest of the hand-over, once the downloaded program passed its check:
// the swap script, the last word to the player, and the window closes.
void finishHandOver(MainWindow &window, const QString &programPath, bool verified)
{
    if (!verified) {
        modal::warning(&window, QStringLiteral("更新失败"),
                       QStringLiteral("下载的新版本没有通过签名校验，可能已损坏或被篡改，已停止更新。"));
        return;
    }

    const QString scriptPath = QDir(QFileInfo(programPath).absolutePath()).filePath(QStringLiteral("apply_update.sh"));
    // With no target configured, the running executable itself is what gets replaced.
    const QString target = window.m_updateOptions.targetPath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                       : window.m_updateOptions.targetPath;
    if (!platform::writeUpdateSwapScript(scriptPath, programPath, target, window.m_updateOptions.swapTiming)) {
        modal::warning(&window, QStringLiteral("更新失败"), QStringLiteral("无法写入更新脚本。"));
        return;
    }

    modal::information(&window, QStringLiteral("更新已下载"),
                       QStringLiteral("新版本已下载，点击确定后程序将关闭并自动重启完成更新。"));

    // The window closes only once the script has started, so a failed start leaves the program
    // running.
    if (!platform::startUpdateSwapScript(scriptPath)) {
        modal::warning(&window, QStringLiteral("更新失败"), QStringLiteral("无法启动更新脚本，请手动替换程序文件。"));
        return;
    }
    window.close();
}

}  // namespace

void MainWindow::checkForUpdates()
{
    // Without a key to check a download against, no update could ever be
    // installed: offer none.
    if (!m_network || platform::pinnedUpdatePublicKey().isEmpty())
        return;
    // Counts requests since the last valid answer: failure 1 waits firstRetryMs, failure 2 waits
    // secondRetryMs, and failure 3 schedules nothing.
    ++m_updateAttempts;
    const QUrl url(m_updateOptions.baseUrl + QStringLiteral("/api/app/version"), QUrl::TolerantMode);
    QNetworkReply *reply = m_network->get(updateRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const auto retry = [this] {
            if (m_updateAttempts == 1)
                QTimer::singleShot(m_updateOptions.firstRetryMs, this, &MainWindow::checkForUpdates);
            else if (m_updateAttempts == 2)
                QTimer::singleShot(m_updateOptions.secondRetryMs, this, &MainWindow::checkForUpdates);
        };
        if (reply->error() != QNetworkReply::NoError) {
            retry();
            return;
        }
        const VersionAnswer answer = parseVersionAnswer(reply->readAll());
        if (!answer.valid) {
            retry();
            return;
        }
        m_updateAttempts = 0;
        if (compareVersions(ownVersion(), answer.latest) > 0)
            promptUpdate(answer.latest, answer.notes, answer.url);
    });
}

void MainWindow::promptUpdate(const QString &latest, const QString &notes, const QString &url)
{
    // The check answers on its own time: wait for any box that is open.
    modal::whenClosed(this, [this, latest, notes, url] {
        // The answer is a button index: 0 downloads, while 1 (later) and -1 (box closed) both
        // leave things as they are.
        const int choice = modal::choose(this, QMessageBox::Information, QStringLiteral("发现新版本"),
                                         QStringLiteral("栎湾扮演者 %1 已发布（当前 %2）").arg(latest, ownVersion()),
                                         notes, {QStringLiteral("下载并更新"), QStringLiteral("以后再说")});
        if (choice == 0)
            startUpdateDownload(url, latest);
    });
}

void MainWindow::startUpdateDownload(const QString &url, const QString &version)
{
    const QString link = url.trimmed();
    if (link.isEmpty() || !m_network)
        return;
    const QString folder = updateFolder();
    const QString name = platform::safeBaseName(QStringLiteral("Loomery-%1").arg(version), QStringLiteral("Loomery"));
    // Data arrives under the .part name and moves to programPath only after the reply ended
    // without error, so a broken transfer never sits under the final name.
    const QString partPath = folder.isEmpty() ? QString() : QDir(folder).filePath(name + QStringLiteral(".part"));
    const QString programPath = folder.isEmpty() ? QString() : QDir(folder).filePath(name);

    auto *partFile = new QFile(partPath, this);
    if (!folder.isEmpty())
        QFile::remove(partPath);
    // The folder test comes first, so an empty path is never opened.
    if (folder.isEmpty() || !partFile->open(QIODevice::WriteOnly)) {
        modal::warning(this, QStringLiteral("更新失败"),
                       QStringLiteral("无法写入临时目录：%1")
                           .arg(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/QuillhollowUpdate") : folder));
        delete partFile;
        return;
    }

    QNetworkReply *reply = m_network->get(updateRequest(QUrl(link, QUrl::TolerantMode)));

    // Minimum and maximum both 0 show a busy indicator until a total size is known.
    auto *progress = new QProgressDialog(QStringLiteral("正在下载更新 %1……").arg(version), QStringLiteral("取消"), 0, 0, this);
    progress->setWindowTitle(QStringLiteral("自动更新"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->show();
    // The dialog deletes itself on closing, possibly while data still arrives, so the handlers
    // reach it through a guarded pointer.
    QPointer<QProgressDialog> progressGuard(progress);
    QPointer<QFile> fileGuard(partFile);

    // A download larger than any program, announced or arriving, is stopped
    // before it is read whole; the hand-over then finds a cancelled reply.
    const qint64 limit = m_updateOptions.maxDownloadBytes;
    const auto refuse = [this, reply, progressGuard] {
        // Aborting emits finished at once, so handOverUpdate runs inside this call and deletes the
        // partial file. The warning waits for the event loop, which keeps its modal loop out of
        // the reply's signal handler.
        reply->abort();
        if (progressGuard)
            progressGuard->close();
        QTimer::singleShot(0, this, [this] { warnTooLarge(this); });
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, limit, refuse] {
        // A missing length header reads as 0 and passes here; the count in readyRead then enforces
        // the limit.
        if (reply->isRunning() && reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > limit)
            refuse();
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, fileGuard, limit, refuse] {
        if (!fileGuard)
            return;
        // Counts what is written plus what is waiting, before writing: with a limit of 100, 90 on
        // file and 15 waiting make 105 and stop the download.
        if (fileGuard->size() + reply->bytesAvailable() > limit) {
            refuse();
            return;
        }
        fileGuard->write(reply->readAll());
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [progressGuard](qint64 received, qint64 total) {
        if (!progressGuard || total <= 0)
            return;
        // Counted in units of 1024 bytes so large sizes fit an int: 5242880 bytes become 5120
        // steps.
        progressGuard->setMaximum(int(total / 1024));
        progressGuard->setValue(int(received / 1024));
        if (progressGuard->value() >= progressGuard->maximum())
            progressGuard->close();
    });
    connect(progress, &QProgressDialog::canceled, reply, [reply, progressGuard] {
        reply->abort();
        if (progressGuard)
            progressGuard->close();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, fileGuard, programPath] {
        handOverUpdate(reply, fileGuard.data(), programPath);
    });
}

void MainWindow::handOverUpdate(QNetworkReply *reply, QFile *partFile, const QString &programPath)
{
    reply->deleteLater();
    if (!partFile)
        return;
    // Bytes may remain unread when the reply finishes, so the limit is applied once more before
    // this tail is written.
    const bool tooLarge =
        reply->bytesAvailable() > 0 && partFile->size() + reply->bytesAvailable() > m_updateOptions.maxDownloadBytes;
    if (reply->bytesAvailable() > 0 && !tooLarge)
        partFile->write(reply->readAll());
    // Closing flushes buffered data and releases the file before it is renamed. The object itself
    // lives until the event loop returns, so its name can still be read.
    partFile->close();
    partFile->deleteLater();
    const QString partPath = partFile->fileName();

    if (reply->error() != QNetworkReply::NoError || tooLarge) {
        QFile::remove(partPath);
        if (tooLarge)
            warnTooLarge(this);
        return;
    }

    // Neither QFile::rename nor QFile::copy overwrites an existing file, so a leftover from an
    // earlier download has to go first.
    QFile::remove(programPath);
    if (!QFile::rename(partPath, programPath)) {
        // Copying is the fallback when renaming fails; the partial file is then removed whether
        // the copy worked or not.
        if (!QFile::copy(partPath, programPath)) {
            QFile::remove(partPath);
            modal::warning(this, QStringLiteral("更新失败"),
                           QStringLiteral("下载完成但无法写入新版本文件，请检查临时目录权限。"));
            return;
        }
        QFile::remove(partPath);
    }

    // The check reads the whole program: off the user-interface thread. The
    // watcher belongs to the window, so nothing follows once it is gone.
    auto *check = new QFutureWatcher<bool>(this);
    connect(check, &QFutureWatcherBase::finished, this, [this, check, programPath] {
        check->deleteLater();
        // A future that ended without a result counts as a failed check, and result() is not
        // called on it.
        finishHandOver(*this, programPath, check->future().resultCount() > 0 && check->result());
    });
    // Set after the connection is made, so a check that finishes quickly is still noticed.
    check->setFuture(platform::verifyUpdateSignatureInBackground(programPath, platform::pinnedUpdatePublicKey()));
}
