#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

// The message rows of one open private chat by message id. The chat window
// creates it, its row builder fills it, and the in-chat search and the
// message actions read it; a row that was destroyed reads as null.
using ChatRowMap = std::shared_ptr<QHash<int, QPointer<QWidget>>>;
