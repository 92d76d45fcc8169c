// The moderation queue against the fake service, which enforces
// administrator rights: who may open it, what a loaded queue shows, each
// decision's round trip, failed decisions and their retry, answers after the
// dialog closed, waiting avatars that are no pictures, and the feed's reload
// when the dialog closes over the community page.

#include "community/communityfixture.h"
#include "ui/displaytext.h"

#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

// Finds buttons by their caption. With several items waiting, the callers take index 0 as the
// first item's button and index 1 as the second's.
QList<QPushButton *> buttons(QWidget *dialog, const QString &text)
{
    QList<QPushButton *> found;
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == text)
            found.append(b);
    }
    return found;
}

// The summary, the avatar hint and the outcome of a decision all use the object name savesHint, so
// tests look for an outcome with contains() and do not compare the whole list.
QStringList labelTexts(QWidget *parent, const char *objectName)
{
    QStringList texts;
    for (QLabel *label : parent->findChildren<QLabel *>(QLatin1String(objectName)))
        texts.append(label->text());
    return texts;
}

// Other labels in the dialog have the same object name, so this relies on findChild() meeting the
// summary before any of them.
QLabel *summaryOf(QWidget *dialog)
{
    return dialog->findChild<QLabel *>(QStringLiteral("savesHint"));
}

// The content list's items from the top: "caption:…", "row", "decision", "stretch".
QStringList listShape(QDialog *dialog)
{
    // A widget that is no caption is listed under its object name, so an item's row reads
    // "commentRow" and the note of an empty queue "meEmpty".
    QStringList shape;
    auto *content = dialog->findChild<QWidget *>(QStringLiteral("communityDialogContent"));
    QLayout *list = content->layout();
    for (int i = 0; i < list->count(); ++i) {
        QLayoutItem *item = list->itemAt(i);
        if (QWidget *w = item->widget()) {
            // The cast below is unchecked: whatever is named cardCap in this list has to be a
            // QLabel.
            if (w->objectName() == QLatin1String("cardCap"))
                shape.append(QStringLiteral("caption:") + static_cast<QLabel *>(w)->text());
            else
                shape.append(w->objectName());
        } else if (item->layout()) {
            shape.append(QStringLiteral("decision"));
        } else {
            shape.append(QStringLiteral("stretch"));
        }
    }
    return shape;
}

}  // namespace

class TestModerationDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nonAdministratorIsRefusedByTheClient();
    void serviceRefusesWhoIsNoAdministrator();
    void queueShowsOnlyItsNonEmptySections();
    void emptyQueue();
    void failedQueueRequest();
    void decisionRoundTrips_data();
    void decisionRoundTrips();
    void failedDecisionCanBeRetried();
    void decisionsRefusedAfterRightsWereTaken();
    void answersAfterTheDialogClosedChangeNothing();
    void waitingAvatarsFromOutside_data();
    void waitingAvatarsFromOutside();
    void closingReloadsTheFeedOverTheCommunityPage();
    void closingFromTheMePageReloadsNothing();
    void aThousandWaitingPosts();

private:
    // Opens the dialog; inside it waits for the queue's answer, then runs `inside`.
    void openQueue(const std::function<void(QDialog *)> &inside);
    void waitForQueue(QDialog *dialog);

    CommunityFixture f;
    // Both ids come from addUser() in init() and are new for each data row.
    int m_admin = 0;
    int m_alice = 0;
    // Raised by the handlers that expect the dialog. Comparing it with 1 shows that the checks
    // inside really ran.
    int m_dialogs = 0;
};

void TestModerationDialog::init()
{
    f.start();
    m_dialogs = 0;
    m_admin = f.service->addUser(QStringLiteral("root"), QStringLiteral("secret1"), QStringLiteral("管家"), true);
    m_alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
}

void TestModerationDialog::cleanup()
{
    f.stop();
}

