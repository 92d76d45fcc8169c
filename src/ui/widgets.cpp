/*
 * Builds preconfigured Qt widgets and hands them back with the given parent as their owner. The
 * special ones start from the plain ones: a toggle is a pointer button made checkable, an initials
 * avatar a plain label painted over. clearWidgets is the counterpart that empties such a layout
 * for refilling.
 */
#include "ui/widgets.h"

#include "ui/avatars.h"

#include <QDialog>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {

QLabel *plainLabel(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QPushButton *pointerButton(const QString &text, const char *objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton *toggleButton(const QString &text, const char *objectName, bool checked, QWidget *parent)
{
    QPushButton *button = pointerButton(text, objectName, parent);
    // Must come before setChecked, which has no effect on a button that is not checkable.
    button->setCheckable(true);
    button->setChecked(checked);
    return button;
}

QLabel *initialsAvatar(const QString &name, int size, const QString &themeId, QWidget *parent)
{
    QLabel *avatar = plainLabel(avatarInitials(name), "commAvatar", parent);
    avatar->setFixedSize(size, size);
    avatar->setAlignment(Qt::AlignCenter);
    // No name is passed here, so the initials must already be on the label as text.
    drawInitialAvatar(avatar, size, themeId);
    return avatar;
}

QWidget *styledBox(const char *objectName, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QLatin1String(objectName));
    box->setAttribute(Qt::WA_StyledBackground, true);
    return box;
}

QVBoxLayout *listLayout(QWidget *box, int spacing)
{
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QScrollArea *columnScrollArea(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

QDialog *modalDialog(QWidget *parent, const char *objectName, const QString &title, const QSize &size)
{
    auto *dialog = new QDialog(parent);
    // A null name is allowed and leaves the dialog unnamed.
    if (objectName)
        dialog->setObjectName(QLatin1String(objectName));
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->resize(size);
    return dialog;
}

void clearWidgets(QVBoxLayout *layout)
{
    if (!layout)
        return;
    // Index 0 is taken each time because the rest move up; an empty layout yields null and ends
    // the loop.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, and until then the widget would still show over
            // its replacements.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt gives up ownership of the item; deleting it leaves the widget alone.
        delete item;
    }
}

}  // namespace ui
