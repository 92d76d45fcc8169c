// Sharing a saved story against the fake service: the list of stories and
// which is chosen, the whole text and the excerpt editor, the limits, what is
// sent and the moderation outcomes.

#include "account/keptfiles.h"
#include "community/communityfixture.h"
#include "community/dialogshots.h"
#include "ui/textescape.h"

#include <QButtonGroup>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace {

// Runs the event loop while polling the condition, so replies from the fake service can arrive
// meanwhile. It gives up after ten seconds and returns false, which is why callers wrap it in
// QVERIFY.
bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// The finders here go by object name and give null when nothing matches. The cases use the result
// unchecked, so renaming the widget in the dialog crashes a case instead of failing it.
QListWidget *stories(QDialog *d)
{
    return d->findChild<QListWidget *>(QStringLiteral("sessionList"));
}

QPlainTextEdit *editor(QDialog *d)
{
    return d->findChild<QPlainTextEdit *>(QStringLiteral("commInput"));
}

QLabel *errorLabel(QDialog *d)
{
    return CommunityFixture::label(d, "commError");
}

// The status line: the last "dialogBody" label of the dialog.
QLabel *status(QDialog *d)
{
    // The status line has no object name of its own, so it is picked by position among the labels
    // found. Another "dialogBody" label added after it in the dialog would be returned instead.
    QLabel *last = nullptr;
    for (QLabel *l : d->findChildren<QLabel *>(QStringLiteral("dialogBody")))
        last = l;
    return last;
}

// The hint shares its object name with the status line, so it is told apart by its opening words.
// Rewording that opening in the dialog makes this return null.
QLabel *excerptHint(QDialog *d)
{
    for (QLabel *l : d->findChildren<QLabel *>(QStringLiteral("dialogBody"))) {
        if (l->text().startsWith(QStringLiteral("下面是这篇故事的全文")))
            return l;
    }
    return nullptr;
}

// Looks a button up by its current caption, given as UTF-8. The submit button's caption changes
// while a post is being sent, so fetch its pointer before clicking and keep it.
QPushButton *button(QDialog *d, const char *text)
{
    return CommunityFixture::button(d, QString::fromUtf8(text));
}

// The length is that of the text as it would be shared, with speaker names, added quotes and line
// feeds counted, not that of the stored messages.
QString wholeStatus(int length)
{
    return QStringLiteral("这篇会分享全文：约 %1 字，台词会自动加引号。").arg(length);
}

// The length here is that of the editor's text without the white space around it.
QString excerptStatus(int length)
{
    return QStringLiteral("正在分享节选：%1 字（上限 6 万字）。选中一段后点「只保留选中」可以截得更干净。").arg(length);
}

// The rain story's text as it is shared.
const char *const kRainText = "林：“你好”\n\n（看向窗外）\n\n林：“我们走吧”\n\n夜里下雨。\n\n阿青：“你来了。”\n\n"
                              "—— 结局 ——\n\n天亮了。";

}  // namespace

// Each case signs in first, since that gives it a window, then writes stories into that window's
// database, and then opens the dialog through share(). Checks on the dialog run inside the
// callback; checks on sent requests and message boxes follow once share() has returned.
class TestStoryShareWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noStoryNoDialog();
    void signedOutGetsNoDialog();
    void dialogListsTheStories();
    void openStoryIsChosen();
    void wholeTextIsShared();
    void rowChangeRebuildsTheText();
    void excerptEditorKeepsItsText();
    void keepOnlyTheSelection();
    void lengthLimits_data();
    void lengthLimits();
    void storyWithoutText();
    void noRowSelected();
    void outcomes_data();
    void outcomes();
    void screenshots();

private:
    int story(const QString &title, const QString &player, const QList<Message> &messages);
    int rainStory();
    // The callback receives the open dialog and returns the dialog's result code. An empty
    // function rejects the dialog at once.
    void share(const std::function<int(QDialog *)> &inside);
    QList<FakeHttpServer::RecordedRequest> postsSent() const
    {
        return f.requestsMade("POST", QStringLiteral("/api/posts"));
    }

    CommunityFixture f;
    int m_alice = 0;
    // Counted by the handler that share() installs. A dialog opened outside share() does not add
    // to it: dialogListsTheStories opens one by a button first and still expects 1.
    int m_dialogs = 0;
};

