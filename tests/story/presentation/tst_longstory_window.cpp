#include "support/testenv.h"
#include "story/turn/turnwindow.h"

#include "account/playerdisplayname.h"
#include "story/presentation/storyportraits.h"
#include "story/setup/savedstories.h"
#include "story/setup/sessionfile.h"
#include "story/turn/turnhistory.h"
#include "story/turn/windowturnstate.h"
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

// Entry i of the test stories as stored: player lines and replies in turn,
// the last one the narrator's.
ChatMessage storedEntry(int i)
{
    return i % 2 ? ChatMessage{QStringLiteral("assistant"), replyOf(i)} : ChatMessage{QStringLiteral("user"), lineOf(i)};
}

}  // namespace

// A long story on the game page: opening reads and draws only its most recent
// part; scrolling up brings older entries in front (read from the store as
// the view nears them) and lets the newest go once the transcript holds a
// window and a page, scrolling down brings them back; the oldest go again as a
// session grows. The turn engine's work at the end of the transcript lands
// where it belongs all the while, and what needs the whole story (the model's
// history, the player-line count, a rewind, the save file, the story's
// information) sees all of it.
class LongStoryWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openingReadsAndDrawsTheRecentPart();
    void scrollingUpAndDownAgain();
    void rewindAfterScrollingBack_data();
    void rewindAfterScrollingBack();
    void rebuildAndCardsAfterScrollingBack();
    void streamAndFinishAfterScrollingBack();
    void growingSessionLetsTheOldestGo_data();
    void growingSessionLetsTheOldestGo();
    void themeSwitchKeepsTheWindow();
    void storyOfTenThousand();

private:
    // A stored story of `messages` entries (an even number), player lines and
    // replies in turn, the last one the narrator's, opened in the window.
    void openLongStory(int messages);
    // Waits until the transcript holds its whole window (or the whole story).
    void waitForWindow();
    // Scrolls to the top until the transcript holds entries before `first`,
    // and, when `settled`, the newest have left.
    void scrollUpPast(int first, bool settled = true);
    // Scrolls to the bottom until the transcript reaches the story's end.
    void scrollDownToTheEnd();
    // The view's top line: its text and where it stands in the viewport.
    std::pair<QString, int> topLine() const;
    int viewportTopOf(const QString &blockText) const;
    void playTurn(const QString &line, const QString &reply);

    static constexpr int kEntries = 40;
    static constexpr int kPage = 8;
    Fixture f;
};

void LongStoryWindowTest::init()
{
    QVERIFY(f.start());
    // A small window, so a story of a few hundred entries is long.
    f.window->m_transcript.setWindow({kEntries, kPage, 12});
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
    StoreTransaction writes(w.m_db);
    for (int i = 0; i < messages; ++i)
        w.m_db.appendMessage(id, storedEntry(i).role, storedEntry(i).content);
    QVERIFY(writes.commit());
    w.openSession(id);
}

void LongStoryWindowTest::waitForWindow()
{
    const TranscriptDocument &transcript = f.window->m_transcript;
    QTRY_VERIFY(transcript.firstEntry() == 0 || transcript.endEntry() - transcript.firstEntry() >= kEntries);
    QCoreApplication::processEvents();
}

void LongStoryWindowTest::scrollUpPast(int first, bool settled)
{
    MainWindow &w = *f.window;
    QScrollBar *bar = w.m_chatView->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (w.m_transcript.firstEntry() < first)
                return true;
            bar->setValue(0);
            QCoreApplication::processEvents();
            return w.m_transcript.firstEntry() < first;
        }(),
        10000);
    // The newest leave in a turn of their own.
    const TranscriptDocument::Window window = w.m_transcript.window();
    if (settled)
        QTRY_VERIFY(w.m_transcript.endEntry() - w.m_transcript.firstEntry() <= window.entries + window.page);
}

