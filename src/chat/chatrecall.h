#pragma once

#include <QString>

class QLabel;
class QWidget;

// The grey centred pill that stands where a recalled message was.
QLabel *makeRecallTip(QWidget *parent, const QString &text);

// Turns a message row (a widget with a horizontal box layout) into a recall
// row in place: its avatar, bubble and marks go, the notice comes centred, and
// the column closes up at once. Calling it again leaves one notice. A null
// row or one without a horizontal box layout is left alone.
void markRowRecalled(QWidget *row, const QString &text);
