/*
 * Runs the saved-story features through a real MainWindow: the list's menu, the information
 * dialog, deletion, export and import. Each test creates its own window and puts stories straight
 * into the window's database, then calls the window's handlers. Dialogs are answered by the
 * fixture's responder, so a test sets the menu choice, file path or button before the call and
 * reads the recorded requests afterwards. The outcome is checked in those requests, in the
 * window's members and in the database.
 */
#include "account/playerdisplayname.h"
#include "story/setup/sessionfile.h"
#include "story/turn/rollback.h"
#include "support/testenv.h"
#include "windowfixture.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include <memory>

using setupwindow::Fixture;

// The saved stories through the window: the Me page list's menu, the
// information dialog, deletion (of the open story too), and save files out
// and back in through the file dialogs.
class TestSavedStoriesWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function, and around each data row of a
    // table-driven one.
    void init();
    void cleanup();

    void saveMenuOnAStoryAndOnEmptySpace();
    void informationDialogOpensTheStory();
    void informationOfAVanishedStory();
    void deletingAnotherStoryLeavesTheOpenOne();
    void deletingTheOpenStoryLeavesNothingBehind();
    void exportThenImportGivesTheSameStory();
    void hostileFileStoresNothing_data();
    void hostileFileStoresNothing();
    void mistypedValuesTakeTheirDefaults_data();
    void mistypedValuesTakeTheirDefaults();
    void longImportShowsItsProgress_data();
    void longImportShowsItsProgress();
    void failedWriteIsReported();
    void cancelledDialogsDoNothing();

private:
    // Made in init and released in cleanup, so answers and recorded requests do not carry over
    // from one test to the next.
    std::unique_ptr<Fixture> m_fx;
    // Lives as long as the test object, so files written by one test are still there in the next.
    // Tests use their own file names or overwrite what they find.
    QTemporaryDir m_dir;
};

