// Rows that exist only around the view: a list of a thousand word-wrapped
// rows of different heights in the middle of a longer scrolled column; no
// gap and no jump while it scrolls, rows kept by key and stamp, rows let go
// with their page, a row outliving its place while its menu is up, a strip
// that runs sideways, and Tab walking the list in order.

#include "support/testenv.h"
#include "ui/lazyrows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <memory>

namespace {

// A window whose scroll area holds a header, the list and a footer.
struct Column
{
    explicit Column(Qt::Orientation orientation = Qt::Vertical)
    {
        window.resize(500, 600);
        auto *root = new QVBoxLayout(&window);
        scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        root->addWidget(scroll);
        auto *content = new QWidget;
        QBoxLayout *column = orientation == Qt::Vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(content))
                                                         : new QHBoxLayout(content);
        header = new QLabel(QStringLiteral("header"), content);
        header->setFixedSize(300, 300);
        column->addWidget(header);
        host = new QWidget(content);
        list = orientation == Qt::Vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(host)) : new QHBoxLayout(host);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(8);
        column->addWidget(host);
        auto *footer = new QLabel(QStringLiteral("footer"), content);
        footer->setFixedSize(300, 200);
        column->addWidget(footer);
        column->addStretch(1);
        scroll->setWidget(content);
        if (orientation == Qt::Horizontal) {
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidgetResizable(true);
        }
    }

    QScrollBar *bar() const { return scroll->verticalScrollBar(); }

    QWidget window;
    QScrollArea *scroll = nullptr;
    QLabel *header = nullptr;
    QWidget *host = nullptr;
    QBoxLayout *list = nullptr;
};

QString textOf(int i)
{
    // One to six lines at the list's width.
    return QStringLiteral("第 %1 行 ").arg(i) + QString((i * 7) % 6 * 60, QChar(u'字'));
}

QList<ui::LazyRows::Item> items(int count, int changed = -1)
{
    QList<ui::LazyRows::Item> out;
    for (int i = 0; i < count; ++i)
        out.append({QString::number(i), size_t(i == changed ? 1 : 0)});
    return out;
}

std::unique_ptr<ui::LazyRows> wordRows(Column &c, int *made = nullptr)
{
    return std::make_unique<ui::LazyRows>(c.scroll, c.list, [made](int index, QWidget *parent) {
        auto *label = new QLabel(textOf(index), parent);
        label->setWordWrap(true);
        label->setProperty("index", index);
        if (made)
            ++*made;
        return label;
    });
}

// Where the list's widget begins in the scroll area's content.
int hostTop(const Column &c)
{
    return c.host->mapTo(c.scroll->widget(), QPoint(0, 0)).y();
}

// The part of the list the view shows, in the list's own coordinates.
QPair<int, int> shownPart(const Column &c)
{
    const int top = c.bar()->value() - hostTop(c);
    const int bottom = top + c.scroll->viewport()->height();
    return {std::max(0, top), std::min(c.host->height(), bottom)};
}

