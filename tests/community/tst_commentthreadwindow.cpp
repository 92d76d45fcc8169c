// The comment thread of the post view against the fake service: two levels
// of rows, what each viewer may delete, the reply target and the keys it
// sends, the moderation outcomes of a comment, deleting, the emoji picker,
// stale loads, and answers that arrive after the view closed.

#include "community/communityfixture.h"
#include "community/dialogshots.h"
#include "community/emojimenu.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidgetAction>

namespace {

// Runs the event loop while it polls, so network answers and timers are handled in the meantime.
// Gives up after ten seconds and returns false, so a caller that ignores the result needs a later
// comparison to notice the timeout.
bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

QLabel *caption(QDialog *d)
{
    return CommunityFixture::label(d, "cardCap");
}

QLineEdit *input(QDialog *d)
{
    return d->findChild<QLineEdit *>(QStringLiteral("commInput"));
}

QPushButton *sendButton(QDialog *d)
{
    return CommunityFixture::named(d, "commSend");
}

QWidget *replyBar(QDialog *d)
{
    return d->findChild<QWidget *>(QStringLiteral("commentReplyBar"));
}

// The widgets of the comment list in order (rows, or the empty label).
QList<QWidget *> listWidgets(QDialog *d)
{
    // Walks the layout rather than the child list, because the layout gives the order on screen.
    // Items that hold no widget, such as a stretch, are skipped.
    QList<QWidget *> out;
    QLayout *layout = d->findChild<QWidget *>(QStringLiteral("communityComments"))->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *w = layout->itemAt(i)->widget())
            out << w;
    }
    return out;
}

QList<QWidget *> rows(QDialog *d)
{
    // Filters by object name, so the label of an empty thread yields an empty list instead of a
    // row.
    QList<QWidget *> out;
    for (QWidget *w : listWidgets(d)) {
        if (w->objectName() == QLatin1String("commentRow"))
            out << w;
    }
    return out;
}

QString rowBody(QWidget *row)
{
    return row->findChild<QLabel *>(QStringLiteral("commentBody"))->text();
}

// The row whose body reads body, or null.
QWidget *rowWithBody(QDialog *d, const QString &body)
{
    // Needs an exact match and returns the first one. Most callers use the result at once, so the
    // text they pass has to belong to a top-level comment; the body of a reply is not found here.
    for (QWidget *row : rows(d)) {
        if (rowBody(row) == body)
            return row;
    }
    return nullptr;
}

// A row's own buttons, not those of its reply lines.
QPushButton *ownButton(QWidget *holder, const char *objectName)
{
    // A row contains its reply lines, and their buttons carry the same object names. A recursive
    // search could return a reply's button for a row that has none, so only direct children count.
    // Null means the row or line has no such button, which the delete-button test relies on.
    const QList<QPushButton *> list =
        holder->findChildren<QPushButton *>(QLatin1String(objectName), Qt::FindDirectChildrenOnly);
    return list.isEmpty() ? nullptr : list.first();
}

// The reply lines of a row, in order.
QList<QWidget *> replyLines(QWidget *row)
{
    QList<QWidget *> out;
    auto *box = row->findChild<QWidget *>(QStringLiteral("commentReplyBox"), Qt::FindDirectChildrenOnly);
    // A comment without replies has no box, which gives an empty list and not a failure.
    if (!box)
        return out;
    for (int i = 0; i < box->layout()->count(); ++i) {
        if (QWidget *w = box->layout()->itemAt(i)->widget())
            out << w;
    }
    return out;
}

QLabel *lineText(QWidget *line)
{
    return line->findChild<QLabel *>(QStringLiteral("commentReplyText"));
}

// Counts the answers of one verb and path as the window's network manager
// finishes them (the client's callback runs right after).
std::shared_ptr<int> answersTo(QNetworkAccessManager::Operation operation, const QString &path, MainWindow &w)
{
    // The count is shared between the caller and the connected lambda, so it stays valid as long
    // as either holds it. Answers finished before this call are not counted, so call it before the
    // request of interest goes out.
    auto count = std::make_shared<int>(0);
    QObject::connect(w.m_network, &QNetworkAccessManager::finished, &w, [count, operation, path](QNetworkReply *r) {
        // Compares the path alone, so host and query play no part. GET and POST of a thread share
        // one path, hence the check of the operation too.
        if (r->operation() == operation && r->url().path() == path)
            ++*count;
    });
    return count;
}

bool loaded(QDialog *d)
{
    // True for whatever caption replaced the loading text, an error message included. Tests
    // therefore check the caption itself after waiting on this.
    return caption(d)->text() != QStringLiteral("评论 · 加载中…");
}

}  // namespace

// Each test seeds a world, signs somebody in and hands openPost a callback that acts on the view
// while it is open. Checks on widgets belong inside that callback, since the dialog is gone once
// openPost returns; checks on recorded requests and boxes can follow it. Ids and paths depend on
// seedWorld, so scripted answers for the thread are set after seeding and before the request they
// are meant for.
class TestCommentThreadWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoLevelsOfRows();
    void emptyThread();
    void deleteButtonsByViewer_data();
    void deleteButtonsByViewer();
    void replyTargetKeys_data();
    void replyTargetKeys();
    void acceptedCommentReloadsTheThread_data();
    void acceptedCommentReloadsTheThread();
    void rejectedCommentKeepsTheText();
    void failedSendKeepsTextAndTarget();
    void blankInputSendsNothing();
    void deleteComment();
    void failedDeleteAndLoad();
    void emojiGoesIntoTheInput();
    void staleLoadIsDropped();
    void oddAndLargeAnswers_data();
    void oddAndLargeAnswers();
    void answersAfterTheViewClosed_data();
    void answersAfterTheViewClosed();
    void screenshots();

