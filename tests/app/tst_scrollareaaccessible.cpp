// The accessible face of the scroll areas: the children an assistive client
// sees, and a child index it counted before a scroll bar went away.

#include "app/scrollareaaccessible.h"
#include "support/testenv.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <malloc.h>

namespace {

enum class Change { HidePage, VerticalBarOff, CornerHidden, ShortContent };

struct Page
{
    QWidget window;
    QScrollArea *area = nullptr;
    QLabel *content = nullptr;
    QWidget *corner = nullptr;

    explicit Page(bool withCorner)
    {
        auto *layout = new QVBoxLayout(&window);
        area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        content = new QLabel(QStringLiteral("很长的页面"));
        content->setMinimumSize(200, 2000);
        area->setWidget(content);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (withCorner) {
            corner = new QWidget;
            area->setCornerWidget(corner);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        }
        layout->addWidget(area);
        window.resize(300, 300);
        window.show();
    }
};

}  // namespace

class TestScrollAreaAccessible : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void childrenAsQtListsThem();
    void staleIndexAnswersNull_data();
    void staleIndexAnswersNull();
    void textViewsKeepTheirOwnInterface();
};

void TestScrollAreaAccessible::initTestCase()
{
    // Fresh heap memory reads as garbage instead of a lucky zero, so an
    // index read past the end of a list does not pass by luck.
    mallopt(M_PERTURB, 0x5a);
    installScrollAreaAccessible();
    installScrollAreaAccessible();  // a second call changes nothing
}

void TestScrollAreaAccessible::childrenAsQtListsThem()
{
    Page page(false);
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(page.area);
    QVERIFY(iface);
    QVERIFY(iface->isValid());
    QCOMPARE(iface->role(), QAccessible::Client);
    QCOMPARE(iface->childCount(), 2);
    QCOMPARE(iface->child(0)->object(), page.area->viewport());
    QCOMPARE(iface->child(1)->object(), page.area->verticalScrollBar()->parentWidget());
    QCOMPARE(iface->indexOfChild(iface->child(1)), 1);
    QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(&page.window)), -1);
    QVERIFY(!iface->child(-1));

    const QPoint inside = page.area->viewport()->mapToGlobal(QPoint(5, 5));
    QAccessibleInterface *hit = iface->childAt(inside.x(), inside.y());
    QVERIFY(hit);
    QCOMPARE(hit->object(), page.area->viewport());
}

void TestScrollAreaAccessible::staleIndexAnswersNull_data()
{
    QTest::addColumn<bool>("withCorner");
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // Viewport and vertical bar; the page goes out of sight (another page of
    // a stack comes up), and with it the bar.
    QTest::newRow("page hidden") << false << Change::HidePage << 2 << 1;
    QTest::newRow("bar switched off") << false << Change::VerticalBarOff << 2 << 1;
    QTest::newRow("content shrinks") << false << Change::ShortContent << 2 << 1;
    // Viewport, both bars and the corner.
    QTest::newRow("corner hidden") << true << Change::CornerHidden << 4 << 3;
}

// A client counts the children, then asks for them one by one over the bus;
// in between the last one may have gone. Its index must answer null, not
// whatever lies past the end of the list.
void TestScrollAreaAccessible::staleIndexAnswersNull()
{
    QFETCH(bool, withCorner);
    QFETCH(Change, change);
    QFETCH(int, before);
    QFETCH(int, after);
    Page page(withCorner);
    QVERIFY(QTest::qWaitForWindowExposed(&page.window));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(page.area);
    QCOMPARE(iface->childCount(), before);

    switch (change) {
    case Change::HidePage: page.window.hide(); break;
    case Change::VerticalBarOff: page.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); break;
    case Change::CornerHidden: page.corner->hide(); break;
    case Change::ShortContent: page.content->setMinimumSize(10, 10); break;
    }
    // A hidden page keeps its viewport; the bar out of sight goes.
    QTRY_COMPARE(iface->childCount(), after);

    for (int index = after; index < before; ++index)
        QVERIFY2(!iface->child(index), qPrintable(QStringLiteral("index %1").arg(index)));
    QCOMPARE(iface->child(0)->object(), page.area->viewport());
}

void TestScrollAreaAccessible::textViewsKeepTheirOwnInterface()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *browser = new QTextBrowser(&window);
    auto *edit = new QPlainTextEdit(&window);
    layout->addWidget(browser);
    layout->addWidget(edit);
    browser->setPlainText(QStringLiteral("故事"));
    window.show();
    for (QWidget *view : {static_cast<QWidget *>(browser), static_cast<QWidget *>(edit)}) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
        QVERIFY(iface);
        QVERIFY(iface->textInterface());
    }
}

LOOMERY_TEST_MAIN_WITH(TestScrollAreaAccessible, testenv::AccessibleFaces::QtOwn)
#include "tst_scrollareaaccessible.moc"
