/*
 * Exercises the tutorial overlay on small pages built here: which card it shows, where it puts it,
 * what it paints, and when it reports the end of a tour. A test hands a list of steps to start(),
 * then clicks the card's buttons or sends keys and reads the labels, position or pixels. Expected
 * card positions come from placeCard(), so these tests check that the overlay passes it the right
 * sizes and rectangle, not the placement rule itself. The last tests cover scrollTargetIntoView()
 * on plain scroll areas, without an overlay.
 */
#include "support/testenv.h"
#include "tutorial/cardplacement.h"
#include "tutorial/targetscroll.h"
#include "tutorial/tutorialoverlay.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// A page with a plain grey ground and two widgets a tour can point at.
struct Host
{
    // Owns the other widgets as their parent, so the raw pointers below are valid for as long as
    // the page lives and need no delete.
    QWidget page;
    QWidget *first = nullptr;
    QWidget *second = nullptr;
    TutorialOverlay *overlay = nullptr;

    Host()
    {
        // The size matters to the tests: they compare the overlay's geometry with 900 by 600 and
        // pass the same size to placeCard().
        page.resize(900, 600);
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, QColor(200, 200, 200));
        page.setPalette(palette);
        // A plain child QWidget fills no background of its own, so the grey page shows through it.
        // The pixel checks inside the hole rely on that.
        first = new QWidget(&page);
        first->setGeometry(100, 100, 120, 40);
        second = new QWidget(&page);
        second->setGeometry(600, 400, 120, 40);
        overlay = new TutorialOverlay(&page);
        page.show();
        // Focus, geometry and painting are only dependable once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }

    QPushButton *button(const QString &text) const
    {
        for (QPushButton *b : overlay->card()->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        // Reached when no button has the text. Callers use the result directly, so the text must
        // match a label exactly.
        return nullptr;
    }
    QPushButton *next() const { return overlay->card()->findChild<QPushButton *>(QStringLiteral("tutorialNext")); }
    QString label(const char *name) const
    {
        return overlay->card()->findChild<QLabel *>(QLatin1String(name))->text();
    }
    // The spotlight rectangle of a widget on the page: its own rectangle grown by 8.
    static QRect hole(QWidget *w) { return w->geometry().adjusted(-8, -8, 8, 8); }
};

// Leaves out null widgets, so steps(first, nullptr) gives a tour of one step. Titles are numbered
// by their place in the resulting list and the before action is left empty.
QList<TutorialOverlay::Step> steps(QWidget *a, QWidget *b, QWidget *c = nullptr)
{
    QList<TutorialOverlay::Step> list;
    for (QWidget *w : {a, b, c}) {
        if (w)
            list.append({w, QStringLiteral("标题%1").arg(list.size() + 1), QStringLiteral("说明文字"), {}});
    }
    return list;
}

// Compares channel by channel. The small default tolerance absorbs the rounding of alpha blending,
// which can be off by a step or two from the integer arithmetic in the tests.
bool near(QRgb pixel, QColor expected, int tolerance = 3)
{
    const QColor c(pixel);
    return qAbs(c.red() - expected.red()) <= tolerance && qAbs(c.green() - expected.green()) <= tolerance
           && qAbs(c.blue() - expected.blue()) <= tolerance;
}

}  // namespace

class TestTutorialOverlay : public QObject
{
    Q_OBJECT

private slots:
    void buildsHiddenWithItsCard();
    void emptyTourStaysHiddenAndSilent();
    void oneStepTour();
    void middleStepOfThree();
    void previousAndNextWalkTheSteps();
    void endsEmitFinishedOnce_data();
    void endsEmitFinishedOnce();
    void hideByOwnerEmitsNothing();
    void beforeActionRunsAndSecondPassPlacesTheCard();
    void resizeKeepsCoveringAndMovesTheCard();
    void paintsDimHoleAndRing();
    void missingOrHiddenTargetDimsAllAndCentres();
    void scrollIntoView_data();
    void scrollIntoView();
    void scrollUsesOnlyTheNearestArea();
};