private:
    void seedWorld();
    void openPost(const std::function<void(QDialog *)> &inside, int postId = 0);
    // Built from m_post on each call, so it means something only after seedWorld. With m_post at 4
    // it gives "/api/posts/4/comments".
    QString commentsPath() const { return QStringLiteral("/api/posts/%1/comments").arg(m_post); }
    QList<FakeHttpServer::RecordedRequest> commentPosts() const
    {
        // Includes the sends that the service refused: one failed attempt and one retry make two
        // entries.
        return f.requestsMade("POST", commentsPath());
    }

    CommunityFixture f;
    int m_alice = 0;
    int m_bob = 0;
    int m_qi = 0;
    int m_admin = 0;
    int m_post = 0;
    // Comments of the seeded world.
    int m_aliceTop = 0, m_bobTop = 0, m_bobReply = 0, m_aliceReply = 0, m_deepReply = 0, m_orphan = 0;
    // How often the dialog hook ran. The checks sit inside the hook, so a view that did not open
    // would skip them silently; comparing this with 1 catches that.
    int m_dialogs = 0;
};

// Qt Test calls this before each test function and each data row, on one shared object. The
// service starts afresh and the dialog count returns to zero, while the ids are overwritten by
// seedWorld.
void TestCommentThreadWindow::init()
{
    f.start();
    m_dialogs = 0;
}

void TestCommentThreadWindow::cleanup()
{
    f.stop();
}

// Adds seven comments, of which the service lists six. On screen they become three rows: 第一条 with
// two replies, <b>x</b> and 孤儿. The sixth listed one is the deep reply, which counts in the
// caption but has no line. Captions and row counts in the tests below follow from these numbers,
// so adding a comment here changes them.
void TestCommentThreadWindow::seedWorld()
{
    FakeCommunityService &s = *f.service;
    m_alice = s.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_bob = s.addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_qi = s.addUser(QStringLiteral("qi"), QStringLiteral("secret1"), QStringLiteral("小七"));
    m_admin = s.addUser(QStringLiteral("root"), QStringLiteral("secret1"), QStringLiteral("管家"), true);
    m_post = s.addPost(m_bob, QStringLiteral("雨夜港"), QStringLiteral("正文"));
    m_aliceTop = s.addComment(m_post, m_alice, QStringLiteral("第一条"));
    m_bobTop = s.addComment(m_post, m_bob, QStringLiteral("<b>x</b>"));
    // The last two arguments are the parent comment and the user being answered. This reply
    // answers the author of the top-level comment, the next one answers somebody else, so both
    // forms of the reply line occur.
    m_bobReply = s.addComment(m_post, m_bob, QStringLiteral("回阿丽"), m_aliceTop, m_alice);
    m_aliceReply = s.addComment(m_post, m_alice, QStringLiteral("<i>回</i>阿博"), m_aliceTop, m_bob);
    // Answers a reply: counted, shown nowhere.
    m_deepReply = s.addComment(m_post, m_qi, QStringLiteral("藏起来的"), m_bobReply, m_bob);
    // Its parent waits for review, so the service does not list it.
    const int pending = s.addComment(m_post, m_qi, QStringLiteral("待审"), 0, 0, false);
    // Has to be added after the pending comment, whose id it takes as parent. As that id is
    // missing from the list, the comment is shown as a top-level row.
    m_orphan = s.addComment(m_post, m_alice, QStringLiteral("孤儿"), pending, m_qi);
}

// Installs the callback as the fixture's dialog hook, opens the view and removes the hook again. A
// postId of 0, the default, opens the seeded post.
void TestCommentThreadWindow::openPost(const std::function<void(QDialog *)> &inside, int postId)
{
    f.onDialog = [this, inside](QDialog *dialog) {
        ++m_dialogs;
        if (inside)
            inside(dialog);
        // The result code the view gets as if the player had dismissed it.
        return int(QDialog::Rejected);
    };
    f.window->openCommunityPost(postId > 0 ? postId : m_post);
    // The callback usually refers to local variables of the test. Left in place, it could run for
    // a later dialog after those are gone.
    f.onDialog = nullptr;
}

