#include "ui/lazyrows.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>

#include <algorithm>

namespace ui {

namespace {

constexpr int kDefaultEstimate = 60;
constexpr int kRetryMs = 250;

// Whether deleting the row now could pull it from under a menu or dialog
// that may have been opened from inside it and still runs its own event
// loop: any open menu, or a modal dialog the row is not part of.
bool mayBeInUse(QWidget *row)
{
    if (QApplication::activePopupWidget())
        return true;
    QWidget *modal = QApplication::activeModalWidget();
    return modal && !modal->isAncestorOf(row);
}

// The widgets of the row that take focus, in the order they stand in the
// focus chain (a row's widgets follow it there: they are made after it).
QList<QWidget *> focusTakers(QWidget *row)
{
    QList<QWidget *> takers;
    QWidget *w = row;
    do {
        if (w->focusPolicy() != Qt::NoFocus)
            takers.append(w);
        w = w->nextInFocusChain();
    } while (w && w != row && row->isAncestorOf(w));
    return takers;
}

}  // namespace

LazyRows::LazyRows(QScrollArea *scroll, QBoxLayout *layout, Factory factory, int at)
    : QObject(layout->parentWidget()), m_scroll(scroll), m_layout(layout), m_host(layout->parentWidget()),
      m_factory(std::move(factory))
{
    m_before = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_after = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (!vertical()) {
        m_before->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        m_after->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    if (at < 0 || at > m_layout->count())
        at = m_layout->count();
    m_layout->insertItem(at, m_after);
    m_layout->insertItem(at, m_before);

    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kRetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &LazyRows::retryRetired);

    if (m_scroll) {
        connect(bar(), &QScrollBar::valueChanged, this, &LazyRows::update);
        connect(bar(), &QScrollBar::rangeChanged, this, &LazyRows::scheduleUpdate);
        m_scroll->viewport()->installEventFilter(this);
    }
    m_host->installEventFilter(this);
    watchAncestors();
}

LazyRows::~LazyRows()
{
    for (const QPointer<QWidget> &row : std::as_const(m_retired)) {
        if (row)
            row->deleteLater();
    }
}

bool LazyRows::vertical() const
{
    const QBoxLayout::Direction d = m_layout->direction();
    return d == QBoxLayout::TopToBottom || d == QBoxLayout::BottomToTop;
}

QScrollBar *LazyRows::bar() const
{
    return vertical() ? m_scroll->verticalScrollBar() : m_scroll->horizontalScrollBar();
}

int LazyRows::viewLength() const
{
    const QWidget *viewport = m_scroll->viewport();
    return vertical() ? viewport->height() : viewport->width();
}

int LazyRows::crossLength() const
{
    const QMargins margins = m_layout->contentsMargins();
    if (vertical())
        return std::max(0, m_host->width() - margins.left() - margins.right());
    return std::max(0, m_host->height() - margins.top() - margins.bottom());
}

int LazyRows::hostPosition() const
{
    QWidget *content = m_scroll->widget();
    if (!content || (content != m_host && !content->isAncestorOf(m_host)))
        return 0;
    const QMargins margins = m_layout->contentsMargins();
    const QPoint at = m_host->mapTo(content, QPoint(margins.left(), margins.top()));
    return vertical() ? at.y() : at.x();
}

int LazyRows::spacing() const
{
    return std::max(0, m_layout->spacing());
}

// Rows never measured stand in at the mean of those that were (or 60).
int LazyRows::estimate() const
{
    if (m_known.isEmpty())
        return kDefaultEstimate;
    qint64 sum = 0;
    for (int extent : m_known)
        sum += extent;
    return int(sum / m_known.size());
}

// The length the layout will give the row: what a box layout reads from an
// item at the list's width.
int LazyRows::measure(QWidget *row) const
{
    row->ensurePolished();
    if (!vertical()) {
        const QSize hint = row->sizeHint().expandedTo(row->minimumSizeHint());
        return std::clamp(hint.width(), row->minimumWidth(), row->maximumWidth());
    }
    int height = row->hasHeightForWidth() ? row->heightForWidth(std::max(1, crossLength())) : -1;
    if (height < 0)
        height = row->sizeHint().expandedTo(row->minimumSizeHint()).height();
    return std::max(0, std::clamp(height, row->minimumHeight(), row->maximumHeight()));
}

void LazyRows::recomputeOffsets()
{
    const int n = count();
    const int gap = spacing();
    m_offsets.resize(n + 1);
    int at = 0;
    for (int i = 0; i < n; ++i) {
        m_offsets[i] = at;
        at += m_extents.at(i) + (i + 1 < n ? gap : 0);
    }
    m_offsets[n] = at;
}

int LazyRows::offsetOf(int index) const
{
    return index >= 0 && index < m_offsets.size() ? m_offsets.at(index) : 0;
}

int LazyRows::extent() const
{
    return m_offsets.isEmpty() ? 0 : m_offsets.last();
}

int LazyRows::indexOf(const QString &key) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).key == key)
            return i;
    }
    return -1;
}