void TestTutorialOverlay::buildsHiddenWithItsCard()
{
    Host host;
    TutorialOverlay *overlay = host.overlay;
    QVERIFY(overlay->isHidden());
    QCOMPARE(overlay->objectName(), QStringLiteral("tutorialOverlay"));
    QCOMPARE(overlay->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(overlay->card()->objectName(), QStringLiteral("tutorialCard"));
    // Equal minimum and maximum widths mean that the width is fixed, so a long text can only make
    // the card taller. The body label has to wrap for that reason.
    QCOMPARE(overlay->card()->minimumWidth(), 320);
    QCOMPARE(overlay->card()->maximumWidth(), 320);
    QVERIFY(host.button(QStringLiteral("跳过")));
    QCOMPARE(host.button(QStringLiteral("跳过"))->objectName(), QStringLiteral("ghostButton"));
    QCOMPARE(host.button(QStringLiteral("上一步"))->objectName(), QStringLiteral("ghostButton"));
    QCOMPARE(host.next()->text(), QStringLiteral("下一步"));
    for (QPushButton *b : overlay->card()->findChildren<QPushButton *>())
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(overlay->card()->findChild<QLabel *>(QStringLiteral("tutorialBody"))->wordWrap());
}

void TestTutorialOverlay::emptyTourStaysHiddenAndSilent()
{
    Host host;
    QSignalSpy finished(host.overlay, &TutorialOverlay::finished);
    // With no steps there is nothing to end, so the signal must not be sent either, not even later
    // from the event loop.
    host.overlay->start({});
    QVERIFY(host.overlay->isHidden());
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
}

void TestTutorialOverlay::oneStepTour()
{
    Host host;
    QSignalSpy finished(host.overlay, &TutorialOverlay::finished);
    host.overlay->start(steps(host.first, nullptr));
    QVERIFY(host.overlay->isVisible());
    QCOMPARE(host.overlay->geometry(), QRect(0, 0, 900, 600));
    QVERIFY(host.overlay->hasFocus());
    QCOMPARE(host.label("tutorialStep"), QStringLiteral("1 / 1"));
    QCOMPARE(host.label("tutorialTitle"), QStringLiteral("标题1"));
    // The only step is also the last one, so the button already offers to finish, and there is
    // nothing to skip or go back to.
    QCOMPARE(host.next()->text(), QStringLiteral("完成"));
    QVERIFY(host.button(QStringLiteral("跳过"))->isHidden());
    QVERIFY(host.button(QStringLiteral("上一步"))->isHidden());
    host.next()->click();
    QVERIFY(host.overlay->isHidden());
    QCOMPARE(finished.count(), 1);
}

void TestTutorialOverlay::middleStepOfThree()
{
    Host host;
    host.overlay->start(steps(host.first, host.second, host.first));
    host.next()->click();
    // The index counts from 0 and the label from 1, so index 1 reads as 2 / 3.
    QCOMPARE(host.overlay->currentIndex(), 1);
    QCOMPARE(host.label("tutorialStep"), QStringLiteral("2 / 3"));
    QCOMPARE(host.next()->text(), QStringLiteral("下一步"));
    QVERIFY(!host.button(QStringLiteral("跳过"))->isHidden());
    QVERIFY(!host.button(QStringLiteral("上一步"))->isHidden());
}

void TestTutorialOverlay::previousAndNextWalkTheSteps()
{
    Host host;
    QStringList ran;
    QList<TutorialOverlay::Step> list = steps(host.first, host.second);
    // The actions are added to the list before it goes to start(), because showing the first step
    // already runs the first one.
    list[0].before = [&ran] { ran << QStringLiteral("first"); };
    list[1].before = [&ran] { ran << QStringLiteral("second"); };
    QSignalSpy finished(host.overlay, &TutorialOverlay::finished);
    host.overlay->start(list);
    host.next()->click();
    // The card has to move along with the step and be placed beside the second widget's spotlight.
    QCOMPARE(host.overlay->card()->pos(),
             placeCard(QSize(900, 600), host.overlay->card()->size(), Host::hole(host.second)));
    host.button(QStringLiteral("上一步"))->click();
    QCOMPARE(host.overlay->currentIndex(), 0);
    QCOMPARE(host.label("tutorialTitle"), QStringLiteral("标题1"));
    // The action of a step runs every time the step is shown, going back too.
    QCOMPARE(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("first")}));
    QCOMPARE(finished.count(), 0);
}