void TestCommentThreadWindow::twoLevelsOfRows()
{
    seedWorld();
    f.signIn(m_alice);
    openPost([&](QDialog *d) {
        // QVERIFY and QCOMPARE return from the function they stand in, here this inner lambda. A
        // failure therefore skips the remaining checks in the view, while openPost still finishes
        // and clears the hook; the test function itself goes on after it.
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            // Everything the service listed counts, the hidden deep reply too.
            QCOMPARE(caption(d)->text(), QStringLiteral("评论 · 6"));
            const QList<QWidget *> shown = rows(d);
            // Six listed comments make three rows: two of them are reply lines under the first row
            // and one is hidden.
            QCOMPARE(shown.size(), 3);
            QCOMPARE(rowBody(shown[0]), QStringLiteral("第一条"));
            QCOMPARE(rowBody(shown[1]), QStringLiteral("<b>x</b>"));
            QCOMPARE(rowBody(shown[2]), QStringLiteral("孤儿"));
            // Another user's markup shows as written.
            for (QLabel *label : d->findChildren<QLabel *>(QStringLiteral("commentBody")))
                QCOMPARE(label->textFormat(), Qt::PlainText);

            QWidget *first = shown[0];
            QCOMPARE(first->findChild<QLabel *>(QStringLiteral("commentAuthor"))->text(), QStringLiteral("阿丽"));
            // The label carries the id of the author's account, so the check ties the name to the
            // right user and not just to the right text.
            QCOMPARE(first->findChild<QLabel *>(QStringLiteral("commentAuthor"))->property("profileUserId").toInt(),
                     m_alice);
            QLabel *avatar = first->findChild<QLabel *>(QStringLiteral("commAvatar"));
            QCOMPARE(avatar->size(), QSize(28, 28));
            QCOMPARE(avatar->property("profileUserId").toInt(), m_alice);
            QVERIFY(CommunityFixture::badgeTexts(first).first().startsWith(QStringLiteral("Lv.")));

            const QList<QWidget *> lines = replyLines(first);
            QCOMPARE(lines.size(), 2);
            // 阿博 answers the author of the row, so no addressee is named. The next line answers 阿博
            // under a comment by 阿丽, so it reads "阿丽 回复 阿博".
            QCOMPARE(lineText(lines[0])->text(), QStringLiteral("阿博：回阿丽"));
            QCOMPARE(lineText(lines[1])->text(), QStringLiteral("阿丽 回复 阿博：<i>回</i>阿博"));
            QCOMPARE(lineText(lines[1])->textFormat(), Qt::PlainText);
            QVERIFY(lineText(lines[1])->textInteractionFlags() & Qt::TextSelectableByMouse);
            // Replies carry no avatar and no clickable name.
            QVERIFY(!lines[0]->findChild<QLabel *>(QStringLiteral("commAvatar")));
            QVERIFY(!lines[0]->findChild<QLabel *>(QStringLiteral("commentAuthor")));
            QVERIFY(replyLines(shown[1]).isEmpty());
            QVERIFY(replyLines(shown[2]).isEmpty());
            for (QLabel *label : d->findChildren<QLabel *>())
                QVERIFY(!label->text().contains(QStringLiteral("藏起来的")));
            // New rows press nothing on Enter.
            for (QPushButton *b : d->findChildren<QPushButton *>())
                QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
        }();
    });
    QCOMPARE(m_dialogs, 1);
}

void TestCommentThreadWindow::emptyThread()
{
    seedWorld();
    // A second post without comments. m_post still names the seeded one, so the id has to be
    // passed to openPost explicitly.
    const int quiet = f.service->addPost(m_bob, QStringLiteral("没人理"), QStringLiteral("正文"));
    f.signIn(m_alice);
    openPost(
        [&](QDialog *d) {
            [&] {
                QVERIFY(waitUntil([&] { return loaded(d); }));
                QCOMPARE(caption(d)->text(), QStringLiteral("评论 · 0"));
                const QList<QWidget *> shown = listWidgets(d);
                // The empty thread holds exactly one widget, the label, and no row beside it.
                QCOMPARE(shown.size(), 1);
                QCOMPARE(shown[0]->objectName(), QStringLiteral("meEmpty"));
                QCOMPARE(qobject_cast<QLabel *>(shown[0])->text(), QStringLiteral("还没有评论，来说第一句。"));
            }();
        },
        quiet);
    QCOMPARE(m_dialogs, 1);
}

void TestCommentThreadWindow::deleteButtonsByViewer_data()
{
    QTest::addColumn<QString>("viewer");
    // "+" marks a comment or reply with a delete button, in the order
    // 第一条 [回阿丽, 回阿博] <b>x</b> 孤儿.
    QTest::addColumn<QString>("marks");
    // Alice wrote 第一条, the second reply and 孤儿, which gives "+ [- +] - +". The hidden deep reply
    // has no place in the pattern.
    QTest::newRow("alice sees her own") << "alice" << "+ [- +] - +";
    QTest::newRow("bob sees his own") << "bob" << "- [+ -] + -";
    QTest::newRow("an administrator sees all") << "root" << "+ [+ +] + +";
    QTest::newRow("someone else sees none") << "qi" << "- [- -] - -";
}

// Turns the rows on screen into a string of marks and compares it after the view has closed. If
// the thread did not load in time the string comes out different, so the ignored result of the
// wait still ends in a failure.
void TestCommentThreadWindow::deleteButtonsByViewer()
{
    QFETCH(QString, viewer);
    QFETCH(QString, marks);
    seedWorld();
    f.signIn(f.service->userIdOf(viewer));
    QString seen;
    openPost([&](QDialog *d) {
        waitUntil([&] { return loaded(d); });
        QStringList parts;
        for (QWidget *row : rows(d)) {
            // Looks at the row's direct children only. Otherwise Bob, who may delete a reply under
            // 第一条, would seem to have a button on the comment itself.
            QString part = ownButton(row, "commentDelete") ? QStringLiteral("+") : QStringLiteral("-");
            const QList<QWidget *> lines = replyLines(row);
            if (!lines.isEmpty()) {
                QStringList inner;
                for (QWidget *line : lines)
                    inner << (ownButton(line, "commentDelete") ? QStringLiteral("+") : QStringLiteral("-"));
                part += QStringLiteral(" [") + inner.join(QLatin1Char(' ')) + QLatin1Char(']');
            }
            parts << part;
        }
        seen = parts.join(QLatin1Char(' '));
    });
    QCOMPARE(seen, marks);
}

void TestCommentThreadWindow::replyTargetKeys_data()
{
    QTest::addColumn<QString>("press");  // which "回复" is pressed first
    QTest::addColumn<bool>("cancel");    // "取消" after it
    QTest::addColumn<QString>("parent");  // the comment whose id is sent; empty: no "parentId"
    QTest::addColumn<QString>("answered");  // the account whose id is sent as "replyToUserId"
    QTest::newRow("nothing pressed") << "" << false << "" << "";
    QTest::newRow("a top-level comment") << "top" << false << "top" << "alice";
    // Answering Bob's reply still sends the id of 第一条 as parent, because the thread stays two
    // levels deep; only the answered user changes to Bob.
    QTest::newRow("a reply to it") << "reply" << false << "top" << "bob";
    QTest::newRow("pressed, then cancelled") << "reply" << true << "" << "";
}