QWidget *LazyRows::rowAt(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index).data() : nullptr;
}

QList<QWidget *> LazyRows::rows() const
{
    QList<QWidget *> out;
    for (int i = m_first; i <= m_last; ++i) {
        if (QWidget *row = rowAt(i))
            out.append(row);
    }
    return out;
}

void LazyRows::setItems(const QList<Item> &items)
{
    // The row the view shows at its top keeps its place on screen.
    const int anchor = anchorIndex();
    if (anchor >= 0) {
        m_anchorKey = m_items.at(anchor).key;
        m_anchorGap = m_offsets.at(anchor) - viewStart();
    }
    // Made rows are kept under their keys when their stamps still hold.
    QHash<QString, QPair<QPointer<QWidget>, size_t>> kept;
    for (int i = m_first; i <= m_last; ++i) {
        if (QWidget *row = rowAt(i))
            kept.insert(m_items.at(i).key, {row, m_madeStamps.at(i)});
    }
    // Keys are unique: a repeated one (an answer that lists a thing twice)
    // gets the number of its repetition.
    m_items = items;
    QHash<QString, int> seen;
    for (Item &item : m_items) {
        const int repeats = seen.value(item.key, 0);
        seen.insert(item.key, repeats + 1);
        if (repeats > 0)
            item.key += QLatin1Char('\x1f') + QString::number(repeats);
    }
    const int n = int(m_items.size());
    const int guess = estimate();
    m_lastEstimate = guess;
    QHash<QString, int> stillKnown;
    for (const Item &item : std::as_const(m_items)) {
        const auto found = m_known.constFind(item.key);
        if (found != m_known.cend())
            stillKnown.insert(item.key, found.value());
    }
    m_known = stillKnown;
    m_rows = QList<QPointer<QWidget>>(n);
    m_madeStamps = QList<size_t>(n, 0);
    m_extents = QList<int>(n, 0);
    m_measured = QList<bool>(n, false);
    int first = n;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        const Item &item = m_items.at(i);
        const auto measured = m_known.constFind(item.key);
        m_measured[i] = measured != m_known.cend();
        m_extents[i] = m_measured.at(i) ? measured.value() : guess;
        const auto found = kept.find(item.key);
        if (found == kept.end())
            continue;
        if (found->first && found->second == item.stamp && !m_stale.contains(item.key)) {
            m_rows[i] = found->first;
            m_madeStamps[i] = item.stamp;
            first = std::min(first, i);
            last = std::max(last, i);
        } else if (found->first) {
            retire(found->first);
        }
        kept.erase(found);
    }
    for (const auto &left : std::as_const(kept)) {
        if (left.first)
            retire(left.first);
    }
    m_stale.clear();
    m_first = first <= last ? first : 0;
    m_last = first <= last ? last : -1;
    recomputeOffsets();
    m_dirty = true;
    if (!canUpdate())
        keepOneRun();
    update();
}

void LazyRows::clear()
{
    setItems({});
}

void LazyRows::markStale(const QString &key)
{
    m_stale.insert(key);
}

void LazyRows::release(bool now)
{
    for (int i = m_first; i <= m_last; ++i) {
        if (QWidget *row = rowAt(i))
            retire(row, now);
        m_rows[i] = nullptr;
    }
    m_first = 0;
    m_last = -1;
    recomputeOffsets();
    placeRows();
}

// Without a view to fill gaps from, the made rows up to the first gap stay.
void LazyRows::keepOneRun()
{
    for (int i = m_first; i <= m_last; ++i) {
        if (rowAt(i))
            continue;
        for (int j = i + 1; j <= m_last; ++j)
            drop(j);
        m_last = i - 1;
        break;
    }
    if (m_first > m_last) {
        m_first = 0;
        m_last = -1;
    }
}

// A list is looked at while its page is the one its window shows, or will
// show once it is shown itself.
bool LazyRows::lookedAt() const
{
    return m_host->isVisibleTo(m_host->window());
}

bool LazyRows::canUpdate() const
{
    return m_scroll && lookedAt() && viewLength() > 0;
}

int LazyRows::viewStart() const
{
    return bar()->value() - hostPosition();
}

