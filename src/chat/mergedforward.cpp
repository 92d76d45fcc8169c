/*
 * Lets the user tick messages held by a chat window and sends them to one chosen target as a
 * single composed text. mergeForward leads the way: chooseMessages fills a Selection from the
 * dialog, a token is requested for each picture, and sendMerged runs after the last answer to pick
 * the target and write the lines. The callbacks share the Selection, which keeps it alive until
 * the last of them is done. The window itself is held by guarded pointers, because it may close
 * between any two steps.
 */
#include "chat/mergedforward.h"

#include "ui/pictures.h"
#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatforward.h"
#include "chat/chatformat.h"
#include "chat/chatlistbounds.h"
#include "chat/chatwindow.h"
#include "chat/mergedforwardtext.h"
#include "theme/themepalette.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString Title = QStringLiteral("合并转发");
constexpr int ThumbnailSide = 40;
// A message is listed as far as a bubble would show it.
constexpr int PreviewUnits = 5000;

// The messages picked for one merged forward, from the selection until the send.
struct Selection
{
    QList<QJsonObject> messages;     // in list order
    QList<int> pictureIds;           // of the pictures among them
    // A picture whose request failed has no entry here; its line is then written with an empty
    // token.
    QHash<int, QString> tokens;      // picture id to its forward-media token
    int pending = 0;                 // token answers still to come
};

// A message without a "kind" counts as text. The id must be above 0 because thumbnails and tokens
// are requested by it.
bool isPicture(const QJsonObject &message)
{
    return message.value(QLatin1String("kind")).toString(QStringLiteral("text")) == QLatin1String("image")
           && message.value(QLatin1String("id")).toInt(0) > 0;
}

int idOf(const QJsonObject &message)
{
    return message.value(QLatin1String("id")).toInt(0);
}

// Gives the item of a picture its thumbnail once it has downloaded.
void requestThumbnail(ChatWindow &window, QListWidget *list, int id)
{
    // The list is deleted with its dialog, which may happen before the download ends.
    const QPointer<QListWidget> guard(list);
    window.conversation().fetchMedia(*window.client(), id, [guard, id](bool ok, const QByteArray &bytes,
                                                                      const QString &) {
        if (!guard || !ok || bytes.isEmpty())
            return;
        const QImage image = decodeServicePicture(bytes);
        if (image.isNull())
            return;
        // Scaled in device pixels and then marked with the ratio, so the icon stays sharp: at a
        // ratio of 1.5 the picture is fitted into 60 by 60 pixels and drawn within 40 by 40.
        const qreal ratio = guard->devicePixelRatioF();
        const int side = qRound(ThumbnailSide * ratio);
        QPixmap picture =
            QPixmap::fromImage(image).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        // The item is found again by the id it carries, so no item pointer has to survive the
        // download.
        for (int i = 0; i < guard->count(); ++i) {
            QListWidgetItem *item = guard->item(i);
            if (item->data(Qt::UserRole).toInt() == id) {
                item->setIcon(QIcon(picture));
                item->setSizeHint(QSize(0, 50));
                break;
            }
        }
    });
}

