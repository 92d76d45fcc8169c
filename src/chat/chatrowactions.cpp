#include "chat/chatrowactions.h"

#include "app/modal.h"
#include "chat/chatwindow.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QString textBody(const ChatRowContext &context)
{
    const QString kind = context.message.value(QLatin1String("kind")).toString(QStringLiteral("text"));
    return kind == QLatin1String("text") ? context.message.value(QLatin1String("body")).toString() : QString();
}

}  // namespace

ChatRowAction copyRowAction()
{
    ChatRowAction action;
    action.text = QStringLiteral("复制");
    action.shown = [](const ChatRowContext &context) { return !textBody(context).isEmpty(); };
    action.run = [](const ChatRowContext &context) { QGuiApplication::clipboard()->setText(textBody(context)); };
    return action;
}

ChatRowAction recallRowAction()
{
    ChatRowAction action;
    action.text = QStringLiteral("撤回");
    action.separatorBefore = true;
    action.shown = [](const ChatRowContext &context) { return context.id > 0 && context.fromMe; };
    action.run = [](const ChatRowContext &context) {
        const QPointer<ChatWindow> window = context.window;
        if (!window || !window->client())
            return;
        const int id = context.id;
        window->conversation().recall(*window->client(), id,
                                      [window, id](bool ok, const QJsonObject &, const QString &error) {
                                          if (!window)
                                              return;
                                          if (ok)
                                              window->markRecalled(id, QStringLiteral("你撤回了一条消息"));
                                          else
                                              modal::warning(window, QStringLiteral("撤回"), error);
                                      });
    };
    return action;
}
