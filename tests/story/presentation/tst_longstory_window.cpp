#include "support/testenv.h"
#include "story/turn/turnwindow.h"

#include "story/presentation/storyportraits.h"
#include "theme/themestyle.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

using namespace turnwindow;

namespace {

// Every entry of the test stories says which one it is.
QString lineOf(int i)
{
    return QStringLiteral("第%1句话").arg(i);
}

// Every other reply has a speaker the story state does not know (老周),
// who shows a picture guessed from the name until one is recorded.
QString replyOf(int i)
{
    QString reply = QStringLiteral("【旁白】\n第%1段旁白，雨还在下。\n").arg(i);
    if (i % 4 == 1)
        reply += QStringLiteral("【老周】\n嗯。\n");
    return reply + QStringLiteral("【林晚】\n第%1段台词，你来得正好。").arg(i);
}

// The sources of the pictures the document shows, in order.
QStringList pictureSources(const QTextDocument *document)
{
    QStringList out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                out.append(it.fragment().charFormat().toImageFormat().name());
        }
    }
    return out;
}

// The entry numbers the transcript shows, in the order it shows them.
QList<int> shownEntries(const QString &transcript)
{
    static const QRegularExpression number(QStringLiteral("第(\\d+)(句话|段旁白)"));
    QList<int> out;
    for (QRegularExpressionMatchIterator it = number.globalMatch(transcript); it.hasNext();)
        out.append(it.next().captured(1).toInt());
    return out;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i < to; ++i)
        out.append(i);
    return out;
}

}  // namespace

// A long story on the game page: the transcript holds only its most recent
// part, brings older entries in front as the reader scrolls up and lets the
// oldest go again as a session grows; the turn engine's work at the end of
// the transcript lands where it belongs all the while.
class LongStoryWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingDrawsTheRecentPartOnce();
    void scrollingUpBringsOlderEntriesInOrder();
    void rewindAfterScrollingBack();
    void rebuildAndCardsAfterScrollingBack();
    void streamAndFinishAfterScrollingBack();
    void growingSessionLetsTheOldestGo();
    void themeSwitchKeepsTheWindow();

private:
    // A stored story of `messages` entries (an even number), player lines and
    // replies in turn, the last one the narrator's, opened in the window.
    void openLongStory(int messages);
    // Scrolls to the top until the transcript holds entries before `first`.
    void scrollUpPast(int first);
    // The view's top line: its text and where it stands in the viewport.
    std::pair<QString, int> topLine() const;
    int viewportTopOf(const QString &blockText) const;
    void playTurn(const QString &line, const QString &reply);

    Fixture f;
};

void LongStoryWindowTest::init()
{
    QVERIFY(f.start());
    // A small window, so a story of a few hundred entries is long.
    f.window->m_transcript.setWindow({40, 16});
}

void LongStoryWindowTest::cleanup()
{
    f.stop();
}

void LongStoryWindowTest::openLongStory(int messages)
{
    MainWindow &w = *f.window;
    // A long story: the turns played here never have to close it.
    const int id = f.newStory(QStringLiteral("long"));
    w.m_db.saveState(id, FakeRelay::defaultStateContent());
    for (int i = 0; i < messages; ++i)
        w.m_db.appendMessage(id, i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"), i % 2 ? replyOf(i) : lineOf(i));
    w.openSession(id);
    QCoreApplication::processEvents();
}

void LongStoryWindowTest::scrollUpPast(int first)
{
    MainWindow &w = *f.window;
    QScrollBar *bar = w.m_chatView->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bar->setValue(0);
            QCoreApplication::processEvents();
            return w.m_transcript.firstEntry() < first;
        }(),
        10000);
}

std::pair<QString, int> LongStoryWindowTest::topLine() const
{
    // The first line with words of its own at or below the viewport's top.
    const QTextBrowser *view = f.window->m_chatView;
    QTextBlock block = view->cursorForPosition(QPoint(view->viewport()->width() / 2, 20)).block();
    while (block.isValid() && shownEntries(block.text()).isEmpty())
        block = block.next();
    return {block.text(), view->cursorRect(QTextCursor(block)).top()};
}

int LongStoryWindowTest::viewportTopOf(const QString &blockText) const
{
    const QTextBrowser *view = f.window->m_chatView;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text() == blockText)
            return view->cursorRect(QTextCursor(block)).top();
    }
    return -100000;
}

void LongStoryWindowTest::playTurn(const QString &line, const QString &reply)
{
    f.relay->enqueue(streamed(reply));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(line);
    QVERIFY(f.waitIdle());
}

