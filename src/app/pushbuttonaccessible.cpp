/*
 * Answers an assistive client's questions about a push button by reading the live QPushButton, and
 * turns the action names it hands out into clicks or an opened menu. Once the factory is
 * installed, Qt asks it for an interface and gets one only for push buttons. The answers are
 * worked out anew on each call, so they follow the button's present text, state and menu. Role and
 * action names test for a menu before checkability, and must keep the same order so that a client
 * is offered the action that fits the role it was told.
 */
#include "app/pushbuttonaccessible.h"

#include <QKeySequence>
#include <QMenu>
#include <QPushButton>

namespace {

QAccessibleInterface *pushButtonFactory(const QString &className, QObject *object)
{
    // Asked with each class name of the object's hierarchy, the most derived
    // first: a subclass of QPushButton without an interface of its own gets
    // here with "QPushButton".
    if (className != QLatin1String("QPushButton"))
        return nullptr;
    // A null answer leaves the object to the other factories and to Qt's own.
    auto *button = qobject_cast<QPushButton *>(object);
    return button ? new PushButtonAccessible(button) : nullptr;
}

// The button's text as it is read out: "&" marks the shortcut letter and
// "&&" stands for "&".
QString withoutMnemonic(const QString &text)
{
    // "&Save && quit" becomes "Save & quit": a single "&" is dropped and the letter after it kept,
    // a pair gives one "&". An "&" at the very end has no partner and is kept as it is.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size()) {
            ++i;
            if (text.at(i) != u'&') {
                out.append(text.at(i));
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

}  // namespace

PushButtonAccessible::PushButtonAccessible(QWidget *button)
    : QAccessibleWidget(button)
{
    // The choice is made once, from the button as it is when the interface is built.
    if (this->button()->isCheckable())
        addControllingSignal(QStringLiteral("toggled(bool)"));
    else
        addControllingSignal(QStringLiteral("clicked()"));
}

QPushButton *PushButtonAccessible::button() const
{
    return qobject_cast<QPushButton *>(object());
}

QString PushButtonAccessible::text(QAccessible::Text t) const
{
    QPushButton *b = button();
    QString str;
    switch (t) {
    // A default button answers with Enter even when its text has a mnemonic. Without a mnemonic
    // the sequence is empty, so the text falls through to the base class below.
    case QAccessible::Accelerator:
        if (b->isDefault())
            str = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
        else
            str = QKeySequence::mnemonic(b->text()).toString(QKeySequence::NativeText);
        break;
    case QAccessible::Name:
        // A name set for accessibility wins over the visible text.
        str = b->accessibleName();
        if (str.isEmpty())
            str = withoutMnemonic(b->text());
        break;
    default:
        break;
    }
    if (str.isEmpty())
        str = QAccessibleWidget::text(t);
    return str;
}

QAccessible::State PushButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    QPushButton *b = button();
    if (b->isCheckable())
        state.checkable = true;
    if (b->isChecked())
        state.checked = true;
    if (b->isDown())
        state.pressed = true;
    if (b->isDefault())
        state.defaultButton = true;
    if (b->menu())
        state.hasPopup = true;
    return state;
}

QAccessible::Role PushButtonAccessible::role() const
{
    QPushButton *b = button();
    if (b->menu())
        return QAccessible::ButtonMenu;
    // An auto-exclusive button unchecks its siblings when checked, which is how a radio button
    // behaves.
    if (b->isCheckable())
        return b->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
    return QAccessible::Button;
}

QStringList PushButtonAccessible::actionNames() const
{
    QStringList names;
    QPushButton *b = button();
    // A disabled button offers none of its own actions, matching the early return in doAction; the
    // base class's names are added either way.
    if (b->isEnabled()) {
        if (b->menu())
            names << showMenuAction();
        else if (b->isCheckable())
            names << toggleAction();
        else
            names << pressAction();
    }
    names << QAccessibleWidget::actionNames();
    return names;
}

void PushButtonAccessible::doAction(const QString &actionName)
{
    QPushButton *b = button();
    if (!b->isEnabled())
        return;
    if (actionName == pressAction() || actionName == showMenuAction()) {
        // showMenu() returns only when the menu has closed. animateClick() returns at once and the
        // click follows after a short pressed phase, so slots of clicked() don't run inside this
        // call.
        if (b->menu())
            b->showMenu();
        else
            b->animateClick();
    } else if (actionName == toggleAction()) {
        if (b->isCheckable())
            b->click();
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}

QStringList PushButtonAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {button()->shortcut().toString()};
    return {};
}

void installPushButtonAccessible()
{
    // A factory installed later is asked before Qt's own; installing the
    // same one twice keeps one.
    QAccessible::installFactory(pushButtonFactory);
}