// The summary starts with the loading text, and both the counts and an error message replace it,
// so any answer ends the wait. A timeout only leaves this function; openQueue() finds it through
// the test state.
void TestModerationDialog::waitForQueue(QDialog *dialog)
{
    QTRY_VERIFY_WITH_TIMEOUT(summaryOf(dialog)->text() != QStringLiteral("正在加载……"), 10000);
}

void TestModerationDialog::openQueue(const std::function<void(QDialog *)> &inside)
{
    f.onDialog = [this, inside](QDialog *dialog) {
        ++m_dialogs;
        // The QTRY and QCOMPARE macros return without a value when they fail, which the int
        // handler cannot do, so they run in a lambda of their own.
        [&] {
            QCOMPARE(dialog->objectName(), QStringLiteral("communityDialog"));
            QCOMPARE(dialog->windowTitle(), QStringLiteral("审核"));
            QVERIFY(dialog->isModal());
            QCOMPARE(dialog->parentWidget(), f.window.get());
            waitForQueue(dialog);
        }();
        // Skipped after a failure, because `inside` expects a loaded queue.
        if (inside && !QTest::currentTestFailed())
            inside(dialog);
        return int(QDialog::Accepted);
    };
    f.window->openModerationDialog();
    // The callback often refers to locals of the calling test, so it must not stay set for a later
    // dialog.
    f.onDialog = nullptr;
}

void TestModerationDialog::nonAdministratorIsRefusedByTheClient()
{
    // The last argument false leaves the post waiting, so there would be something to show if the
    // dialog opened.
    f.service->addPost(m_alice, QStringLiteral("待审"), QStringLiteral("正文"), QStringLiteral("post"), {}, {}, false);
    MainWindow &w = f.signIn(m_alice);
    QVERIFY(!w.m_currentUser.isAdmin);
    w.openModerationDialog();
    QCOMPARE(m_dialogs, 0);
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
    QCOMPARE(f.boxes(QStringLiteral("审核")), 1);
    const modal::Request box = f.lastBox(QStringLiteral("审核"));
    QCOMPARE(box.kind, modal::Kind::Information);
    QCOMPARE(box.text, QStringLiteral("只有管理员可以审核。"));
    QCOMPARE(box.parent, &w);
    // The client refuses by itself, before the service is asked.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/admin/pending")), 0);
}

void TestModerationDialog::serviceRefusesWhoIsNoAdministrator()
{
    f.service->addPost(m_alice, QStringLiteral("待审"), QStringLiteral("正文"), QStringLiteral("post"), {}, {}, false);
    MainWindow &w = f.signIn(m_alice);
    // The window believes in rights the service does not grant.
    w.m_currentUser.isAdmin = true;
    openQueue([&](QDialog *d) {
        QCOMPARE(summaryOf(d)->text(), QStringLiteral("需要管理员权限"));
        // After a refusal the list is quite empty, without even the note that an empty queue gets.
        QCOMPARE(listShape(d), QStringList());
        QVERIFY(buttons(d, QStringLiteral("通过")).isEmpty());
    });
    QCOMPARE(m_dialogs, 1);
    // Relies on the first post of a fresh service having the id 1.
    QCOMPARE(f.service->postStatus(1), QStringLiteral("pending"));
}