// The ticked messages that the window still holds, in list order; null when
// the dialog was cancelled.
std::shared_ptr<Selection> chooseMessages(ChatWindow &window)
{
    // The dialog is a child of the chat window, so closing that window while exec runs deletes it;
    // the guarded pointer shows this afterwards.
    const QPointer<QDialog> dialog = new QDialog(&window);
    dialog->setObjectName(QStringLiteral("mergeForwardSelection"));
    dialog->setWindowTitle(QStringLiteral("多选消息"));
    dialog->resize(420, 480);
    auto *layout = new QVBoxLayout(dialog);
    auto *hint = new QLabel(QStringLiteral("勾选要合并转发的消息（只包含本次打开后加载的）"), dialog);
    hint->setObjectName(QStringLiteral("commMeta"));
    layout->addWidget(hint);
    auto *list = new QListWidget(dialog);
    list->setIconSize(QSize(ThumbnailSide, ThumbnailSide));
    // The ticks in the theme's colours, as the program's check boxes have
    // them: the plain ones vanish on a dark ground.
    const ThemePalette &palette = themePalette(normalizeThemeId(window.main->m_theme));
    list->setStyleSheet(QStringLiteral("QListWidget::indicator { width:15px; height:15px; border:1px solid %1; "
                                       "border-radius:4px; background:%2; }"
                                       "QListWidget::indicator:checked { background:%3; border-color:%3; }")
                            .arg(palette[ThemePalette::BORDER_STRONG], palette[ThemePalette::INPUT],
                                 palette[ThemePalette::ACCENT]));
    layout->addWidget(list, 1);
    addDialogButtons(dialog, layout, QStringLiteral("合并转发"));

    const bool online = window.client() && window.client()->hasToken();
    const QString peer = chatbounds::shownName(window.name);
    for (auto it = window.messages.cbegin(); it != window.messages.cend(); ++it) {
        const QJsonObject &message = it.value();
        const QString preview = chatMessagePreview(message);
        // Recalled messages and those with a blank preview are not offered.
        if (message.value(QLatin1String("recalled")).toBool(false) || preview.trimmed().isEmpty())
            continue;
        const bool own = message.value(QLatin1String("fromMe")).toBool(false);
        auto *item = new QListWidgetItem(
            (own ? QStringLiteral("我") : peer) + QStringLiteral("：") + cutWithEllipsis(preview, PreviewUnits), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, it.key());
        if (online && isPicture(message))
            requestThumbnail(window, list, it.key());
    }

    const int result = modal::exec(dialog);
    // This must come before the ticks are read, since the list is a child of the dialog and is
    // gone with it.
    if (!dialog)
        return nullptr;
    // Ids are copied out before the dialog is deleted, because the items die with the list.
    QList<int> ticked;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ticked.append(list->item(i)->data(Qt::UserRole).toInt());
    delete dialog;
    if (result != QDialog::Accepted)
        return nullptr;

    auto selection = std::make_shared<Selection>();
    for (int id : ticked) {
        // A message recalled while the list was up is no longer there.
        const auto found = window.messages.constFind(id);
        if (found == window.messages.cend())
            continue;
        selection->messages.append(found.value());
        if (isPicture(found.value()))
            selection->pictureIds.append(id);
    }
    // Can be empty, when nothing was ticked or every ticked message has gone; mergeForward then
    // stops just as it does after a cancel.
    return selection;
}

// Asks for the target first and composes only in the picker's callback. It expects the token
// answers to be in, or none to have been requested.
void sendMerged(ChatWindow &window, const std::shared_ptr<Selection> &selection)
{
    if (selection->messages.isEmpty())
        return;
    const QPointer<ChatWindow> self(&window);
    window.pickForwardTarget([self, selection](const ForwardTarget &target) {
        if (!self || !self->client())
            return;
        // The lines are written now, so a message recalled while the picker
        // was up stays out.
        const int peerId = self->conversation().targetId();
        QStringList lines;
        for (const QJsonObject &message : selection->messages) {
            const int id = idOf(message);
            // Only an id above 0 can be looked up in the window; a message without one is kept as
            // it was picked.
            if (id > 0 && !self->messages.contains(id))
                continue;
            lines.append(MergedForwardText::line(message, self->name, peerId, selection->tokens.value(id)));
        }
        // Reached when every picked message was recalled in the meantime; a warning takes the
        // place of an empty forward.
        if (lines.isEmpty()) {
            modal::warning(self, Title, recalledForwardText());
            return;
        }
        sendForwardText(*self->client(), target, MergedForwardText::compose(self->name, lines),
                        forwardResultReport(self, Title, QStringLiteral("已合并转发给 %1").arg(target.name)));
    });
}

}  // namespace

void mergeForward(ChatWindow &window)
{
    const std::shared_ptr<Selection> selection = chooseMessages(window);
    if (!selection || selection->messages.isEmpty())
        return;
    CommunityClient *client = window.client();
    // With no pictures, or no client with a token, there is nothing to wait for, so the target is
    // asked for at once.
    if (selection->pictureIds.isEmpty() || !client || !client->hasToken()) {
        sendMerged(window, selection);
        return;
    }
    const QPointer<ChatWindow> self(&window);
    const int peerId = window.conversation().targetId();
    // Set to the full number before the first request, so that an early answer can't bring the
    // count to 0 while others are still to be sent.
    selection->pending = int(selection->pictureIds.size());
    for (int id : selection->pictureIds) {
        client->createForwardMedia(peerId, id, [self, selection, id](bool ok, const QJsonObject &reply,
                                                                     const QString &) {
            const QString token = reply.value(QLatin1String("token")).toString();
            if (ok && MergedForwardText::isToken(token))
                selection->tokens.insert(id, token);
            // Failed answers count down too, so one lost picture doesn't hold up the forward: with
            // three pictures the count goes 2, 1, 0, and only the third answer goes on to
            // sendMerged. If the window has closed by then, nothing is sent.
            if (--selection->pending == 0 && self)
                sendMerged(*self, selection);
        });
    }
}