void LongStoryWindowTest::openingDrawsTheRecentPartOnce()
{
    MainWindow &w = *f.window;
    openLongStory(400);
    QCOMPARE(w.m_history.size(), 400);
    // The last 40 entries, nothing older and no opening card.
    QCOMPARE(w.m_transcript.firstEntry(), 360);
    QCOMPARE(shownEntries(f.transcript()), range(360, 400));
    QVERIFY(!f.transcript().contains(QStringLiteral("台词直接说")));
    // The rewind cuts at the last player line, the reply mark stands before
    // the last reply.
    QCOMPARE(w.m_rewindPos, w.m_transcript.entryPosition(398));
    QCOMPARE(w.m_replyInsertPos, w.m_transcript.entryPosition(399));
    QVERIFY(w.m_rewindPos > 0 && w.m_replyInsertPos > w.m_rewindPos);

    // The portraits the dossiers settle while the story opens were known
    // when it was drawn: nothing is drawn a second time.
    int changes = 0;
    connect(w.m_chatView->document(), &QTextDocument::contentsChange, this, [&changes] { ++changes; });
    QTest::qWait(300);
    QCOMPARE(changes, 0);
    QVERIFY(pictureSources(w.m_chatView->document()).contains(speakerImageSource(QStringLiteral("林晚"))));
}

void LongStoryWindowTest::scrollingUpBringsOlderEntriesInOrder()
{
    MainWindow &w = *f.window;
    openLongStory(200);
    QScrollBar *bar = w.m_chatView->verticalScrollBar();

    // Near the top, but not at it: the line there stays where it is while
    // the older entries come in front.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(w.m_transcript.firstEntry(), 160);
    bar->setValue(w.m_chatView->viewport()->height() / 2);
    const auto [text, top] = topLine();
    QVERIFY(!text.isEmpty());
    QTRY_VERIFY(w.m_transcript.firstEntry() < 160);
    QCOMPARE(w.m_transcript.firstEntry(), 160 - 16);
    QCOMPARE(viewportTopOf(text), top);
    QCOMPARE(shownEntries(f.transcript()), range(144, 200));

    // All the way up: every entry once, in order, and the opening card.
    scrollUpPast(1);
    QCOMPARE(w.m_transcript.firstEntry(), 0);
    QCOMPARE(shownEntries(f.transcript()), range(0, 200));
    QVERIFY(f.transcript().startsWith(QStringLiteral("雨夜书店")));
    QCOMPARE(w.m_rewindPos, w.m_transcript.entryPosition(198));
}

void LongStoryWindowTest::rewindAfterScrollingBack()
{
    MainWindow &w = *f.window;
    openLongStory(200);
    scrollUpPast(160 - 16);
    const QList<int> before = shownEntries(f.transcript());
    QVERIFY(before.first() < 160);

    w.rewriteLastTurn();
    QCOMPARE(w.m_history.size(), 198);
    QCOMPARE(w.m_inputEdit->toPlainText(), lineOf(198));
    // Exactly the last line and its reply went; the older part pulled in stays.
    QCOMPARE(shownEntries(f.transcript()), before.mid(0, before.size() - 2));
    QVERIFY(f.transcript().trimmed().endsWith(QStringLiteral("第197段台词，你来得正好。")));
}

void LongStoryWindowTest::rebuildAndCardsAfterScrollingBack()
{
    MainWindow &w = *f.window;
    openLongStory(200);
    w.appendDayEndNote(1);
    scrollUpPast(160);
    const int first = w.m_transcript.firstEntry();
    QScrollBar *bar = w.m_chatView->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const auto [text, top] = topLine();

    // A portrait becomes known: every row of the speaker shows it, the older
    // ones pulled in too, and the reader keeps their place.
    const QString zhou = speakerImageSource(QStringLiteral("老周"));
    QVERIFY(!pictureSources(w.m_chatView->document()).contains(zhou));
    QVERIFY(w.m_portraitBook.recordSpeakerPortrait(QStringLiteral("老周"), QStringLiteral(":/assets/portraits/m07.jpg")));
    w.rebuildChatWithPortraits();
    QCOMPARE(w.m_transcript.firstEntry(), first);
    QCOMPARE(viewportTopOf(text), top);
    QCOMPARE(shownEntries(f.transcript()), range(first, 200));
    const int zhouRows = int(f.transcript().count(QStringLiteral("嗯。")));
    QVERIFY(zhouRows > 10);
    QCOMPARE(int(pictureSources(w.m_chatView->document()).count(zhou)), zhouRows);
    // The day-end card stays after the last reply, where it was written.
    QVERIFY(f.transcript().indexOf(QStringLiteral("第 1 天结束")) > f.transcript().indexOf(QStringLiteral("第199段台词")));

    // A card written now goes at the end, and the rewind mark still finds
    // the last player line.
    w.appendSystemNote(QStringLiteral("（连接断了）"));
    QVERIFY(f.transcript().trimmed().endsWith(QStringLiteral("（连接断了）")));
    QCOMPARE(w.m_rewindPos, w.m_transcript.entryPosition(198));
    QTextCursor cursor(w.m_chatView->document());
    cursor.setPosition(w.m_rewindPos);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QVERIFY(cursor.selectedText().contains(lineOf(198)));
    QVERIFY(!cursor.selectedText().contains(QStringLiteral("第197段")));
}