void TestModerationDialog::queueShowsOnlyItsNonEmptySections()
{
    FakeCommunityService &s = *f.service;
    // A fixed clock gives the posts a known creation time, which the expected meta line is built
    // from.
    s.setNow(QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC));
    const QString longBody = QString(300, QChar(u'雨'));
    // Blanks around the title and markup in the body: the title must come out trimmed and the body
    // literally.
    s.addPost(m_alice, QStringLiteral("  雨夜  "), QStringLiteral("<b>x</b>"), QStringLiteral("post"), {}, {}, false);
    s.addPost(m_alice, QString(), longBody, QStringLiteral("post"), {}, {}, false);
    // Added without the last argument, so it is already public and must not be counted.
    s.addPost(m_alice, QStringLiteral("已公开"), QStringLiteral("不在队列里"));
    s.setPendingAvatar(m_alice, CommunityFixture::picture(90, 60));
    MainWindow &w = f.signIn(m_admin);
    openQueue([&](QDialog *d) {
        QCOMPARE(summaryOf(d)->text(), QStringLiteral("待审核：帖子 2 · 评论 0 · 头像 1"));
        // No comment is waiting, so its caption is missing altogether. Each item takes two places,
        // its row and the layout with its decision.
        QCOMPARE(listShape(d), (QStringList{"caption:帖子", "commentRow", "decision", "commentRow", "decision",
                                            "caption:头像", "commentRow", "decision", "stretch"}));
        QCOMPARE(labelTexts(d, "commTitle"), (QStringList{"雨夜", "（没有标题）"}));
        // The expected time goes through communityTimeText() as well, so this test does not fix
        // how a time is written.
        const QString time = communityTimeText(QStringLiteral("2024-05-01 08:30:00"));
        QCOMPARE(labelTexts(d, "commMeta"), (QStringList{"阿丽 · " + time, "阿丽 · " + time}));
        const QList<QLabel *> bodies = d->findChildren<QLabel *>(QStringLiteral("commentBody"));
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[0]->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(bodies[0]->textFormat(), Qt::PlainText);
        // The 300 characters are cut to 220 and an ellipsis.
        QCOMPARE(bodies[1]->text(), QString(220, QChar(u'雨')) + QStringLiteral("…"));
        QCOMPARE(labelTexts(d, "commentAuthor"), QStringList{"阿丽"});
        // A waiting avatar has no id of its own; it is named by its user's id.
        QVERIFY(labelTexts(d, "savesHint").contains(QStringLiteral("用户 #%1 · 待审核").arg(m_alice)));
        auto *avatar = d->findChild<QLabel *>(QStringLiteral("commAvatar"));
        QCOMPARE(avatar->size(), QSize(72, 72));
        // The wide picture's middle, cut to the square before it is scaled.
        QCOMPARE(avatar->pixmap().size(), QSize(72, 72));
        // Two posts and one avatar make three of each button.
        QCOMPARE(buttons(d, QStringLiteral("通过")).size(), 3);
        QCOMPARE(buttons(d, QStringLiteral("拒绝")).size(), 3);
        for (QPushButton *b : buttons(d, QStringLiteral("拒绝")))
            QCOMPARE(b->objectName(), QStringLiteral("dangerAction"));
        QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/admin/pending")), 1);
    });
    QCOMPARE(m_dialogs, 1);
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
}

void TestModerationDialog::emptyQueue()
{
    f.service->addPost(m_alice, QStringLiteral("已公开"), QStringLiteral("正文"));
    f.signIn(m_admin);
    openQueue([&](QDialog *d) {
        QCOMPARE(summaryOf(d)->text(), QStringLiteral("待审核：帖子 0 · 评论 0 · 头像 0"));
        // The note stands alone, with no captions and no stretch below it.
        QCOMPARE(listShape(d), QStringList{"meEmpty"});
        QCOMPARE(labelTexts(d, "meEmpty"), QStringList{"没有待审核的内容，社区很干净。"});
    });
    QCOMPARE(m_dialogs, 1);
}

void TestModerationDialog::failedQueueRequest()
{
    f.signIn(m_admin);
    // Only the next request gets this answer, so it has to be scripted before the dialog opens.
    f.service->scriptOnce("GET", QStringLiteral("/api/admin/pending"),
                          CommunityFixture::refused(500, QStringLiteral("<i>坏了</i>")));
    openQueue([&](QDialog *d) {
        QCOMPARE(summaryOf(d)->text(), QStringLiteral("<i>坏了</i>"));
        QCOMPARE(summaryOf(d)->textFormat(), Qt::PlainText);
        QCOMPARE(listShape(d), QStringList());
        // "关闭" still closes.
        CommunityFixture::button(d, QStringLiteral("关闭"))->click();
        QVERIFY(!d->isVisible());
        // Closing with the button gives Accepted even though the queue never loaded.
        QCOMPARE(d->result(), int(QDialog::Accepted));
    });
    QCOMPARE(m_dialogs, 1);
}

