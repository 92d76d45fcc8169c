/*
 * Checks the pieces of the game page without a main window: the header text composed from plain
 * values, the label that shortens it, and the widgets that buildGamePageWidgets() returns. The
 * header tests run from data rows, and the label is compared with the text function, so both must
 * agree on the full line. The page tests each build a page of their own through the Page helper,
 * which also deletes it.
 */
#include "support/testenv.h"

#include "story/presentation/dossierpanel.h"
#include "story/presentation/gameheader.h"
#include "story/presentation/gamepage.h"
#include "story/presentation/loadingoverlay.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTextBrowser>

// Lets the struct travel through the test data table, where values are stored by meta type. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(GameHeaderValues)

namespace {

// Title, day and time are fixed, so the rows differ only in preset, name and ending.
GameHeaderValues header(const QString &preset, const QString &name, bool finished = false, bool dead = false)
{
    GameHeaderValues v;
    v.title = QStringLiteral("雨夜");
    v.preset = preset;
    v.playerName = name;
    v.day = 2;
    v.period = QStringLiteral("晚上");
    v.clock = QStringLiteral("21:05");
    v.finished = finished;
    v.dead = dead;
    return v;
}

}  // namespace

class TestGamePage : public QObject
{
    Q_OBJECT

private slots:
    void headerText_data();
    void headerText();
    void headerLabelGivesWayFromTheTitle_data();
    void headerLabelGivesWayFromTheTitle();
    void pageStartsClosedAndEmpty();
    void overlayCoversThePage();

private:
    struct Page
    {
        Page()
            : widgets(buildGamePageWidgets(nullptr, QStringLiteral(".narr{}"), QStringLiteral(".sec{}")))
        {
            // The page is built without a parent, so nothing else would delete it. The pointers in
            // widgets that belong to the page are valid as long as root holds it.
            root.reset(widgets.page);
            widgets.page->resize(1000, 700);
        }
        GamePageWidgets widgets;
        std::unique_ptr<QWidget> root;
    };
};

// The name is trimmed and appears for the "glass" preset alone; a blank one leaves no separator
// behind. When a story is both finished and dead, the mark for dead wins.
void TestGamePage::headerText_data()
{
    QTest::addColumn<GameHeaderValues>("values");
    QTest::addColumn<QString>("text");
    QTest::newRow("glass with a name") << header("glass", " 阿青 ") << "雨夜 · 阿青        第 2 天 · 晚上 21:05";
    QTest::newRow("glass without a name") << header("glass", "  ") << "雨夜        第 2 天 · 晚上 21:05";
    QTest::newRow("other presets never show the name") << header("blank", "阿青") << "雨夜        第 2 天 · 晚上 21:05";
    QTest::newRow("finished") << header("blank", "", true) << "雨夜        第 2 天 · 晚上 21:05 · 完卷";
    QTest::newRow("dead") << header("blank", "", true, true) << "雨夜        第 2 天 · 晚上 21:05 · 终";
}

void TestGamePage::headerText()
{
    QFETCH(GameHeaderValues, values);
    QFETCH(QString, text);
    QCOMPARE(gameHeaderText(values), text);
}

void TestGamePage::headerLabelGivesWayFromTheTitle_data()
{
    QTest::addColumn<int>("spare");  // width beyond the tail, in pixels; -1: narrower than the tail
    QTest::addColumn<QString>("shownStart");
    QTest::newRow("room for all") << 10000 << QStringLiteral("雨夜书店的第七封信");
    QTest::newRow("room for part of the title") << 60 << QStringLiteral("雨");
    // The tail includes the gap after the title. With the title gone the gap goes too, so the
    // shown text begins directly with the day.
    QTest::newRow("room for the time only") << 0 << QStringLiteral("第 2 天 · 晚上 21:05");
    QTest::newRow("not even for the time") << -1 << QStringLiteral("第 2 天");
}

