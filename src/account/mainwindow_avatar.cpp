// Avatars: the cache every page shows community users' pictures through, the
// own avatar (kept on disk between runs and shown in the transcript), and
// changing the own avatar.
#include "app/mainwindow.h"

#include "account/avatarupload.h"
#include "account/keptfiles.h"
#include "account/selfavatarfile.h"
#include "app/modal.h"
#include "ui/avatars.h"
#include "ui/imagecropdialog.h"
#include "ui/pictures.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kHeroAvatarName = QStringLiteral("heroAvatar");
const QString kChangeAvatarTitle = QStringLiteral("换头像");

// Shows a picture in an avatar label: the Me page's big avatar keeps its own
// style sheet and only gets the rounded picture; every other label is drawn
// as a circle by the shared helper.
void showAvatar(QLabel *label, const QPixmap &picture, int size, bool hero)
{
    if (!label || picture.isNull())
        return;
    if (hero) {
        label->setText(QString());
        label->setPixmap(roundedPixmap(picture, size, size / 2.0, label->devicePixelRatioF()));
    } else {
        setAvatarPixmap(label, picture, size);
    }
}

}  // namespace

void MainWindow::refreshAvatar(int userId, bool hasAvatar, int version, QLabel *label, int size)
{
    if (!label)
        return;
    const int ownId = m_currentUser.id;
    const bool own = ownId > 0 && userId == ownId;
    const bool hero = label->objectName() == kHeroAvatarName;

    if (!hasAvatar) {
        if (hero)
            label->setPixmap(QPixmap());
        label->setTextFormat(Qt::PlainText);
        label->setText(avatarInitials(own ? m_currentUser.nickname : QString()));
        if (!hero)
            drawInitialAvatar(label, size, m_theme);
        if (own)
            applySelfAvatar(QPixmap());
        return;
    }

    if (m_avatarCache.contains(userId) && m_avatarCacheVersion.value(userId, 0) == version) {
        const QPixmap cached = m_avatarCache.value(userId);
        if (cached.isNull())
            return;
        showAvatar(label, cached, size, hero);
        if (own)
            applySelfAvatar(cached);
        return;
    }

    // A picture that could not be had at this version is not asked for again:
    // the label keeps what it shows.
    if (m_avatarDownloads.hasFailed(userId, version))
        return;

    label->setPixmap(QPixmap());
    label->setTextFormat(Qt::PlainText);
    label->setText(QStringLiteral("…"));
    if (!m_community)
        return;
    // Labels shown while the same picture downloads wait for that download.
    if (!m_avatarDownloads.wait(userId, version, {QPointer<QLabel>(label), size, hero}))
        return;

    const int generation = m_accountGeneration;
    m_community->fetchAvatar(userId, version, [this, userId, version, own, generation](bool ok, const QByteArray &bytes,
                                                                                       const QString &) {
        // An answer for an account that is gone touches nothing of the new one.
        if (generation != m_accountGeneration)
            return;
        const QList<AvatarDownloads::Waiter> waiters = m_avatarDownloads.take(userId, version);
        if (!ok) {
            m_avatarDownloads.markFailed(userId, version);
            return;
        }
        bool anyLabel = false;
        for (const AvatarDownloads::Waiter &waiter : waiters)
            anyLabel = anyLabel || waiter.label;
        if (!anyLabel)
            return;
        const QImage image = decodeServicePicture(bytes);
        if (image.isNull()) {
            m_avatarDownloads.markFailed(userId, version);
            return;
        }
        const QPixmap picture = QPixmap::fromImage(image);
        m_avatarCache.insert(userId, picture);
        m_avatarCacheVersion.insert(userId, version);
        for (const AvatarDownloads::Waiter &waiter : waiters)
            showAvatar(waiter.label, picture, waiter.size, waiter.hero);
        if (own)
            applySelfAvatar(picture);
    });
}

void MainWindow::applySelfAvatar(const QPixmap &picture)
{
    if (picture.isNull()) {
        m_selfAvatar = QPixmap();
        g_selfAvatarReady = false;
        return;
    }
    m_selfAvatar = roundedPixmap(picture, 92, 46, 2.0);
    g_selfAvatarReady = !m_selfAvatar.isNull();
    registerSelfAvatarResource();

    const QString path = selfAvatarCachePath();
    if (!path.isEmpty() && g_selfAvatarReady) {
        const QByteArray png = encodePicture(m_selfAvatar.toImage(), "PNG");
        if (!png.isEmpty())
            saveFileAtomically(path, png);  // a failed save only costs the next start its early picture
    }
}

void MainWindow::loadCachedSelfAvatar()
{
    const QString path = selfAvatarCachePath();
    if (path.isEmpty() || !QFile::exists(path))
        return;
    const QImage image = readKeptPicture(path);
    if (image.isNull())
        return;
    // Stored already rounded, at device pixel ratio 2.
    m_selfAvatar = QPixmap::fromImage(image);
    m_selfAvatar.setDevicePixelRatio(2.0);
    g_selfAvatarReady = true;
    registerSelfAvatarResource();
}

void MainWindow::changeAvatar()
{
    if (!ensureCommunityLogin())
        return;
    // One upload at a time: the avatar itself is clickable too.
    if (m_changeAvatarButton && !m_changeAvatarButton->isEnabled())
        return;
    const QString file = modal::openFileName(this, QStringLiteral("换一张头像"), QString(),
                                             QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp)"));
    if (file.isEmpty())
        return;
    const QImage image = readPickedPicture(file);
    if (image.isNull()) {
        modal::warning(this, kChangeAvatarTitle, QStringLiteral("这张图片打不开，换一张试试。"));
        return;
    }
    const QImage crop = ImageCropDialog::crop(this, image, 1.0, QStringLiteral("裁切头像"), 512);
    if (crop.isNull())
        return;
    const AvatarUpload upload = avatarUploadBytes(crop);
    if (upload.bytes.isEmpty()) {
        modal::warning(this, kChangeAvatarTitle, upload.error);
        return;
    }

    if (m_changeAvatarButton)
        m_changeAvatarButton->setEnabled(false);
    const int generation = m_accountGeneration;
    m_community->uploadAvatar(upload.bytes, [this, generation](bool ok, const QJsonObject &reply, const QString &error) {
        if (m_changeAvatarButton)
            m_changeAvatarButton->setEnabled(true);
        // Signed out or another account since: the answer is for nobody here.
        if (generation != m_accountGeneration)
            return;
        if (!ok) {
            modal::warning(this, kChangeAvatarTitle, error);
            return;
        }
        applyOwnUserAnswer(reply);
        QString message = reply.value(QLatin1String("message")).toString();
        if (message.isEmpty())
            message = QStringLiteral("头像已提交审核，通过后其他人才能看到。");
        modal::information(this, kChangeAvatarTitle, message);
    });
}