void TestCommentThreadWindow::replyTargetKeys()
{
    QFETCH(QString, press);
    QFETCH(bool, cancel);
    QFETCH(QString, parent);
    QFETCH(QString, answered);
    seedWorld();
    // 小七 wrote neither the comment nor the reply being answered, so the ids in the request cannot
    // be mistaken for the sender's own.
    f.signIn(m_qi);
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            QWidget *row = rowWithBody(d, QStringLiteral("第一条"));
            if (press == QLatin1String("top"))
                ownButton(row, "commentReply")->click();
            if (press == QLatin1String("reply"))
                ownButton(replyLines(row).first(), "commentReply")->click();
            if (!press.isEmpty()) {
                const QString name = press == QLatin1String("top") ? QStringLiteral("阿丽") : QStringLiteral("阿博");
                // isVisibleTo asks whether the bar would show if the dialog were shown, so the
                // check does not depend on the dialog being on screen.
                QVERIFY(replyBar(d)->isVisibleTo(d));
                QCOMPARE(CommunityFixture::label(d, "commentReplyHint")->text(), QStringLiteral("正在回复 @") + name);
                QCOMPARE(input(d)->placeholderText(), QStringLiteral("回复 @%1：").arg(name));
            }
            if (cancel) {
                CommunityFixture::button(replyBar(d), QStringLiteral("取消"))->click();
                QVERIFY(!replyBar(d)->isVisibleTo(d));
                QVERIFY(CommunityFixture::label(d, "commentReplyHint")->text().isEmpty());
                QCOMPARE(input(d)->placeholderText(), QStringLiteral("写一句评论……（提交后会先审核）"));
            }
            // The blanks at both ends are expected to be gone in the request, while the text
            // between them is kept.
            input(d)->setText(QStringLiteral("  我也这么想  "));
            // Sends with the Return key; other tests press the button, so both ways are covered.
            QTest::keyClick(input(d), Qt::Key_Return);
            // Waits inside the callback so that the request has been recorded before the view
            // closes. The body is examined afterwards.
            QVERIFY(waitUntil([&] { return commentPosts().size() == 1; }));
        }();
    });
    const QJsonObject body = commentPosts().first().json();
    QCOMPARE(body.value(QStringLiteral("body")).toString(), QStringLiteral("我也这么想"));
    // A plain comment leaves both keys out altogether; sending them as 0 would fail here.
    if (parent.isEmpty()) {
        QVERIFY(!body.contains(QStringLiteral("parentId")));
        QVERIFY(!body.contains(QStringLiteral("replyToUserId")));
    } else {
        QCOMPARE(body.value(QStringLiteral("parentId")).toInt(), m_aliceTop);
        QCOMPARE(body.value(QStringLiteral("replyToUserId")).toInt(), f.service->userIdOf(answered));
    }
}

// Both rows are sends the service accepts. They differ in the title and text of the box, and in
// whether the new comment is listed right away.
void TestCommentThreadWindow::acceptedCommentReloadsTheThread_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("approved at once, no message")
        << false << "AI 审核通过" << "评论已提交审核，通过后才会显示在这里。";
    QTest::newRow("waits for an administrator") << true << "已转人工审核" << "评论已提交，等待管理员审核";
}

// Sends a reply and follows it through three stages: the controls locked while waiting, the box
// with the outcome, then the reload. An approved reply raises the caption from 6 to 7; one that
// waits for an administrator is not listed, so the caption stays at 6.
void TestCommentThreadWindow::acceptedCommentReloadsTheThread()
{
    QFETCH(bool, manual);
    QFETCH(QString, title);
    QFETCH(QString, text);
    seedWorld();
    if (manual)
        f.service->setModeration(FakeCommunityService::Moderation::ManualReview);
    f.signIn(m_qi);
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            ownButton(rowWithBody(d, QStringLiteral("第一条")), "commentReply")->click();
            input(d)->setText(QStringLiteral("新评论"));
            // Taken just before sending, so that "loads + 1" below means exactly one reload,
            // whatever was loaded earlier.
            const int loads = f.requestsTo("GET", commentsPath());
            sendButton(d)->click();
            // While it waits: one comment at a time.
            QVERIFY(!input(d)->isEnabled());
            QVERIFY(!sendButton(d)->isEnabled());
            QCOMPARE(sendButton(d)->text(), QStringLiteral("AI 审核中…"));
            QVERIFY(waitUntil([&] { return f.boxes(title) == 1; }));
            const modal::Request box = f.lastBox(title);
            QCOMPARE(box.kind, modal::Kind::Information);
            QCOMPARE(box.parent, nullptr);
            QCOMPARE(box.text, text);
            QVERIFY(input(d)->isEnabled());
            QCOMPARE(sendButton(d)->text(), QStringLiteral("发送"));
            // An accepted send clears the text and the reply target. Compare the rejected send,
            // which keeps the text, and the failed one, which keeps both.
            QVERIFY(input(d)->text().isEmpty());
            QVERIFY(!replyBar(d)->isVisibleTo(d));
            QCOMPARE(input(d)->placeholderText(), QStringLiteral("写一句评论……（提交后会先审核）"));
            QVERIFY(waitUntil([&] { return f.requestsTo("GET", commentsPath()) == loads + 1 && loaded(d); }));
            // A separate wait, because the reload's request can be counted while the caption still
            // shows the previous load. Only the final number proves that the new list arrived.
            QVERIFY(waitUntil([&] { return caption(d)->text() == (manual ? "评论 · 6" : "评论 · 7"); }));
            if (!manual) {
                QWidget *row = rowWithBody(d, QStringLiteral("第一条"));
                // The new reply comes last in its group. It answers 阿丽, the author of the comment,
                // so the line names no addressee.
                QCOMPARE(lineText(replyLines(row).last())->text(), QStringLiteral("小七：新评论"));
            }
        }();
    });
    QCOMPARE(commentPosts().size(), 1);
}

