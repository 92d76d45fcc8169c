/*
 * Checks the main window's geometry and key rules by calling the rule functions directly, without
 * building a window. Qt Test runs each data function first and then the matching test once per
 * row; two further tests call the rules straight away. Expected values are literal numbers, so a
 * change in rounding or clamping fails a named row. The tests share no state and do not depend on
 * their order.
 */
#include "app/layoutrules.h"
#include "app/windowgeometry.h"
#include "support/testenv.h"

// A Q_OBJECT class in a source file needs the .moc include at the end, or its meta-object code is
// never built.
class TestFrameRules : public QObject
{
    Q_OBJECT

private slots:
    void initialPlacement_data();
    void initialPlacement();
    void heroBannerHeight_data();
    void heroBannerHeight();
    void navDot();
    void bannerPlacement();
    void sendKeys_data();
    void sendKeys();
};

void TestFrameRules::initialPlacement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("topLeft");
    // QRect::center() rounds down: (0 + 1919) / 2 = 959, and 959 - 1180 / 2 = 369.
    QTest::newRow("1920x1040") << QRect(0, 0, 1920, 1040) << QSize(1180, 820) << QPoint(369, 109);
    QTest::newRow("1000x700") << QRect(0, 0, 1000, 700) << QSize(900, 630) << QPoint(49, 34);
    // The minimum size later makes this window 860 x 560; the position still
    // comes from the computed 810 x 540.
    QTest::newRow("900x600") << QRect(0, 0, 900, 600) << QSize(810, 540) << QPoint(44, 29);
    // The screen's origin carries over: (1920 + 3839) / 2 = 2879, less 590 gives 2289.
    QTest::newRow("offset screen") << QRect(1920, 40, 1920, 1040) << QSize(1180, 820) << QPoint(2289, 149);
}

void TestFrameRules::initialPlacement()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    const WindowPlacement placement = initialWindowPlacement(available);
    QCOMPARE(placement.size, size);
    QCOMPARE(placement.topLeft, topLeft);
}

void TestFrameRules::heroBannerHeight_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // A quarter of the width: 630 / 4 = 157.5, which must round up to 158.
    QTest::newRow("630 rounds half up") << 630 << 158;
    QTest::newRow("640") << 640 << 160;
    QTest::newRow("600 floors at 158") << 600 << 158;
    QTest::newRow("0") << 0 << 158;
    QTest::newRow("1000") << 1000 << 250;
}

void TestFrameRules::heroBannerHeight()
{
    QFETCH(int, width);
    QFETCH(int, height);
    // The leading :: reaches the free function; inside the class the plain name means this test
    // slot.
    QCOMPARE(::heroBannerHeight(width), height);
}

void TestFrameRules::navDot()
{
    // The dot sits 12 pixels left of the tab's right edge, but 8 - 12 would be negative, so x
    // stops at 0.
    QCOMPARE(navDotPosition(8), QPoint(0, 5));
    QCOMPARE(navDotPosition(100), QPoint(88, 5));
}

void TestFrameRules::bannerPlacement()
{
    // The odd width leaves (801 - 400) / 2 = 200.5, cut to 200.
    const QRect host(100, 50, 801, 600);
    QCOMPARE(chatBannerPosition(host, QSize(400, 60), true), QPoint(100 + 200, 62));
    // The false case puts the banner above the host, its own height plus 12 away, here at y = -22.
    QCOMPARE(chatBannerPosition(host, QSize(400, 60), false), QPoint(300, 50 - 60 - 12));
}

void TestFrameRules::sendKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("sends");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    // Shift decides even when the keypad flag is set beside it.
    QTest::newRow("Shift+Enter") << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << false;
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
}

void TestFrameRules::sendKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, sends);
    QCOMPARE(isSendKey(key, Qt::KeyboardModifiers(modifiers)), sends);
}

LOOMERY_TEST_MAIN(TestFrameRules)
#include "tst_framerules.moc"
