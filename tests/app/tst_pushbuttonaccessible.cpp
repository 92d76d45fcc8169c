// The accessible face of the push buttons: it tells an assistive client what
// Qt's own tells, and its Toggle and Press act on a button as a click does.

#include "app/pushbuttonaccessible.h"
#include "support/testenv.h"

#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// The order counts: initTestCase walks the values from Plain to Mnemonic, so a new setup has to
// stand between these two to get a reference button.
enum Setup { Plain, Checkable, Checked, AutoExclusive, WithMenu, Default, Disabled, Named, Mnemonic };

// The parent owns the button. It is returned unshown, so each caller must show it through its
// window or a layout before relying on its visible state.
QPushButton *makeButton(Setup setup, QWidget *parent)
{
    // The first & marks S as the shortcut letter, while && stands for one literal ampersand, so
    // this one text exercises both the name and the accelerator.
    auto *button = new QPushButton(setup == Mnemonic ? QStringLiteral("&Save && go") : QStringLiteral("收藏"), parent);
    switch (setup) {
    case Checked:
        button->setCheckable(true);
        button->setChecked(true);
        break;
    case Checkable:
        button->setCheckable(true);
        break;
    case AutoExclusive:
        button->setCheckable(true);
        button->setAutoExclusive(true);
        break;
    case WithMenu:
        // setMenu does not take ownership, so the menu is made a child of the button and goes with
        // it.
        button->setMenu(new QMenu(button));
        break;
    case Default:
        button->setDefault(true);
        break;
    case Disabled:
        // Checkable too, so that a toggle would have a state to change if being disabled did not
        // hold it back.
        button->setCheckable(true);
        button->setEnabled(false);
        break;
    case Named:
        button->setAccessibleName(QStringLiteral("加入收藏"));
        break;
    case Mnemonic:
    case Plain:
        break;
    }
    return button;
}

// Everything a client asks of a button, as one comparable text.
QStringList describe(QAccessibleInterface *iface)
{
    // Each answer becomes a line of its own, so comparing two lists points to the first answer
    // that differs. Action names are joined in the order given, which makes their order part of
    // the comparison.
    QStringList out;
    out << QStringLiteral("role %1").arg(int(iface->role()));
    const QAccessible::State state = iface->state();
    out << QStringLiteral("checkable %1 checked %2 pressed %3 default %4 popup %5 disabled %6 focusable %7")
               .arg(state.checkable)
               .arg(state.checked)
               .arg(state.pressed)
               .arg(state.defaultButton)
               .arg(state.hasPopup)
               .arg(state.disabled)
               .arg(state.focusable);
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Accelerator,
                                QAccessible::Help, QAccessible::Value})
        out << QStringLiteral("text %1: %2").arg(int(t)).arg(iface->text(t));
    QAccessibleActionInterface *actions = iface->actionInterface();
    // Without an action interface the line is still added, with no names after it.
    out << QStringLiteral("actions ") + (actions ? actions->actionNames().join(u',') : QString());
    if (actions) {
        for (const QString &name : actions->actionNames())
            out << name + QStringLiteral(" keys ") + actions->keyBindingsForAction(name).join(u',');
    }
    out << QStringLiteral("children %1").arg(iface->childCount());
    return out;
}

}  // namespace

// The reference buttons live as long as the test object, while the buttons under test are made
// anew for each row, after the factory is in place.
class TestPushButtonAccessible : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsQtDoes_data();
    void answersAsQtDoes();
    void actionsClick_data();
    void actionsClick();

private:
    // One button of each setup with Qt's own interface, made before ours
    // is installed (an object keeps the interface it was first given).
    QWidget m_reference;
    // Keyed by the Setup value; the buttons themselves belong to m_reference.
    QHash<int, QPushButton *> m_qtButtons;
};

void TestPushButtonAccessible::initTestCase()
{
    auto *layout = new QVBoxLayout(&m_reference);
    for (int setup = Plain; setup <= Mnemonic; ++setup) {
        QPushButton *button = makeButton(Setup(setup), &m_reference);
        layout->addWidget(button);
        m_qtButtons.insert(setup, button);
    }
    m_reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_reference));
    // Asking for the interface is what makes Qt create and keep it. Without this query the first
    // one would come after the install below, and the reference could then be our own face
    // compared with itself.
    for (QPushButton *button : std::as_const(m_qtButtons))
        QVERIFY(!dynamic_cast<PushButtonAccessible *>(QAccessible::queryAccessibleInterface(button)));
    installPushButtonAccessible();
    installPushButtonAccessible();  // a second call changes nothing
}