void TestCommentThreadWindow::rejectedCommentKeepsTheText()
{
    seedWorld();
    f.service->setBlockedWords({QStringLiteral("坏话")});
    MainWindow &w = f.signIn(m_qi);
    // Counted after signing in, so that boxes from before the view do not disturb the comparison
    // at the end. The same goes for the badge requests below.
    const int boxesBefore = int(f.seen.size());
    const int badgeAsks = f.requestsTo("GET", QStringLiteral("/api/messages/unread"));
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            const int loads = f.requestsTo("GET", commentsPath());
            // Sets a reply target first, so that the hidden reply bar further down shows that a
            // rejection drops the target although it keeps the text.
            ownButton(rowWithBody(d, QStringLiteral("孤儿")), "commentReply")->click();
            input(d)->setText(QStringLiteral("一句坏话"));
            sendButton(d)->click();
            // No box announces a rejection, so the enabled button is the signal. It is disabled as
            // soon as a send starts, so this does not succeed too early.
            QVERIFY(waitUntil([&] { return sendButton(d)->isEnabled(); }));
            QCOMPARE(input(d)->text(), QStringLiteral("一句坏话"));
            QVERIFY(input(d)->isEnabled());
            QCOMPARE(sendButton(d)->text(), QStringLiteral("发送"));
            QVERIFY(!replyBar(d)->isVisibleTo(d));
            QCOMPARE(input(d)->placeholderText(), QStringLiteral("未通过审核，详情见「消息」"));
            // The rejected comment would not appear in the list, so no reload is expected.
            QCOMPARE(f.requestsTo("GET", commentsPath()), loads);
            // The placeholder stays until a reply button replaces it.
            ownButton(rowWithBody(d, QStringLiteral("第一条")), "commentReply")->click();
            QCOMPARE(input(d)->placeholderText(), QStringLiteral("回复 @阿丽："));
        }();
    });
    // No box: only the post view itself went through the modal seam.
    QCOMPARE(int(f.seen.size()), boxesBefore + 1);
    QCOMPARE(f.service->unreadNotifications(m_qi), 1);
    // The badge was asked again and carries the rejection's notice.
    QTRY_VERIFY_WITH_TIMEOUT(f.requestsTo("GET", QStringLiteral("/api/messages/unread")) > badgeAsks, 10000);
    // The badge is updated by a request of its own, which may finish after the view has closed,
    // hence the retrying comparison.
    QTRY_COMPARE_WITH_TIMEOUT(w.m_moderationUnread, 1, 10000);
}

void TestCommentThreadWindow::failedSendKeepsTextAndTarget()
{
    seedWorld();
    f.signIn(m_qi);
    // Applies to one request. The first send meets this refusal, the second one reaches the
    // service as usual.
    f.service->scriptOnce("POST", commentsPath(), CommunityFixture::refused(500, QStringLiteral("<b>忙</b>")));
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            ownButton(replyLines(rowWithBody(d, QStringLiteral("第一条"))).first(), "commentReply")->click();
            input(d)->setText(QStringLiteral("再说一次"));
            sendButton(d)->click();
            QVERIFY(waitUntil([&] { return f.boxes(QStringLiteral("评论")) == 1; }));
            QCOMPARE(f.lastBox(QStringLiteral("评论")).kind, modal::Kind::Warning);
            QCOMPARE(f.lastBox(QStringLiteral("评论")).parent, nullptr);
            // The service's message appears as written, markup characters included.
            QCOMPARE(f.lastBox(QStringLiteral("评论")).text, QStringLiteral("<b>忙</b>"));
            QCOMPARE(input(d)->text(), QStringLiteral("再说一次"));
            QVERIFY(input(d)->isEnabled() && sendButton(d)->isEnabled());
            QCOMPARE(sendButton(d)->text(), QStringLiteral("发送"));
            QVERIFY(replyBar(d)->isVisibleTo(d));
            // The target stayed: sending again answers the same reply.
            sendButton(d)->click();
            // Two requests: the refused one and the repeat. The repeat must carry the same parent
            // and the same answered user without the reply button being pressed again.
            QVERIFY(waitUntil([&] { return commentPosts().size() == 2; }));
            QCOMPARE(commentPosts().last().json().value(QStringLiteral("replyToUserId")).toInt(), m_bob);
            QCOMPARE(commentPosts().last().json().value(QStringLiteral("parentId")).toInt(), m_aliceTop);
        }();
    });
}

void TestCommentThreadWindow::blankInputSendsNothing()
{
    seedWorld();
    f.signIn(m_qi);
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            input(d)->setText(QStringLiteral("   "));
            sendButton(d)->click();
            QTest::keyClick(input(d), Qt::Key_Return);
            // Can be checked without waiting, because a send disables the button and changes its
            // text at once. The blanks also stay in the field.
            QVERIFY(sendButton(d)->isEnabled());
            QCOMPARE(sendButton(d)->text(), QStringLiteral("发送"));
            QCOMPARE(input(d)->text(), QStringLiteral("   "));
        }();
    });
    QVERIFY(commentPosts().isEmpty());
}

