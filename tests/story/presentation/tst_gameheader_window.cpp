// The game page's header row inside the window, styled as the program styles
// it: at the smallest window size every button, the day and the clock, and
// the input row are whole; a long title gives way.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "story/presentation/gameheader.h"
#include "support/testenv.h"
#include "theme/themestyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>

namespace {

const QString kLongTitle = QStringLiteral("雾港灯塔守夜人与失踪的第七封来信之谜");  // 20 characters

QRect inWindow(const QWidget *widget, const QWidget *window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The widget lies whole inside the window and is not covered by its parents'
// edges: every pixel of it can be seen.
bool wholeInWindow(const QWidget *widget, const QWidget *window)
{
    return widget->isVisible() && window->rect().contains(inWindow(widget, window))
           && widget->visibleRegion() == QRegion(widget->rect());
}

}  // namespace

class TestGameHeaderWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingIsCut_data();
    void nothingIsCut();
};

void TestGameHeaderWindow::init()
{
    testenv::clearSettings();
    modal::setResponder([](const modal::Request &) { return modal::Answer(); });
}

void TestGameHeaderWindow::cleanup()
{
    modal::setResponder({});
}

void TestGameHeaderWindow::nothingIsCut_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("ownLine");  // the header line sits under the buttons
    for (const char *theme : {"mist", "bookcase", "starry", "arcane"})
        QTest::addRow("%s, smallest window", theme) << QString::fromLatin1(theme) << QSize(860, 560) << true;
    QTest::newRow("mist, usual window") << QStringLiteral("mist") << QSize(1180, 820) << false;
}

void TestGameHeaderWindow::nothingIsCut()
{
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    QFETCH(bool, ownLine);
    QSettings().setValue(QStringLiteral("ui/theme"), theme);
    installThemeStyle(qApp, theme);
    QFont font(themeFontFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);

    MainWindow w;
    w.setMinimumSize(860, 560);
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.m_ui->stack->setCurrentWidget(w.m_gamePage);
    w.m_storyTitle = kLongTitle;
    w.m_titleInput->setText(kLongTitle);
    w.m_day = 12;
    w.m_clock = 23 * 60 + 45;
    w.updateHeader();
    w.m_rewindButton->setEnabled(true);
    QTRY_COMPARE(w.size(), size);

    for (QWidget *widget : std::initializer_list<QWidget *>{w.m_homeButton, w.m_newStoryButton, w.m_rewindButton,
                                                            w.m_chatHeader, w.m_inputEdit, w.m_sendButton}) {
        QTRY_VERIFY2(wholeInWindow(widget, &w), qPrintable(widget->objectName()));
    }
    for (QPushButton *button : {w.m_homeButton, w.m_newStoryButton, w.m_rewindButton, w.m_sendButton})
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    // Nothing of the header row overlaps: the buttons side by side, the line
    // beside or under them.
    QVERIFY(w.m_homeButton->geometry().right() < w.m_newStoryButton->geometry().left());
    QVERIFY(w.m_newStoryButton->geometry().right() < w.m_rewindButton->geometry().left());
    const QRect line = w.m_chatHeader->geometry();
    QVERIFY(ownLine ? line.top() > w.m_rewindButton->geometry().bottom()
                    : line.left() > w.m_rewindButton->geometry().right());
    QVERIFY(!inWindow(w.m_chatHeader, &w).intersects(inWindow(w.m_chatView, &w)));

    // The day and the clock are whole; the title gives way as needed.
    auto *header = qobject_cast<GameHeaderLabel *>(w.m_chatHeader);
    QVERIFY(header);
    const QString shown = header->shownText();
    QVERIFY2(shown.endsWith(QStringLiteral("        第 12 天 · 深夜 23:45")), qPrintable(shown));
    QVERIFY(header->fontMetrics().horizontalAdvance(shown) <= header->contentsRect().width());
    QVERIFY(shown.startsWith(kLongTitle.left(3)));
    QCOMPARE(w.m_chatHeader->text(), kLongTitle + QStringLiteral("        第 12 天 · 深夜 23:45"));
}

LOOMERY_TEST_MAIN(TestGameHeaderWindow)
#include "tst_gameheader_window.moc"