void TestTutorialOverlay::endsEmitFinishedOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("atStep");
    QTest::newRow("escape on the first step") << QStringLiteral("escape") << 0;
    QTest::newRow("escape on the last step") << QStringLiteral("escape") << 2;
    QTest::newRow("escape while a card button has the focus") << QStringLiteral("escape-on-button") << 1;
    QTest::newRow("skip") << QStringLiteral("skip") << 1;
    QTest::newRow("finish on the last step") << QStringLiteral("next") << 2;
}

void TestTutorialOverlay::endsEmitFinishedOnce()
{
    QFETCH(QString, how);
    QFETCH(int, atStep);
    Host host;
    QSignalSpy finished(host.overlay, &TutorialOverlay::finished);
    host.overlay->start(steps(host.first, host.second, host.first));
    for (int i = 0; i < atStep; ++i)
        host.next()->click();
    QCOMPARE(host.overlay->currentIndex(), atStep);

    if (how == QLatin1String("escape")) {
        QTest::keyClick(host.overlay, Qt::Key_Escape);
        // The tour is over after the first press, so this one must not send the signal again.
        QTest::keyClick(host.overlay, Qt::Key_Escape);  // a second press on the closed tour
    } else if (how == QLatin1String("escape-on-button")) {
        // The key goes to the button that has the focus. The button does not use Escape, so the
        // press has to travel up through its parents to reach the overlay.
        QPushButton *next = host.next();
        next->setFocus();
        QTest::keyClick(next, Qt::Key_Escape);
    } else if (how == QLatin1String("skip")) {
        host.button(QStringLiteral("跳过"))->click();
    } else {
        host.next()->click();
        host.next()->click();  // the hidden button clicked again in code
    }
    QCoreApplication::processEvents();
    QVERIFY(host.overlay->isHidden());
    // Exactly one signal for each way out: too few would leave the owner waiting, and two would
    // make it react to the end twice.
    QCOMPARE(finished.count(), 1);
}

void TestTutorialOverlay::hideByOwnerEmitsNothing()
{
    Host host;
    QSignalSpy finished(host.overlay, &TutorialOverlay::finished);
    host.overlay->start(steps(host.first, host.second));
    // A plain hide() is the owner's own decision and is not reported; the signal is reserved for a
    // tour ended from its card or by key.
    host.overlay->hide();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);

    // A new start begins again at the first step with the new list.
    host.overlay->start(steps(host.second, nullptr));
    QCOMPARE(host.overlay->currentIndex(), 0);
    QCOMPARE(host.label("tutorialStep"), QStringLiteral("1 / 1"));
}

void TestTutorialOverlay::beforeActionRunsAndSecondPassPlacesTheCard()
{
    // The step's action changes a layout; the target's new place is known
    // only once the layout has run, after the step was first drawn.
    QWidget page;
    page.resize(900, 600);
    auto *layout = new QVBoxLayout(&page);
    auto *top = new QWidget(&page);
    top->setFixedHeight(300);
    auto *target = new QWidget(&page);
    target->setFixedSize(200, 40);
    layout->addWidget(top);
    layout->addWidget(target);
    layout->addStretch(1);
    auto *overlay = new TutorialOverlay(&page);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Read after the page is shown, because the layout gives the target its place only then.
    const int oldY = target->y();

    bool ran = false;
    overlay->start({{target, QStringLiteral("标题"), QStringLiteral("说明"), [&] {
                         ran = true;
                         top->setFixedHeight(100);
                     }}});
    QVERIFY(ran);
    // Taken before the event loop runs, so it is still the place computed from the target's old
    // position.
    const QPoint firstPlace = overlay->card()->pos();
    // The action makes the widget above 200 px shorter, from 300 to 100, so the target moves up by
    // the same amount once the layout has run.
    QTRY_COMPARE(target->y(), oldY - 200);
    const QPoint settled = placeCard(overlay->size(), overlay->card()->size(), target->geometry().adjusted(-8, -8, 8, 8));
    QTRY_COMPARE(overlay->card()->pos(), settled);
    // Shows that the second pass was needed: had both places been equal, the wait above would pass
    // without the card ever moving.
    QVERIFY(firstPlace != settled);
}

