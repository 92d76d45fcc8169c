// Sending from a chat window: texts, pictures and videos, files, and the media
// helper that pictures, videos, stickers and voice messages go through. A
// send answers with the stored message, shown at once by the row builder.
//
// One send of each kind is out at a time. While it is, the controls that
// would start another of that kind are disabled until the answer, so nothing
// the user recorded or picked is thrown away for being second; a typed text
// stays in the input.
#include "chat/chatwindow.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatimage.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStandardPaths>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

const QStringList &videoSuffixes()
{
    static const QStringList list{QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mov")};
    return list;
}

QJsonObject sentMessage(const QJsonObject &reply)
{
    return reply.value(QLatin1String("message")).toObject();
}

// Asks for one file and opens it for reading. Null when the user cancelled,
// when the parent went while the dialog was open, or when the file cannot be
// opened (after a warning under the given title).
std::unique_ptr<QFile> pickFile(QWidget *parent, const QString &caption, QStandardPaths::StandardLocation folder,
                                const QString &filter, const QString &failureTitle)
{
    const QPointer<QWidget> guard(parent);
    const QString path = modal::openFileName(parent, caption, QStandardPaths::writableLocation(folder), filter);
    if (path.isEmpty() || !guard)
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        modal::warning(parent, failureTitle, QStringLiteral("文件打不开"));
        return nullptr;
    }
    return file;
}

}  // namespace

void ChatWindow::updateSendControls()
{
    const bool recording = voice.bar && !voice.bar->isHidden();
    const bool voiceOut = mediaSending.contains(QStringLiteral("voice"));
    const bool groupHolds = traits().mediaSendDisablesSend && !mediaSending.isEmpty();
    sendButton->setEnabled(!textSending && !recording && !groupHolds);
    input->setEnabled(!recording);
    voiceAction->setEnabled(!recording && !voiceOut);
    if (voice.sendButton)
        voice.sendButton->setEnabled(!voiceOut);
    attachButton->setEnabled(!fileSending);
    pictureAction->setEnabled(!mediaSending.contains(QStringLiteral("image"))
                              && !mediaSending.contains(QStringLiteral("video")));
    // Stickers go out as pictures.
    stickerGrid->setEnabled(!mediaSending.contains(QStringLiteral("image")));
}

void ChatWindow::sendText()
{
    CommunityClient *community = client();
    const QString typed = input->text();
    const QString text = typed.trimmed();
    if (text.isEmpty() || textSending || !community)
        return;
    textSending = true;
    updateSendControls();
    QPointer<ChatWindow> self(this);
    m_conversation->sendText(*community, text, [self, typed](bool ok, const QJsonObject &reply, const QString &error) {
        if (!self)
            return;
        self->textSending = false;
        self->updateSendControls();
        if (!ok) {
            modal::warning(self, self->traits().textFailureTitle, error);
            return;
        }
        // What was typed after the send went out stays in the input.
        const QString now = self->input->text();
        if (now == typed)
            self->input->clear();
        else if (now.startsWith(typed))
            self->input->setText(now.mid(typed.size()));
        self->buildRow(sentMessage(reply), QByteArray());
        self->input->setFocus();
    });
}

void ChatWindow::sendMedia(const QByteArray &bytes, const QString &kind, int durationMs)
{
    CommunityClient *community = client();
    if (bytes.isEmpty() || mediaSending.contains(kind) || !community)
        return;
    mediaSending.insert(kind);
    updateSendControls();
    QPointer<ChatWindow> self(this);
    m_conversation->sendMedia(*community, bytes, kind, durationMs,
                              [self, bytes, kind](bool ok, const QJsonObject &reply, const QString &error) {
                                  if (!self)
                                      return;
                                  self->mediaSending.remove(kind);
                                  self->updateSendControls();
                                  if (ok)
                                      self->buildRow(sentMessage(reply), bytes);
                                  else
                                      modal::warning(self, self->traits().mediaFailureTitle, error);
                              });
}

