/*
 * Creates widgets that belong to the given parent, which deletes them with itself.
 */
#include "account/accountwidgets.h"

#include <QLabel>
#include <QPushButton>

QPushButton *pointingButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // QLabel guesses the format by default, so a text such as "<b>Ann</b>" would otherwise be
    // rendered as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}
