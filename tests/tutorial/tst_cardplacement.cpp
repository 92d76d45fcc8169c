/*
 * Feeds placeCard rows of overlay, card and target and compares the top-left corner it returns.
 * The rows fix the order of attempts: right of the target, left, above, below, then centred at the
 * top. They share a 16 pixel margin and an 18 pixel step from the target's edge.
 */
#include "support/testenv.h"
#include "tutorial/cardplacement.h"

class TestCardPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
};

void TestCardPlacement::placement_data()
{
    QTest::addColumn<QSize>("overlay");
    QTest::addColumn<QSize>("card");
    QTest::addColumn<QRect>("target");
    QTest::addColumn<QPoint>("expected");

    // A 1000 x 700 overlay and a 320 x 150 card: the card stays within
    // x 16..663 and y 16..533.
    const QSize big(1000, 700);
    const QSize card(320, 150);

    // QRect::right() is 100 + 200 - 1 = 299, and 18 more gives x 317. The target's middle row is
    // 219, less half the card's 150 gives y 144.
    QTest::newRow("right of the target, centred on it") << big << card << QRect(100, 200, 200, 40) << QPoint(317, 144);
    QTest::newRow("right, pulled down to the top margin") << big << card << QRect(100, 0, 200, 40) << QPoint(317, 16);
    QTest::newRow("right, pushed up from the bottom margin")
        << big << card << QRect(100, 660, 200, 40) << QPoint(317, 533);
    QTest::newRow("right, exactly at the far margin") << big << card << QRect(445, 200, 201, 40) << QPoint(663, 144);
    // The right side would need 646 + 18 = 664, past the limit of 663, so the card goes to 446 -
    // 18 - 320 = 108.
    QTest::newRow("one pixel too far right goes left") << big << card << QRect(446, 200, 201, 40) << QPoint(108, 144);
    QTest::newRow("left of the target") << big << card << QRect(700, 300, 200, 40) << QPoint(362, 244);
    QTest::newRow("left, exactly at the near margin") << big << card << QRect(354, 300, 300, 40) << QPoint(16, 244);
    QTest::newRow("above a wide target") << big << card << QRect(100, 400, 800, 100) << QPoint(339, 232);
    QTest::newRow("above, clamped to the left margin")
        << big << card << QRect(-400, 400, 1100, 100) << QPoint(16, 232);
    QTest::newRow("above, clamped to the right margin")
        << big << card << QRect(300, 400, 1100, 100) << QPoint(663, 232);
    QTest::newRow("below a full-width target near the top")
        << big << card << QRect(0, 30, 1000, 100) << QPoint(339, 147);
    // Above would start at 100 - 18 - 150 = -68 and below at 599 + 18 = 617, past 533.
    QTest::newRow("nowhere fits: centred at the top") << big << card << QRect(0, 100, 1000, 500) << QPoint(339, 16);
    QTest::newRow("no target: centred") << big << card << QRect() << QPoint(339, 274);
    // Centring gives x 149 - 160 = -11. The card can't fit between both margins, and the left one
    // wins.
    QTest::newRow("no target, overlay narrower than the card")
        << QSize(300, 200) << card << QRect() << QPoint(16, 24);
    QTest::newRow("no target, overlay lower than the card")
        << QSize(300, 100) << card << QRect() << QPoint(16, 16);
    // The highest y that fits is 179 - 16 - 150 = 13, less than the top margin, so 16 wins again.
    QTest::newRow("small overlay: beside clamps to the band")
        << QSize(600, 180) << card << QRect(20, 60, 200, 40) << QPoint(237, 16);
}

void TestCardPlacement::placement()
{
    QFETCH(QSize, overlay);
    QFETCH(QSize, card);
    QFETCH(QRect, target);
    QFETCH(QPoint, expected);
    QCOMPARE(placeCard(overlay, card, target), expected);
}

LOOMERY_TEST_MAIN(TestCardPlacement)
#include "tst_cardplacement.moc"