// The row whose place on screen is kept while rows above it are measured or
// the items change: the first made row in view, else the row at the view's
// top; -1 when the view's top is above the list.
int LazyRows::anchorIndex() const
{
    const int n = count();
    if (n == 0 || m_offsets.size() != n + 1 || !canUpdate())
        return -1;
    const int start = viewStart();
    if (start <= 0)
        return -1;
    const int end = start + viewLength();
    for (int i = m_first; i <= m_last; ++i) {
        if (rowAt(i) && m_offsets.at(i) + m_extents.at(i) > start && m_offsets.at(i) < end)
            return i;
    }
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.begin() + n, start);
    return std::max(0, int(it - m_offsets.begin()) - 1);
}

void LazyRows::build(int index)
{
    QWidget *row = m_factory(index, m_host);
    if (row->parentWidget() != m_host)
        row->setParent(m_host);
    m_rows[index] = row;
    m_madeStamps[index] = m_items.at(index).stamp;
    ++m_made;
    const int extent = measure(row);
    m_extents[index] = extent;
    m_measured[index] = true;
    m_known.insert(m_items.at(index).key, extent);
}

// Rows never measured stand in at the mean of those that were.
void LazyRows::refreshEstimates()
{
    const int guess = estimate();
    if (guess == m_lastEstimate)
        return;
    m_lastEstimate = guess;
    for (int i = 0; i < m_extents.size(); ++i) {
        if (!m_measured.at(i))
            m_extents[i] = guess;
    }
}

void LazyRows::drop(int index)
{
    if (QWidget *row = rowAt(index))
        retire(row);
    if (index >= 0 && index < m_rows.size())
        m_rows[index] = nullptr;
}

void LazyRows::retire(QWidget *row, bool now)
{
    m_layout->removeWidget(row);
    row->hide();
    if (now && !QApplication::activePopupWidget()) {
        delete row;
        return;
    }
    if (mayBeInUse(row)) {
        m_retired.append(row);
        m_retryTimer.start();
        return;
    }
    row->deleteLater();
}

void LazyRows::retryRetired()
{
    QList<QPointer<QWidget>> still;
    for (const QPointer<QWidget> &row : std::as_const(m_retired)) {
        if (!row)
            continue;
        if (mayBeInUse(row))
            still.append(row);
        else
            row->deleteLater();
    }
    m_retired = still;
    if (!m_retired.isEmpty())
        m_retryTimer.start();
}

// Puts the made rows between the spacers in list order and sizes the spacers
// to the rows they stand for.
void LazyRows::placeRows()
{
    int position = m_layout->indexOf(m_before) + 1;
    QList<QWidget *> fresh;
    for (int i = m_first; i <= m_last; ++i) {
        QWidget *row = rowAt(i);
        if (!row)
            continue;
        const int at = m_layout->indexOf(row);
        if (at != position) {
            if (at >= 0)
                m_layout->removeWidget(row);
            else
                fresh.append(row);
            m_layout->insertWidget(position, row);
        }
        ++position;
    }
    const int total = extent();
    int before = total;
    int after = 0;
    if (m_first <= m_last) {
        before = offsetOf(m_first);
        after = total - (offsetOf(m_last) + m_extents.at(m_last));
    }
    if (vertical()) {
        m_before->changeSize(0, before, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_after->changeSize(0, after, QSizePolicy::Minimum, QSizePolicy::Fixed);
    } else {
        m_before->changeSize(before, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        m_after->changeSize(after, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    }
    m_layout->invalidate();
    if (m_host->isVisible()) {
        for (QWidget *row : std::as_const(fresh))
            row->show();
    }
    // (In a window not shown yet the rows show with it.)
    if (!fresh.isEmpty())
        orderFocusChain();
}

// The made rows stand in the focus chain in list order, right after the
// widget that takes focus before the list (Tab walks the list in its order
// and, moving the view, makes the next rows).
void LazyRows::orderFocusChain()
{
    QWidget *before = m_host->previousInFocusChain();
    while (before && before != m_host && (m_host->isAncestorOf(before) || before->focusPolicy() == Qt::NoFocus))
        before = before->previousInFocusChain();
    if (!before || before == m_host)
        return;
    for (int i = m_first; i <= m_last; ++i) {
        QWidget *row = rowAt(i);
        if (!row)
            continue;
        for (QWidget *w : focusTakers(row)) {
            QWidget::setTabOrder(before, w);
            before = w;
        }
    }
}

// Lays the column out now, from the list's widget up to the scroll area, so
// that the rows stand where they belong and the scroll range is right before
// the next paint: each level's layout request is handled in turn, and each
// asks the one above it.
void LazyRows::settleLayout()
{
    QList<QWidget *> chain;
    for (QWidget *w = m_host; w; w = w->parentWidget()) {
        chain.append(w);
        if (w == m_scroll)
            break;
    }
    for (int round = 0; round < 2; ++round) {
        for (QWidget *w : std::as_const(chain))
            QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    }
}

void LazyRows::scheduleUpdate()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            update();
        },
        Qt::QueuedConnection);
}