void TestStoryShareWindow::init()
{
    f.start();
    // Every case starts without saved stories.
    QFile::remove(keptFilePath(QStringLiteral("loomery.db")));
    // Qt Test runs all cases on one object, so the counter has to be reset by hand.
    m_dialogs = 0;
    m_alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
}

// Qt Test calls this after a failed case as well, so the next init() can start the fixture again.
void TestStoryShareWindow::cleanup()
{
    f.stop();
}

// Writes directly into the window's database, so f.window must exist before the call. Messages are
// appended in list order, which is the order they take in the shared text. Returns the new
// session's id, for cases that need to mark the story as open.
int TestStoryShareWindow::story(const QString &title, const QString &player, const QList<Message> &messages)
{
    SessionInfo info;
    info.title = title;
    info.profile = player;
    const int id = f.window->m_db.createSession(info);
    for (const Message &m : messages)
        f.window->m_db.appendMessage(id, m.role, m.content);
    return id;
}

// Covers the conversions that kRainText expects. The player's one message splits at the bracketed
// action into speech, action and speech, with the double space dropped and quotes added. In the
// reply, the plain line stays narration, 【阿青】 becomes a speaker name, and 【结局】 becomes a heading
// with its text in a paragraph of its own.
int TestStoryShareWindow::rainStory()
{
    return story(QStringLiteral("雨夜港"), QStringLiteral("林"),
                 {{QStringLiteral("user"), QStringLiteral("你好（看向窗外）  我们走吧")},
                  {QStringLiteral("assistant"), QStringLiteral("夜里下雨。\n【阿青】“你来了。”\n【结局】天亮了。")}});
}

void TestStoryShareWindow::share(const std::function<int(QDialog *)> &inside)
{
    // The handler is in place before the dialog opens and is taken away afterwards, because the
    // callbacks refer to local variables of the case that passed them.
    f.onDialog = [this, inside](QDialog *dialog) {
        ++m_dialogs;
        return inside ? inside(dialog) : int(QDialog::Rejected);
    };
    f.window->openShareStoryDialog();
    f.onDialog = nullptr;
}

void TestStoryShareWindow::noStoryNoDialog()
{
    MainWindow &w = f.signIn(m_alice);
    // The community page's button and the Me page's both lead here.
    w.m_feedPage.shareStoryButton->click();
    w.m_shareStoryMeButton->click();
    QCOMPARE(m_dialogs, 0);
    // One box for each of the two clicks.
    QCOMPARE(f.boxes(QStringLiteral("还没有故事")), 2);
    const modal::Request box = f.lastBox(QStringLiteral("还没有故事"));
    QCOMPARE(box.kind, modal::Kind::Information);
    QCOMPARE(box.parent, &w);
    QCOMPARE(box.text, QStringLiteral("先写完一段故事，再来分享。"));
}

void TestStoryShareWindow::signedOutGetsNoDialog()
{
    // The window is made directly instead of through signIn(), so no account is signed in. A story
    // is added so that its absence cannot be what stops the dialog.
    f.window = std::make_unique<MainWindow>();
    rainStory();
    share(nullptr);
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(f.boxes(QStringLiteral("需要登录")), 1);
    // The sign-in check answers alone; the user does not get a second box about stories.
    QCOMPARE(f.boxes(QStringLiteral("还没有故事")), 0);
}

