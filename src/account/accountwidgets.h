#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Small widget makers of the account pages and dialogs; the object name is
// the hook the theme's style sheet styles the widget by.

// A button with the pointing-hand cursor.
QPushButton *pointingButton(const QString &text, const QString &objectName, QWidget *parent);

// A label that shows its text as plain text.
QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent);