namespace {

// The values are picked to be awkward to carry around: a title with characters that cannot stand
// in a file name, a line break in the persona, JSON inside a string, and clock 0, which is
// midnight and must not be taken for a missing value.
SessionInfo sampleStory()
{
    SessionInfo info;
    info.title = QStringLiteral("雨/夜:港");
    info.profile = QStringLiteral("阿澈");
    info.preset = QStringLiteral("custom");
    info.speaker = QStringLiteral("林晚");
    info.persona = QStringLiteral("一个替人写遗书的代笔人。\n年龄：33");
    info.world = QStringLiteral("永远下雨的港城。");
    info.goal = QStringLiteral("涨潮前把信送到。");
    info.stateJson = QStringLiteral(R"({"act":2,"chapter":"雨夜"})");
    info.clock = 0;
    info.day = 3;
    return info;
}

// Two user messages around one reply, with full-width brackets, a line break and markup, so that a
// changed character shows up when an imported copy is compared.
QList<Message> sampleMessages()
{
    return {{QStringLiteral("user"), QStringLiteral("我到码头了（看了看表）")},
            {QStringLiteral("assistant"), QStringLiteral("【旁白】雨更大了。\n【林晚】你来晚了。")},
            {QStringLiteral("user"), QStringLiteral("<b>信</b>在这里")}};
}

// Stores a story the way the tests need it: the session first, since its id is needed for the
// messages, the clock and the state. An empty state is not written.
int createStory(MainWindow &w, const SessionInfo &info, const QList<Message> &messages)
{
    const int id = w.m_db.createSession(info);
    for (const Message &m : messages)
        w.m_db.appendMessage(id, m.role, m.content);
    w.m_db.saveClock(id, info.clock, info.day);
    if (!info.stateJson.isEmpty())
        w.m_db.saveState(id, info.stateJson);
    return id;
}

// Shows the Me page with its list filled, so items have places to click.
void showSavedList(MainWindow &w)
{
    w.resize(1000, 700);
    w.show();
    w.m_ui->stack->setCurrentWidget(w.m_mePage);
    w.refreshMePage();
    // Lets pending show and layout events run, so that the row rectangles read afterwards belong
    // to the laid-out list.
    QCoreApplication::processEvents();
}

// Finds the row by the session id kept in its item data and returns the middle of that row in
// viewport coordinates. An id that is not listed gives the point (0, 0), so the story must exist
// and the list must be filled first.
QPoint itemPoint(MainWindow &w, int sessionId)
{
    for (int i = 0; i < w.m_sessionList->count(); ++i) {
        QListWidgetItem *item = w.m_sessionList->item(i);
        if (item->data(256).toInt() == sessionId)
            return w.m_sessionList->visualItemRect(item).center();
    }
    return {};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The destructor closes and flushes the file on return, so the caller can read it at once. A
    // failed QVERIFY leaves just this helper; the calling test runs on, though the failure is
    // recorded.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

void TestSavedStoriesWindow::init()
{
    m_fx = std::make_unique<Fixture>();
    QVERIFY(m_fx->ok);
    QVERIFY(m_dir.isValid());
}

void TestSavedStoriesWindow::cleanup()
{
    m_fx.reset();
}

void TestSavedStoriesWindow::saveMenuOnAStoryAndOnEmptySpace()
{
    MainWindow w;
    const int id = createStory(w, sampleStory(), sampleMessages());
    SessionInfo second = sampleStory();
    second.title = QStringLiteral("第二本");
    const int secondId = createStory(w, second, sampleMessages());
    showSavedList(w);
    setupwindow::Responder &r = m_fx->responder;

    // Below the rows: no menu.
    const QRect lastRow = w.m_sessionList->visualItemRect(w.m_sessionList->item(w.m_sessionList->count() - 1));
    const QPoint belowRows(10, lastRow.bottom() + 2);
    // Makes sure the point is really inside the visible list; otherwise the missing menu below
    // would prove nothing.
    QVERIFY(w.m_sessionList->viewport()->rect().contains(belowRows));
    w.onMeSaveMenu(belowRows);
    QVERIFY(r.ofKind(modal::Kind::Menu).isEmpty());

    // The choice must be set before the handler runs, because the responder picks the entry while
    // the handler is still waiting for the menu.
    r.menuChoice = QStringLiteral("读取存档");
    w.onMeSaveMenu(itemPoint(w, id));
    QCOMPARE(r.menuTexts, (QStringList{QStringLiteral("查看信息"), QStringLiteral("读取存档"),
                                       QStringLiteral("导出存档…"), QStringLiteral("删除存档…")}));
    QCOMPARE(w.m_sessionId, id);
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_gamePage);

    // A double click on a row opens that story.
    w.m_ui->stack->setCurrentWidget(w.m_mePage);
    // Emits the signal directly instead of sending mouse events, so this checks the connection
    // behind a double click and not the click itself.
    for (int i = 0; i < w.m_sessionList->count(); ++i) {
        if (w.m_sessionList->item(i)->data(256).toInt() == secondId)
            emit w.m_sessionList->itemDoubleClicked(w.m_sessionList->item(i));
    }
    QCOMPARE(w.m_sessionId, secondId);
    QCOMPARE(w.m_storyTitle, QStringLiteral("第二本"));
}

void TestSavedStoriesWindow::informationDialogOpensTheStory()
{
    MainWindow w;
    const int id = createStory(w, sampleStory(), sampleMessages());
    showSavedList(w);
    setupwindow::Responder &r = m_fx->responder;
    QString shown;
    // Reads the label while the dialog is open; the test keeps a copy of the text and does not
    // touch the dialog after the call. The hook takes a local by reference, so it must not be
    // called after this test ends.
    r.onDialog = [&shown](const modal::Request &request) {
        if (auto *label = request.dialog->findChild<QLabel *>(QStringLiteral("saveInfoText")))
            shown = label->text();
    };
    r.dialogAnswer = QDialog::Rejected;
    r.menuChoice = QStringLiteral("查看信息");
    w.onMeSaveMenu(itemPoint(w, id));
    // The player's name is looked up at run time, as it is not part of the stored story.
    QVERIFY(shown.startsWith(QStringLiteral("玩家 · %1\n角色 · 林晚\n身份 · 阿澈\n").arg(playerDisplayName())));
    QVERIFY(shown.contains(QStringLiteral("\n进度 · 第 3 天 00:00\n对话 · 3 条")));
    QCOMPARE(w.m_sessionId, -1);  // closed: nothing opened

    r.dialogAnswer = QDialog::Accepted;  // "读取存档"
    w.showSessionInfo(id);
    QCOMPARE(w.m_sessionId, id);
    // Clock 0 has to arrive as midnight; falling back to the default would give 1170.
    QCOMPARE(w.m_clock, 0);
}

void TestSavedStoriesWindow::informationOfAVanishedStory()
{
    MainWindow w;
    // No story was created here, so the id cannot be found. One warning must appear, and the
    // information dialog must not be opened at all.
    w.showSessionInfo(777);
    const QList<modal::Request> boxes = m_fx->responder.boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, modal::Kind::Warning);
    QCOMPARE(boxes.first().title, QStringLiteral("存档信息"));
    QCOMPARE(boxes.first().text, QStringLiteral("这个存档已经不存在了。"));
    QVERIFY(m_fx->responder.ofKind(modal::Kind::Dialog).isEmpty());
}