void TestStoryShareWindow::dialogListsTheStories()
{
    MainWindow &w = f.signIn(m_alice);
    rainStory();
    story(QStringLiteral("  "), QStringLiteral(" "), {{QStringLiteral("user"), QStringLiteral("走")}});
    // Markup and an ampersand must show up as typed. This story has no messages, so its shared
    // text has length 0.
    story(QStringLiteral("<b>x</b>"), QStringLiteral("阿&青"), {});
    // Taken before any dialog opens, to show at the end that closing without sharing does not
    // reload the feed.
    const int generation = w.m_feedPage.feedGeneration;
    // The community page's button opens it.
    w.m_feedPage.shareStoryButton->click();
    QCOMPARE(f.seen.last().kind, modal::Kind::Dialog);
    QCOMPARE(f.seen.last().title, QStringLiteral("分享我的故事"));
    share([&](QDialog *d) {
        // QCOMPARE and QVERIFY leave the enclosing function with a bare return when they fail,
        // which does not compile in a lambda that returns int. The checks therefore sit in an
        // inner lambda without a result, and the outer one still hands back a result code after a
        // failure.
        [&] {
            QCOMPARE(d->parentWidget(), &w);
            QCOMPARE(d->objectName(), QStringLiteral("communityDialog"));
            QCOMPARE(d->windowTitle(), QStringLiteral("分享我的故事"));
            QVERIFY(d->isModal());
            QCOMPARE(d->size(), QSize(700, 680));
            QCOMPARE(CommunityFixture::label(d, "communityDialogTitle")->text(), QStringLiteral("分享我的故事"));
            QListWidget *list = stories(d);
            QCOMPARE(list->count(), 3);
            // Most recent first; nothing is open, so the first is chosen.
            QCOMPARE(list->item(0)->text(), QStringLiteral("<b>x</b>  ·  阿&青"));
            // Tool tips render rich text by themselves, so the expected value goes through the
            // same escaping helper.
            QCOMPARE(list->item(0)->toolTip(), plainToolTip(QStringLiteral("<b>x</b>  ·  阿&青")));
            QCOMPARE(list->item(1)->text(), QStringLiteral("未命名的故事"));
            QCOMPARE(list->item(2)->text(), QStringLiteral("雨夜港  ·  林"));
            QCOMPARE(list->selectedItems(), QList<QListWidgetItem *>{list->item(0)});
            QVERIFY(button(d, "分享全文")->isChecked());
            QVERIFY(!button(d, "自己节选")->isChecked());
            QVERIFY(button(d, "分享全文")->group()->exclusive());
            QVERIFY(excerptHint(d)->isHidden());
            QVERIFY(editor(d)->isHidden());
            QCOMPARE(editor(d)->minimumHeight(), 160);
            QVERIFY(button(d, "只保留选中")->isHidden());
            QVERIFY(errorLabel(d)->isHidden());
            // The chosen first row is the story without messages.
            QCOMPARE(status(d)->text(), wholeStatus(0));
            // The rain story.
            list->setCurrentRow(2);
            QCOMPARE(status(d)->text(), wholeStatus(int(QString::fromUtf8(kRainText).size())));
            // A blank player name speaks as "你".
            list->setCurrentRow(1);
            // The single stored character becomes five: the name, the colon, two quotes and the
            // word itself.
            QCOMPARE(status(d)->text(), wholeStatus(int(QStringLiteral("你：“走”").size())));
        }();
        return int(QDialog::Rejected);
    });
    QCOMPARE(m_dialogs, 1);
    // Closing must destroy the dialogs, not just hide them, or they would pile up as children of
    // the main window.
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
    QCOMPARE(w.m_feedPage.feedGeneration, generation);
    QVERIFY(postsSent().isEmpty());
}

// The open story is deliberately the older one. The newer one is listed first and would be chosen
// by default, so a pass shows that m_sessionId decides.
void TestStoryShareWindow::openStoryIsChosen()
{
    MainWindow &w = f.signIn(m_alice);
    const int rain = rainStory();
    story(QStringLiteral("后写的"), QStringLiteral("林"), {});
    w.m_sessionId = rain;
    share([&](QDialog *d) {
        [&] {
            QCOMPARE(stories(d)->selectedItems().size(), 1);
            QCOMPARE(stories(d)->selectedItems().first()->text(), QStringLiteral("雨夜港  ·  林"));
        }();
        return int(QDialog::Rejected);
    });
    QCOMPARE(m_dialogs, 1);
}

