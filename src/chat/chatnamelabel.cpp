/*
 * Elides a text to a pixel width and keeps tool tip and accessible name empty unless something was
 * cut, which also clears leftovers from earlier texts.
 */
#include "chat/chatnamelabel.h"

#include "ui/textescape.h"

#include <QFontMetrics>
#include <QLabel>

void setElidedText(QLabel *label, const QString &text, int width)
{
    // The style sheet's font decides the width.
    label->ensurePolished();
    const QString elided = label->fontMetrics().elidedText(text, Qt::ElideRight, width);
    const bool whole = elided == text;
    label->setText(elided);
    label->setToolTip(whole ? QString() : plainToolTip(text));
    label->setAccessibleName(whole ? QString() : text);
}
