#pragma once

#include "services/communityclient.h"

class MainWindow;

// The private conversations and the groups in the last two cards of the
// messages page, pinned ones first, then newest first, and the friends strip
// of the fourth card. Their rows exist only around the view (ui::LazyRows);
// an answer updates them in place, making again only the rows whose entry
// changed.
namespace messagelists {

// Sets up the rows of the two lists and the strip in the cards the first
// refresh built.
void attach(MainWindow *window);

// The answer handlers of one refresh: each does nothing unless it belongs to
// the latest refresh of the page.
JsonCallback conversationListAnswer(MainWindow *window, int generation);
JsonCallback groupListAnswer(MainWindow *window, int generation);
JsonCallback friendsAnswer(MainWindow *window, int generation);

}  // namespace messagelists
