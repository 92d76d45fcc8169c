// The modal seam when what it runs goes away inside the loop: a menu, a
// dialog or a box whose parent is destroyed, answered by a responder or run
// for real; and a menu entry pressed through the accessibility interface,
// which counts as chosen.

#include "app/modal.h"
#include "support/testenv.h"

#include <QAccessible>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

enum What { Menu, Dialog, SelfDeletingDialog, MessageBox, ChoiceBox };

// Closes whatever modal or popup is still up after a while, so a fault
// ends the case instead of leaving its loop running.
void failSafe(QObject *scope)
{
    QTimer::singleShot(8000, scope, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
}

}  // namespace

class TestModalSeam : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void goneInsideTheLoop_data();
    void goneInsideTheLoop();
    void pressedMenuEntryIsChosen_data();
    void pressedMenuEntryIsChosen();
};

void TestModalSeam::cleanup()
{
    modal::setResponder({});
}

void TestModalSeam::goneInsideTheLoop_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<bool>("answered");
    QTest::newRow("menu, answered") << int(Menu) << true;
    QTest::newRow("menu, run") << int(Menu) << false;
    QTest::newRow("dialog, answered") << int(Dialog) << true;
    QTest::newRow("dialog, run") << int(Dialog) << false;
    QTest::newRow("dialog deleted on closing, answered") << int(SelfDeletingDialog) << true;
    QTest::newRow("message box, run") << int(MessageBox) << false;
    QTest::newRow("choice box, run") << int(ChoiceBox) << false;
}

void TestModalSeam::goneInsideTheLoop()
{
    QFETCH(int, what);
    QFETCH(bool, answered);
    auto *parent = new QWidget;
    parent->resize(300, 200);
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent));
    const QPointer<QWidget> parentGuard(parent);
    QObject scope;

    QPointer<QMenu> menu;
    QPointer<QDialog> dialog;
    QAction *entry = nullptr;
    int triggered = 0;
    if (what == Menu) {
        menu = new QMenu(parent);
        entry = menu->addAction(QStringLiteral("置顶会话"));
        QObject::connect(entry, &QAction::triggered, qApp, [&triggered] { ++triggered; });
    } else if (what == Dialog || what == SelfDeletingDialog) {
        dialog = new QDialog(parent);
        if (what == SelfDeletingDialog)
            dialog->setAttribute(Qt::WA_DeleteOnClose);
    }

    // Inside the loop: the parent goes (the dialog that deletes itself is
    // accepted instead), and the loop goes on until that happened.
    auto destroy = [&] {
        if (what == SelfDeletingDialog)
            dialog->accept();
        else
            delete parent;
    };
    if (answered) {
        modal::setResponder([&](const modal::Request &) {
            destroy();
            (void)QTest::qWaitFor([&] { return !parentGuard || !dialog; }, 5000);
            modal::Answer answer;
            answer.action = entry;  // an action of a menu that is gone by now
            answer.dialogResult = QDialog::Accepted;
            answer.button = QMessageBox::Yes;
            return answer;
        });
    } else {
        QTimer::singleShot(100, &scope, destroy);
        failSafe(&scope);
    }

    switch (what) {
    case Menu:
        QCOMPARE(modal::execMenu(menu, QPoint(20, 20)), nullptr);
        QVERIFY(!menu);
        QCOMPARE(triggered, 0);
        break;
    case Dialog:
    case SelfDeletingDialog:
        QCOMPARE(modal::exec(dialog), int(QDialog::Rejected));
        QVERIFY(!dialog);
        break;
    case MessageBox:
        QCOMPARE(modal::question(parent, QStringLiteral("删除存档"), QStringLiteral("确定删除吗？")),
                 QMessageBox::NoButton);
        break;
    case ChoiceBox:
        QCOMPARE(modal::choose(parent, QMessageBox::Information, QStringLiteral("发现新版本"), QStringLiteral("新版本"),
                               QString(), {QStringLiteral("下载并更新"), QStringLiteral("以后再说")}),
                 -1);
        break;
    }
    QVERIFY(!modal::isOpen());
    if (what == SelfDeletingDialog)
        QVERIFY(parentGuard);
    else
        QVERIFY(!parentGuard);
    delete parentGuard.data();
}

void TestModalSeam::pressedMenuEntryIsChosen_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << true;
    QTest::newRow("run") << false;
}

void TestModalSeam::pressedMenuEntryIsChosen()
{
    QFETCH(bool, answered);
    QObject scope;
    QWidget parent;
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto *menu = new QMenu(&parent);
    menu->addAction(QStringLiteral("打开聊天"));
    QAction *mute = menu->addAction(QStringLiteral("消息免打扰"));
    mute->setCheckable(true);
    int triggered = 0;
    QObject::connect(mute, &QAction::triggered, qApp, [&triggered] { ++triggered; });

    // A screen reader presses the entry while the menu is open; the menu
    // gives no answer of its own.
    auto pressEntry = [menu] {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(menu);
        for (int i = 0; face && i < face->childCount(); ++i) {
            QAccessibleInterface *item = face->child(i);
            if (item->text(QAccessible::Name) == QStringLiteral("消息免打扰"))
                item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        }
    };
    if (answered) {
        modal::setResponder([&](const modal::Request &request) {
            if (request.menu == menu)
                pressEntry();
            return modal::Answer();
        });
    } else {
        QTimer::singleShot(100, menu, pressEntry);
        failSafe(&scope);
    }

    QCOMPARE(modal::execMenu(menu, parent.mapToGlobal(QPoint(10, 10))), mute);
    QCOMPARE(triggered, 1);
    QVERIFY(mute->isChecked());
    QVERIFY(!menu->isVisible());
    QVERIFY(!modal::isOpen());
}

LOOMERY_TEST_MAIN(TestModalSeam)
#include "tst_modalseam.moc"