void TestCommentThreadWindow::deleteComment()
{
    seedWorld();
    f.signIn(m_alice);
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            // Answered No: nothing is sent.
            f.questionAnswer = QMessageBox::No;
            ownButton(rowWithBody(d, QStringLiteral("第一条")), "commentDelete")->click();
            QCOMPARE(f.boxes(QStringLiteral("删除评论")), 1);
            const modal::Request question = f.lastBox(QStringLiteral("删除评论"));
            QCOMPARE(question.kind, modal::Kind::Question);
            QCOMPARE(question.parent, nullptr);
            QCOMPARE(question.text, QStringLiteral("删除后无法恢复，确定删除这条评论吗？"));
            // With No as the default button, a careless Enter does not delete anything.
            QCOMPARE(question.defaultButton, QMessageBox::No);
            QVERIFY(f.service->hasComment(m_aliceTop));

            // A top-level comment with replies: the thread is reloaded.
            f.questionAnswer = QMessageBox::Yes;
            // The pointer is fetched again after the declined question and kept across the click,
            // since the check below needs this very button. It must not be used after the reload,
            // which removes the row.
            QPushButton *remove = ownButton(rowWithBody(d, QStringLiteral("第一条")), "commentDelete");
            remove->click();
            QVERIFY(!remove->isEnabled());
            QVERIFY(waitUntil([&] { return !rowWithBody(d, QStringLiteral("第一条")); }));
            QVERIFY(!f.service->hasComment(m_aliceTop));
            // What the service lists afterwards is shown.
            QCOMPARE(caption(d)->text(), QStringLiteral("评论 · 2"));
            // 第一条 takes its two replies and the hidden deep reply with it: 6 - 4 = 2, which leaves
            // <b>x</b> and 孤儿, a row each.
            QCOMPARE(rows(d).size(), 2);
        }();
    });
    // One question for each of the two clicks; the deletion itself adds no box with this title.
    QCOMPARE(f.boxes(QStringLiteral("删除评论")), 2);
}

void TestCommentThreadWindow::failedDeleteAndLoad()
{
    seedWorld();
    f.signIn(m_alice);
    // The path of a single comment is the thread's path followed by its id. This one is the second
    // reply under 第一条.
    f.service->scriptOnce("DELETE", QStringLiteral("%1/%2").arg(commentsPath()).arg(m_aliceReply),
                          CommunityFixture::refused(403, QStringLiteral("删不了")));
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            QWidget *line = replyLines(rowWithBody(d, QStringLiteral("第一条"))).last();
            QPushButton *remove = ownButton(line, "commentDelete");
            remove->click();
            // The question and the error share one title, so the count reaches 2 only when the
            // warning follows the question.
            QVERIFY(waitUntil([&] { return f.boxes(QStringLiteral("删除评论")) == 2; }));
            QCOMPARE(f.lastBox(QStringLiteral("删除评论")).kind, modal::Kind::Warning);
            QCOMPARE(f.lastBox(QStringLiteral("删除评论")).parent, nullptr);
            QCOMPARE(f.lastBox(QStringLiteral("删除评论")).text, QStringLiteral("删不了"));
            // After a refusal the same button works again, and the comment still exists at the
            // service.
            QVERIFY(remove->isEnabled());
            QVERIFY(f.service->hasComment(m_aliceReply));
        }();
    });

    // A deletion whose reload fails keeps the rows under the error.
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            // Set after the first load has finished. Set earlier, the refusal would hit that load
            // and not the one that follows the deletion.
            f.service->scriptOnce("GET", commentsPath(),
                                  CommunityFixture::refused(500, QStringLiteral("<b>坏了</b>")));
            ownButton(rowWithBody(d, QStringLiteral("孤儿")), "commentDelete")->click();
            QVERIFY(waitUntil([&] { return caption(d)->text() == QStringLiteral("评论 · <b>坏了</b>"); }));
            QCOMPARE(caption(d)->textFormat(), Qt::PlainText);
            // The service has deleted the comment, yet the three old rows stay, 孤儿 among them. The
            // view changes its rows from a loaded list, and no new list arrived.
            QVERIFY(!f.service->hasComment(m_orphan));
            QCOMPARE(rows(d).size(), 3);
            QVERIFY(rowWithBody(d, QStringLiteral("孤儿")));
        }();
    });
}

void TestCommentThreadWindow::emojiGoesIntoTheInput()
{
    seedWorld();
    f.signIn(m_qi);
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            QPushButton *emojiButton = CommunityFixture::named(d, "emojiButton");
            emojiButton->click();
            // The menu went through the modal seam, from the emoji button.
            QCOMPARE(f.seen.last().kind, modal::Kind::Menu);
            QCOMPARE(f.seen.last().parent, emojiButton);
            QMenu *menu = f.seen.last().menu;
            QVERIFY(menu);
            // The emoji buttons live in the widget of the menu's first action, not in the menu as
            // separate actions.
            auto *content = qobject_cast<QWidgetAction *>(menu->actions().first())->defaultWidget();
            auto pick = [&](const QString &emoji) {
                for (QPushButton *b : content->findChildren<QPushButton *>()) {
                    if (b->text() == emoji)
                        b->click();
                }
            };
            input(d)->setText(QStringLiteral("好啊"));
            // Position 1 lies between the two characters, so the emoji must go in at the cursor
            // and not at the end.
            input(d)->setCursorPosition(1);
            pick(emojiChoices().at(12));
            QCOMPARE(input(d)->text(), QStringLiteral("好") + emojiChoices().at(12) + QStringLiteral("啊"));
            // Never past 300 characters, never half an emoji.
            input(d)->setText(QString(299, QLatin1Char('a')));
            pick(emojiChoices().at(0));
            // An emoji of two UTF-16 units would bring the text to 301, one above the limit. It is
            // left out whole, and the text stays as it was.
            QCOMPARE(input(d)->text(), QString(299, QLatin1Char('a')));
        }();
    });
}

