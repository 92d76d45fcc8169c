/*
 * Presents a scroll area to assistive clients as a container whose children are worked out afresh
 * for every question. Count, lookup by index, lookup by child and hit test all go through
 * accessibleChildren(), so they agree as long as no bar or corner widget changes visibility
 * between two calls. An index is therefore good only for the moment.
 */
#include "app/scrollareaaccessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace {

QAccessibleInterface *scrollAreaFactory(const QString &className, QObject *object)
{
    // Only the classes Qt answers with its scroll-area interface: a text edit
    // or an item view reaches its own class name first and keeps Qt's.
    if (className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea"))
        return nullptr;
    auto *area = qobject_cast<QAbstractScrollArea *>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

ScrollAreaAccessible::ScrollAreaAccessible(QWidget *area)
    : QAccessibleWidget(area, QAccessible::Client)
{
}

QAbstractScrollArea *ScrollAreaAccessible::area() const
{
    return qobject_cast<QAbstractScrollArea *>(object());
}

bool ScrollAreaAccessible::isValid() const
{
    return QAccessibleWidget::isValid() && area() && area()->viewport();
}

QWidgetList ScrollAreaAccessible::accessibleChildren() const
{
    // The order is the index order: viewport 0, horizontal bar 1, vertical bar 2, corner 3 when
    // all show. With the horizontal bar hidden, the vertical one moves up to 1.
    QWidgetList children;
    QAbstractScrollArea *scrollArea = area();
    if (!scrollArea)
        return children;
    if (QWidget *viewport = scrollArea->viewport())
        children.append(viewport);
    // Qt places each bar in a container widget, and that container is listed rather than the bar.
    for (QScrollBar *bar : {scrollArea->horizontalScrollBar(), scrollArea->verticalScrollBar()}) {
        if (bar && bar->isVisible() && bar->parentWidget())
            children.append(bar->parentWidget());
    }
    QWidget *corner = scrollArea->cornerWidget();
    if (corner && corner->isVisible())
        children.append(corner);
    return children;
}

int ScrollAreaAccessible::childCount() const
{
    return int(accessibleChildren().size());
}

QAccessibleInterface *ScrollAreaAccessible::child(int index) const
{
    // One list serves both the range check and the access, so the index can't go stale between
    // them.
    const QWidgetList children = accessibleChildren();
    if (index < 0 || index >= children.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || !child->object())
        return -1;
    // An object that is no widget casts to null; the list holds no null, so the answer is -1.
    return int(accessibleChildren().indexOf(qobject_cast<QWidget *>(child->object())));
}

QAccessibleInterface *ScrollAreaAccessible::childAt(int x, int y) const
{
    QAbstractScrollArea *scrollArea = area();
    if (!scrollArea || !scrollArea->isVisible())
        return nullptr;
    const QWidgetList children = accessibleChildren();
    for (QWidget *child : children) {
        // The point is in screen coordinates, so each child's rectangle is moved there first.
        if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y))
            return QAccessible::queryAccessibleInterface(child);
    }
    return nullptr;
}

void installScrollAreaAccessible()
{
    QAccessible::installFactory(scrollAreaFactory);
}