void TestModerationDialog::decisionRoundTrips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("approve");
    // Three kinds, each approved and rejected, make six rows. The kind is also the exact word the
    // request must carry.
    for (const char *kind : {"post", "comment", "avatar"}) {
        QTest::addRow("%s approved", kind) << QString::fromLatin1(kind) << true;
        QTest::addRow("%s rejected", kind) << QString::fromLatin1(kind) << false;
    }
}

void TestModerationDialog::decisionRoundTrips()
{
    QFETCH(QString, kind);
    QFETCH(bool, approve);
    FakeCommunityService &s = *f.service;
    // The post itself waits only in the post rows. In the others it is public from the start, so
    // the queue holds exactly the one item under test.
    const int post = s.addPost(m_alice, QStringLiteral("帖"), QStringLiteral("正文"), QStringLiteral("post"), {}, {},
                               kind != QLatin1String("post"));
    int id = post;
    if (kind == QLatin1String("comment"))
        id = s.addComment(post, m_alice, QStringLiteral("评论正文"), 0, 0, false);
    const QByteArray picture = CommunityFixture::picture(64, 64);
    if (kind == QLatin1String("avatar")) {
        s.setPendingAvatar(m_alice, picture);
        // An avatar is decided by the id of its user.
        id = m_alice;
    }
    f.signIn(m_admin);
    openQueue([&](QDialog *d) {
        const QString summary = summaryOf(d)->text();
        const QStringList shape = listShape(d);
        // value(0) gives null on an empty list, which the check below catches; an index would not.
        QPushButton *yes = buttons(d, QStringLiteral("通过")).value(0);
        QPushButton *no = buttons(d, QStringLiteral("拒绝")).value(0);
        QVERIFY(yes && no);
        (approve ? yes : no)->click();
        // Both buttons are off as soon as one is clicked, before the answer, so a second decision
        // cannot be sent for the same item meanwhile.
        QVERIFY(!yes->isEnabled() && !no->isEnabled());
        const QString done = approve ? QStringLiteral("已通过") : QStringLiteral("已拒绝");
        QTRY_VERIFY_WITH_TIMEOUT(labelTexts(d, "savesHint").contains(done), 10000);
        QVERIFY(yes->isHidden() && no->isHidden());
        // The item stays, and the counts describe the queue as it was loaded.
        QCOMPARE(listShape(d), shape);
        QCOMPARE(summaryOf(d)->text(), summary);
    });
    QCOMPARE(m_dialogs, 1);

    // Takes the first review request. If none was sent, the empty object makes the comparison of
    // the kind fail.
    const QJsonObject sent = [&] {
        for (const auto &request : s.requests()) {
            if (request.path == QLatin1String("/api/admin/review"))
                return request.json();
        }
        return QJsonObject();
    }();
    QCOMPARE(sent.value(QStringLiteral("kind")).toString(), kind);
    QCOMPARE(sent.value(QStringLiteral("id")).toInt(), id);
    QCOMPARE(sent.value(QStringLiteral("action")).toString(),
             approve ? QStringLiteral("approve") : QStringLiteral("reject"));
    const QString status = approve ? QStringLiteral("approved") : QStringLiteral("rejected");
    // Approving an avatar makes the waiting picture, byte for byte, the user's own; rejecting
    // leaves the user without one.
    if (kind == QLatin1String("post"))
        QCOMPARE(s.postStatus(id), status);
    else if (kind == QLatin1String("comment"))
        QCOMPARE(s.commentStatus(id), status);
    else
        QCOMPARE(s.userAvatar(m_alice), approve ? picture : QByteArray());
    QVERIFY(s.pendingAvatar(m_alice).isEmpty());
}