void TestStoryShareWindow::wholeTextIsShared()
{
    MainWindow &w = f.signIn(m_alice);
    rainStory();
    share([&](QDialog *d) {
        [&] {
            // Kept as a pointer because the caption it is found by changes on the click.
            QPushButton *submit = button(d, "提交审核");
            submit->click();
            // Checked before the event loop runs again, so the reply cannot have arrived yet.
            // Being disabled keeps a second click from sending the story twice.
            QVERIFY(!submit->isEnabled());
            QCOMPARE(submit->text(), QStringLiteral("AI 审核中…"));
            // The dialog closes itself once the post is approved; the case does not close it.
            QVERIFY(waitUntil([&] { return !d->isVisible(); }));
        }();
        return d->result();
    });
    QCOMPARE(postsSent().size(), 1);
    const QJsonObject body = postsSent().first().json();
    QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("雨夜港"));
    QCOMPARE(body.value(QStringLiteral("body")).toString(), QString::fromUtf8(kRainText));
    QCOMPARE(body.value(QStringLiteral("kind")).toString(), QStringLiteral("work"));
    QCOMPARE(body.value(QStringLiteral("tag")).toString(), QStringLiteral("我的故事"));
    // A story is sent without an image, and the key is left out altogether instead of being sent
    // empty.
    QVERIFY(!body.contains(QStringLiteral("image")));
    const modal::Request box = f.lastBox(QStringLiteral("AI 审核通过"));
    // The box belongs to the main window, as the dialog has closed by then.
    QCOMPARE(box.parent, &w);
    QCOMPARE(box.text, QStringLiteral("发布成功，已经出现在社区里了"));
}

void TestStoryShareWindow::rowChangeRebuildsTheText()
{
    f.signIn(m_alice);
    rainStory();
    story(QStringLiteral("短篇"), QStringLiteral("林"), {{QStringLiteral("user"), QStringLiteral("（点头）")}});
    share([&](QDialog *d) {
        [&] {
            QListWidget *list = stories(d);
            // The story written last is listed first, so the rain story is row 1.
            QCOMPARE(list->currentItem()->text(), QStringLiteral("短篇  ·  林"));
            // Whole-text mode leaves the hidden editor alone.
            list->setCurrentRow(1);
            QCOMPARE(status(d)->text(), wholeStatus(int(QString::fromUtf8(kRainText).size())));
            // The editor is first filled on the switch to excerpt mode, so it is still empty here.
            QVERIFY(editor(d)->toPlainText().isEmpty());
            button(d, "自己节选")->click();
            QCOMPARE(editor(d)->toPlainText(), QString::fromUtf8(kRainText));
            // Excerpt mode: a row change replaces the editor's text.
            list->setCurrentRow(0);
            QCOMPARE(editor(d)->toPlainText(), QStringLiteral("（点头）"));
            // The two brackets count, which makes four characters.
            QCOMPARE(status(d)->text(), excerptStatus(4));
        }();
        return int(QDialog::Rejected);
    });
}

void TestStoryShareWindow::excerptEditorKeepsItsText()
{
    f.signIn(m_alice);
    rainStory();
    share([&](QDialog *d) {
        [&] {
            button(d, "自己节选")->click();
            QVERIFY(excerptHint(d)->isVisible());
            QVERIFY(editor(d)->isVisible());
            QVERIFY(button(d, "只保留选中")->isVisible());
            QCOMPARE(editor(d)->toPlainText(), QString::fromUtf8(kRainText));
            // The editor holds 26 characters, but the status counts 22: the two spaces at each end
            // are left out of the count and stay in the editor.
            editor(d)->setPlainText(QStringLiteral("  我只要这一句，别的都不要了，真的，就这一句。  "));
            QCOMPARE(status(d)->text(), excerptStatus(int(QStringLiteral("我只要这一句，别的都不要了，真的，就这一句。").size())));
            button(d, "分享全文")->click();
            QVERIFY(editor(d)->isHidden());
            QVERIFY(excerptHint(d)->isHidden());
            QCOMPARE(status(d)->text(), wholeStatus(int(QString::fromUtf8(kRainText).size())));
            // Back again: the edited text is still there.
            button(d, "自己节选")->click();
            QCOMPARE(editor(d)->toPlainText(), QStringLiteral("  我只要这一句，别的都不要了，真的，就这一句。  "));
            // An editor emptied by hand is filled again on the next switch.
            editor(d)->setPlainText(QStringLiteral("   "));
            button(d, "分享全文")->click();
            button(d, "自己节选")->click();
            QCOMPARE(editor(d)->toPlainText(), QString::fromUtf8(kRainText));
        }();
        return int(QDialog::Rejected);
    });
}