void TestGamePage::headerLabelGivesWayFromTheTitle()
{
    QFETCH(int, spare);
    QFETCH(QString, shownStart);
    GameHeaderValues values = header("blank", "");
    values.title = QStringLiteral("雨夜书店的第七封信");
    const GameHeaderParts parts = gameHeaderParts(values);
    GameHeaderLabel label;
    label.setHeader(parts);
    QCOMPARE(label.text(), gameHeaderText(values));
    // Measured in the label's own font, so the widths fit whichever font the machine has.
    const int tailWidth = label.fontMetrics().horizontalAdvance(parts.tail);
    // The row with -1 gets half the tail's width, so that even the day and time must be cut; the
    // others get the tail plus the spare pixels.
    label.resize(spare < 0 ? tailWidth / 2 : tailWidth + spare, 20);

    const QString shown = label.shownText();
    QVERIFY2(shown.startsWith(shownStart), qPrintable(shown));
    QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= label.width());
    // Trimmed, because the leading gap may be dropped along with the title.
    if (spare >= 0)
        QVERIFY(shown.endsWith(parts.tail.trimmed()));
    // It never asks for more than the time and an ellipsis.
    QVERIFY(label.minimumSizeHint().width() < tailWidth + label.fontMetrics().horizontalAdvance(QStringLiteral("雨夜")));
}

void TestGamePage::pageStartsClosedAndEmpty()
{
    Page page;
    const GamePageWidgets &w = page.widgets;
    QCOMPARE(w.page->objectName(), QStringLiteral("gamePage"));
    QVERIFY(w.chatHeader->text().isEmpty());
    QCOMPARE(w.chatHeader->textFormat(), Qt::PlainText);
    QVERIFY(!w.rewindButton->isEnabled());
    // The page is never shown here, so isVisible() would be false for everything; isHidden() tells
    // that the overlay itself is closed.
    QVERIFY(w.loadOverlay->isHidden());
    QCOMPARE(w.loadOverlay->parentWidget(), w.page);

    // Three panes: the dossier panel lies within the first. Both side panes have a width range,
    // and none can be dragged shut.
    QCOMPARE(w.splitter->count(), 3);
    QVERIFY(!w.splitter->childrenCollapsible());
    QCOMPARE(w.splitter->widget(0)->minimumWidth(), 230);
    QCOMPARE(w.splitter->widget(0)->maximumWidth(), 380);
    QCOMPARE(w.splitter->widget(2)->minimumWidth(), 280);
    QCOMPARE(w.splitter->widget(2)->maximumWidth(), 380);
    QVERIFY(w.splitter->widget(0)->isAncestorOf(w.dossierPane));

    // Links in the transcript and the state panel go nowhere.
    for (QTextBrowser *browser : {w.chatView, w.stateView}) {
        QVERIFY(browser->isReadOnly());
        QVERIFY(!browser->openLinks());
        QVERIFY(!browser->openExternalLinks());
        QVERIFY(!browser->document()->isUndoRedoEnabled());
    }
    // The two sheets given to the builder must not be swapped: the first belongs to the
    // transcript, the second to the state panel.
    QCOMPARE(w.chatView->document()->defaultStyleSheet(), QStringLiteral(".narr{}"));
    QCOMPARE(w.stateView->document()->defaultStyleSheet(), QStringLiteral(".sec{}"));
    QVERIFY(w.inputEdit->tabChangesFocus());
    QCOMPARE(w.inputEdit->height(), 76);
    QCOMPARE(w.sendButton->text(), QStringLiteral("说"));
}

void TestGamePage::overlayCoversThePage()
{
    Page page;
    LoadingOverlay *overlay = page.widgets.loadOverlay;
    page.widgets.page->show();
    // Once the page is visible, resize() delivers its resize event directly, so the overlay's
    // geometry can be compared without waiting.
    QVERIFY(QTest::qWaitForWindowExposed(page.widgets.page));
    page.widgets.page->resize(900, 640);
    QCOMPARE(overlay->geometry(), QRect(0, 0, 900, 640));  // hidden or not
    overlay->cover(QStringLiteral("标题"), QStringLiteral("副标题"));
    // Resized again with the overlay open, to show that it follows the page in this state as well.
    page.widgets.page->resize(1100, 720);
    QCOMPARE(overlay->geometry(), QRect(0, 0, 1100, 720));
    QCOMPARE(overlay->titleLabel()->text(), QStringLiteral("标题"));
}

LOOMERY_TEST_MAIN(TestGamePage)
#include "tst_gamepage.moc"