void TestSavedStoriesWindow::deletingAnotherStoryLeavesTheOpenOne()
{
    MainWindow w;
    const int open = createStory(w, sampleStory(), sampleMessages());
    SessionInfo other = sampleStory();
    // Without a title, the question has to use its wording for an unnamed story.
    other.title = QString();
    const int gone = createStory(w, other, {});
    w.openSession(open);
    setupwindow::Responder &r = m_fx->responder;

    // Answering No must leave the story loadable. The same call is then repeated with Yes, which
    // is why the question is read with last().
    r.questionAnswer = QMessageBox::No;
    w.deleteSessionWithConfirm(gone);
    SessionInfo probe;
    QVERIFY(w.m_db.loadSession(gone, probe));

    r.questionAnswer = QMessageBox::Yes;
    w.deleteSessionWithConfirm(gone);
    const modal::Request question = r.ofKind(modal::Kind::Question).last();
    QCOMPARE(question.title, QStringLiteral("删除存档"));
    QCOMPARE(question.text, QStringLiteral("删除这段故事？对话记录会一起删掉，不能恢复。"));
    // With No as the default button, pressing Enter by habit does not delete the story.
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QVERIFY(!w.m_db.loadSession(gone, probe));
    // Deleting another story must leave the open one in place: same id, same three messages, still
    // on the game page.
    QCOMPARE(w.m_sessionId, open);
    QCOMPARE(w.m_history.size(), 3);
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_gamePage);
}

void TestSavedStoriesWindow::deletingTheOpenStoryLeavesNothingBehind()
{
    MainWindow w;
    w.m_retryDelayPercent = 1;
    // The reply comes in two pieces with 250 ms between them, which leaves time to delete the
    // story while the rest is still under way.
    FakeRelay::RelayScript slow;
    slow.pieces = {QStringLiteral("【旁白】被删掉的故事"), QStringLiteral("还在往下写。")};
    slow.pieceDelayMs = 250;
    m_fx->relay->enqueue(slow);
    w.m_glassPresetButton->click();
    w.m_startButton->click();
    const int id = w.m_sessionId;
    QVERIFY(m_fx->relay->waitForRequests(1));
    // Waits until part of the reply has arrived. Deleting earlier would test a request without any
    // text instead of a half-written reply.
    QTRY_VERIFY(!w.m_streamText.isEmpty());

    showSavedList(w);
    m_fx->responder.menuChoice = QStringLiteral("删除存档…");
    w.onMeSaveMenu(itemPoint(w, id));
    QCOMPARE(m_fx->responder.ofKind(modal::Kind::Question).last().text,
             QStringLiteral("删除《玻璃 · 出租屋》？对话记录会一起删掉，不能恢复。"));

    SessionInfo probe;
    // The record must be gone and the window must also let go of the story: no session id, empty
    // history and view, start page in front. With no story left, the list is empty and the
    // continue button is hidden.
    QVERIFY(!w.m_db.loadSession(id, probe));
    QCOMPARE(w.m_sessionId, -1);
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_startPage);
    QVERIFY(w.m_startNavStory->isChecked());
    QVERIFY(!w.m_startNavMe->isChecked() && !w.m_meNavMe->isChecked());
    QVERIFY(w.m_history.isEmpty());
    QVERIFY(w.m_chatView->toPlainText().isEmpty());
    QCOMPARE(w.m_sessionList->count(), 0);
    QVERIFY(w.m_continueButton->isHidden());

    // The reply that was on its way never lands anywhere.
    QTest::qWait(700);
    QVERIFY(!w.m_busy);
    QVERIFY(w.m_history.isEmpty());
    QVERIFY(w.m_chatView->toPlainText().isEmpty());
    QVERIFY(w.m_db.listSessions().isEmpty());
}