void TestStoryShareWindow::keepOnlyTheSelection()
{
    f.signIn(m_alice);
    rainStory();
    share([&](QDialog *d) {
        [&] {
            button(d, "自己节选")->click();
            // Without a selection the button must report an error and leave the text alone, not
            // replace it with nothing.
            button(d, "只保留选中")->click();
            QVERIFY(errorLabel(d)->isVisible());
            QCOMPARE(errorLabel(d)->text(), QStringLiteral("先在下面的文本里选中要分享的那一段。"));
            QCOMPARE(editor(d)->toPlainText(), QString::fromUtf8(kRainText));
            // Across paragraphs: the selection's separators come back as line feeds.
            const QString text = QString::fromUtf8(kRainText);
            // Indexes into the string serve as cursor positions because each paragraph break takes
            // up one position, just like its line feed. The bracket is at 8, so the selection
            // starts at 6. The last phrase starts at 26 and has 5 characters, so it ends at 31.
            const int from = int(text.indexOf(QStringLiteral("（看向窗外）")));
            const int to = int(text.indexOf(QStringLiteral("夜里下雨。")) + 5);
            QTextCursor cursor = editor(d)->textCursor();
            cursor.setPosition(from - 2);  // the blank line before it
            cursor.setPosition(to, QTextCursor::KeepAnchor);
            editor(d)->setTextCursor(cursor);
            button(d, "只保留选中")->click();
            // The two line breaks selected in front of the bracket are trimmed off, while those
            // between the paragraphs stay. QTextCursor reports breaks as U+2029, which must not
            // end up in the shared text.
            QCOMPARE(editor(d)->toPlainText(), QStringLiteral("（看向窗外）\n\n林：“我们走吧”\n\n夜里下雨。"));
            // A successful cut also clears the error left by the first click.
            QVERIFY(errorLabel(d)->isHidden());
        }();
        return int(QDialog::Rejected);
    });
}

// The rows sit on both sides of each limit: 19 and 20 for the shortest excerpt, 60,000 and 60,001
// for the longest text. Both modes share the upper limit and its message, which names the actual
// length.
void TestStoryShareWindow::lengthLimits_data()
{
    QTest::addColumn<bool>("excerpt");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("error");  // empty: sent
    QTest::newRow("excerpt of 19") << true << 19 << "节选太短了，至少挑 20 个字。";
    QTest::newRow("excerpt of 20") << true << 20 << "";
    QTest::newRow("whole text of 60,000") << false << 60000 << "";
    QTest::newRow("whole text of 60,001")
        << false << 60001 << "这篇故事有 60001 字，超过一次能分享的 6 万字，请分成几篇再发。";
    QTest::newRow("excerpt of 60,001")
        << true << 60001 << "这篇故事有 60001 字，超过一次能分享的 6 万字，请分成几篇再发。";
}

