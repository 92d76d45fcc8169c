#include "accessiblewalker.h"

#include <QApplication>
#include <QWidget>

#include <malloc.h>

namespace {

constexpr int kMaxDepth = 80;

// Reads what an assistive client reads of one valid interface.
void askLikeAClient(QAccessibleInterface *iface)
{
    (void)iface->role();
    (void)iface->state();
    (void)iface->rect();
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        (void)iface->text(t);
    if (QAccessibleActionInterface *action = iface->actionInterface())
        (void)action->actionNames();
    if (QAccessibleTextInterface *text = iface->textInterface())
        (void)text->characterCount();
    if (QAccessibleValueInterface *value = iface->valueInterface())
        (void)value->currentValue();
    if (QAccessibleInterface *parent = iface->parent())
        (void)parent->role();
}

QString describe(QAccessibleInterface *iface, QObject *object)
{
    if (object) {
        // The meta-object call goes through the object itself: a freed one
        // is caught here by the address sanitizer.
        return QStringLiteral("%1 \"%2\"").arg(QLatin1String(object->metaObject()->className()),
                                                object->objectName());
    }
    return QStringLiteral("role %1 \"%2\"").arg(int(iface->role())).arg(iface->text(QAccessible::Name));
}

}  // namespace

AccessibleWalker::AccessibleWalker()
{
    // Effective where the platform has an accessibility back end; the walk
    // itself creates and caches the interfaces either way, as a client does.
    QAccessible::setActive(true);
    // Fresh heap memory reads as garbage rather than a lucky zero, so an
    // index the toolkit reads past the end of a list rarely goes unnoticed
    // (under the address sanitizer, which fills every allocation, never).
    mallopt(M_PERTURB, 0x5a);
}

AccessibleWalker::~AccessibleWalker()
{
    QAccessible::setActive(false);
}

QStringList AccessibleWalker::walk()
{
    QStringList faults;
    askRemembered(faults);

    QHash<QAccessible::Id, Seen> seen;
    m_visited = 0;
    visit(QAccessible::queryAccessibleInterface(qApp), 0, seen, faults);
    // Top-level widgets the application's root does not list (not shown yet).
    for (QWidget *widget : QApplication::topLevelWidgets())
        visit(QAccessible::queryAccessibleInterface(widget), 1, seen, faults);

    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        m_seen.insert(it.key(), it.value());
    return faults;
}

// What a client that walked earlier asks again: the interfaces it knows by
// id, and each of them for the children it counted then.
void AccessibleWalker::askRemembered(QStringList &faults)
{
    for (auto it = m_seen.begin(); it != m_seen.end();) {
        QAccessibleInterface *iface = QAccessible::accessibleInterface(it.key());
        if (it->hadObject && !it->object) {
            if (iface)
                faults.append(QStringLiteral("%1: still registered after its object was destroyed").arg(it->label));
            it = m_seen.erase(it);
            continue;
        }
        if (!iface || !iface->isValid()) {
            ++it;
            continue;
        }
        const int now = iface->childCount();
        for (int i = 0; i < it->childCount; ++i) {
            if (i >= now)
                ++m_staleAsked;
            // Past the end the answer must be null; a stale pointer from
            // the toolkit crashes right here.
            QAccessibleInterface *child = iface->child(i);
            if (child && child->isValid()) {
                askLikeAClient(child);
                (void)describe(child, child->object());
            }
        }
        ++it;
    }
}

void AccessibleWalker::visit(QAccessibleInterface *iface, int depth, QHash<QAccessible::Id, Seen> &seen,
                             QStringList &faults)
{
    if (!iface || depth > kMaxDepth)
        return;
    const QAccessible::Id id = QAccessible::uniqueId(iface);
    if (seen.contains(id))
        return;
    ++m_visited;

    Seen record;
    QObject *object = iface->object();
    record.object = object;
    record.hadObject = object != nullptr;
    record.label = describe(iface, object);
    if (!iface->isValid()) {
        seen.insert(id, record);
        return;
    }
    if (object && QAccessible::queryAccessibleInterface(object) != iface)
        faults.append(QStringLiteral("%1: the cache hands out another interface for its object").arg(record.label));

    askLikeAClient(iface);
    record.childCount = iface->childCount();
    seen.insert(id, record);
    for (int i = 0; i < record.childCount; ++i)
        visit(iface->child(i), depth + 1, seen, faults);
}