void TestTutorialOverlay::resizeKeepsCoveringAndMovesTheCard()
{
    Host host;
    host.overlay->start(steps(host.second, nullptr));
    const QPoint before = host.overlay->card()->pos();
    host.page.resize(1200, 800);
    // Lets the events caused by the resize run before the geometry is read.
    QCoreApplication::processEvents();
    QCOMPARE(host.overlay->geometry(), QRect(0, 0, 1200, 800));
    const QPoint expected = placeCard(QSize(1200, 800), host.overlay->card()->size(), Host::hole(host.second));
    QCOMPARE(host.overlay->card()->pos(), expected);
    // Makes sure the new size really calls for another place, since otherwise a card that stayed
    // put would pass too.
    QVERIFY(expected != before);
}

void TestTutorialOverlay::paintsDimHoleAndRing()
{
    Host host;
    host.overlay->start(steps(host.first, nullptr));
    QCoreApplication::processEvents();
    const QImage shot = host.page.grab().toImage();
    const QRect hole = Host::hole(host.first);  // (92, 92) to (235, 155)
    const QColor grey(200, 200, 200);
    // The dim layer is (16, 22, 30) at alpha 150 over the grey ground.
    const QColor dimmed(200 * 105 / 255 + 16 * 150 / 255, 200 * 105 / 255 + 22 * 150 / 255,
                        200 * 105 / 255 + 30 * 150 / 255);
    QVERIFY(near(shot.pixel(hole.center()), grey));
    // 12 px in from the corner both ways is already past the rounding and the ring, so the plain
    // ground has to show.
    QVERIFY(near(shot.pixel(hole.left() + 12, hole.top() + 12), grey));
    // These two points lie far from the hole and must also stay clear of the card, or they would
    // show its colour instead of the dim layer.
    QVERIFY(near(shot.pixel(40, 500), dimmed));
    QVERIFY(near(shot.pixel(850, 30), dimmed));
    // The hole is rounded: its bounding box's corner stays dimmed.
    QVERIFY(near(shot.pixel(hole.topLeft()), dimmed, 15));
    // The white ring sits on the hole's edge.
    QVERIFY(QColor(shot.pixel(hole.left(), hole.center().y())).lightness() > 220);
    QVERIFY(QColor(shot.pixel(hole.center().x(), hole.bottom())).lightness() > 220);
}

void TestTutorialOverlay::missingOrHiddenTargetDimsAllAndCentres()
{
    Host host;
    host.first->hide();
    // The target is hidden before the tour starts, so the step has no spotlight. An empty
    // rectangle makes placeCard() centre the card.
    host.overlay->start(steps(host.first, nullptr));
    QCoreApplication::processEvents();
    const QImage shot = host.page.grab().toImage();
    const QColor dimmed(200 * 105 / 255 + 16 * 150 / 255, 200 * 105 / 255 + 22 * 150 / 255,
                        200 * 105 / 255 + 30 * 150 / 255);
    QVERIFY(near(shot.pixel(Host::hole(host.first).center()), dimmed));
    QCOMPARE(host.overlay->card()->pos(), placeCard(QSize(900, 600), host.overlay->card()->size(), QRect()));

    // A target deleted during the tour reads as none.
    host.overlay->start(steps(host.second, host.first));
    delete host.second;
    host.second = nullptr;
    // One pixel is enough to make the overlay place its card again, which is when it has to notice
    // that the target is gone.
    host.page.resize(901, 600);
    QCoreApplication::processEvents();
    QCOMPARE(host.overlay->card()->pos(), placeCard(QSize(901, 600), host.overlay->card()->size(), QRect()));
}

