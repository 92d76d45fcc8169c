#include "app/modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace modal {

namespace {

Responder &responder()
{
    static Responder r;
    return r;
}

// Interactions of this seam that are running now (they nest: a box can
// be asked for from inside a dialog's loop).
int &openCount()
{
    static int count = 0;
    return count;
}

struct Waiting
{
    QPointer<QObject> context;
    std::function<void()> action;
    bool afterBoxes = false;  // lets every waiting box go first
};

QList<Waiting> &waiting()
{
    static QList<Waiting> list;
    return list;
}

void scheduleWaiting(int delayMs);

// Runs what waited, oldest first, as long as nothing modal is open; an
// action that opens a box itself leaves the rest waiting behind that box.
void runWaiting()
{
    while (!waiting().isEmpty()) {
        if (isOpen()) {
            // A modal widget outside this seam (a progress dialog) does not
            // report its closing: look again shortly.
            if (openCount() == 0)
                scheduleWaiting(200);
            return;
        }
        qsizetype index = 0;
        while (index < waiting().size() && waiting().at(index).afterBoxes)
            ++index;
        const Waiting next = waiting().takeAt(index < waiting().size() ? index : 0);
        if (next.context)
            next.action();
    }
}

void scheduleWaiting(int delayMs)
{
    // Outside the closing interaction's own call stack.
    QTimer::singleShot(delayMs, qApp, &runWaiting);
}

// Marks one interaction as open for its lifetime.
struct OpenScope
{
    OpenScope() { ++openCount(); }
    ~OpenScope()
    {
        if (--openCount() == 0 && !waiting().isEmpty())
            scheduleWaiting(0);
    }
    OpenScope(const OpenScope &) = delete;
    OpenScope &operator=(const OpenScope &) = delete;
};

QMessageBox::StandardButton box(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    const OpenScope open;
    if (responder()) {
        Request req;
        req.kind = kind;
        req.parent = parent;
        req.title = title;
        req.text = text;
        req.buttons = buttons;
        req.defaultButton = defaultButton;
        return responder()(req).button;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case Kind::Warning: icon = QMessageBox::Warning; break;
    case Kind::Critical: icon = QMessageBox::Critical; break;
    case Kind::Question: icon = QMessageBox::Question; break;
    default: break;
    }
    // On the heap as the parent's child: a parent destroyed while the box
    // runs takes the box with it, and its loop ends with nothing chosen.
    const QPointer<QMessageBox> mb = new QMessageBox(icon, title, text, buttons, parent);
    // Texts here often come from the service, other users or files: never rich text.
    mb->setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        mb->setDefaultButton(defaultButton);
    const int result = mb->exec();
    if (!mb)
        return QMessageBox::NoButton;
    delete mb.data();
    return static_cast<QMessageBox::StandardButton>(result);
}

// Every action of the menu and of its submenus, guarded: what a responder
// answers is compared with these and never touched when it is gone.
void collectActions(QMenu *menu, QList<QPointer<QAction>> &into)
{
    for (QAction *action : menu->actions()) {
        into.append(action);
        if (QMenu *sub = action->menu(); sub && sub != menu)
            collectActions(sub, into);
    }
}

QAction *offeredAction(const QList<QPointer<QAction>> &offered, QAction *answer)
{
    if (!answer)
        return nullptr;
    for (const QPointer<QAction> &action : offered) {
        if (action && action.data() == answer)
            return action.data();
    }
    return nullptr;
}

}  // namespace

void setResponder(Responder r)
{
    responder() = std::move(r);
}

