#pragma once

#include <QString>

class LLMManager;
class QWidget;

// The system prompt of every chat translation.
QString chatTranslationSystemPrompt();
// The user text sent for a message: "请翻译：\n" followed by the message as is.
QString chatTranslationUserText(const QString &message);
// Why a translation fails when no relay endpoint is configured.
QString chatTranslationNoRelayReason();
// Points a model client at the configured relay (endpoint, application token,
// model) with the translation's system prompt.
void configureChatTranslationClient(LLMManager &client);

// "翻译" on a text message: opens the translation dialog over the parent and
// asks the model, through a client of the dialog's own, to translate the text
// (Chinese into English, anything else into simplified Chinese); returns at
// once. A text of blanks only opens nothing. Closing the dialog ends the
// request. With no relay configured the dialog shows the failure at once
// and nothing is asked.
void showChatTranslation(QWidget *parent, const QString &text);
