// Profile banners: the painted presets, the banner of the Me page and of the
// profile dialog with its cache of downloaded pictures, and the dialog in
// which the player chooses their own background.
#include "app/mainwindow.h"

#include "account/backgrounddialog.h"
#include "account/keptfiles.h"
#include "account/profilebackground.h"
#include "app/modal.h"
#include "ui/avatars.h"
#include "ui/imagecropdialog.h"
#include "ui/pictures.h"

#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

namespace {

// The key exists only while a choice is held on this machine: setLocalChoice removes it when given
// an empty value.
const QString kLocalChoiceKey = QStringLiteral("ui/bgLocal");
const QString kBackgroundTitle = QStringLiteral("主页背景");
// Searched for inside the error text of uploadBackground. A match sends the save handler to
// keepChoiceLocally, so this text has to stay in step with the wording the client reports.
const QString kMissingEndpoint = QStringLiteral("没有这个接口");

QString localChoice()
{
    return QSettings().value(kLocalChoiceKey).toString();
}

void setLocalChoice(const QString &value)
{
    QSettings settings;
    if (value.isEmpty())
        settings.remove(kLocalChoiceKey);
    else
        settings.setValue(kLocalChoiceKey, value);
}

// An old service without the background endpoint: the choice is kept on this
// machine. Returns whether something (a preset or a picture) was kept rather
// than cleared.
bool keepChoiceLocally(const BackgroundEdit &edit)
{
    // A preset is looked at before a picture, so an edit that carries both keeps the preset. An
    // edit with neither clears the stored choice.
    if (!edit.preset.isEmpty()) {
        setLocalChoice(localBackgroundPresetChoice(edit.preset));
        return true;
    }
    if (!edit.imageBytes.isEmpty()) {
        const bool written = saveFileAtomically(localBackgroundFile(), edit.imageBytes);
        setLocalChoice(written ? localBackgroundImageChoice() : QString());
        return true;
    }
    setLocalChoice(QString());
    return false;
}

}  // namespace

QPixmap MainWindow::backgroundPixmap(const QString &key, const QSize &size, double devicePixelRatio) const
{
    return paintBackgroundPreset(key, size, devicePixelRatio, m_theme);
}

// Paints in steps, from what is at hand to what has to be fetched: a painted preset, this
// machine's own choice, the cached download, then the network. A later step that succeeds replaces
// the picture and ends the work; one that fails leaves what is already on the label.
void MainWindow::applyProfileBackground(QLabel *label, int userId, bool hasBackground, int version,
                                        const QString &preset)
{
    if (!label)
        return;
    const QSize bannerSize = bannerPaintSize(label->size());
    const double ratio = label->devicePixelRatioF();

    BannerInput input;
    input.userId = userId;
    input.ownId = m_currentUser.id;
    input.hasBackground = hasBackground;
    input.preset = preset;
    input.hasClient = m_community != nullptr;
    // The local choice concerns the current player's own banner. The test for a positive id
    // matters because the signed-out Me page passes 0, which would otherwise match a current id of
    // 0.
    if (userId > 0 && userId == m_currentUser.id)
        input.localChoice = localChoice();
    const BannerPlan plan = planBanner(input);

    label->setPixmap(backgroundPixmap(plan.paintKey, bannerSize, ratio));
    if (plan.localPreset) {
        label->setPixmap(backgroundPixmap(plan.localPresetKey, bannerSize, ratio));
        return;
    }
    // A kept file that cannot be read does not end the work here; control goes on to the fetch if
    // the plan asks for one.
    if (plan.tryLocalImage) {
        const QImage kept = readKeptPicture(localBackgroundFile());
        if (!kept.isNull()) {
            label->setPixmap(roundedCoverPixmap(QPixmap::fromImage(kept), bannerSize, 16, ratio));
            return;
        }
    }
    if (!plan.fetch)
        return;

    // One picture is held per user, with its version beside it. With version 3 cached, a call for
    // version 3 paints at once, while a call for 4 fetches and its answer overwrites both entries.
    if (m_backgroundCache.contains(userId) && m_backgroundCacheVersion.value(userId, 0) == version) {
        label->setPixmap(roundedCoverPixmap(m_backgroundCache.value(userId), bannerSize, 16, ratio));
        return;
    }

    // The label may be deleted before the answer arrives, and the account may change. The guarded
    // pointer and the generation number let the callback notice either and drop the answer.
    QPointer<QLabel> guard(label);
    const int generation = m_accountGeneration;
    m_community->fetchBackground(userId, version, [this, guard, userId, version, bannerSize, generation](
                                                      bool ok, const QByteArray &bytes, const QString &) {
        if (!ok || !guard || generation != m_accountGeneration)
            return;
        const QImage image = decodeServicePicture(bytes);
        if (image.isNull())
            return;
        const QPixmap picture = QPixmap::fromImage(image);
        // Cached before cropping and rounding, because labels of different sizes share this entry
        // and cut their own banner from it.
        m_backgroundCache.insert(userId, picture);
        m_backgroundCacheVersion.insert(userId, version);
        // The label may have been resized while the request ran, so its size is measured again.
        const QSize now = bannerPaintSize(guard->size(), bannerSize);
        guard->setPixmap(roundedCoverPixmap(picture, now, 16, guard->devicePixelRatioF()));
    });
}

