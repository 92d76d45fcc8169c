/*
 * Tests the texts and the information dialog for saved stories without opening the main window.
 * Table rows feed story records into the text functions and compare whole strings, covering
 * left-out lines, default values and the shift from UTC to local time. The dialog tests build the
 * dialog directly, look up its labels by object name and its buttons by caption, and check what is
 * shown and which result a click gives. The time zone is set once before the tests, and the rows
 * with store times depend on it.
 */
#include "story/setup/savedstories.h"
#include "story/turn/storyclock.h"
#include "support/testenv.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <ctime>

class TestSavedStories : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void infoText_data();
    void infoText();
    void clockText_data();
    void clockText();
    void listAndDeleteTexts();
    void infoDialogShowsMarkupLiterally();
    void infoDialogButtons();
};

void TestSavedStories::initTestCase()
{
    // Store times are UTC; show them in a fixed zone eight hours ahead.
    qputenv("TZ", "CST-8");
    // In a POSIX TZ value the offset is what must be added to local time to reach UTC, so -8 means
    // eight hours ahead. tzset makes the C library take up the changed variable.
    tzset();
}

void TestSavedStories::infoText_data()
{
    QTest::addColumn<SessionInfo>("info");
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("expected");

    // A default record still gives day 1 and 19:30, which is minute 1170 of the day. Lines for
    // empty fields do not appear, but player, progress and message count do.
    SessionInfo bare;
    QTest::newRow("only the fixed lines") << bare << 0
                                          << "玩家 · 旅人\n进度 · 第 1 天 19:30\n对话 · 0 条";

    // Spaces, a tab and a newline count as empty, so no label appears without a value. Clock 65 is
    // one hour and five minutes, shown as 01:05.
    SessionInfo blanks;
    blanks.speaker = QStringLiteral("  ");
    blanks.profile = QStringLiteral("\n");
    blanks.world = QStringLiteral(" ");
    blanks.goal = QStringLiteral("\t");
    blanks.clock = 65;
    blanks.day = 3;
    QTest::newRow("blank texts leave their lines out") << blanks << 2
                                                       << "玩家 · 旅人\n进度 · 第 3 天 01:05\n对话 · 2 条";

    // Both times cross midnight: 18:30 UTC on 1 March is 02:30 on 2 March locally, and 23:59:59
    // becomes 07:59:59. The creation line shows the date alone, the update line drops the seconds,
    // and the separator may be a blank or a T.
    SessionInfo full;
    full.speaker = QStringLiteral("玻璃");
    full.profile = QStringLiteral("林一");
    full.world = QStringLiteral("新沪");
    full.goal = QStringLiteral("别让她走");
    full.day = 3;
    full.createdAt = QStringLiteral("2024-03-01 18:30:00");
    full.updatedAt = QStringLiteral("2024-03-01T23:59:59");
    QTest::newRow("everything, times in local time")
        << full << 12
        << "玩家 · 旅人\n角色 · 玻璃\n身份 · 林一\n世界 · 新沪\n放不下的事 · 别让她走\n进度 · 第 3 天 19:30\n"
           "对话 · 12 条\n建档 · 2024-03-02\n最近动笔 · 2024-03-02 07:59";

    // Text that does not parse as a time is shown rather than dropped. In the update time the T
    // still becomes a blank, hence "上周 某天".
    SessionInfo odd;
    odd.createdAt = QStringLiteral("很久以前");
    odd.updatedAt = QStringLiteral("上周T某天");
    QTest::newRow("times that are no store times") << odd << 0
                                                   << "玩家 · 旅人\n进度 · 第 1 天 19:30\n对话 · 0 条\n"
                                                      "建档 · 很久以前\n最近动笔 · 上周 某天";
}

void TestSavedStories::infoText()
{
    QFETCH(SessionInfo, info);
    QFETCH(int, messages);
    QFETCH(QString, expected);
    QCOMPARE(sessionInfoText(info, messages, QStringLiteral("旅人")), expected);
}

// The clock counts minutes since midnight, so 1170 is 19 * 60 + 30 and 1439 is the last minute of
// a day. Hours and minutes are padded to two digits.
void TestSavedStories::clockText_data()
{
    QTest::addColumn<int>("clock");
    QTest::addColumn<QString>("text");
    QTest::newRow("midnight") << 0 << "00:00";
    QTest::newRow("early") << 65 << "01:05";
    QTest::newRow("evening") << 1170 << "19:30";
    QTest::newRow("last minute") << 1439 << "23:59";
}

void TestSavedStories::clockText()
{
    QFETCH(int, clock);
    QFETCH(QString, text);
    QCOMPARE(turn::clockText(clock), text);
}

void TestSavedStories::listAndDeleteTexts()
{
    QCOMPARE(continueButtonText(QStringLiteral(" 雨港 ")), QStringLiteral("继续上次：雨港"));
    QCOMPARE(continueButtonText(QString()), QStringLiteral("继续上次：未命名的故事"));
    QCOMPARE(deleteSessionQuestion(QStringLiteral("雨港")),
             QStringLiteral("删除《雨港》？对话记录会一起删掉，不能恢复。"));
    QCOMPARE(deleteSessionQuestion(QStringLiteral("  ")),
             QStringLiteral("删除这段故事？对话记录会一起删掉，不能恢复。"));
}

void TestSavedStories::infoDialogShowsMarkupLiterally()
{
    // Titles and texts can come from an imported file: never render them as HTML.
    SessionInfo info;
    info.title = QStringLiteral("<b>x</b>");
    info.world = QStringLiteral("<img src=\"file:///etc/passwd\">");
    QWidget parent;
    QDialog *dialog = createSessionInfoDialog(&parent, info, 1, QStringLiteral("<i>旅人</i>"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("存档信息"));

    auto *title = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    auto *text = dialog->findChild<QLabel *>(QStringLiteral("saveInfoText"));
    // findChild returns null when no child has that name and type, so this must come before the
    // labels are used.
    QVERIFY(title && text);
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QCOMPARE(title->text(), QStringLiteral("<b>x</b>"));
    QVERIFY(text->text().contains(QStringLiteral("世界 · <img src=\"file:///etc/passwd\">")));
    QVERIFY(text->text().startsWith(QStringLiteral("玩家 · <i>旅人</i>")));
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
}

void TestSavedStories::infoDialogButtons()
{
    QWidget parent;
    // Each button gets a new dialog, because a click ends the dialog and sets its result.
    for (const QString &button : {QStringLiteral("关闭"), QStringLiteral("读取存档")}) {
        QDialog *dialog = createSessionInfoDialog(&parent, SessionInfo(), 0, QStringLiteral("旅人"));
        QPushButton *target = nullptr;
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b->text() == button)
                target = b;
        }
        QVERIFY(target);
        // Shown with show() instead of exec(), which would block here in its own event loop before
        // the click could be made.
        dialog->show();
        target->click();
        QCOMPARE(dialog->result(), button == QStringLiteral("读取存档") ? int(QDialog::Accepted)
                                                                        : int(QDialog::Rejected));
        delete dialog;
    }
}

LOOMERY_TEST_MAIN(TestSavedStories)
#include "tst_savedstories.moc"
