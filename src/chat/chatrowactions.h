#pragma once

#include "chat/chatconversation.h"

// Entries of the message rows' context menus that both kinds of chat offer.

// "复制": a text message's body to the clipboard.
ChatRowAction copyRowAction();
