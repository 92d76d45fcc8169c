#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The small widget pieces the pages and dialogs are built from.
namespace ui {

// A label whose text is always shown as it is (it may come from the service
// or another user), with the object name its style hooks on.
QLabel *plainLabel(const QString &text, const char *objectName, QWidget *parent);

// A push button with the pointing-hand cursor.
QPushButton *pointerButton(const QString &text, const char *objectName, QWidget *parent);

// A checkable pointerButton, checked or not.
QPushButton *toggleButton(const QString &text, const char *objectName, bool checked, QWidget *parent);

// A "commAvatar" label of size × size with the painted initials of name.
QLabel *initialsAvatar(const QString &name, int size, const QString &themeId, QWidget *parent);

// A widget with a styled background and the object name, child of parent.
QWidget *styledBox(const char *objectName, QWidget *parent);

// A vertical list inside box: no margins, the given spacing.
QVBoxLayout *listLayout(QWidget *box, int spacing);

// A scroll area for one column: resizable content, no frame, never a
// horizontal scroll bar.
QScrollArea *columnScrollArea(QWidget *parent);

// A modal dialog, child of parent, with the object name its style hooks on,
// the window title and the initial size.
QDialog *modalDialog(QWidget *parent, const char *objectName, const QString &title, const QSize &size);

// Takes every item out of the layout; item widgets are deleted later through
// the event loop, so a widget whose signal is being delivered survives it.
void clearWidgets(QVBoxLayout *layout);

}  // namespace ui
