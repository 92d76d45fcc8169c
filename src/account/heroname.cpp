/*
 * Shows a name as literal text and mirrors it into the accessible description, ignoring a null
 * label.
 */
#include "account/heroname.h"

#include <QLabel>

void showHeroName(QLabel *label, const QString &name)
{
    if (!label)
        return;
    label->setTextFormat(Qt::PlainText);
    label->setText(name);
    label->setAccessibleDescription(name);
}