void TestModerationDialog::failedDecisionCanBeRetried()
{
    const int post =
        f.service->addPost(m_alice, QStringLiteral("帖"), QStringLiteral("正文"), QStringLiteral("post"), {}, {}, false);
    f.signIn(m_admin);
    // Refuses one request only. The second click reaches the service's normal handling.
    f.service->scriptOnce("POST", QStringLiteral("/api/admin/review"),
                          CommunityFixture::refused(500, QStringLiteral("<b>忙</b>")));
    openQueue([&](QDialog *d) {
        QPushButton *yes = buttons(d, QStringLiteral("通过")).value(0);
        QPushButton *no = buttons(d, QStringLiteral("拒绝")).value(0);
        yes->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.boxes(QStringLiteral("审核")), 1, 10000);
        const modal::Request box = f.lastBox(QStringLiteral("审核"));
        QCOMPARE(box.kind, modal::Kind::Warning);
        QCOMPARE(box.text, QStringLiteral("<b>忙</b>"));
        QCOMPARE(box.parent, nullptr);
        // A failed decision has to give back both buttons, or the item could not be decided until
        // the queue is loaded again.
        QVERIFY(yes->isEnabled() && no->isEnabled());
        QVERIFY(!yes->isHidden() && !no->isHidden());
        QVERIFY(!labelTexts(d, "savesHint").contains(QStringLiteral("已通过")));
        // The refusal was scripted, so the post still waits and the retry has something to decide.
        QCOMPARE(f.service->postStatus(post), QStringLiteral("pending"));

        // The same button again.
        yes->click();
        QTRY_VERIFY_WITH_TIMEOUT(labelTexts(d, "savesHint").contains(QStringLiteral("已通过")), 10000);
        QVERIFY(yes->isHidden() && no->isHidden());
    });
    QCOMPARE(f.service->postStatus(post), QStringLiteral("approved"));
    // Still the single box from the first attempt: the successful retry adds none.
    QCOMPARE(f.boxes(QStringLiteral("审核")), 1);
}

void TestModerationDialog::decisionsRefusedAfterRightsWereTaken()
{
    FakeCommunityService &s = *f.service;
    const int first = s.addPost(m_alice, QStringLiteral("一"), QStringLiteral("正文"), QStringLiteral("post"), {}, {}, false);
    const int second = s.addPost(m_alice, QStringLiteral("二"), QStringLiteral("正文"), QStringLiteral("post"), {}, {}, false);
    f.signIn(m_admin);
    openQueue([&](QDialog *d) {
        // The lists are fetched once; index 0 stays with the first post and index 1 with the
        // second, also after buttons are hidden.
        const QList<QPushButton *> yes = buttons(d, QStringLiteral("通过"));
        const QList<QPushButton *> no = buttons(d, QStringLiteral("拒绝"));
        // The rights go after the queue has loaded, so the dialog still offers decisions that the
        // service now refuses.
        s.setAdmin(m_admin, false);
        // Two decisions in flight at once; each answer touches its own item.
        yes[0]->click();
        no[1]->click();
        // One box for each refused decision.
        QTRY_COMPARE_WITH_TIMEOUT(f.boxes(QStringLiteral("审核")), 2, 10000);
        QCOMPARE(f.lastBox(QStringLiteral("审核")).text, QStringLiteral("需要管理员权限"));
        for (QPushButton *b : yes + no)
            QVERIFY(b->isEnabled() && !b->isHidden());

        s.setAdmin(m_admin, true);
        no[1]->click();
        QTRY_VERIFY_WITH_TIMEOUT(labelTexts(d, "savesHint").contains(QStringLiteral("已拒绝")), 10000);
        // Only the decided post loses its buttons; the first one can still be decided.
        QVERIFY(no[1]->isHidden() && yes[1]->isHidden());
        QVERIFY(!yes[0]->isHidden() && !no[0]->isHidden());
        QVERIFY(!labelTexts(d, "savesHint").contains(QStringLiteral("已通过")));
    });
    QCOMPARE(s.postStatus(first), QStringLiteral("pending"));
    QCOMPARE(s.postStatus(second), QStringLiteral("rejected"));
}

