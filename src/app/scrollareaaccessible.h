#pragma once

#include <QAccessibleWidget>
#include <QWidgetList>

class QAbstractScrollArea;

// The accessible face of every scroll area (QScrollArea and the plain
// QAbstractScrollArea kinds; text edits and item views keep Qt's own). It
// lists the same children Qt 6.4 does: the viewport, the containers of the
// visible scroll bars and a visible corner widget. Unlike Qt 6.4's it answers
// an index past the end with null: the list shrinks whenever a scroll bar
// hides (also when the page holding the area is hidden), and an assistive
// client that counted the children a moment earlier asks for the old index.
class ScrollAreaAccessible : public QAccessibleWidget
{
public:
    explicit ScrollAreaAccessible(QWidget *area);

    bool isValid() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    QAbstractScrollArea *area() const;
    QWidgetList accessibleChildren() const;
};

// Puts ScrollAreaAccessible in front of Qt's own for scroll areas. Call once
// the application object exists; calling it again changes nothing.
void installScrollAreaAccessible();