void LongStoryWindowTest::streamAndFinishAfterScrollingBack()
{
    MainWindow &w = *f.window;
    openLongStory(200);
    scrollUpPast(160 - 16);

    const QString reply = QStringLiteral("【旁白】\n灯塔亮了。\n【林晚】\n走吧，信还在你手里吗？\n【旁白】\n风停了。");
    f.relay->enqueue(streamed(reply, 80));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(QStringLiteral("我们出发"));
    // The preview grows at the end while the reply arrives.
    QTRY_VERIFY(f.transcript().contains(QStringLiteral("灯塔亮了")));
    QVERIFY(w.m_busy);
    QVERIFY(f.transcript().indexOf(QStringLiteral("灯塔亮了")) > f.transcript().indexOf(QStringLiteral("我们出发")));
    QVERIFY(f.waitIdle());

    const QString transcript = f.transcript();
    QCOMPARE(transcript.count(QStringLiteral("灯塔亮了")), 1);
    QVERIFY(transcript.trimmed().endsWith(QStringLiteral("风停了。")));
    QVERIFY(transcript.indexOf(QStringLiteral("我们出发")) > transcript.indexOf(QStringLiteral("第199段台词")));
    QCOMPARE(w.m_history.size(), 202);

    // The finished turn can be taken back exactly.
    w.rewriteLastTurn();
    QCOMPARE(w.m_history.size(), 200);
    QVERIFY(f.transcript().trimmed().endsWith(QStringLiteral("第199段台词，你来得正好。")));
    QVERIFY(!f.transcript().contains(QStringLiteral("我们出发")));
}

void LongStoryWindowTest::growingSessionLetsTheOldestGo()
{
    MainWindow &w = *f.window;
    w.m_transcript.setWindow({24, 8});
    openLongStory(40);
    QCOMPARE(w.m_transcript.firstEntry(), 16);
    for (int turn = 0; turn < 5; ++turn)
        playTurn(lineOf(40 + 2 * turn), replyOf(41 + 2 * turn));
    QCOMPARE(w.m_history.size(), 50);

    // The document held more than one and a half windows: the oldest part
    // left, the most recent entries are all there, in order.
    const QList<int> shown = shownEntries(f.transcript());
    QVERIFY(w.m_transcript.firstEntry() > 16);
    QCOMPARE(shown, range(w.m_transcript.firstEntry(), 50));
    QVERIFY(shown.size() <= 24 + 12);

    // The marks moved with the blocks: the rewind takes back exactly the last turn.
    w.rewriteLastTurn();
    QCOMPARE(w.m_history.size(), 48);
    QCOMPARE(shownEntries(f.transcript()), shown.mid(0, shown.size() - 2));
}

void LongStoryWindowTest::themeSwitchKeepsTheWindow()
{
    MainWindow &w = *f.window;
    openLongStory(200);
    const QString before = f.transcript();
    w.applyTheme(QStringLiteral("starry"));
    QCOMPARE(w.m_chatView->document()->defaultStyleSheet(), chatStyleForTheme(QStringLiteral("starry")));
    QCOMPARE(f.transcript(), before);
    QCOMPARE(w.m_transcript.firstEntry(), 160);
    QCOMPARE(w.m_rewindPos, w.m_transcript.entryPosition(198));

    // After scrolling back, a switch draws the most recent part again.
    scrollUpPast(160);
    w.applyTheme(QStringLiteral("arcane"));
    QCOMPARE(f.transcript(), before);
    QCOMPARE(w.m_transcript.firstEntry(), 160);
    QTextCursor end(w.m_chatView->document());
    end.movePosition(QTextCursor::End);
    QVERIFY(w.m_chatView->viewport()->rect().contains(w.m_chatView->cursorRect(end)));
    QVERIFY(w.m_chatView->verticalScrollBar()->value() > 0);
}

LOOMERY_TEST_MAIN(LongStoryWindowTest)
#include "tst_longstory_window.moc"
