#include "app/mainwindow.h"
#include "app/pagefadeveil.h"
#include "support/testenv.h"
#include "theme/themestyle.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

struct Difference
{
    int largest = 0;      // of one colour channel
    double beyondRounding = 0;  // the share of pixels that differ by more than 3 in a channel
};

Difference differenceOf(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Difference difference;
    qint64 beyond = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int most = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                       std::abs(qBlue(p[col]) - qBlue(q[col]))});
            difference.largest = std::max(difference.largest, most);
            if (most > 3)
                ++beyond;
        }
    }
    difference.beyondRounding = double(beyond) / std::max<qint64>(1, qint64(x.width()) * x.height());
    return difference;
}

}  // namespace

// The page fade: what it shows part way, and what it leaves.
class TestPageFadeVeil : public QObject
{
    Q_OBJECT

private slots:
    void init() { testenv::clearSettings(); }
    void looksAsThePageAtThatOpacity_data();
    void looksAsThePageAtThatOpacity();
    void windowFadeEndsWithNothingLeft();
};

void TestPageFadeVeil::looksAsThePageAtThatOpacity_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("page");
    QTest::addColumn<qreal>("opacity");
    QTest::newRow("mist, start page, early") << "mist" << "start" << 0.2;
    QTest::newRow("mist, start page, half way") << "mist" << "start" << 0.5;
    QTest::newRow("mist, me page, half way") << "mist" << "me" << 0.5;
    QTest::newRow("bookcase, start page, half way") << "bookcase" << "start" << 0.5;
    QTest::newRow("bookcase, me page, early") << "bookcase" << "me" << 0.25;
    QTest::newRow("starry, start page, early") << "starry" << "start" << 0.15;
    QTest::newRow("starry, messages page, half way") << "starry" << "messages" << 0.5;
    QTest::newRow("arcane, start page, late") << "arcane" << "start" << 0.85;
}

// The window's own stack and pages (the start page with the stack's own
// textured background in the painted themes, the others with a plain one;
// cards, text and buttons over them): the veil at cover 1 - a shows what the
// page at opacity a over the stack's background shows.
void TestPageFadeVeil::looksAsThePageAtThatOpacity()
{
    QFETCH(QString, theme);
    QFETCH(QString, page);
    QFETCH(qreal, opacity);
    installThemeStyle(qApp, theme);
    MainWindow window;
    window.resize(900, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStackedWidget *stack = window.m_ui->stack;
    QWidget *shown = page == QLatin1String("me") ? window.m_mePage
                     : page == QLatin1String("messages") ? window.m_messagesPage
                                                         : window.m_startPage;
    QVERIFY(shown);
    stack->setCurrentWidget(shown);
    QCoreApplication::processEvents();

    auto *effect = new QGraphicsOpacityEffect(shown);
    effect->setOpacity(opacity);
    shown->setGraphicsEffect(effect);
    const QImage withEffect = window.grab().toImage();
    shown->setGraphicsEffect(nullptr);
    const QImage plain = window.grab().toImage();

    QPointer<PageFadeVeil> veil = PageFadeVeil::fadeIn(shown, stack, 100000);
    QVERIFY(veil);
    veil->setCover(1.0 - opacity);
    QCOMPARE(veil->geometry(), shown->rect());
    const QImage withVeil = window.grab().toImage();
    delete veil;

    QCOMPARE(withVeil.size(), withEffect.size());
    // The fade shows something between the background and the page.
    QVERIFY(differenceOf(withEffect, plain).largest > 20);
    // Rounding apart the two are the same picture, but for the edges of
    // text: drawn into the effect's transparent picture, their smoothing
    // differs a little from text drawn straight onto the page.
    const Difference difference = differenceOf(withVeil, withEffect);
    QVERIFY2(difference.largest <= 24 && difference.beyondRounding < 0.005,
             qPrintable(QStringLiteral("largest %1, beyond rounding %2")
                            .arg(difference.largest)
                            .arg(difference.beyondRounding)));
    installThemeStyle(qApp, QStringLiteral("mist"));
}

// Through the window: the veil lies over the new page above its other
// children, lets clicks through, and goes when the fade is over; a second
// fade onto the page replaces a veil still on it.
void TestPageFadeVeil::windowFadeEndsWithNothingLeft()
{
    MainWindow window;
    window.resize(900, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.fadeToPage(window.m_mePage);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_mePage);
    const auto veils = [&](QWidget *page) {
        return page->findChildren<PageFadeVeil *>(QString(), Qt::FindDirectChildrenOnly);
    };
    QCOMPARE(veils(window.m_mePage).size(), 1);
    QPointer<PageFadeVeil> veil = veils(window.m_mePage).first();
    QVERIFY(veil->isVisible());
    QVERIFY(veil->testAttribute(Qt::WA_TransparentForMouseEvents));
    // What a click at a button of the page reaches is the button.
    QPushButton *button = nullptr;
    for (QPushButton *candidate : window.m_mePage->findChildren<QPushButton *>()) {
        if (candidate->isVisible() && !button)
            button = candidate;
    }
    QVERIFY(button);
    const QPoint middle = button->mapTo(&window, button->rect().center());
    QCOMPARE(window.childAt(middle), button);
    QCOMPARE(window.m_mePage->children().last(), veil);
    QVERIFY(!window.m_mePage->graphicsEffect());

    // A child added to the page while the fade runs stays under the veil.
    auto *late = new QLabel(QStringLiteral("后来的"), window.m_mePage);
    late->show();
    QCOMPARE(window.m_mePage->children().last(), veil);

    // Away and back while the first fade still runs: one veil, the new one.
    window.fadeToPage(window.m_startPage);
    window.fadeToPage(window.m_mePage);
    QCOMPARE(veils(window.m_mePage).size(), 1);
    QVERIFY(!veil);
    QVERIFY(veils(window.m_mePage).first()->cover() > 0.5);

    QTRY_VERIFY_WITH_TIMEOUT(veils(window.m_mePage).isEmpty() && veils(window.m_startPage).isEmpty(), 3000);
    QVERIFY(!window.m_mePage->graphicsEffect());
    QVERIFY(!window.m_startPage->graphicsEffect());
}

LOOMERY_TEST_MAIN(TestPageFadeVeil)
#include "tst_pagefadeveil.moc"
