#include "app/mainwindow.h"

#include "app/modal.h"
#include "app/updatecheck.h"
#include "platform/privatetemp.h"
#include "platform/updatesignature.h"
#include "platform/updateswap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, updateUserAgent());
    return request;
}

QString updateFolder()
{
    return platform::privateTempSubdir(QStringLiteral("QuillhollowUpdate"));
}

}  // namespace

void MainWindow::checkForUpdates()
{
    if (!m_network)
        return;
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
    const QString partPath = folder.isEmpty() ? QString() : QDir(folder).filePath(name + QStringLiteral(".part"));
    const QString programPath = folder.isEmpty() ? QString() : QDir(folder).filePath(name);

    auto *partFile = new QFile(partPath, this);
    if (!folder.isEmpty())
        QFile::remove(partPath);
    if (folder.isEmpty() || !partFile->open(QIODevice::WriteOnly)) {
        modal::warning(this, QStringLiteral("更新失败"),
                       QStringLiteral("无法写入临时目录：%1")
                           .arg(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/QuillhollowUpdate") : folder));
        delete partFile;
        return;
    }

    QNetworkReply *reply = m_network->get(updateRequest(QUrl(link, QUrl::TolerantMode)));

    auto *progress = new QProgressDialog(QStringLiteral("正在下载更新 %1……").arg(version), QStringLiteral("取消"), 0, 0, this);
    progress->setWindowTitle(QStringLiteral("自动更新"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->show();
    QPointer<QProgressDialog> progressGuard(progress);
    QPointer<QFile> fileGuard(partFile);

    connect(reply, &QNetworkReply::readyRead, this, [reply, fileGuard] {
        if (fileGuard)
            fileGuard->write(reply->readAll());
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [progressGuard](qint64 received, qint64 total) {
        if (!progressGuard || total <= 0)
            return;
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
    if (reply->bytesAvailable() > 0)
        partFile->write(reply->readAll());
    partFile->close();
    partFile->deleteLater();
    const QString partPath = partFile->fileName();

    if (reply->error() != QNetworkReply::NoError) {
        QFile::remove(partPath);
        return;
    }

    QFile::remove(programPath);
    if (!QFile::rename(partPath, programPath)) {
        if (!QFile::copy(partPath, programPath)) {
            QFile::remove(partPath);
            modal::warning(this, QStringLiteral("更新失败"),
                           QStringLiteral("下载完成但无法写入新版本文件，请检查临时目录权限。"));
            return;
        }
        QFile::remove(partPath);
    }

    if (!platform::verifyUpdateSignature(programPath, platform::pinnedUpdatePublicKey())) {
        modal::warning(this, QStringLiteral("更新失败"),
                       QStringLiteral("下载的新版本没有通过签名校验，可能已损坏或被篡改，已停止更新。"));
        return;
    }

    const QString scriptPath = QDir(QFileInfo(programPath).absolutePath()).filePath(QStringLiteral("apply_update.sh"));
    const QString target = m_updateOptions.targetPath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                : m_updateOptions.targetPath;
    if (!platform::writeUpdateSwapScript(scriptPath, programPath, target, m_updateOptions.swapTiming)) {
        modal::warning(this, QStringLiteral("更新失败"), QStringLiteral("无法写入更新脚本。"));
        return;
    }

    modal::information(this, QStringLiteral("更新已下载"),
                       QStringLiteral("新版本已下载，点击确定后程序将关闭并自动重启完成更新。"));

    if (!platform::startUpdateSwapScript(scriptPath)) {
        modal::warning(this, QStringLiteral("更新失败"), QStringLiteral("无法启动更新脚本，请手动替换程序文件。"));
        return;
    }
    close();
}