void LazyRows::update()
{
    if (m_updating) {
        m_again = true;
        return;
    }
    if (!canUpdate()) {
        if (m_dirty) {
            m_dirty = false;
            keepOneRun();
            recomputeOffsets();
            placeRows();
        }
        m_anchorKey.clear();
        return;
    }
    m_updating = true;
    for (int round = 0; round < 6; ++round) {
        m_again = false;
        const int view = viewLength();
        const int n = count();
        QScrollBar *scrollBar = bar();
        if (m_offsets.size() != n + 1)
            recomputeOffsets();
        const int start = viewStart();
        const int end = start + view;

        int anchor = -1;
        int anchorGap = 0;
        if (!m_anchorKey.isNull()) {
            anchor = indexOf(m_anchorKey);
            anchorGap = m_anchorGap;
            m_anchorKey.clear();
        } else {
            anchor = anchorIndex();
            if (anchor >= 0)
                anchorGap = m_offsets.at(anchor) - start;
        }

        // Rows are measured again at another width, or when one asked for another size.
        bool changed = false;
        const int cross = crossLength();
        if (cross != m_measuredAt || m_remeasure) {
            m_measuredAt = cross;
            m_remeasure = false;
            for (int i = m_first; i <= m_last; ++i) {
                QWidget *row = rowAt(i);
                if (!row)
                    continue;
                const int extent = measure(row);
                changed = changed || extent != m_extents.at(i);
                m_extents[i] = extent;
                m_known.insert(m_items.at(i).key, extent);
            }
            // Also picks up another spacing, which comes with a layout
            // request too. Elsewhere the offsets are kept up to date where a
            // length changes: a plain scroll step walks no list of thousands.
            recomputeOffsets();
        }

        // Rows whose extent meets [from, to).
        const auto range = [this, n](int from, int to) {
            const auto ends = [this](int i) { return m_offsets.at(i) + m_extents.at(i); };
            int first = 0;
            int lo = 0;
            int hi = n;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (ends(mid) <= from)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            first = lo;
            lo = first;
            hi = n;
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (m_offsets.at(mid) < to)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return QPair<int, int>(first, lo - 1);
        };
        auto [wantFirst, wantLast] = range(start - view, end + view);
        auto [keepFirst, keepLast] = range(start - view - view / 2, end + view + view / 2);
        keepFirst = std::max(keepFirst, m_first);
        keepLast = std::min(keepLast, m_last);
        if (keepFirst <= keepLast && wantFirst <= wantLast && keepFirst <= wantLast + 1 && wantFirst <= keepLast + 1) {
            wantFirst = std::min(wantFirst, keepFirst);
            wantLast = std::max(wantLast, keepLast);
        }

        for (int i = m_first; i <= m_last; ++i) {
            if ((i < wantFirst || i > wantLast) && rowAt(i)) {
                drop(i);
                changed = true;
            }
        }
        for (int i = wantFirst; i <= wantLast; ++i) {
            if (!rowAt(i)) {
                build(i);
                changed = true;
            }
        }
        if (wantFirst <= wantLast) {
            m_first = wantFirst;
            m_last = wantLast;
        } else {
            m_first = 0;
            m_last = -1;
        }
        if (!changed && !m_dirty)
            break;
        m_dirty = false;

        refreshEstimates();
        recomputeOffsets();
        placeRows();
        settleLayout();
        if (anchor >= 0 && !scrollBar->isSliderDown()) {
            const int wanted = hostPosition() + m_offsets.at(anchor) - anchorGap;
            if (wanted != scrollBar->value())
                scrollBar->setValue(wanted);
        }
        if (!m_again)
            break;
    }
    m_updating = false;
}

void LazyRows::watchAncestors()
{
    for (const QPointer<QWidget> &w : std::as_const(m_watched)) {
        if (w)
            w->removeEventFilter(this);
    }
    m_watched.clear();
    if (!m_scroll)
        return;
    for (QWidget *w = m_host->parentWidget(); w && w != m_scroll->viewport(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.append(w);
    }
}

bool LazyRows::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // The page went away: its rows go too, and come back with it. (Not
        // when the whole window hides: it comes back as it was.)
        if (watched == m_host && !lookedAt())
            release();
        break;
    case QEvent::Show:
        if (watched == m_host)
            scheduleUpdate();
        break;
    case QEvent::Resize:
    case QEvent::Move:
        scheduleUpdate();
        break;
    case QEvent::LayoutRequest:
        // A row asks for another size (a picture that failed, a longer text).
        if (watched == m_host && !m_updating) {
            m_remeasure = true;
            scheduleUpdate();
        }
        break;
    case QEvent::ParentChange:
        if (watched == m_host)
            watchAncestors();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ui
