#include "chat/chatrowactions.h"

#include "app/modal.h"
#include "chat/chattranslation.h"
#include "chat/chatwindow.h"
#include "chat/mergedforward.h"
#include "chat/voicetranscript.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QString kindOf(const ChatRowContext &context)
{
    return context.message.value(QLatin1String("kind")).toString(QStringLiteral("text"));
}

QString textBody(const ChatRowContext &context)
{
    return kindOf(context) == QLatin1String("text") ? context.message.value(QLatin1String("body")).toString()
                                                    : QString();
}

bool hasText(const ChatRowContext &context)
{
    return !textBody(context).isEmpty();
}

ChatRowAction entry(const QString &text, std::function<bool(const ChatRowContext &)> shown,
                    std::function<void(const ChatRowContext &)> run)
{
    ChatRowAction action;
    action.text = text;
    action.shown = std::move(shown);
    action.run = std::move(run);
    return action;
}

}  // namespace

ChatRowAction copyRowAction()
{
    return entry(QStringLiteral("复制"), hasText,
                 [](const ChatRowContext &context) { QGuiApplication::clipboard()->setText(textBody(context)); });
}

ChatRowAction translateRowAction()
{
    return entry(QStringLiteral("翻译"), hasText, [](const ChatRowContext &context) {
        showChatTranslation(context.window, textBody(context));
    });
}

ChatRowAction transcribeRowAction()
{
    return entry(
        QStringLiteral("语音转文字"),
        [](const ChatRowContext &context) { return kindOf(context) == QLatin1String("voice") && context.id > 0; },
        [](const ChatRowContext &context) {
            const QPointer<ChatWindow> window = context.window;
            if (!window || !window->client())
                return;
            window->conversation().fetchMedia(*window->client(), context.id,
                                              [window](bool ok, const QByteArray &bytes, const QString &) {
                                                  if (window && ok)
                                                      showVoiceTranscript(window, bytes);
                                              });
        });
}

ChatRowAction forwardRowAction(bool withoutId)
{
    return entry(
        QStringLiteral("转发…"), [withoutId](const ChatRowContext &context) { return withoutId || context.id > 0; },
        [](const ChatRowContext &context) {
            if (context.window)
                context.window->forwardMessage(context.message);
        });
}

ChatRowAction multiSelectRowAction()
{
    return entry(
        QStringLiteral("多选"),
        [](const ChatRowContext &context) { return context.window && context.window->messages.size() > 1; },
        [](const ChatRowContext &context) {
            if (context.window)
                mergeForward(*context.window);
        });
}

ChatRowAction recallRowAction()
{
    ChatRowAction action = entry(
        QStringLiteral("撤回"), [](const ChatRowContext &context) { return context.id > 0 && context.fromMe; },
        [](const ChatRowContext &context) {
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
        });
    action.separatorBefore = true;
    return action;
}