// Every made row stands where the list says and at the height it measured;
// together with the spacing they cover the shown part without a gap.
void checkCovered(const Column &c, const ui::LazyRows &rows)
{
    const QList<QWidget *> made = rows.rows();
    QCOMPARE(c.host->height(), rows.extent());
    for (int i = rows.firstMade(); i <= rows.lastMade(); ++i) {
        QWidget *row = rows.rowAt(i);
        QVERIFY(row);
        QVERIFY(row->isVisible());
        QCOMPARE(row->y(), rows.offsetOf(i));
        QCOMPARE(row->height(), rows.offsetOf(i + 1) - rows.offsetOf(i) - (i + 1 < rows.count() ? 8 : 0));
    }
    const auto [top, bottom] = shownPart(c);
    if (top >= bottom)
        return;
    QVERIFY2(!made.isEmpty(), "the view shows the list but no row is made");
    QVERIFY2(made.first()->y() <= top, qPrintable(QStringLiteral("gap above: %1 > %2").arg(made.first()->y()).arg(top)));
    QVERIFY2(made.last()->geometry().bottom() + 1 >= bottom,
             qPrintable(QStringLiteral("gap below: %1 < %2").arg(made.last()->geometry().bottom()).arg(bottom)));
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class TestLazyRows : public QObject
{
    Q_OBJECT

private slots:
    void onlyRowsAroundTheViewExist();
    void scrollingNeverShowsAGapOrMovesTheView_data();
    void scrollingNeverShowsAGapOrMovesTheView();
    void newItemsKeepUnchangedRows();
    void hiddenListLetsItsRowsGo();
    void rowWithAnOpenMenuOutlivesItsPlace();
    void theListFollowsWhenTheColumnAboveGrows();
    void horizontalStrip();
    void tabWalksTheListInOrder();
};

void TestLazyRows::onlyRowsAroundTheViewExist()
{
    Column c;
    int made = 0;
    auto rows = wordRows(c, &made);
    rows->setItems(items(1000));
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    settle();

    // At the top the list starts below the header; rows reach a screen past the view.
    const int view = c.scroll->viewport()->height();
    QCOMPARE(rows->firstMade(), 0);
    QVERIFY(rows->lastMade() > 0);
    QVERIFY(rows->lastMade() < 100);
    QVERIFY(rows->offsetOf(rows->lastMade()) + hostTop(c) >= 2 * view - 100);
    QCOMPARE(made, rows->madeCount());
    QCOMPARE(int(c.host->findChildren<QLabel *>().size()), rows->lastMade() + 1);
    checkCovered(c, *rows);

    // The column is as long as all thousand rows would make it.
    QVERIFY(c.host->height() > 1000 * 30);
    QCOMPARE(c.bar()->maximum(), c.scroll->widget()->height() - view);

    // Nothing is made twice while the view stays.
    const int before = rows->madeCount();
    rows->update();
    settle();
    QCOMPARE(rows->madeCount(), before);
}

void TestLazyRows::scrollingNeverShowsAGapOrMovesTheView_data()
{
    QTest::addColumn<int>("startAt");   // where the view starts, in thousandths of the range
    QTest::addColumn<int>("step");      // pixels per step; negative scrolls up
    QTest::addColumn<int>("steps");
    QTest::newRow("down from the top by a third of a screen") << 0 << 180 << 60;
    QTest::newRow("down by whole screens") << 0 << 560 << 40;
    QTest::newRow("up from the middle through rows never made") << 500 << -170 << 60;
    QTest::newRow("up from the end") << 1000 << -400 << 40;
}

void TestLazyRows::scrollingNeverShowsAGapOrMovesTheView()
{
    QFETCH(int, startAt);
    QFETCH(int, step);
    QFETCH(int, steps);
    Column c;
    auto rows = wordRows(c);
    rows->setItems(items(1000));
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    settle();
    c.bar()->setValue(c.bar()->maximum() * startAt / 1000);
    settle();
    checkCovered(*&c, *rows);

    int largest = 0;
    for (int i = 0; i < steps; ++i) {
        // A row in view, and where it stands on screen.
        const QList<QWidget *> made = rows->rows();
        QWidget *seen = nullptr;
        for (QWidget *row : made) {
            const int y = row->mapTo(c.scroll->viewport(), QPoint(0, 0)).y();
            if (y >= 0 && y < c.scroll->viewport()->height() / 2) {
                seen = row;
                break;
            }
        }
        const QPointer<QWidget> guard(seen);
        const int screenBefore = seen ? seen->mapTo(c.scroll->viewport(), QPoint(0, 0)).y() : 0;
        const int valueBefore = c.bar()->value();

        c.bar()->setValue(valueBefore + step);
        // Checked before the event loop runs: this is what the next paint shows.
        checkCovered(c, *rows);
        // The row moved on screen exactly as far as the view was asked to
        // scroll, though rows above it were measured meanwhile (the scroll
        // value makes up for them).
        const int requested = valueBefore + step;
        if (guard && requested >= 0 && requested <= c.bar()->maximum())
            QCOMPARE(guard->mapTo(c.scroll->viewport(), QPoint(0, 0)).y(), screenBefore - step);
        largest = std::max(largest, int(c.host->findChildren<QLabel *>().size()));
        settle();
        checkCovered(c, *rows);
    }
    // Never more than the view and a screen and a half either side.
    QVERIFY2(largest < 60, qPrintable(QString::number(largest)));
}

void TestLazyRows::newItemsKeepUnchangedRows()
{
    Column c;
    auto rows = wordRows(c);
    rows->setItems(items(1000));
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    settle();
    const QList<QWidget *> before = rows->rows();
    const int made = rows->madeCount();

    // The same items again: nothing is made.
    rows->setItems(items(1000));
    settle();
    QCOMPARE(rows->rows(), before);
    QCOMPARE(rows->madeCount(), made);

    // One item shows something else: that row alone is made again.
    rows->setItems(items(1000, 3));
    settle();
    QCOMPARE(rows->madeCount(), made + 1);
    QVERIFY(rows->rowAt(3) != before.at(3));
    QCOMPARE(rows->rowAt(4), before.at(4));
    checkCovered(c, *rows);

    // A new item in front: the others keep their rows a place further down.
    QList<ui::LazyRows::Item> more = items(1000, 3);
    more.prepend({QStringLiteral("new"), 0});
    rows->setItems(more);
    settle();
    QCOMPARE(rows->indexOf(QStringLiteral("new")), 0);
    QCOMPARE(rows->rowAt(5), before.at(4));
    QCOMPARE(rows->madeCount(), made + 2);
    checkCovered(c, *rows);

    // Items that went are let go.
    const QPointer<QWidget> gone = rows->rowAt(1);
    rows->setItems(items(0));
    settle();
    QVERIFY(!gone);
    QVERIFY(rows->rows().isEmpty());
    QCOMPARE(c.host->height(), 0);
}

void TestLazyRows::hiddenListLetsItsRowsGo()
{
    Column c;
    auto rows = wordRows(c);
    rows->setItems(items(200));
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    settle();
    const int height = c.host->height();
    QVERIFY(!rows->rows().isEmpty());

    c.scroll->hide();
    settle();
    QVERIFY(rows->rows().isEmpty());
    QVERIFY(c.host->findChildren<QLabel *>().isEmpty());
    QCOMPARE(rows->extent(), height);

    c.scroll->show();
    QTRY_VERIFY(!rows->rows().isEmpty());
    settle();
    checkCovered(c, *rows);
}

void TestLazyRows::rowWithAnOpenMenuOutlivesItsPlace()
{
    Column c;
    auto rows = wordRows(c);
    rows->setItems(items(50));
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    settle();
    const QPointer<QWidget> row = rows->rowAt(0);
    QVERIFY(row);

    // A menu of the row is up, as the row's context menu runs one; the list
    // changes meanwhile (an answer arrives inside the menu's loop).
    bool alive = false;
    {
        QMenu menu(row);
        menu.addAction(QStringLiteral("打开"));
        QTimer::singleShot(0, &menu, [&] {
            rows->setItems(items(50, 0));
            settle();
            alive = row && row->isHidden();
            menu.close();
        });
        menu.exec(c.window.mapToGlobal(QPoint(10, 10)));
    }
    QVERIFY(alive);
    QVERIFY(rows->rowAt(0) && rows->rowAt(0) != row);
    QTRY_VERIFY(!row);
}

void TestLazyRows::theListFollowsWhenTheColumnAboveGrows()
{
    Column c;
    auto rows = wordRows(c);
    rows->setItems(items(1000));
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    settle();
    c.bar()->setValue(5000);
    settle();
    checkCovered(c, *rows);

    // Something above the list grows by more than two screens.
    c.header->setFixedHeight(1600);
    QTRY_VERIFY(hostTop(c) > 1500);
    settle();
    checkCovered(c, *rows);
}

void TestLazyRows::horizontalStrip()
{
    Column c(Qt::Horizontal);
    int made = 0;
    ui::LazyRows rows(c.scroll, c.list, [&made](int index, QWidget *parent) {
        auto *button = new QLabel(QString::number(index), parent);
        button->setFixedSize(58, 92);
        ++made;
        return button;
    });
    QList<ui::LazyRows::Item> strip;
    for (int i = 0; i < 2000; ++i)
        strip.append({QString::number(i), 0});
    rows.setItems(strip);
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    settle();
    QCOMPARE(rows.extent(), 2000 * 58 + 1999 * 8);
    QCOMPARE(c.host->width(), rows.extent());
    QVERIFY(made < 40);

    QScrollBar *bar = c.scroll->horizontalScrollBar();
    for (int value : {20000, 60000, bar->maximum()}) {
        bar->setValue(value);
        const int left = bar->value() - c.host->mapTo(c.scroll->widget(), QPoint(0, 0)).x();
        const QList<QWidget *> made = rows.rows();
        QVERIFY(!made.isEmpty());
        QVERIFY(made.first()->x() <= left);
        QVERIFY(made.last()->geometry().right() + 1 >= std::min(c.host->width(), left + c.scroll->viewport()->width()));
        QCOMPARE(made.first()->x(), rows.offsetOf(rows.firstMade()));
        settle();
    }
    QVERIFY(int(c.host->findChildren<QLabel *>().size()) < 40);
}

void TestLazyRows::tabWalksTheListInOrder()
{
    Column c;
    ui::LazyRows rows(c.scroll, c.list, [](int index, QWidget *parent) {
        auto *button = new QPushButton(QString::number(index), parent);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setFixedHeight(40 + index % 3 * 20);
        return button;
    });
    rows.setItems(items(500));
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    settle();
    // Into the middle, then a few steps up, so rows are made above and below.
    c.bar()->setValue(c.bar()->maximum() / 2);
    settle();
    for (int i = 0; i < 5; ++i) {
        c.bar()->setValue(c.bar()->value() - 300);
        settle();
    }
    const auto indexOf = [](QPushButton *w) { return w ? w->text().toInt() : -1; };
    QWidget *start = rows.rows().at(rows.rows().size() / 2);
    start->setFocus();
    QCOMPARE(QApplication::focusWidget(), start);
    const int first = indexOf(static_cast<QPushButton *>(start));
    // Forward through far more rows than were made at first, then back.
    for (int step = 1; step <= 80; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(indexOf(focused), first + step);
        settle();
    }
    for (int step = 79; step >= -40; --step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(indexOf(focused), first + step);
        settle();
    }
}

LOOMERY_TEST_MAIN(TestLazyRows)
#include "tst_lazyrows.moc"
