#pragma once

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QStringList>

// Lets a window test see the program the way an assistive client (a screen
// reader) does: it turns Qt's accessibility on and walks the whole
// accessible tree of the application, every top-level window included,
// asking each interface what a client asks (role, name, state, geometry,
// actions, text, children). Call walk() after each step of a test, and from
// inside a modal responder to walk while a dialog's loop runs.
//
// Like a real client it keeps what it counted: the next walk also asks
// every interface it saw for the children it had then, although some may
// have gone since. A fault is reported as text (QVERIFY2 on the list being
// empty):
// - an interface still registered after its object was destroyed;
// - an interface the cache hands out for another object than its own;
// - a child index counted earlier that now answers something other than
//   null or a valid interface.
// The walk touches each object through its meta-object, so under
// AddressSanitizer an interface left holding a freed object stops the test
// at once.
//
// The program's accessible interfaces must be installed first, as main() and
// testenv::prepareApplication do.
class AccessibleWalker
{
public:
    AccessibleWalker();
    ~AccessibleWalker();
    AccessibleWalker(const AccessibleWalker &) = delete;
    AccessibleWalker &operator=(const AccessibleWalker &) = delete;

    // One walk of the whole tree; returns the faults found by it.
    QStringList walk();

    // Interfaces visited by the last walk.
    int visited() const { return m_visited; }
    // Child indexes asked for (over all walks) that were counted by an
    // earlier walk and lie past the end now.
    int staleIndexesAsked() const { return m_staleAsked; }

private:
    struct Seen
    {
        QPointer<QObject> object;
        bool hadObject = false;
        int childCount = 0;
        QString label;
    };

    void askRemembered(QStringList &faults);
    void visit(QAccessibleInterface *iface, int depth, QHash<QAccessible::Id, Seen> &seen, QStringList &faults);

    QHash<QAccessible::Id, Seen> m_seen;
    int m_visited = 0;
    int m_staleAsked = 0;
};
