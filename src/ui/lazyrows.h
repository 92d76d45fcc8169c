#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class QBoxLayout;
class QScrollArea;
class QScrollBar;
class QSpacerItem;
class QWidget;

namespace ui {

// A list of rows in a box layout of which only those in view, and about a
// screen either side, exist as widgets. The layout belongs to a widget inside
// a scroll area's content (the list may be one part of a longer column) or is
// the content's own; it runs along the scroll area's vertical axis (a
// top-to-bottom layout) or its horizontal one (left to right). Two spacers
// stand in for the rows above and below the made ones, at the heights the
// rows had when they were last made (or an estimate before that), so the
// column keeps its length and nothing moves while the rows come and go.
//
// Rows are made by the factory, as children of the layout's widget, and
// known by a key; a new list of items keeps every made row whose key and
// stamp are unchanged and makes only the others again. Rows that leave the
// window are hidden at once and deleted through the event loop, never while
// a menu or dialog opened from inside them is up. While the list's widget is
// hidden in its window (its page is not the one shown) no row exists.
//
// The rows and their spacers take one run of the layout's items (where the
// spacers were put, at the end unless told otherwise); other items may stand
// before or after that run (a note, a closing stretch) and stay there.
class LazyRows : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        QString key;       // who the row is: unique within the list
        size_t stamp = 0;  // what the row shows: a row whose stamp changed is made again
    };
    // Makes the row of the item at index, child of parent. Never null.
    using Factory = std::function<QWidget *(int index, QWidget *parent)>;

    // Child of the layout's widget. The spacers go in at `at`, or at the end.
    LazyRows(QScrollArea *scroll, QBoxLayout *layout, Factory factory, int at = -1);
    ~LazyRows() override;

    // The list now holds these items, in this order.
    void setItems(const QList<Item> &items);
    // No items, no rows.
    void clear();

    int count() const { return int(m_items.size()); }
    // The index of the item with this key, or -1.
    int indexOf(const QString &key) const;
    // The row of the item at index; null while it is not made.
    QWidget *rowAt(int index) const;
    // The made rows, in list order.
    QList<QWidget *> rows() const;
    // The first and last index of the made rows (last < first when none).
    int firstMade() const { return m_first; }
    int lastMade() const { return m_last; }
    // How many rows the factory has made so far.
    int madeCount() const { return m_made; }

    // Where the row's leading edge stands in the layout's widget, and the
    // length of the whole list, as the spacers and rows give them now.
    int offsetOf(int index) const;
    int extent() const;

    // The row of this key is made again by the next setItems even when its
    // stamp holds: what it shows changed under it (one of its buttons was used).
    void markStale(const QString &key);
    // Lets every row go until the list is looked at again. Rows are deleted
    // through the event loop; `now` deletes them at once (unless a menu is
    // up), for a caller that knows none of them is handling an event: a
    // theme switch, which then polishes fewer widgets.
    void release(bool now = false);

    // Brings the window up to date with the scroll position now.
    void update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool vertical() const;
    QScrollBar *bar() const;
    int viewLength() const;
    int crossLength() const;
    int hostPosition() const;
    int spacing() const;
    int estimate() const;
    int measure(QWidget *row) const;
    void recomputeOffsets();
    void refreshEstimates();
    void build(int index);
    void drop(int index);
    void retire(QWidget *row, bool now = false);
    void retryRetired();
    void placeRows();
    void orderFocusChain();
    void settleLayout();
    void scheduleUpdate();
    void watchAncestors();
    bool lookedAt() const;
    bool canUpdate() const;
    int viewStart() const;
    int anchorIndex() const;
    void keepOneRun();

    QPointer<QScrollArea> m_scroll;
    QBoxLayout *m_layout = nullptr;
    QWidget *m_host = nullptr;
    Factory m_factory;
    QSpacerItem *m_before = nullptr;
    QSpacerItem *m_after = nullptr;

    QList<Item> m_items;
    QList<QPointer<QWidget>> m_rows;  // per item; null while not made
    QList<size_t> m_madeStamps;       // per item: the stamp its row was made with
    QList<int> m_extents;             // per item: measured or estimated length
    QList<bool> m_measured;           // per item: its length was measured
    QList<int> m_offsets;             // per item, plus the end: leading edge in the host
    QHash<QString, int> m_known;      // measured lengths by key
    QSet<QString> m_stale;            // keys whose rows the next setItems makes again
    int m_first = 0;
    int m_last = -1;
    int m_made = 0;
    int m_lastEstimate = 0;
    int m_measuredAt = -1;  // the cross length the known lengths were measured at
    bool m_updating = false;
    bool m_again = false;
    bool m_dirty = false;    // the items or rows changed since the spacers were set
    bool m_pending = false;  // an update is queued
    bool m_remeasure = false;  // a made row asked for another size
    QString m_anchorKey;     // set by setItems: the row to keep in place, and its distance
    int m_anchorGap = 0;     // from the view's top
    QList<QPointer<QWidget>> m_retired;
    QTimer m_retryTimer;
    QList<QPointer<QWidget>> m_watched;
};

}  // namespace ui