bool hasResponder()
{
    return bool(responder());
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text)
{
    return box(Kind::Information, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text)
{
    return box(Kind::Warning, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text)
{
    return box(Kind::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return box(Kind::Question, parent, title, text, buttons, defaultButton);
}

int choose(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
           const QString &informativeText, const QStringList &buttons)
{
    const OpenScope open;
    if (responder()) {
        Request req;
        req.kind = Kind::Choice;
        req.parent = parent;
        req.title = title;
        req.text = text;
        req.informativeText = informativeText;
        req.choices = buttons;
        return responder()(req).choice;
    }
    const QPointer<QMessageBox> mb = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    mb->setTextFormat(Qt::PlainText);
    if (!informativeText.isEmpty()) {
        mb->setInformativeText(informativeText);
        if (auto *label = mb->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    QList<QAbstractButton *> made;
    for (int i = 0; i < buttons.size(); ++i) {
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole
                                             : i == buttons.size() - 1 ? QMessageBox::RejectRole
                                                                       : QMessageBox::ActionRole;
        made.append(mb->addButton(buttons[i], role));
    }
    mb->exec();
    // The parent went while the box ran, and the box with it.
    if (!mb)
        return -1;
    const int chosen = int(made.indexOf(mb->clickedButton()));
    delete mb.data();
    return chosen;
}

QString openFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    const OpenScope open;
    if (responder()) {
        Request req;
        req.kind = Kind::OpenFile;
        req.parent = parent;
        req.title = caption;
        req.directory = directory;
        req.text = filter;
        return responder()(req).fileName;
    }
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
{
    const OpenScope open;
    if (responder()) {
        Request req;
        req.kind = Kind::SaveFile;
        req.parent = parent;
        req.title = caption;
        req.directory = directory;
        req.text = filter;
        return responder()(req).fileName;
    }
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

int exec(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    const OpenScope open;
    // The dialog may be destroyed while it runs (its parent goes, or it
    // deletes itself on closing): nothing here touches it afterwards.
    const QPointer<QDialog> guard(dialog);
    if (responder()) {
        Request req;
        req.kind = Kind::Dialog;
        req.parent = dialog->parentWidget();
        req.title = dialog->windowTitle();
        req.dialog = dialog;
        dialog->show();
        const int result = responder()(req).dialogResult;
        if (!guard)
            return QDialog::Rejected;
        guard->setResult(result);
        guard->hide();
        return result;
    }
    // QDialog::exec answers Rejected for a dialog destroyed in its loop.
    return dialog->exec();
}

QAction *execMenu(QMenu *menu, const QPoint &globalPos)
{
    if (!menu)
        return nullptr;
    const OpenScope open;
    const QPointer<QMenu> guard(menu);
    // An entry pressed through the accessibility interface triggers its
    // action but neither closes the menu nor ends its loop: it counts as
    // chosen, as a click on it does, and the menu closes.
    QPointer<QAction> triggered;
    const QMetaObject::Connection pressed =
        QObject::connect(menu, &QMenu::triggered, menu, [&triggered, menu](QAction *action) {
            triggered = action;
            if (menu->isVisible())
                menu->hide();
        });
    QAction *chosen = nullptr;
    if (responder()) {
        QList<QPointer<QAction>> offered;
        collectActions(menu, offered);
        Request req;
        req.kind = Kind::Menu;
        req.parent = menu->parentWidget();
        req.menu = menu;
        req.title = menu->title();
        QAction *answer = responder()(req).action;
        // Only an action of a menu still there is triggered, as the real
        // menu would, and only one it still offers.
        if (guard) {
            if (QAction *action = offeredAction(offered, answer))
                action->trigger();
        }
    } else {
        chosen = menu->exec(globalPos);
    }
    if (!guard)
        return nullptr;
    QObject::disconnect(pressed);
    if (!chosen)
        chosen = triggered.data();
    return chosen;
}

bool isOpen()
{
    return openCount() > 0 || QApplication::activeModalWidget() != nullptr;
}

bool isSettled()
{
    return !isOpen() && waiting().isEmpty();
}

namespace {

void enqueue(QObject *context, std::function<void()> action, bool afterBoxes)
{
    if (!action)
        return;
    if (waiting().isEmpty() && !isOpen()) {
        action();
        return;
    }
    waiting().append({QPointer<QObject>(context), std::move(action), afterBoxes});
    runWaiting();
}

}  // namespace

void whenClosed(QObject *context, std::function<void()> action)
{
    enqueue(context, std::move(action), false);
}

void whenSettled(QObject *context, std::function<void()> action)
{
    enqueue(context, std::move(action), true);
}

}  // namespace modal