void TestTutorialOverlay::scrollIntoView_data()
{
    QTest::addColumn<int>("startValue");
    QTest::addColumn<int>("targetTop");
    QTest::addColumn<int>("expectedValue");
    // A viewport 200 high, a target 40 high.
    QTest::newRow("10 px below the top: up by 18") << 500 << 510 << 482;
    QTest::newRow("above the viewport") << 500 << 300 << 272;
    QTest::newRow("exactly 28 below the top: stays") << 500 << 528 << 500;
    QTest::newRow("inside: stays") << 500 << 600 << 500;
    QTest::newRow("bottom exactly 28 above the bottom: stays") << 500 << 632 << 500;
    // The target ends at 650 + 40 = 690, and the lowest allowed line is 200 - 28 = 172 below the
    // viewport's top, so the value becomes 690 - 172 = 518.
    QTest::newRow("too low: down to 28 above the bottom") << 500 << 650 << 518;
    // 5 - 28 would be -23, which the scroll bar cannot take.
    QTest::newRow("near the start: limited to 0") << 0 << 5 << 0;
    // The target ends at 1995, which would call for 1995 - 172 = 1823, but 2000 px of content in a
    // 200 px viewport can scroll no further than 1800.
    QTest::newRow("near the end: limited to the maximum") << 1800 << 1955 << 1800;
}

void TestTutorialOverlay::scrollIntoView()
{
    QFETCH(int, startValue);
    QFETCH(int, targetTop);
    QFETCH(int, expectedValue);
    QScrollArea area;
    // No frame and no horizontal bar, so the viewport is exactly as high as the area. The numbers
    // in the rows depend on those 200 px.
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(300, 200);
    auto *content = new QWidget;
    content->resize(280, 2000);
    auto *row = new QWidget(content);
    auto *target = new QPushButton(QStringLiteral("目标"), row);
    // The target lies inside a row and not directly in the content. The row starts 10 px higher
    // and the target 10 px down in it, so the target's top is at targetTop in the content only if
    // the position is mapped through its parents.
    row->setGeometry(0, targetTop - 10, 200, 60);
    target->setGeometry(0, 10, 100, 40);
    area.setWidget(content);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(area.viewport()->height(), 200);
    area.verticalScrollBar()->setValue(startValue);
    // The scroll bar limits what it is given, so this confirms that its range was ready and the
    // row really starts where it says.
    QCOMPARE(area.verticalScrollBar()->value(), startValue);

    scrollTargetIntoView(target);
    QCOMPARE(area.verticalScrollBar()->value(), expectedValue);
}

void TestTutorialOverlay::scrollUsesOnlyTheNearestArea()
{
    QScrollArea outer;
    outer.setFrameShape(QFrame::NoFrame);
    outer.resize(300, 200);
    auto *outerContent = new QWidget;
    outerContent->resize(280, 1000);
    auto *inner = new QScrollArea(outerContent);
    inner->setFrameShape(QFrame::NoFrame);
    inner->setGeometry(0, 0, 260, 150);
    auto *innerContent = new QWidget;
    innerContent->resize(240, 1000);
    auto *target = new QWidget(innerContent);
    // Both areas are ancestors of this target, but only the inner one may move.
    target->setGeometry(0, 600, 100, 40);
    inner->setWidget(innerContent);
    outer.setWidget(outerContent);
    outer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&outer));
    // Puts the inner area, which is only 150 high, out of sight at the top. A call that also
    // scrolled the outer area would change this value.
    outer.verticalScrollBar()->setValue(300);

    scrollTargetIntoView(target);
    // The same rule as for a target that is too low, with a viewport of 150: 640 - 122 = 518.
    QCOMPARE(inner->verticalScrollBar()->value(), 600 + 40 - (150 - 28));
    QCOMPARE(outer.verticalScrollBar()->value(), 300);

    scrollTargetIntoView(nullptr);  // nothing to do, nothing breaks
    // A child of the scroll area itself and not of its scrolled content. The call only has to
    // return.
    auto *loose = new QWidget(&outer);
    scrollTargetIntoView(loose);
}

LOOMERY_TEST_MAIN(TestTutorialOverlay)
#include "tst_tutorialoverlay.moc"
