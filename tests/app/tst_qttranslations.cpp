// Qt's own texts in Simplified Chinese: the standard buttons of a message box
// and the toolkit's own file dialog.

#include "app/qttranslations.h"
#include "support/testenv.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardButtons_data();
    void standardButtons();
    void fileDialog();
};

void TestQtTranslations::initTestCase()
{
    // Has to come before any box or dialog is built, since they look up their texts while being
    // set up. If it fails, QtTest runs none of the other slots.
    QVERIFY(installQtTranslations(*qApp));
}

void TestQtTranslations::standardButtons_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("OK") << QMessageBox::Ok << QStringLiteral("确定");
    // The shortcut letter follows in brackets because the Chinese word has no Latin letter to
    // mark.
    QTest::newRow("Yes") << QMessageBox::Yes << QStringLiteral("是(&Y)");
    QTest::newRow("No") << QMessageBox::No << QStringLiteral("否(&N)");
    QTest::newRow("Cancel") << QMessageBox::Cancel << QStringLiteral("取消");
}

void TestQtTranslations::standardButtons()
{
    QFETCH(QMessageBox::StandardButton, button);
    QFETCH(QString, text);
    // The box is never shown; its button and text exist once it is constructed.
    QMessageBox box(QMessageBox::Question, QStringLiteral("标题"), QStringLiteral("正文"), button);
    QVERIFY(box.button(button));
    QCOMPARE(box.button(button)->text(), text);
}

void TestQtTranslations::fileDialog()
{
    QFileDialog dialog(nullptr, QStringLiteral("导入存档"), testenv::rootDir());
    // A native dialog would leave no Qt child widgets to search for buttons and labels.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The accept mode decides whether the accepting button reads Open or Save.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.show();
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("打开(&O)"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels.append(label->text());
    // The whole list is compared, so an additional label or another order fails as well.
    QCOMPARE(labels, QStringList({QStringLiteral("查找范围："), QStringLiteral("文件名称(&N)："),
                                  QStringLiteral("文件类型：")}));
}

LOOMERY_TEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
