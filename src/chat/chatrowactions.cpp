/*
 * Builds the copy entry; one helper decides both whether it shows and what it copies, so other
 * kinds and empty bodies get no entry.
 */
#include "chat/chatrowactions.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QString textBody(const ChatRowContext &context)
{
    // A message without a kind counts as text.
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
