/*
 * Walks up the parents to the closest scroll area and moves its vertical bar just far enough.
 */
#include "tutorial/targetscroll.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr int kRoom = 28;

}  // namespace

void scrollTargetIntoView(QWidget *target)
{
    if (!target)
        return;
    QScrollArea *area = nullptr;
    for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
        area = qobject_cast<QScrollArea *>(w);
        if (area)
            break;
    }
    if (!area)
        return;
    QWidget *viewport = area->viewport();
    if (!viewport || !viewport->isAncestorOf(target))
        return;  // a target in the area's own frame (scroll bars, corner) needs no scrolling

    // Measured from the viewport, so the current scroll offset is already included.
    const int y = target->mapTo(viewport, QPoint(0, 0)).y();
    const int th = target->height();
    const int vh = viewport->height();
    QScrollBar *bar = area->verticalScrollBar();
    // With y = 10 the bar goes back 18; with y = 380, th = 40 and vh = 400 it goes on 48.
    if (y < kRoom)
        bar->setValue(bar->value() + y - kRoom);
    else if (y + th > vh - kRoom)
        bar->setValue(bar->value() + y + th - (vh - kRoom));
}