void TestModerationDialog::answersAfterTheDialogClosedChangeNothing()
{
    const int post =
        f.service->addPost(m_alice, QStringLiteral("帖"), QStringLiteral("正文"), QStringLiteral("post"), {}, {}, false);
    MainWindow &w = f.signIn(m_admin);
    const QString review = QStringLiteral("/api/admin/review");
    // Held before the click, so that the answer is still outstanding when the dialog closes.
    f.service->holdAnswers("POST", review);
    // The late answer is a failure because a failure normally raises a warning box. Counting no
    // box at the end therefore says something.
    f.service->scriptOnce("POST", review, CommunityFixture::refused(500, QStringLiteral("迟到的失败")));
    const auto reviewAnswers = f.countAnswers(review);
    QPointer<QDialog> dialog;
    openQueue([&](QDialog *d) {
        dialog = d;
        buttons(d, QStringLiteral("通过")).value(0)->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.service->heldCount(review), 1, 10000);
    });
    // The dialog is already destroyed when the answers are released, so handling them must not
    // reach for its buttons or its summary.
    QVERIFY(!dialog);
    // And the queue's own answer, for a dialog that is already gone.
    const QString pending = QStringLiteral("/api/admin/pending");
    f.service->holdAnswers("GET", pending);
    const auto pendingAnswers = f.countAnswers(pending);
    f.onDialog = [&](QDialog *d) {
        dialog = d;
        // The wait ends once the queue's request is held by the service, and only then does the
        // dialog close.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(f.service->heldCount(pending), 1, 10000); }();
        return int(QDialog::Rejected);
    };
    w.openModerationDialog();
    f.onDialog = nullptr;
    QVERIFY(!dialog);

    QCOMPARE(f.service->releaseHeld(review), 1);
    QCOMPARE(f.service->releaseHeld(pending), 1);
    // Both answers must have arrived before the checks below, which would otherwise pass simply by
    // being early.
    QTRY_COMPARE_WITH_TIMEOUT(*reviewAnswers, 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(*pendingAnswers, 1, 10000);
    QCOMPARE(f.boxes(QStringLiteral("审核")), 0);
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
    // The scripted refusal took the place of the approval, so the post still waits.
    QCOMPARE(f.service->postStatus(post), QStringLiteral("pending"));
}

void TestModerationDialog::waitingAvatarsFromOutside_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<bool>("shown");
    QTest::newRow("a picture") << CommunityFixture::picture(72, 72) << true;
    QTest::newRow("no picture") << QByteArray("<html>not an image</html>") << false;
    // The first 80 bytes of a real picture, so it begins like one but cannot be read to its end.
    QTest::newRow("cut short") << CommunityFixture::picture(300, 300).left(80) << false;
    // A real picture too, 6000 pixels wide and 4 high, and still it must not be shown.
    QTest::newRow("too many pixels") << CommunityFixture::picture(6000, 4) << false;
}

void TestModerationDialog::waitingAvatarsFromOutside()
{
    QFETCH(QByteArray, picture);
    QFETCH(bool, shown);
    f.service->setPendingAvatar(m_alice, picture);
    f.signIn(m_admin);
    openQueue([&](QDialog *d) {
        // The entry counts as waiting whether or not its picture can be shown.
        QCOMPARE(summaryOf(d)->text(), QStringLiteral("待审核：帖子 0 · 评论 0 · 头像 1"));
        auto *avatar = d->findChild<QLabel *>(QStringLiteral("commAvatar"));
        QVERIFY(avatar);
        // The label keeps its size without a picture and, as checked below, shows no text in its
        // place.
        QCOMPARE(avatar->size(), QSize(72, 72));
        QCOMPARE(!avatar->pixmap().isNull(), shown);
        QVERIFY(avatar->text().isEmpty());
        // It can be decided either way.
        buttons(d, QStringLiteral("拒绝")).value(0)->click();
        QTRY_VERIFY_WITH_TIMEOUT(labelTexts(d, "savesHint").contains(QStringLiteral("已拒绝")), 10000);
    });
    QVERIFY(f.service->pendingAvatar(m_alice).isEmpty());
}