void TestStoryShareWindow::lengthLimits()
{
    QFETCH(bool, excerpt);
    QFETCH(int, length);
    QFETCH(QString, error);
    f.signIn(m_alice);
    // One line of narration of exactly that length.
    const QString text(length, u'雨');
    story(QStringLiteral("长篇"), QStringLiteral("林"), {{QStringLiteral("assistant"), text}});
    share([&](QDialog *d) {
        [&] {
            if (excerpt) {
                button(d, "自己节选")->click();
                // The padding adds six characters that must not count: the 19-character row puts
                // 25 in the editor and is still refused. In the 20-character row the body sent
                // must come without the padding.
                editor(d)->setPlainText(QStringLiteral("\n  ") + text + QStringLiteral("  \n"));
                QCOMPARE(status(d)->text(), excerptStatus(length));
            } else {
                QCOMPARE(status(d)->text(), wholeStatus(length));
            }
            QPushButton *submit = button(d, "提交审核");
            submit->click();
            // Refusal happens in the dialog itself, so the error is there right after the click
            // and no wait is needed.
            if (!error.isEmpty()) {
                QVERIFY(errorLabel(d)->isVisible());
                QCOMPARE(errorLabel(d)->text(), error);
                // Leaves the inner lambda alone; the dialog is still rejected below, and the check
                // that nothing was sent still runs.
                return;
            }
            // The button is enabled again once the answer has been handled, so the request is on
            // record by then.
            QVERIFY(waitUntil([&] { return submit->isEnabled(); }));
        }();
        return int(QDialog::Rejected);
    });
    if (!error.isEmpty()) {
        QVERIFY(postsSent().isEmpty());
        return;
    }
    QCOMPARE(postsSent().size(), 1);
    const QJsonObject body = postsSent().first().json();
    QCOMPARE(body.value(QStringLiteral("body")).toString(), text);
    // An excerpt is marked as such in its title; a whole story keeps the title unchanged.
    QCOMPARE(body.value(QStringLiteral("title")).toString(),
             excerpt ? QStringLiteral("长篇（节选）") : QStringLiteral("长篇"));
}

void TestStoryShareWindow::storyWithoutText()
{
    f.signIn(m_alice);
    // Neither message yields text: system messages are not part of the story, and a blank line
    // from the player is dropped.
    story(QStringLiteral("空的"), QStringLiteral("林"),
          {{QStringLiteral("system"), QStringLiteral("开场")}, {QStringLiteral("user"), QStringLiteral("  ")}});
    share([&](QDialog *d) {
        [&] {
            QCOMPARE(status(d)->text(), wholeStatus(0));
            button(d, "提交审核")->click();
            QCOMPARE(errorLabel(d)->text(), QStringLiteral("这个故事还没有正文，换一个吧。"));
            QVERIFY(errorLabel(d)->isVisible());
            // The excerpt editor has nothing to start from either.
            button(d, "自己节选")->click();
            QVERIFY(editor(d)->toPlainText().isEmpty());
            QCOMPARE(status(d)->text(), excerptStatus(0));
        }();
        return int(QDialog::Rejected);
    });
    QVERIFY(postsSent().isEmpty());
}

void TestStoryShareWindow::noRowSelected()
{
    f.signIn(m_alice);
    rainStory();
    share([&](QDialog *d) {
        [&] {
            // This clears the selection but leaves the list's current row as it was, so the dialog
            // has to go by the selection. Going by the current row would share a story that no
            // longer looks chosen.
            stories(d)->clearSelection();
            QCOMPARE(status(d)->text(), QStringLiteral("先选一个故事。"));
            button(d, "提交审核")->click();
            QCOMPARE(errorLabel(d)->text(), QStringLiteral("先选一个故事。"));
        }();
        return int(QDialog::Rejected);
    });
    QVERIFY(postsSent().isEmpty());
}

// The title column also decides which path is checked: with a title the dialog closes and a box
// appears, without one the dialog stays open and shows the text as its error.
void TestStoryShareWindow::outcomes_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");  // the box's; empty: no box, the dialog stays
    QTest::addColumn<QString>("shown");
    QTest::newRow("waits for an administrator") << "manual" << "已转人工审核" << "已提交，等待管理员审核";
    QTest::newRow("queued without a message") << "pending" << "已提交审核" << "作品已提交审核，通过后才会出现在社区。";
    QTest::newRow("refused by moderation") << "rejected" << "" << "未通过审核，原因已发送到「消息」。";
    QTest::newRow("the service's own error") << "error" << "" << "<b>服务器忙</b>";
}