void TestPushButtonAccessible::answersAsQtDoes_data()
{
    QTest::addColumn<int>("setup");
    QTest::newRow("plain") << int(Plain);
    QTest::newRow("checkable") << int(Checkable);
    QTest::newRow("checked") << int(Checked);
    QTest::newRow("auto-exclusive") << int(AutoExclusive);
    QTest::newRow("with a menu") << int(WithMenu);
    QTest::newRow("default") << int(Default);
    QTest::newRow("disabled") << int(Disabled);
    QTest::newRow("accessible name") << int(Named);
    QTest::newRow("shortcut letter and a literal &") << int(Mnemonic);
}

// Builds a twin of the reference button under the same parent and compares the two descriptions,
// once as made and once after the same changes to both.
void TestPushButtonAccessible::answersAsQtDoes()
{
    QFETCH(int, setup);
    QPushButton *qts = m_qtButtons.value(setup);
    QPushButton *ours = makeButton(Setup(setup), &m_reference);
    m_reference.layout()->addWidget(ours);
    // A widget added to the layout of a window already on screen is shown from the event loop, not
    // at once, so its visibility has to be waited for.
    QTRY_VERIFY(ours->isVisible());

    QAccessibleInterface *qtFace = QAccessible::queryAccessibleInterface(qts);
    QAccessibleInterface *ourFace = QAccessible::queryAccessibleInterface(ours);
    QVERIFY(dynamic_cast<PushButtonAccessible *>(ourFace));
    QCOMPARE(describe(ourFace), describe(qtFace));

    // The same after the button changes.
    for (QPushButton *button : {qts, ours}) {
        // This flips the setup: a plain button becomes checkable and then checked, while a
        // checkable one loses that and ignores the setChecked that follows. Each setup has a
        // single row, so a reference button altered here is not compared again.
        button->setCheckable(!button->isCheckable());
        button->setChecked(true);
        button->setDown(true);
    }
    QCOMPARE(describe(ourFace), describe(qtFace));
    // describe leaves relations out, so they are compared here, by number only.
    QCOMPARE(ourFace->relations(QAccessible::Controlled).size(), qtFace->relations(QAccessible::Controlled).size());
    // Keeps the twin from staying among the reference buttons for the next row. If a check fails
    // earlier, m_reference still owns it.
    delete ours;
}

// clicks is the number of clicked signals expected, checkedAfter the state in the end. Where no
// click is expected, the state must stay as makeButton left it.
void TestPushButtonAccessible::actionsClick_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("checkedAfter");
    QTest::newRow("toggle on") << int(Checkable) << QAccessibleActionInterface::toggleAction() << 1 << true;
    QTest::newRow("toggle off") << int(Checked) << QAccessibleActionInterface::toggleAction() << 1 << false;
    // It is the only button in its window, so there is no other to uncheck and one click simply
    // checks it.
    QTest::newRow("toggle of an exclusive one") << int(AutoExclusive) << QAccessibleActionInterface::toggleAction()
                                                << 1 << true;
    QTest::newRow("press on a checkable one") << int(Checkable) << QAccessibleActionInterface::pressAction() << 1
                                              << true;
    QTest::newRow("press") << int(Plain) << QAccessibleActionInterface::pressAction() << 1 << false;
    QTest::newRow("toggle of a plain one does nothing")
        << int(Plain) << QAccessibleActionInterface::toggleAction() << 0 << false;
    QTest::newRow("disabled does nothing") << int(Disabled) << QAccessibleActionInterface::toggleAction() << 0
                                           << false;
}

// Runs the action through the accessible interface and watches the button's own signals, so a
// state changed without a real click would fail.
void TestPushButtonAccessible::actionsClick()
{
    QFETCH(int, setup);
    QFETCH(QString, action);
    QFETCH(int, clicks);
    QFETCH(bool, checkedAfter);
    QWidget window;
    QPushButton *button = makeButton(Setup(setup), &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const bool checkedBefore = button->isChecked();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy toggled(button, &QPushButton::toggled);

    QAccessible::queryAccessibleInterface(button)->actionInterface()->doAction(action);
    // A press animates its click for a moment, as Qt's does.
    if (clicks > 0)
        QTRY_COMPARE(clicked.size(), clicks);
    else
        QTest::qWait(200);
    // For the rows without a click this is the deciding check, made after the wait has given a
    // late click time to arrive.
    QCOMPARE(clicked.size(), clicks);
    QCOMPARE(button->isChecked(), checkedAfter);
    // toggled may come only when the state really changed: a checked button toggled off gives one,
    // a plain button pressed goes from false to false and gives none.
    QCOMPARE(toggled.size(), checkedAfter != checkedBefore ? 1 : 0);
    // clicked carries the state after the click, which is false for a plain button. The condition
    // also keeps at(0) away from an empty spy.
    if (clicks > 0)
        QCOMPARE(clicked.at(0).at(0).toBool(), checkedAfter);
}

LOOMERY_TEST_MAIN_WITH(TestPushButtonAccessible, testenv::AccessibleFaces::QtOwn)
#include "tst_pushbuttonaccessible.moc"