void ChatWindow::sendPictureOrVideo()
{
    // Asked for only while neither kind is out: which one the file is shows
    // only once it is picked.
    if (mediaSending.contains(QStringLiteral("image")) || mediaSending.contains(QStringLiteral("video")))
        return;
    const QPointer<ChatWindow> self(this);
    const std::unique_ptr<QFile> file =
        pickFile(this, QStringLiteral("选择图片或视频"), QStandardPaths::PicturesLocation,
                 QStringLiteral("图片或视频 (*.png *.jpg *.jpeg *.webp *.mp4 *.webm *.mov)"), QStringLiteral("发送失败"));
    if (!file || !self)
        return;
    const QString suffix = QFileInfo(file->fileName()).suffix().toLower();
    if (videoSuffixes().contains(suffix)) {
        if (file->size() > chatlimits::Video) {
            modal::information(this, QStringLiteral("视频"), QStringLiteral("视频不能超过 8 MB"));
            return;
        }
        sendMedia(file->readAll(), QStringLiteral("video"), 0);
        return;
    }
    // A picture file this large is not read in at all: no re-encoding would
    // bring it under the limit that counts.
    const auto tooLarge = [this] {
        modal::information(this, QStringLiteral("图片"), QStringLiteral("图片太大，换一张试试（压缩后仍超过 12 MB）"));
    };
    if (file->size() > chatlimits::File) {
        tooLarge();
        return;
    }
    const QByteArray prepared = prepareChatImage(file->readAll(), suffix);
    if (prepared.size() > chatlimits::PictureAfterPreparation) {
        tooLarge();
        return;
    }
    sendMedia(prepared, QStringLiteral("image"), 0);
}

void ChatWindow::sendFile()
{
    if (fileSending || !client())
        return;
    const QPointer<ChatWindow> self(this);
    const std::unique_ptr<QFile> file =
        pickFile(this, QStringLiteral("选择文件"), QStandardPaths::DocumentsLocation, QStringLiteral("所有文件 (*.*)"),
                 QStringLiteral("发送文件"));
    if (!file || !self)
        return;
    CommunityClient *community = client();
    if (fileSending || !community)
        return;
    if (file->size() <= 0) {
        modal::information(this, QStringLiteral("发送文件"), QStringLiteral("不能发送空文件"));
        return;
    }
    if (file->size() > chatlimits::File) {
        modal::information(this, QStringLiteral("发送文件"), QStringLiteral("单个文件不能超过 100 MB"));
        return;
    }
    const QByteArray bytes = file->readAll();
    file->close();
    const QFileInfo info(file->fileName());
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    statusLabel->setText(QStringLiteral("正在发送文件：") + info.fileName() + QStringLiteral("…"));
    statusLabel->show();
    fileSending = true;
    updateSendControls();
    m_conversation->sendFile(*community, info.fileName(), mime, bytes,
                             [self](bool ok, const QJsonObject &reply, const QString &error) {
                                 if (!self)
                                     return;
                                 self->fileSending = false;
                                 self->updateSendControls();
                                 if (!ok) {
                                     self->statusLabel->hide();
                                     modal::warning(self, QStringLiteral("发送文件失败"), error);
                                     return;
                                 }
                                 self->statusLabel->setText(QStringLiteral("文件已发送"));
                                 self->buildRow(sentMessage(reply), QByteArray());
                                 QLabel *label = self->statusLabel;
                                 QTimer::singleShot(2000, label, [label] { label->hide(); });
                             });
}

void ChatWindow::showAttachMenu()
{
    // The menu belongs to the "+" button; the window, and the menu with it,
    // may go while it is open.
    const QPointer<ChatWindow> self(this);
    QAction *chosen =
        modal::execMenu(attachMenu, attachButton->mapToGlobal(QPoint(0, attachButton->height() + 4)));
    if (!self || !chosen)
        return;
    if (chosen == pictureAction)
        sendPictureOrVideo();
    else if (chosen == fileAction)
        sendFile();
}

void ChatWindow::toggleStickerPanel()
{
    // The panel takes its height from the message view: a reader at the
    // newest messages stays there instead of having them covered.
    QScrollBar *bar = scrollArea->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    stickerPanel->setVisible(stickerPanel->isHidden());
    if (atEnd) {
        m_followEnd = true;
        QTimer::singleShot(0, scrollArea, [this] {
            m_followEnd = false;
            scrollToEnd();
        });
    }
}
