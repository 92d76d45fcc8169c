// Forwarding one message of a chat window to someone else.
#include "chat/chatforward.h"

#include "app/modal.h"
#include "chat/chatwindow.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString Title = QStringLiteral("转发");

// A message with an id is forwarded only while the window still holds it: a
// recall, the user's own or the peer's, takes it out of the window's messages.
bool stillThere(const ChatWindow &window, int id)
{
    // Ids of 0 or below have no entry to look up and pass; forwardMessage lets them through for
    // text only.
    return id <= 0 || window.messages.contains(id);
}

}  // namespace

void sendForwardText(CommunityClient &client, const ForwardTarget &target, const QString &text, JsonCallback done)
{
    if (target.isGroup)
        client.sendGroupMessage(target.id, text, std::move(done));
    else
        client.sendMessage(target.id, text, std::move(done));
}

void sendForwardMedia(CommunityClient &client, const ForwardTarget &target, const QByteArray &bytes,
                      const QString &kind, int durationMs, JsonCallback done)
{
    if (target.isGroup)
        client.sendGroupMedia(target.id, bytes, kind, durationMs, std::move(done));
    else
        client.sendMessageMedia(target.id, bytes, kind, durationMs, std::move(done));
}

void sendForwardFile(CommunityClient &client, const ForwardTarget &target, const QString &fileName,
                     const QByteArray &bytes, JsonCallback done)
{
    // Forwarded files go out under the generic binary type, whatever type they first had.
    const QString mime = QStringLiteral("application/octet-stream");
    if (target.isGroup)
        client.sendGroupFile(target.id, fileName, mime, bytes, std::move(done));
    else
        client.sendMessageFile(target.id, fileName, mime, bytes, std::move(done));
}

QString recalledForwardText()
{
    return QStringLiteral("这条消息已经撤回，不能转发。");
}

JsonCallback forwardResultReport(ChatWindow *window, const QString &title, const QString &success)
{
    // The answer arrives later, when the window may be gone; the guarded pointer turns null then,
    // where a raw one would dangle.
    const QPointer<ChatWindow> self(window);
    return [self, title, success](bool ok, const QJsonObject &, const QString &error) {
        if (!self)
            return;
        if (ok)
            modal::information(self, title, success);
        else
            modal::warning(self, title, error);
    };
}

void addDialogButtons(QDialog *dialog, QVBoxLayout *layout, const QString &acceptText)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    auto *accept = new QPushButton(acceptText, dialog);
    accept->setObjectName(QStringLiteral("commPrimary"));
    for (QPushButton *button : {cancel, accept}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // press one of them.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // The row was made without a parent; adding it here hands it to the outer layout.
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
}

// Forwards in up to three steps: choose a target, download the content if it is not text, then
// send. Each later step runs in a callback, so it checks again that the window and its client
// still exist. What the callbacks need is copied out of the message first, because the reference
// may not outlive this call.
void ChatWindow::forwardMessage(const QJsonObject &message)
{
    const int id = message.value(QLatin1String("id")).toInt(0);
    const QString kind = message.value(QLatin1String("kind")).toString(QStringLiteral("text"));
    const QString body = message.value(QLatin1String("body")).toString();
    const int durationMs = message.value(QLatin1String("durationMs")).toInt(0);
    const QString fileName = message.value(QLatin1String("fileName")).toString(QStringLiteral("文件"));
    // Checked before the picker opens, so nobody chooses a target for a message that is already
    // gone.
    if (!stillThere(*this, id)) {
        modal::warning(this, Title, recalledForwardText());
        return;
    }
    const QPointer<ChatWindow> self(this);
    pickForwardTarget([self, id, kind, body, durationMs, fileName](const ForwardTarget &target) {
        if (!self || !self->client())
            return;
        CommunityClient &client = *self->client();
        // Shared by every path below: a send calls it with the service's answer, and the refusal
        // for a missing id calls it directly with ok false to get the same warning box.
        const JsonCallback report = forwardResultReport(self, Title, QStringLiteral("已转发给 %1").arg(target.name));
        // Checked a second time because the message can be recalled while the picker is open.
        if (!stillThere(*self, id)) {
            modal::warning(self, Title, recalledForwardText());
            return;
        }
        // Text needs no download, as the body copied at the start is all there is to send. That is
        // why it is handled before the id is required.
        if (kind == QLatin1String("text")) {
            sendForwardText(client, target, body, report);
            return;
        }
        // Other kinds are fetched by message id, so without a positive one there is nothing to ask
        // the service for.
        if (id <= 0) {
            report(false, QJsonObject(), QStringLiteral("这条消息还不能转发"));
            return;
        }
        self->conversation().fetchMedia(
            client, id, [self, target, kind, durationMs, fileName, report](bool ok, const QByteArray &bytes,
                                                                          const QString &) {
                // The download takes time too, so the client is asked for afresh instead of using
                // the reference taken before it.
                if (!self || !ok || bytes.isEmpty() || !self->client())
                    return;
                // Files keep their name; the remaining kinds travel as media with their kind and
                // duration.
                if (kind == QLatin1String("file"))
                    sendForwardFile(*self->client(), target, fileName, bytes, report);
                else
                    sendForwardMedia(*self->client(), target, bytes, kind, durationMs, report);
            });
    });
}
