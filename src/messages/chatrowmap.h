#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// The message rows of one open private chat by message id. The chat window
// creates it, its row builder fills it, and the in-chat search and the
// message actions read it; a row that was destroyed reads as null.
//
// Rows are made only around what the reader looks at, so a message the
// window holds may have no row at the moment: `reveal` makes the row of such
// a message (with the rows around it) and returns it, laid out in place, or
// null when the window does not hold that message.
class ChatRowIndex : public QHash<int, QPointer<QWidget>>
{
public:
    std::function<QWidget *(int messageId)> reveal;
};

using ChatRowMap = std::shared_ptr<ChatRowIndex>;