void TestModerationDialog::closingReloadsTheFeedOverTheCommunityPage()
{
    // Enough three-line posts to make the feed scroll well past the position of 400 used below.
    for (int i = 0; i < 40; ++i)
        f.service->addPost(m_alice, QStringLiteral("帖子 %1").arg(i), QStringLiteral("正文\n第二行\n第三行"));
    MainWindow &w = f.signIn(m_admin);
    QScrollBar *bar = w.m_feedPage.feedScroll->verticalScrollBar();
    // The range grows only when the posts have been laid out; before that, setting 400 would be
    // cut to the smaller maximum.
    QTRY_VERIFY(bar->maximum() > 400);
    bar->setValue(400);
    const int generation = w.m_feedPage.feedGeneration;
    // Moves the feed to the top while the dialog is open. The 400 expected at the end can then
    // come only from a position remembered before this ran, not from a bar that never moved.
    openQueue([&](QDialog *) { bar->setValue(0); });
    // Exactly one reload for the closed dialog.
    QCOMPARE(w.m_feedPage.feedGeneration, generation + 1);
    f.waitForFeed();
    QTRY_COMPARE(bar->value(), 400);
}

void TestModerationDialog::closingFromTheMePageReloadsNothing()
{
    MainWindow &w = f.signIn(m_admin);
    w.openMePage();
    QTRY_COMPARE(w.m_ui->stack->currentWidget(), w.m_mePage);
    QVERIFY(!w.m_meModerationButton->isHidden());
    const int generation = w.m_feedPage.feedGeneration;
    // The dialog is opened by the page's own button and not by openQueue(), so the handler is set
    // and cleared here.
    f.onDialog = [&](QDialog *d) {
        ++m_dialogs;
        waitForQueue(d);
        return int(QDialog::Accepted);
    };
    w.m_meModerationButton->click();
    f.onDialog = nullptr;
    QCOMPARE(m_dialogs, 1);
    // With another page in front, closing starts no reload, and the next check shows that no
    // scroll position is left waiting either.
    QCOMPARE(w.m_feedPage.feedGeneration, generation);
    QCOMPARE(w.m_feedPage.feedScrollRestore, -1);
}

void TestModerationDialog::aThousandWaitingPosts()
{
    QJsonArray posts;
    for (int i = 1; i <= 1000; ++i)
        posts.append(QJsonObject{{"id", i}, {"title", QStringLiteral("第 %1 篇").arg(i)}, {"body", QString(500, u'字')},
                                 {"author", "阿丽"}, {"createdAt", "2024-05-01 08:30:00"}});
    f.signIn(m_admin);
    // The large queue is scripted as one reply, so the thousand posts do not have to be added to
    // the service.
    f.service->scriptOnce("GET", QStringLiteral("/api/admin/pending"),
                          CommunityFixture::answer({{"posts", posts}, {"comments", QJsonArray{}}, {"avatars", QJsonArray{}}}));
    openQueue([&](QDialog *d) {
        QCOMPARE(summaryOf(d)->text(), QStringLiteral("待审核：帖子 1000 · 评论 0 · 头像 0"));
        // Every waiting post gets its row and its buttons at once here, unlike the follow lists,
        // which make cards only around the view.
        QCOMPARE(d->findChildren<QWidget *>(QStringLiteral("commentRow")).size(), 1000);
        QCOMPARE(buttons(d, QStringLiteral("通过")).size(), 1000);
        // The last title belongs to the last post of the reply, so the queue reaches its end in
        // the order it was sent.
        QCOMPARE(labelTexts(d, "commTitle").constLast(), QStringLiteral("第 1000 篇"));
    });
    QCOMPARE(m_dialogs, 1);
}

LOOMERY_TEST_MAIN(TestModerationDialog)
#include "tst_moderationdialog.moc"
