#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The small widget pieces the community page, its cards and the post view
// are built from.
namespace communitywidget {

// A label whose text is always shown as it is (it may come from the service
// or another user), with the object name its style hooks on.
QLabel *plainLabel(const QString &text, const char *objectName, QWidget *parent);

// A push button with the pointing-hand cursor.
QPushButton *pointerButton(const QString &text, const char *objectName, QWidget *parent);

// A checkable pointerButton, checked or not.
QPushButton *toggleButton(const QString &text, const char *objectName, bool checked, QWidget *parent);

// A post's "commTag" label, as wide as its text.
QLabel *tagLabel(const QString &tag, QWidget *parent);

// A "commAvatar" label of size × size with the painted initials of name.
QLabel *initialsAvatar(const QString &name, int size, const QString &themeId, QWidget *parent);

// The row of an author's name: the name label, the level badge, the
// administrator badge when admin, a stretch; every item vertically centred.
QHBoxLayout *authorNameRow(QLabel *name, int level, const QString &levelTitle, const QString &levelColor, bool admin,
                           QWidget *badgeParent);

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

}  // namespace communitywidget