void MainWindow::changeProfileBackground()
{
    if (!ensureCommunityLogin())
        return;
    // The dialog can be destroyed while a file picker, crop dialog or message box opened from it
    // is still running. Hence the guarded pointer and the repeated checks after those calls.
    QPointer<BackgroundDialog> dialog = new BackgroundDialog(m_currentUser.backgroundPreset, m_theme, this);
    const int generation = m_accountGeneration;

    connect(dialog->pickButton(), &QPushButton::clicked, dialog, [this, dialog] {
        if (!dialog)
            return;
        const QString file = modal::openFileName(dialog, QStringLiteral("选一张主页背景"), QString(),
                                                 QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp)"));
        if (file.isEmpty() || !dialog)
            return;
        const QImage image = readPickedPicture(file);
        if (image.isNull()) {
            modal::warning(dialog, kBackgroundTitle, QStringLiteral("这张图读不出来，换一张试试。"));
            return;
        }
        const QImage crop = ImageCropDialog::crop(dialog, image, 4.0, QStringLiteral("裁切主页背景"), 1280);
        if (crop.isNull() || !dialog)
            return;
        const QByteArray jpeg = backgroundUploadBytes(crop);
        if (jpeg.isEmpty()) {
            modal::warning(dialog, kBackgroundTitle, QStringLiteral("这张图处理失败或太大，换一张小一点的。"));
            return;
        }
        dialog->choosePicture(jpeg);
    });

    connect(dialog->saveButton(), &QPushButton::clicked, dialog, [this, dialog, generation] {
        if (!dialog)
            return;
        const BackgroundEdit edit = dialog->edit();
        if (!edit.changed) {
            dialog->accept();
            return;
        }
        dialog->setSaving(true);
        // The edit is captured by value, so the local fallback keeps exactly the choice that was
        // sent, whatever the dialog holds by then.
        m_community->uploadBackground(edit.preset, edit.imageBytes, [this, dialog, edit, generation](
                                                                        bool ok, const QJsonObject &reply,
                                                                        const QString &error) {
            if (!dialog)
                return;
            dialog->setSaving(false);
            // Signed out or another account meanwhile: nothing of this
            // answer belongs to the session now.
            if (generation != m_accountGeneration) {
                dialog->reject();
                return;
            }
            if (ok) {
                // The local choice is cleared before the page is redrawn, since
                // applyProfileBackground reads it again for the player's own banner.
                setLocalChoice(QString());
                const CommunityUser user =
                    CommunityClient::userFromJson(reply.value(QLatin1String("user")).toObject());
                // A reply without a usable user gives no positive id; the page is then redrawn
                // from the user data already held.
                if (user.id > 0)
                    applyCommunityUser(user);
                else
                    refreshMePage();
                QString message = reply.value(QLatin1String("message")).toString();
                if (message.isEmpty())
                    message = QStringLiteral("主页背景已更新");
                modal::information(dialog, kBackgroundTitle, message);
                if (dialog)
                    dialog->accept();
                return;
            }
            if (error.contains(kMissingEndpoint)) {
                const bool kept = keepChoiceLocally(edit);
                // This has to follow keepChoiceLocally, because the redraw reads the stored
                // choice.
                refreshMePage();
                modal::warning(dialog, kBackgroundTitle,
                               kept ? QStringLiteral("社区服务还是旧版本，背景接口还没上线；已先保存在本机，"
                                                     "你自己的「我」页已经能看到。\n等新服务端部署后，再保存一次，"
                                                     "其他玩家才能看到。")
                                    : QStringLiteral("社区服务还是旧版本，背景接口还没上线；已先在本机清除背景。\n"
                                                     "等新服务端部署后，再清除一次，其他玩家才能看到。"));
                if (dialog)
                    dialog->accept();
                return;
            }
            // For other errors the dialog stays open with its saving state switched off, so the
            // player can try again or cancel.
            modal::warning(dialog, kBackgroundTitle, error);
        });
    });

    // Fills the preview before exec blocks. A downloaded picture can still arrive later, while the
    // dialog is open.
    applyProfileBackground(dialog->preview(), m_currentUser.id, m_currentUser.hasBackground,
                           m_currentUser.backgroundVersion, m_currentUser.backgroundPreset);
    modal::exec(dialog);
    // If the dialog is already gone the guarded pointer is null, and deleting null does nothing.
    delete dialog;
}
