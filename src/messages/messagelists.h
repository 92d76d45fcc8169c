#pragma once

#include "services/communityclient.h"

class MainWindow;
class QWidget;

// The answer handlers that fill the last two cards of the messages page with
// the private conversations and the groups, pinned ones first, then newest
// first. Each holds a guarded pointer to its card and does nothing once the
// card has been replaced by a later refresh.
namespace messagelists {

JsonCallback conversationListBuilder(MainWindow *window, QWidget *card);
JsonCallback groupListBuilder(MainWindow *window, QWidget *card);

}  // namespace messagelists
