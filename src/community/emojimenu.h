#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QLineEdit;
class QMenu;
class QWidget;

// The emoji picker of the post composer and the comment input.

// The thirty emoji in the picker's order, eight to a row.
const QStringList &emojiChoices();

// A new menu, child of anchor, whose one entry is a grid of emoji buttons.
// A click on one calls insert (when set) with its emoji and closes the menu.
// The caller themes the menu and pops it up.
QMenu *makeEmojiMenu(QWidget *anchor, std::function<void(const QString &)> insert);

// Where the menu goes so that its lower edge meets the anchor's upper edge,
// starting at the anchor's left edge (global coordinates).
QPoint emojiMenuPosition(QWidget *anchor, QMenu *menu);

// Runs the menu above the anchor through the program's modal seam.
void popUpEmojiMenu(QMenu *menu, QWidget *anchor);

// Inserts the emoji at the cursor of the one-line input (replacing a
// selection) when it fits whole under the input's length limit; an emoji that
// would be cut in half is left out. True when it was inserted.
bool insertEmoji(QLineEdit *input, const QString &emoji);
