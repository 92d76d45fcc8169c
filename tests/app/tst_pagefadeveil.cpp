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

// The largest difference of one colour channel between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            most = std::max({most, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                             std::abs(qBlue(p[col]) - qBlue(q[col]))});
        }
    }
    return most;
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
    QTest::addColumn<qreal>("opacity");
    QTest::newRow("mist, early") << "mist" << 0.2;
    QTest::newRow("mist, half way") << "mist" << 0.5;
    QTest::newRow("bookcase, half way") << "bookcase" << 0.5;
    QTest::newRow("starry, early") << "starry" << 0.15;
    QTest::newRow("arcane, late") << "arcane" << 0.85;
}

// The window's own stack and start page (a textured background in the
// painted themes, cards, text and buttons over it): the veil at cover
// 1 - a shows what the page at opacity a over its background shows.
void TestPageFadeVeil::looksAsThePageAtThatOpacity()
{
    QFETCH(QString, theme);
    QFETCH(qreal, opacity);
    installThemeStyle(qApp, theme);
    MainWindow window;
    window.resize(900, 640);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStackedWidget *stack = window.m_ui->stack;
    QWidget *page = window.m_startPage;
    stack->setCurrentWidget(page);
    QCoreApplication::processEvents();

    auto *effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(opacity);
    page->setGraphicsEffect(effect);
    const QImage withEffect = window.grab().toImage();
    page->setGraphicsEffect(nullptr);
    const QImage plain = window.grab().toImage();

    QPointer<PageFadeVeil> veil = PageFadeVeil::fadeIn(page, stack, 100000);
    QVERIFY(veil);
    veil->setCover(1.0 - opacity);
    QCOMPARE(veil->geometry(), page->rect());
    const QImage withVeil = window.grab().toImage();
    delete veil;

    withVeil.save("/tmp/fv-veil.png"); withEffect.save("/tmp/fv-effect.png"); plain.save("/tmp/fv-plain.png");
    QCOMPARE(withVeil.size(), withEffect.size());
    // The fade shows something between the background and the page.
    QVERIFY(largestDifference(withEffect, plain) > 20);
    // Rounding apart, the two are the same picture.
    QVERIFY2(largestDifference(withVeil, withEffect) <= 3,
             qPrintable(QString::number(largestDifference(withVeil, withEffect))));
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
    PageFadeVeil *veil = veils(window.m_mePage).first();
    QVERIFY(veil->isVisible());
    QVERIFY(veil->testAttribute(Qt::WA_TransparentForMouseEvents));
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
    QVERIFY(veils(window.m_mePage).first() != veil || veil->cover() > 0.9);

    QTRY_VERIFY_WITH_TIMEOUT(veils(window.m_mePage).isEmpty() && veils(window.m_startPage).isEmpty(), 3000);
    QVERIFY(!window.m_mePage->graphicsEffect());
    QVERIFY(!window.m_startPage->graphicsEffect());
}

LOOMERY_TEST_MAIN(TestPageFadeVeil)
#include "tst_pagefadeveil.moc"