void LongStoryWindowTest::scrollDownToTheEnd()
{
    MainWindow &w = *f.window;
    QScrollBar *bar = w.m_chatView->verticalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (w.m_transcript.holdsEnd())
                return true;
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
            return w.m_transcript.holdsEnd();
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

void LongStoryWindowTest::openingReadsAndDrawsTheRecentPart()
{
    MainWindow &w = *f.window;
    openLongStory(400);
    // Only the newest part was read from the store; the rest is counted there.
    QCOMPARE(w.m_transcript.historySize(), 400);
    QVERIFY(w.m_history.size() < 100);
    QCOMPARE(w.m_unreadHistory.entries() + int(w.m_history.size()), 400);
    QCOMPARE(w.m_history.last().content, replyOf(399));
    QCOMPARE(storyProgressOf(w).playerLines, 200);
    // The most recent entries at once, the rest of the window a page a turn;
    // nothing older and no opening card.
    QCOMPARE(w.m_transcript.firstEntry(), 388);
    waitForWindow();
    QCOMPARE(w.m_transcript.firstEntry(), 400 - kEntries);
    QCOMPARE(shownEntries(f.transcript()), range(400 - kEntries, 400));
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

void LongStoryWindowTest::scrollingUpAndDownAgain()
{
    MainWindow &w = *f.window;
    openLongStory(200);
    waitForWindow();
    QScrollBar *bar = w.m_chatView->verticalScrollBar();
    const int firstRead = 200 - int(w.m_history.size());

    // Near the top, but not at it: the line there stays where it is while
    // the older entries come in front.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    QCOMPARE(w.m_transcript.firstEntry(), 160);
    bar->setValue(w.m_chatView->viewport()->height() / 2);
    const auto [text, top] = topLine();
    QVERIFY(!text.isEmpty());
    QTRY_VERIFY(w.m_transcript.firstEntry() < 160);
    QCOMPARE(w.m_transcript.firstEntry(), 160 - kPage);
    QCOMPARE(viewportTopOf(text), top);
    QCOMPARE(shownEntries(f.transcript()), range(160 - kPage, 200));

    // All the way up: the entries in order at every step, no more than a
    // window and a page of them once the newest have left, the store read
    // only as the view came near.
    bool readFromStore = false;
    while (w.m_transcript.firstEntry() > 0) {
        scrollUpPast(w.m_transcript.firstEntry());
        const int first = w.m_transcript.firstEntry();
        const int end = w.m_transcript.endEntry();
        QCOMPARE(shownEntries(f.transcript()), range(first, end));
        QVERIFY(w.m_unreadHistory.entries() <= first);
        readFromStore = readFromStore || first < firstRead;
    }
    QVERIFY(readFromStore);
    QVERIFY(f.transcript().startsWith(QStringLiteral("雨夜书店")));
    QVERIFY(!w.m_transcript.holdsEnd());
    QCOMPARE(w.m_transcript.endEntry(), kEntries + kPage);
    QCOMPARE(w.m_unreadHistory.entries(), 0);
    QCOMPARE(w.m_history.size(), 200);
    QCOMPARE(w.m_history.first().content, lineOf(0));

    // Down again near the bottom: the line there stays where it is while the
    // newer entries come after it and the oldest go.
    bar->setValue(bar->maximum() - w.m_chatView->viewport()->height() / 2);
    const auto [lowText, lowTop] = topLine();
    QTRY_VERIFY(w.m_transcript.firstEntry() > 0);
    QCOMPARE(viewportTopOf(lowText), lowTop);
    QCOMPARE(shownEntries(f.transcript()), range(w.m_transcript.firstEntry(), w.m_transcript.endEntry()));

    // Back at the story's end, the turn marks are found again.
    scrollDownToTheEnd();
    QCOMPARE(shownEntries(f.transcript()), range(w.m_transcript.firstEntry(), 200));
    QCOMPARE(w.m_rewindPos, w.m_transcript.entryPosition(198));
    QCOMPARE(w.m_replyInsertPos, w.m_transcript.entryPosition(199));
}

void LongStoryWindowTest::rewindAfterScrollingBack_data()
{
    QTest::addColumn<int>("scrollPast");
    QTest::addColumn<bool>("endLetGo");
    QTest::newRow("a page back") << 160 << false;
    QTest::newRow("far back, the end let go") << 100 << true;
}

void LongStoryWindowTest::rewindAfterScrollingBack()
{
    QFETCH(int, scrollPast);
    QFETCH(bool, endLetGo);
    MainWindow &w = *f.window;
    openLongStory(200);
    waitForWindow();
    scrollUpPast(scrollPast);
    QCOMPARE(w.m_transcript.holdsEnd(), !endLetGo);
    const QList<int> before = shownEntries(f.transcript());
    QVERIFY(w.m_sendButton->isEnabled());

    w.rewriteLastTurn();
    QCOMPARE(w.m_transcript.historySize(), 198);
    QCOMPARE(w.m_db.countMessages(w.m_sessionId), 198);
    QCOMPARE(w.m_inputEdit->toPlainText(), lineOf(198));
    QVERIFY(w.m_transcript.holdsEnd());
    QVERIFY(f.transcript().trimmed().endsWith(QStringLiteral("第197段台词，你来得正好。")));
    // Exactly the last line and its reply went; without the end let go, the
    // older part pulled in stays.
    const QList<int> shown = shownEntries(f.transcript());
    QCOMPARE(shown, range(shown.first(), 198));
    if (!endLetGo)
        QCOMPARE(shown, before.mid(0, before.size() - 2));
}

void LongStoryWindowTest::rebuildAndCardsAfterScrollingBack()
{
    MainWindow &w = *f.window;
    openLongStory(200);
    waitForWindow();
    w.appendDayEndNote(1);
    scrollUpPast(160);
    const int first = w.m_transcript.firstEntry();
    QVERIFY(w.m_transcript.holdsEnd());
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

    // Far back, the end and its cards let go, a card written then brings the
    // end back and goes after them.
    scrollUpPast(100);
    QVERIFY(!w.m_transcript.holdsEnd());
    QVERIFY(!f.transcript().contains(QStringLiteral("第 1 天结束")));
    w.appendSystemNote(QStringLiteral("（又断了）"));
    QVERIFY(w.m_transcript.holdsEnd());
    const QString transcript = f.transcript();
    QVERIFY(transcript.trimmed().endsWith(QStringLiteral("（又断了）")));
    QVERIFY(transcript.indexOf(QStringLiteral("第199段台词")) < transcript.indexOf(QStringLiteral("第 1 天结束")));
    QVERIFY(transcript.indexOf(QStringLiteral("第 1 天结束")) < transcript.indexOf(QStringLiteral("（连接断了）")));
    QCOMPARE(w.m_rewindPos, w.m_transcript.entryPosition(198));
}

void LongStoryWindowTest::streamAndFinishAfterScrollingBack()
{
    MainWindow &w = *f.window;
    openLongStory(200);
    waitForWindow();
    scrollUpPast(160 - kPage);

    const QString reply = QStringLiteral("【旁白】\n灯塔亮了。\n【林晚】\n走吧，信还在你手里吗？\n【旁白】\n风停了。");
    f.relay->enqueue(streamed(reply, 400));
    f.relay->enqueue(stateAnswer(FakeRelay::defaultStateContent()));
    f.send(QStringLiteral("我们出发"));
    // The preview grows at the end while the reply arrives, and the end stays
    // however far back the reader goes meanwhile.
    QTRY_VERIFY(f.transcript().contains(QStringLiteral("灯塔亮了")));
    QVERIFY(w.m_busy);
    QVERIFY(f.transcript().indexOf(QStringLiteral("灯塔亮了")) > f.transcript().indexOf(QStringLiteral("我们出发")));
    scrollUpPast(100, false);
    QVERIFY(w.m_busy);
    QTest::qWait(50);
    QVERIFY(w.m_transcript.holdsEnd());
    QVERIFY(f.waitIdle());

    const QString transcript = f.transcript();
    QCOMPARE(transcript.count(QStringLiteral("灯塔亮了")), 1);
    QVERIFY(transcript.trimmed().endsWith(QStringLiteral("风停了。")));
    QVERIFY(transcript.indexOf(QStringLiteral("我们出发")) > transcript.indexOf(QStringLiteral("第199段台词")));
    QCOMPARE(w.m_transcript.historySize(), 202);

    // Back at the bottom the end stays, though the document holds more than
    // the window: the reader is looking at it.
    QScrollBar *bar = w.m_chatView->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTest::qWait(200);
    QVERIFY(w.m_transcript.endEntry() - w.m_transcript.firstEntry() > kEntries + kPage);
    QVERIFY(w.m_transcript.holdsEnd());
    QVERIFY(f.transcript().trimmed().endsWith(QStringLiteral("风停了。")));

    // Once the reply is in, the end may go as the reader scrolls on, and the
    // finished turn can still be taken back exactly.
    scrollUpPast(w.m_transcript.firstEntry() - kPage);
    QVERIFY(!w.m_transcript.holdsEnd());
    w.rewriteLastTurn();
    QCOMPARE(w.m_transcript.historySize(), 200);
    QVERIFY(f.transcript().trimmed().endsWith(QStringLiteral("第199段台词，你来得正好。")));
    QVERIFY(!f.transcript().contains(QStringLiteral("我们出发")));
}

void LongStoryWindowTest::growingSessionLetsTheOldestGo_data()
{
    QTest::addColumn<int>("formats");
    QTest::newRow("formats kept") << 1000000;
    // The replies' previews leave formats behind: the transcript is drawn
    // afresh at the end now and then while the session goes on.
    QTest::newRow("drawn afresh as formats pile up") << 60;
}

void LongStoryWindowTest::growingSessionLetsTheOldestGo()
{
    QFETCH(int, formats);
    MainWindow &w = *f.window;
    w.m_transcript.setWindow({24, 8, 24, formats});
    openLongStory(40);
    QCOMPARE(w.m_transcript.firstEntry(), 16);
    for (int turn = 0; turn < 5; ++turn) {
        playTurn(lineOf(40 + 2 * turn), replyOf(41 + 2 * turn));
        QTest::qWait(20);
    }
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
    waitForWindow();
    const QString before = f.transcript();
    w.applyTheme(QStringLiteral("starry"));
    QCOMPARE(w.m_chatView->document()->defaultStyleSheet(), chatStyleForTheme(QStringLiteral("starry")));
    // The switch draws the most recent entries at once, the rest follows.
    QCOMPARE(w.m_transcript.firstEntry(), 188);
    waitForWindow();
    QCOMPARE(f.transcript(), before);
    QCOMPARE(w.m_transcript.firstEntry(), 160);
    QCOMPARE(w.m_rewindPos, w.m_transcript.entryPosition(198));

    // After scrolling back far, a switch draws the most recent part again.
    scrollUpPast(100);
    QVERIFY(!w.m_transcript.holdsEnd());
    w.applyTheme(QStringLiteral("arcane"));
    waitForWindow();
    QCOMPARE(f.transcript(), before);
    QCOMPARE(w.m_transcript.firstEntry(), 160);
    QCOMPARE(w.m_rewindPos, w.m_transcript.entryPosition(198));
    QTextCursor end(w.m_chatView->document());
    end.movePosition(QTextCursor::End);
    QVERIFY(w.m_chatView->viewport()->rect().contains(w.m_chatView->cursorRect(end)));
    QVERIFY(w.m_chatView->verticalScrollBar()->value() > 0);
}

void LongStoryWindowTest::storyOfTenThousand()
{
    MainWindow &w = *f.window;
    w.m_transcript.setWindow({});  // the program's own
    openLongStory(10000);
    QVERIFY(w.m_history.size() < 200);
    QCOMPARE(w.m_transcript.historySize(), 10000);
    QCOMPARE(storyProgressOf(w).playerLines, 5000);

    // A turn: the model hears the 24 entries before the line, as stored.
    const QString reply = QStringLiteral("【旁白】\n天亮了。");
    playTurn(QStringLiteral("我们走吧"), reply);
    QList<ChatMessage> whole;
    for (int i = 0; i < 10000; ++i)
        whole.append(storedEntry(i));
    const QList<ChatMessage> expected = turn::historyForModel(whole, true);
    const QJsonArray sent = messagesOf(f.narratorRequests().last());
    QCOMPARE(sent.size(), 1 + 24 + 1);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(contentOf(sent.at(1 + i)), expected.at(i).content);
    QCOMPARE(storyProgressOf(w).playerLines, 5001);
    QCOMPARE(w.m_db.countMessages(w.m_sessionId), 10002);

    // The rewind takes back exactly that turn.
    w.rewriteLastTurn();
    QCOMPARE(w.m_transcript.historySize(), 10000);
    QCOMPARE(w.m_db.countMessages(w.m_sessionId), 10000);
    QVERIFY(f.transcript().trimmed().endsWith(QStringLiteral("第9999段台词，你来得正好。")));

    // The save file and the story's information read the whole story from
    // the store.
    const QString path = QDir(testenv::rootDir()).filePath(QStringLiteral("long.liwan"));
    QString infoText;
    modal::setResponder([&](const modal::Request &request) {
        modal::Answer answer;
        answer.fileName = path;
        answer.button = QMessageBox::Ok;
        if (request.kind == modal::Kind::Dialog)
            infoText = request.dialog->findChild<QLabel *>(QStringLiteral("saveInfoText"))->text();
        return answer;
    });
    w.exportSessionToFile(w.m_sessionId);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<SessionFile> saved = parseSessionFile(file.readAll());
    QVERIFY(saved);
    QCOMPARE(saved->messages.size(), 10000);
    QCOMPARE(saved->messages.first().content, lineOf(0));
    QCOMPARE(saved->messages.last().content, replyOf(9999));

    w.showSessionInfo(w.m_sessionId);
    SessionInfo info;
    QVERIFY(w.m_db.loadSession(w.m_sessionId, info));
    QCOMPARE(infoText, sessionInfoText(info, 10000, playerDisplayName()));
}

LOOMERY_TEST_MAIN(LongStoryWindowTest)
#include "tst_longstory_window.moc"
