/*
 * Translates one chat message in a dialog that stays open beside the running event loop. The
 * dialog is built first, then a model client owned by it is configured and connected, and only
 * then is the question asked. The translation and a failure both end up in the same text box.
 */
#include "chat/chattranslation.h"

#include "chat/textresultdialog.h"
#include "services/llmmanager.h"
#include "services/relayconfig.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

QString chatTranslationSystemPrompt()
{
    return QStringLiteral("你是聊天翻译。原文是中文就翻译成英文，其他语言翻译成简体中文。只输出译文，不要解释，也不要加引号。");
}

QString chatTranslationUserText(const QString &message)
{
    return QStringLiteral("请翻译：\n") + message;
}

QString chatTranslationNoRelayReason()
{
    return QStringLiteral("还没有配置模型接口");
}

void configureChatTranslationClient(LLMManager &client)
{
    const RelayConfig relay = relayConfig();
    client.setEndpoint(relay.endpoint);
    client.setAppToken(relay.token);
    client.setModel(relay.model);
    client.setSystemPrompt(chatTranslationSystemPrompt());
}

void showChatTranslation(QWidget *parent, const QString &text)
{
    // Trimming serves only this test; the dialog and the model get the text with its blanks.
    if (text.trimmed().isEmpty())
        return;
    const TextResultDialog d =
        buildTextResultDialog(parent, QStringLiteral("翻译"), QSize(420, 280), text, QStringLiteral("复制译文"));
    d.topLabel->setObjectName(QStringLiteral("dialogBody"));
    d.topLabel->setWordWrap(true);
    d.text->setPlaceholderText(QStringLiteral("翻译中…"));

    auto *client = new LLMManager(d.dialog);
    configureChatTranslationClient(*client);
    // The guarded pointer lets a late answer find the box gone without touching it.
    QPointer<QPlainTextEdit> box = d.text;
    QObject::connect(client, &LLMManager::finished, d.dialog, [box](const QString &full) {
        if (box)
            box->setPlainText(full.trimmed());
    });
    QObject::connect(client, &LLMManager::failed, d.dialog, [box](const QString &reason) {
        if (box)
            box->setPlainText(QStringLiteral("翻译失败：") + reason);
    });
    d.dialog->show();
    // Checked after show(), so the user sees the reason in the dialog instead of nothing
    // happening.
    if (client->endpoint().isEmpty()) {
        // Without a relay the client would only play its local stand-in
        // reply, which is no translation.
        d.text->setPlainText(QStringLiteral("翻译失败：") + chatTranslationNoRelayReason());
        return;
    }
    client->ask({}, chatTranslationUserText(text));
}