void TestSavedStoriesWindow::exportThenImportGivesTheSameStory()
{
    MainWindow w;
    const SessionInfo original = sampleStory();
    const int id = createStory(w, original, sampleMessages());
    // Stored under the original's id so that the end of the test can show that export and import
    // do not carry it to the copy.
    RollbackSnapshot snapshot;
    snapshot.user = sampleMessages().at(2).content;
    snapshot.turn = 2;
    snapshot.store(id);
    showSavedList(w);
    setupwindow::Responder &r = m_fx->responder;

    const QString path = m_dir.filePath(QStringLiteral("out.liwan"));
    // The responder gives this path to the save dialog and later to the open dialog, so the import
    // reads exactly the file just exported.
    r.fileAnswer = path;
    r.menuChoice = QStringLiteral("导出存档…");
    w.onMeSaveMenu(itemPoint(w, id));
    const modal::Request save = r.ofKind(modal::Kind::SaveFile).last();
    QCOMPARE(save.title, QStringLiteral("导出存档"));
    QCOMPARE(save.text, QStringLiteral("栎湾存档 (*.liwan)"));
    // The suggested name replaces the slash and the colon with underscores: "雨/夜:港" becomes
    // "雨_夜_港". The title inside the file is untouched, as the import message below shows.
    QCOMPARE(QFileInfo(save.directory).fileName(), QStringLiteral("雨_夜_港.liwan"));
    modal::Request done = r.boxes().last();
    QCOMPARE(done.kind, modal::Kind::Information);
    QCOMPARE(done.title, QStringLiteral("导出存档"));
    QVERIFY(done.text.startsWith(QStringLiteral("已经导出：\n") + path + QStringLiteral("\n")));
    QVERIFY(QFileInfo::exists(path));

    w.importSessionFromFile();
    const modal::Request open = r.ofKind(modal::Kind::OpenFile).last();
    QCOMPARE(open.title, QStringLiteral("导入存档"));
    QCOMPARE(open.text, QStringLiteral("栎湾存档 (*.liwan);;所有文件 (*.*)"));
    done = r.boxes().last();
    QCOMPARE(done.kind, modal::Kind::Information);
    QCOMPARE(done.title, QStringLiteral("导入存档"));
    QCOMPARE(done.text, QStringLiteral("已经导入「雨/夜:港」，可以在「我」或左边列表里打开。"));

    // The lists know the new story at once.
    QCOMPARE(w.m_sessionList->count(), 2);
    const QList<SessionInfo> listed = w.m_db.listSessions();
    QCOMPARE(listed.size(), 2);
    // Picks whichever entry is not the original, so the test does not depend on the order of the
    // list.
    const int copyId = listed.at(0).id == id ? listed.at(1).id : listed.at(0).id;
    SessionInfo copy;
    QVERIFY(w.m_db.loadSession(copyId, copy));
    QCOMPARE(copy.title, original.title);
    QCOMPARE(copy.profile, original.profile);
    QCOMPARE(copy.preset, original.preset);
    QCOMPARE(copy.speaker, original.speaker);
    QCOMPARE(copy.persona, original.persona);
    QCOMPARE(copy.world, original.world);
    QCOMPARE(copy.goal, original.goal);
    QCOMPARE(copy.stateJson, original.stateJson);
    // Midnight must survive the trip through the file; a zero treated as missing would come back
    // as 1170.
    QCOMPARE(copy.clock, 0);
    QCOMPARE(copy.day, 3);
    const QList<Message> messages = w.m_db.loadMessages(copyId);
    QCOMPARE(messages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(messages.at(i).role, sampleMessages().at(i).role);
        QCOMPARE(messages.at(i).content, sampleMessages().at(i).content);
    }
    // The rewind record stays with the original.
    QVERIFY(!RollbackSnapshot::load(copyId));

    // Opened, the copy is the same story at midnight.
    w.openSession(copyId);
    QCOMPARE(w.m_clock, 0);
    QCOMPARE(w.m_day, 3);
    QCOMPARE(w.m_history.size(), 3);
}

