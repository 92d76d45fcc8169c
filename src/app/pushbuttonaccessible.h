#pragma once

#include <QAccessibleWidget>

class QPushButton;

// The accessible face of every push button. It answers what Qt 6.4's own
// does (role, name, state, actions, key bindings) but for one thing: Qt's
// Toggle on a checkable button only flips it and emits toggled(), so a
// button that acts on clicked() lights up without doing anything. Here
// Toggle clicks the button, which flips it and emits clicked() and
// toggled() as a mouse click does; Press clicks as Qt's does.
class PushButtonAccessible : public QAccessibleWidget
{
public:
    explicit PushButtonAccessible(QWidget *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QAccessible::Role role() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QPushButton *button() const;
};

// Puts PushButtonAccessible in front of Qt's own for push buttons. Call once
// the application object exists; calling it again changes nothing.
void installPushButtonAccessible();