void TestCommentThreadWindow::staleLoadIsDropped()
{
    seedWorld();
    f.signIn(m_qi);
    // The first load answers late with an old, empty thread.
    f.service->scriptOnce("GET", commentsPath(), CommunityFixture::delayed(1500, {{"comments", QJsonArray()}}));
    // Connected before the view opens, so that the delayed first load is counted as well.
    const auto loadAnswers = answersTo(QNetworkAccessManager::GetOperation, commentsPath(), *f.window);
    openPost([&](QDialog *d) {
        [&] {
            // Deliberately does not wait for loaded(): the first load has to be still under way
            // when the comment is sent.
            input(d)->setText(QStringLiteral("抢先"));
            sendButton(d)->click();
            // The send's reload answers first.
            QVERIFY(waitUntil([&] { return caption(d)->text() == QStringLiteral("评论 · 7"); }));
            // One finished load so far, and it is the reload: the caption shows 6 + 1 comments,
            // whereas the delayed answer holds none.
            QCOMPARE(*loadAnswers, 1);
            QVERIFY(waitUntil([&] { return *loadAnswers == 2; }));
            // The count rises just before the client's own callback runs. The short pause lets
            // that callback finish, so the comparison really covers the late answer.
            QTest::qWait(50);
            QCOMPARE(caption(d)->text(), QStringLiteral("评论 · 7"));
            QVERIFY(rowWithBody(d, QStringLiteral("抢先")));
        }();
    });
}

void TestCommentThreadWindow::oddAndLargeAnswers_data()
{
    QTest::addColumn<QJsonValue>("comments");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("replies");
    // A string stands where the list should be; this is treated as a thread without comments and
    // not as an error.
    QTest::newRow("no list at all") << QJsonValue("很多") << "评论 · 0" << 0 << 0;
    // A number, a string, a null and an array are passed over. The one object has no "parentId",
    // so it becomes a top-level row.
    QJsonArray mixed{1, QStringLiteral("评论"), QJsonValue(), QJsonArray{},
                     QJsonObject{{"id", 5}, {"authorId", 2}, {"author", "阿博"}, {"body", "留下的那条"}}};
    QTest::newRow("only objects count") << QJsonValue(mixed) << "评论 · 1" << 1 << 0;
    // Two thousand top-level comments, each with one reply: a thread takes
    // the first two thousand comments of an answer.
    QJsonArray many;
    // Each comment is followed directly by its reply, so the first 2000 entries are 1000 complete
    // pairs. That gives 1000 rows and 1000 reply lines, while the caption counts 2000.
    for (int i = 1; i <= 2000; ++i) {
        many.append(QJsonObject{{"id", i}, {"authorId", 2}, {"author", "阿博"}, {"body", QStringLiteral("第 %1 条").arg(i)}});
        many.append(QJsonObject{{"id", 10000 + i}, {"parentId", i}, {"authorId", 3}, {"author", "小七"}, {"body", "回"}});
    }
    QTest::newRow("four thousand comments: two thousand are taken") << QJsonValue(many) << "评论 · 2000" << 1000 << 1000;
    // A hostile answer repeats the ids of a parent and its reply: each shows once.
    const QJsonObject parent{{"id", 1}, {"authorId", 2}, {"author", "阿博"}, {"body", "上"}};
    const QJsonObject reply{{"id", 2}, {"parentId", 1}, {"authorId", 3}, {"author", "小七"}, {"body", "下"}};
    const QJsonObject other{{"id", 3}, {"authorId", 3}, {"author", "小七"}, {"body", "另一条"}};
    // Five entries hold three different ids: 1 and 3 become rows, 2 becomes the reply line.
    QTest::newRow("repeated ids count once")
        << QJsonValue(QJsonArray{parent, reply, other, parent, reply}) << "评论 · 3" << 2 << 1;
}

void TestCommentThreadWindow::oddAndLargeAnswers()
{
    QFETCH(QJsonValue, comments);
    QFETCH(QString, caption);
    QFETCH(int, rows);
    QFETCH(int, replies);
    seedWorld();
    f.signIn(m_qi);
    f.service->scriptOnce("GET", commentsPath(), CommunityFixture::answer({{"comments", comments}}));
    openPost([&](QDialog *d) {
        [&] {
            QVERIFY(waitUntil([&] { return loaded(d); }));
            // The fetched values have the same names as the helpers and hide them in here, so the
            // helpers are called with a leading "::".
            QCOMPARE(::caption(d)->text(), caption);
            QCOMPARE(::rows(d).size(), rows);
            QCOMPARE(int(d->findChildren<QLabel *>(QStringLiteral("commentReplyText")).size()), replies);
            if (rows == 0)
                QCOMPARE(listWidgets(d).first()->objectName(), QStringLiteral("meEmpty"));
            // The window still answers.
            QVERIFY(sendButton(d)->isEnabled());
        }();
    });
}

void TestCommentThreadWindow::answersAfterTheViewClosed_data()
{
    QTest::addColumn<QString>("pending");
    QTest::newRow("the first load") << "load";
    QTest::newRow("an approved comment") << "send";
    QTest::newRow("a rejected comment") << "rejected";
    QTest::newRow("a failed comment") << "failed";
    QTest::newRow("a deletion") << "delete";
}