void TestSavedStoriesWindow::hostileFileStoresNothing_data()
{
    // The rows differ in how the file fails to be a save: not JSON, a marker with a trailing
    // blank, a marker with a capital letter, or no file. The marker must match exactly, even if
    // the rest looks like a session.
    QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
    QTest::addColumn<QString>("message");
    const QString foreign = QStringLiteral("这不是栎湾的存档文件。");
    QTest::newRow("not json") << QByteArray("PK\x03\x04 zip bytes") << foreign;
    QTest::newRow("marker with a blank") << QByteArray(R"({"app":"liwan ","session":{"title":"x"}})") << foreign;
    QTest::newRow("marker in other case") << QByteArray(R"({"app":"Liwan"})") << foreign;
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("读不了这个文件。");
}

void TestSavedStoriesWindow::hostileFileStoresNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    MainWindow w;
    const QString path = m_dir.filePath(QStringLiteral("in-%1.liwan").arg(QTest::currentDataTag()));
    // The folder is shared by the tests, so a leftover file is removed first. The row with empty
    // bytes then really has nothing to read.
    QFile::remove(path);
    if (!bytes.isEmpty())
        writeFile(path, bytes);
    m_fx->responder.fileAnswer = path;

    w.importSessionFromFile();
    const QList<modal::Request> boxes = m_fx->responder.boxes();
    // One warning and nothing stored: a file that is turned down must not leave a half-made story
    // in the list.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, modal::Kind::Warning);
    QCOMPARE(boxes.first().title, QStringLiteral("导入存档"));
    QCOMPARE(boxes.first().text, message);
    QVERIFY(w.m_db.listSessions().isEmpty());
    QVERIFY(w.m_continueButton->isHidden());
}

void TestSavedStoriesWindow::mistypedValuesTakeTheirDefaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // These files carry the right marker, so the import accepts them. What has the wrong type is
    // treated as absent and does not make the import fail.
    QTest::newRow("session of the wrong type") << QByteArray(R"({"app":"liwan","session":"x"})");
    QTest::newRow("messages of the wrong type") << QByteArray(R"({"app":"liwan","messages":{"role":"user"}})");
    QTest::newRow("clock of the wrong type") << QByteArray(R"({"app":"liwan","session":{"clock":"0; DROP"}})");
}

void TestSavedStoriesWindow::mistypedValuesTakeTheirDefaults()
{
    QFETCH(QByteArray, bytes);
    MainWindow w;
    const QString path = m_dir.filePath(QStringLiteral("typed.liwan"));
    writeFile(path, bytes);
    m_fx->responder.fileAnswer = path;

    w.importSessionFromFile();
    const QList<modal::Request> boxes = m_fx->responder.boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, modal::Kind::Information);
    const QList<SessionInfo> listed = w.m_db.listSessions();
    QCOMPARE(listed.size(), 1);
    SessionInfo s;
    QVERIFY(w.m_db.loadSession(listed.first().id, s));
    // The same defaults hold for all three rows. In the clock row, the text "0; DROP" is not read
    // as the number 0 but replaced by 1170, which is 19:30.
    QCOMPARE(s.title, QStringLiteral("导入的故事"));
    QCOMPARE(s.clock, 1170);
    QCOMPARE(s.day, 1);
    QCOMPARE(w.m_db.countMessages(s.id), 0);
}

void TestSavedStoriesWindow::longImportShowsItsProgress_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("let through") << false;
}

