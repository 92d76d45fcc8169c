#pragma once

#include "chat/chatconversation.h"

// Entries of the message rows' context menus. A conversation lists the ones
// it offers, in menu order, in its rowActions().

// "复制": a text message's body to the clipboard.
ChatRowAction copyRowAction();
// "翻译": the same texts, translated in a dialog over the window.
ChatRowAction translateRowAction();
// "语音转文字": a voice message that has an id, downloaded and transcribed.
ChatRowAction transcribeRowAction();
// "转发…": the message to someone the forward picker offers. With
// `withoutId` set it is offered for messages without an id too (which end in
// "这条消息还不能转发" unless they are texts).
ChatRowAction forwardRowAction(bool withoutId);
// "多选": several messages of the window as one merged forward; offered
// while the window holds more than one message.
ChatRowAction multiSelectRowAction();
// "撤回" after a separator: the own messages that have an id. The service
// decides whether the recall succeeds; the row then shows "你撤回了一条消息".
ChatRowAction recallRowAction();