void TestStoryShareWindow::outcomes()
{
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    // The fake service is prepared before signing in. Its answer comes from one of two places: a
    // moderation setting that judges the post, or a reply scripted for a single request to the
    // posts address.
    if (answer == QLatin1String("manual"))
        f.service->setModeration(FakeCommunityService::Moderation::ManualReview);
    // The reply carries a status and no message, so the dialog has to supply its own wording.
    if (answer == QLatin1String("pending"))
        f.service->scriptOnce("POST", QStringLiteral("/api/posts"), CommunityFixture::answer({{"status", "pending"}}));
    // This name speaks in the rain story, so the post contains a blocked word.
    if (answer == QLatin1String("rejected"))
        f.service->setBlockedWords({QStringLiteral("阿青")});
    if (answer == QLatin1String("error"))
        f.service->scriptOnce("POST", QStringLiteral("/api/posts"),
                              CommunityFixture::refused(503, QStringLiteral("<b>服务器忙</b>")));
    MainWindow &w = f.signIn(m_alice);
    rainStory();
    share([&](QDialog *d) {
        [&] {
            button(d, "自己节选")->click();
            QPushButton *submit = button(d, "提交审核");
            submit->click();
            // All four outcomes enable the button again, which makes it a common sign that the
            // answer has been handled.
            QVERIFY(waitUntil([&] { return submit->isEnabled(); }));
            QCOMPARE(submit->text(), QStringLiteral("提交审核"));
            QCOMPARE(d->isVisible(), title.isEmpty());
            if (!title.isEmpty())
                return;
            QVERIFY(errorLabel(d)->isVisible());
            QCOMPARE(errorLabel(d)->text(), shown);
            // The service's message contains markup, which must appear as characters and not as
            // bold text.
            QCOMPARE(errorLabel(d)->textFormat(), Qt::PlainText);
            // After a refusal the excerpt is still in the editor, ready to be changed and sent
            // again.
            QCOMPARE(editor(d)->toPlainText(), QString::fromUtf8(kRainText));
        }();
        return d->result();
    });
    QCOMPARE(postsSent().size(), 1);
    QCOMPARE(postsSent().first().json().value(QStringLiteral("title")).toString(), QStringLiteral("雨夜港（节选）"));
    // The unread count is updated apart from the reply to the post, so it is polled for instead of
    // compared once.
    if (answer == QLatin1String("rejected"))
        QTRY_COMPARE_WITH_TIMEOUT(w.m_moderationUnread, 1, 10000);
    if (title.isEmpty())
        return;
    const modal::Request box = f.lastBox(title);
    QCOMPARE(box.kind, modal::Kind::Information);
    QCOMPARE(box.parent, &w);
    QCOMPARE(box.text, shown);
}

void TestStoryShareWindow::screenshots()
{
    // Pictures are taken on request; an ordinary run skips this case.
    if (dialogshots::folder().isEmpty())
        QSKIP("LOOMERY_COMMUNITY_SHOTS is not set");
    MainWindow &w = f.signIn(m_alice);
    story(QStringLiteral("灯塔守夜人"), QStringLiteral("沈舟"), {{QStringLiteral("user"), QStringLiteral("（推门）有人吗")}});
    rainStory();
    share([&](QDialog *d) {
        // The modes are switched at the start of each round because the round before ended in
        // excerpt mode. No check macros are used inside, so the callback needs no inner lambda.
        for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("starry")}) {
            button(d, "分享全文")->click();
            dialogshots::shoot(w, d, QStringLiteral("share-whole"), theme);
            button(d, "自己节选")->click();
            dialogshots::shoot(w, d, QStringLiteral("share-excerpt"), theme);
        }
        return int(QDialog::Rejected);
    });
}

// The class is declared in a .cpp file, so the code that moc generates for it has to be included
// below, after the class.
LOOMERY_TEST_MAIN(TestStoryShareWindow)
#include "tst_storysharewindow.moc"