void TestSavedStoriesWindow::longImportShowsItsProgress()
{
    QFETCH(bool, cancel);
    MainWindow w;
    w.m_importProgressDelayMs = 0;  // the dialog shows at once instead of after half a second
    QJsonArray messages;
    // Enough messages to keep the import busy while the watcher runs. Even numbers are user
    // messages, odd ones are replies.
    for (int i = 0; i < 10000; ++i)
        messages.append(QJsonObject{{"role", i % 2 ? "assistant" : "user"}, {"content", QStringLiteral("第%1条").arg(i)}});
    const QJsonObject root{{"app", "liwan"}, {"session", QJsonObject{{"title", "长篇"}}}, {"messages", messages}};
    const QString path = m_dir.filePath(QStringLiteral("long.liwan"));
    writeFile(path, QJsonDocument(root).toJson());
    m_fx->responder.fileAnswer = path;

    // Looks at the window while the import runs: events keep coming.
    QString title;
    QString label;
    int ticks = 0;
    QTimer watcher;
    // With an interval of 0 the timer fires whenever the event loop gets a turn. The import is a
    // plain call from this function, so ticks can come just when the import lets events through.
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, &w, [&] {
        ++ticks;
        QProgressDialog *progress = w.findChild<QProgressDialog *>();
        // Skips ticks before the dialog is visible, and those after the title has been recorded.
        // The checks and the cancel click therefore happen once.
        if (!progress || !progress->isVisible() || !title.isEmpty())
            return;
        title = progress->windowTitle();
        label = progress->labelText();
        // A failed check in here returns from the lambda and not from the test, but Qt Test still
        // records the failure.
        QCOMPARE(progress->windowModality(), Qt::WindowModal);
        QPushButton *button = progress->findChild<QPushButton *>();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("取消"));
        if (cancel)
            button->click();
    });
    watcher.start();
    w.importSessionFromFile();
    watcher.stop();

    QCOMPARE(title, QStringLiteral("导入存档"));
    QCOMPARE(label, QStringLiteral("正在导入存档……"));
    // At least one tick shows that events were handled during the import. The progress dialog must
    // also be gone from the window by the time the call returns.
    QVERIFY(ticks > 0);
    QVERIFY(!w.findChild<QProgressDialog *>());
    const QList<modal::Request> boxes = m_fx->responder.boxes();
    if (cancel) {
        QVERIFY(boxes.isEmpty());  // the player's own choice: nothing to report
        // Cancelling part way must leave no story behind, not even one with some of the messages.
        QVERIFY(w.m_db.listSessions().isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().kind, modal::Kind::Information);
        QCOMPARE(w.m_db.listSessions().size(), 1);
        QCOMPARE(w.m_db.countMessages(w.m_db.listSessions().first().id), 10000);
    }
}

void TestSavedStoriesWindow::failedWriteIsReported()
{
    MainWindow w;
    const int id = createStory(w, sampleStory(), sampleMessages());
    // The parent folders do not exist, so the file cannot be created. The warning names the full
    // path, and no file may be left there.
    const QString path = m_dir.filePath(QStringLiteral("no/such/folder/out.liwan"));
    m_fx->responder.fileAnswer = path;
    w.exportSessionToFile(id);
    const QList<modal::Request> boxes = m_fx->responder.boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, modal::Kind::Warning);
    QCOMPARE(boxes.first().title, QStringLiteral("导出存档"));
    QCOMPARE(boxes.first().text, QStringLiteral("写不了这个文件：\n%1").arg(path));
    QVERIFY(!QFileInfo::exists(path));

    // A story that vanished before the export says so.
    w.exportSessionToFile(id + 100);
    QCOMPARE(m_fx->responder.boxes().last().text, QStringLiteral("这个存档已经不存在了。"));
    // Still the one request from the first export: a missing story is noticed before the player is
    // asked for a file name.
    QVERIFY(m_fx->responder.ofKind(modal::Kind::SaveFile).size() == 1);
}

void TestSavedStoriesWindow::cancelledDialogsDoNothing()
{
    MainWindow w;
    const int id = createStory(w, sampleStory(), sampleMessages());
    // An empty path is what a file dialog returns when it is cancelled. Each dialog is asked for
    // once, then both calls end without a message box and the database keeps its single story.
    m_fx->responder.fileAnswer.clear();
    w.exportSessionToFile(id);
    w.importSessionFromFile();
    QCOMPARE(m_fx->responder.ofKind(modal::Kind::SaveFile).size(), 1);
    QCOMPARE(m_fx->responder.ofKind(modal::Kind::OpenFile).size(), 1);
    QVERIFY(m_fx->responder.boxes().isEmpty());
    QCOMPARE(w.m_db.listSessions().size(), 1);
}

LOOMERY_TEST_MAIN(TestSavedStoriesWindow)
#include "tst_savedstorieswindow.moc"