// Closes the view while one request is unanswered, then lets the answer arrive. It must not open a
// box, reload the thread, ask for the badge or leave a dialog behind. The data row chooses which
// request is held back.
void TestCommentThreadWindow::answersAfterTheViewClosed()
{
    QFETCH(QString, pending);
    seedWorld();
    f.service->setBlockedWords({QStringLiteral("坏话")});
    MainWindow &w = f.signIn(m_alice);
    QString path = commentsPath();
    QByteArray verb = "POST";
    if (pending == QLatin1String("load"))
        verb = "GET";
    if (pending == QLatin1String("delete")) {
        verb = "DELETE";
        path += QStringLiteral("/%1").arg(m_orphan);
    }
    // This late approval serves the sent comment and the deletion; the other cases replace it
    // below. The outcome comes from the scripted status, not from the words that are typed.
    FakeHttpServer::ScriptedReply late = CommunityFixture::delayed(600, {{"status", "approved"}});
    if (pending == QLatin1String("rejected"))
        late = CommunityFixture::delayed(600, {{"status", "rejected"}});
    if (pending == QLatin1String("failed")) {
        late = CommunityFixture::refused(500, QStringLiteral("忙"));
        late.delayMs = 600;
    }
    if (pending == QLatin1String("load"))
        late = CommunityFixture::delayed(600, {{"comments", QJsonArray()}});
    f.service->scriptOnce(verb, path, late);
    const auto answers = answersTo(verb == "GET"      ? QNetworkAccessManager::GetOperation
                                   : verb == "POST" ? QNetworkAccessManager::PostOperation
                                                    : QNetworkAccessManager::DeleteOperation,
                                   path, w);
    int loads = 0;
    QPointer<QDialog> view;
    openPost([&](QDialog *d) {
        // A QPointer turns null when the dialog is destroyed, which is how the check after
        // openPost knows that the view is really gone.
        view = d;
        if (pending == QLatin1String("load"))
            return;
        // The other cases need the first load finished, so that the scripted request is the one
        // left open when the view closes.
        waitUntil([&] { return loaded(d); });
        if (pending == QLatin1String("delete")) {
            ownButton(rowWithBody(d, QStringLiteral("孤儿")), "commentDelete")->click();
        } else {
            input(d)->setText(QStringLiteral("说一句"));
            sendButton(d)->click();
        }
        // Includes the first load, so an unchanged number later means that the late answer caused
        // no reload.
        loads = f.requestsTo("GET", commentsPath());
        // Keeps the view open until the request has reached the service. Closing sooner could end
        // the test before there is an answer to wait for.
        waitUntil([&] { return f.service->requests().last().verb == verb; });
    });
    QVERIFY(!view);
    const int boxes = int(f.seen.size());
    const int badgeAsks = f.requestsTo("GET", QStringLiteral("/api/messages/unread"));
    f.waitForFeed();
    // Proves that the late answer did arrive. Without this the checks below would pass simply
    // because nothing had happened yet.
    QTRY_COMPARE_WITH_TIMEOUT(*answers, 1, 10000);
    QTest::qWait(50);
    // No box, no reload, nothing left over.
    QCOMPARE(int(f.seen.size()), boxes);
    // Left out for the first load, where the GET is itself the pending request and "loads" was not
    // set.
    if (pending != QLatin1String("load"))
        QCOMPARE(f.requestsTo("GET", commentsPath()), loads);
    // Holds for the rejected comment too, although a rejection with the view open does ask for the
    // badge again.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/unread")), badgeAsks);
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
}

void TestCommentThreadWindow::screenshots()
{
    if (dialogshots::folder().isEmpty())
        QSKIP("LOOMERY_COMMUNITY_SHOTS is not set");
    seedWorld();
    // A shared story as the community reads it.
    const int work = f.service->addPost(m_bob, QStringLiteral("雨夜港（节选）"),
                                        QStringLiteral("林：“你好”\n\n（看向窗外）\n\n林：“我们走吧”\n\n夜里下雨。\n\n"
                                                       "阿青：“你来了。”\n\n—— 结局 ——\n\n天亮了。"),
                                        QStringLiteral("work"), QStringLiteral("我的故事"));
    const int top = f.service->addComment(work, m_alice, QStringLiteral("结尾那句“天亮了”好安静。"));
    const int reply = f.service->addComment(work, m_bob, QStringLiteral("谢谢，本来想写得更长。"), top, m_alice);
    f.service->addComment(work, m_qi, QStringLiteral("长一点也好看 😊"), top, m_bob);
    Q_UNUSED(reply);
    f.service->addComment(work, m_qi, QStringLiteral("<b>x</b> 这样写会不会被当成格式？"));
    MainWindow &w = f.signIn(m_alice);
    openPost(
        [&](QDialog *d) {
            waitUntil([&] { return loaded(d); });
            // Presses a reply button first, so that the pictures show the reply bar and its hint
            // as well.
            ownButton(replyLines(rowWithBody(d, QStringLiteral("结尾那句“天亮了”好安静。"))).first(), "commentReply")
                ->click();
            for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("starry")}) {
                // Two views in two themes make four files, from "postview-thread-mist.png" to
                // "postview-thread-end-starry.png".
                dialogshots::shoot(w, d, QStringLiteral("postview-thread"), theme);
                // A scroll bar limits the value to its maximum, so any sufficiently large number
                // means the end of the thread. Going back to 0 below lets the next theme start
                // from the top.
                d->findChild<QScrollArea *>()->verticalScrollBar()->setValue(100000);
                dialogshots::shoot(w, d, QStringLiteral("postview-thread-end"), theme);
                d->findChild<QScrollArea *>()->verticalScrollBar()->setValue(0);
            }
        },
        work);
}

LOOMERY_TEST_MAIN(TestCommentThreadWindow)
#include "tst_commentthreadwindow.moc"
