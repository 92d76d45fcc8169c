// The post composer against the fake service: what it shows, the picture it
// carries (picked, cropped, encoded, replaced, removed), emoji, what it sends,
// the moderation outcomes, and answers that come after it closed.

#include "community/communityfixture.h"
#include "community/dialogshots.h"
#include "community/emojimenu.h"
#include "theme/thememenu.h"
#include "ui/imagecropdialog.h"

#include <QAccessible>
#include <QImageReader>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidgetAction>

namespace {

// Drives the composer through its widgets while it is open. compose() installs the onDialog hook
// and asks the window for a composer; the hook runs the test's lambda on the dialog and returns
// the result. Dialogs, boxes, menus and file requests collect in f.seen, and posts that reached
// the service are read through postsSent(). Checks inside a dialog sit in a nested lambda, because
// QVERIFY and QCOMPARE leave by a plain return while the hook must still return an int. init() and
// cleanup() start and stop the service around each test row.
bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// The title, the tag and the body share one object name. The type leaves out the body, and the
// placeholder then tells the two line edits apart.
QList<QLineEdit *> lines(QDialog *d)
{
    return d->findChildren<QLineEdit *>(QStringLiteral("commInput"));
}

QLineEdit *titleField(QDialog *d)
{
    for (QLineEdit *e : lines(d)) {
        if (e->placeholderText() == QStringLiteral("标题（可留空）"))
            return e;
    }
    return nullptr;
}

// Compares only the start, since the placeholder goes on with an example. Null when no field
// matches, as in titleField().
QLineEdit *tagField(QDialog *d)
{
    for (QLineEdit *e : lines(d)) {
        if (e->placeholderText().startsWith(QStringLiteral("标签")))
            return e;
    }
    return nullptr;
}

// Found by type: it carries the same object name as the two line edits.
QPlainTextEdit *bodyField(QDialog *d)
{
    return d->findChild<QPlainTextEdit *>(QStringLiteral("commInput"));
}

QLabel *errorLabel(QDialog *d)
{
    return CommunityFixture::label(d, "commError");
}

QLabel *preview(QDialog *d)
{
    return CommunityFixture::label(d, "commPostImage");
}

QPushButton *submit(QDialog *d)
{
    return CommunityFixture::named(d, "dialogPrimary");
}

// A picture file of the kind; noisy pictures do not compress.
QString pictureFile(const QTemporaryDir &dir, const QString &name, int width, int height, bool alpha, bool noisy)
{
    // The format decides whether the file has an alpha channel, and that in turn decides whether
    // the composer sends PNG or JPEG.
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(40, 90, 160, 200) : QColor(40, 90, 160));
    if (noisy) {
        // A fixed seed gives the same pixels on each run, so the encoded size does not vary
        // either.
        QRandomGenerator random(5);
        for (int y = 0; y < height; ++y) {
            // Random bits also land in the alpha byte. The mask keeps it at 64 or more for
            // pictures with alpha (0x00 becomes 0x40) and at 255 for the others.
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = random.generate() | (alpha ? 0x40000000u : 0xff000000u);
        }
    }
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Decodes the base64 "image" value of a sent post. A missing value gives no bytes and so a null
// image, which fails the callers' size checks.
QImage sentPicture(const QJsonObject &body, QByteArray *format)
{
    const QByteArray bytes = QByteArray::fromBase64(body.value(QStringLiteral("image")).toString().toLatin1());
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // No format is passed in, so the reader detects it from the bytes and the test learns how the
    // picture was really encoded.
    QImageReader reader(&buffer);
    *format = reader.format();
    return reader.read();
}

}  // namespace

class TestComposerWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageButtonOpensTheComposer();
    void signedOutGetsNoComposer();
    void blankBodyIsRefused();
    void postIsSentTrimmedWithDefaults();
    void outcomes_data();
    void outcomes();
    void pictureIsCroppedAndSent_data();
    void pictureIsCroppedAndSent();
    void pictureErrorsKeepTheEarlierOne_data();
    void pictureErrorsKeepTheEarlierOne();
    void removedPictureIsNotSent();
    void emojiGoesIntoTheBody();
    void answerAfterTheComposerClosed_data();
    void answerAfterTheComposerClosed();
    void screenshots();

private:
    // Opens the composer; inside runs while it is up and gives its result
    // (Rejected when it returns nothing of its own).
    void compose(const std::function<int(QDialog *)> &inside);
    // Reads the record anew on each call, so it can be polled inside a wait condition.
    QList<FakeHttpServer::RecordedRequest> postsSent() const
    {
        return f.requestsMade("POST", QStringLiteral("/api/posts"));
    }

    CommunityFixture f;
    QTemporaryDir m_dir;
    // The id addUser() returned for this test's service; signIn() takes it.
    int m_alice = 0;
    // Counts the dialogs the hook met other than crop dialogs. Zero after an attempt to open means
    // that no composer came up.
    int m_dialogs = 0;
    // The hook's answer to a crop dialog: Accepted takes the crop, Rejected stands for the user
    // cancelling it.
    int m_cropResult = QDialog::Accepted;
    // Guarded pointers, because a crop dialog may be destroyed while its entry stays in the list.
    QList<QPointer<ImageCropDialog>> m_crops;
};

// Runs before each data row too, so no row sees the account, counters or crop answer of the one
// before. The service has to be started before a user can be added to it.
void TestComposerWindow::init()
{
    f.start();
    m_dialogs = 0;
    m_cropResult = QDialog::Accepted;
    m_crops.clear();
    m_alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
}

void TestComposerWindow::cleanup()
{
    f.stop();
}

void TestComposerWindow::compose(const std::function<int(QDialog *)> &inside)
{
    f.onDialog = [this, inside](QDialog *dialog) -> int {
        // Picking a picture puts up a crop dialog while the composer's lambda is still running. It
        // comes through the same hook and must be answered here, or the lambda would start again
        // on the wrong dialog.
        if (auto *crop = qobject_cast<ImageCropDialog *>(dialog)) {
            m_crops << crop;
            return m_cropResult;
        }
        ++m_dialogs;
        return inside ? inside(dialog) : int(QDialog::Rejected);
    };
    f.window->openCommunityComposer();
    // The lambda refers to locals of the calling test, so the hook must not outlast this call.
    f.onDialog = nullptr;
}

void TestComposerWindow::pageButtonOpensTheComposer()
{
    MainWindow &w = f.signIn(m_alice);
    // Taken before the composer opens, to compare with after it has closed.
    const int generation = w.m_feedPage.feedGeneration;
    // Sets the hook itself instead of using compose(), because here the page's own button has to
    // open the dialog.
    f.onDialog = [&](QDialog *d) {
        ++m_dialogs;
        [&] {
            QCOMPARE(d->parentWidget(), &w);
            QCOMPARE(d->objectName(), QStringLiteral("communityDialog"));
            QCOMPARE(d->windowTitle(), QStringLiteral("发帖子"));
            QVERIFY(d->isModal());
            QCOMPARE(d->size(), QSize(660, 540));
            QCOMPARE(CommunityFixture::label(d, "communityDialogTitle")->text(), QStringLiteral("发个帖子"));
            QCOMPARE(titleField(d)->maxLength(), 40);
            QCOMPARE(tagField(d)->maxLength(), 30);
            QCOMPARE(tagField(d)->placeholderText(), QStringLiteral("标签（可选，例如：悬疑 · 雨夜）"));
            QCOMPARE(bodyField(d)->placeholderText(), QStringLiteral("正文……"));
            QCOMPARE(bodyField(d)->minimumHeight(), 230);
            // A title or tag past its limit cannot be typed.
            QTest::keyClicks(titleField(d), QString(45, QLatin1Char('t')));
            QCOMPARE(titleField(d)->text().size(), 40);
            QTest::keyClicks(tagField(d), QString(35, QLatin1Char('g')));
            QCOMPARE(tagField(d)->text().size(), 30);
            bodyField(d)->setPlainText(QStringLiteral("正文里已经有字"));
            // A screen reader names each field, with its placeholder gone.
            const QList<std::pair<QWidget *, QString>> named{
                {titleField(d), QStringLiteral("标题")},
                {bodyField(d), QStringLiteral("正文")},
                {tagField(d), QStringLiteral("标签")}};
            for (const auto &[field, name] : named)
                QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), name);
            // With an empty body, a submission set off by Enter would show the error label checked
            // below; a file dialog would add an entry to f.seen.
            bodyField(d)->clear();
            // Enter in a field presses no button: no file dialog, no submission.
            const qsizetype asked = f.seen.size();
            QTest::keyClick(titleField(d), Qt::Key_Return);
            QTest::keyClick(tagField(d), Qt::Key_Return);
            QCOMPARE(f.seen.size(), asked);
            QVERIFY(d->isVisible() && errorLabel(d)->isHidden());
            QVERIFY(CommunityFixture::button(d, QStringLiteral("添加图片（可选）")));
            QVERIFY(CommunityFixture::button(d, QStringLiteral("☺ 插入表情")));
            QVERIFY(CommunityFixture::button(d, QStringLiteral("移除图片"))->isHidden());
            QVERIFY(preview(d)->isHidden());
            QCOMPARE(preview(d)->size(), QSize(220, 150));
            QVERIFY(errorLabel(d)->isHidden());
            QCOMPARE(submit(d)->text(), QStringLiteral("提交审核"));
            QCOMPARE(CommunityFixture::button(d, QStringLiteral("取消"))->minimumHeight(), 40);
            CommunityFixture::button(d, QStringLiteral("取消"))->click();
            QVERIFY(!d->isVisible());
            QCOMPARE(d->result(), int(QDialog::Rejected));
        }();
        return d->result();
    };
    w.m_feedPage.newPostButton->click();
    QCOMPARE(m_dialogs, 1);
    // The composer must be destroyed on closing, not just hidden: a hidden one would still be
    // found as a child of the window.
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
    // Nothing is refreshed when it closes.
    QCOMPARE(w.m_feedPage.feedGeneration, generation);
    QVERIFY(postsSent().isEmpty());
}

void TestComposerWindow::signedOutGetsNoComposer()
{
    // A new window on which signIn() was not called.
    f.window = std::make_unique<MainWindow>();
    compose(nullptr);
    // The hook never ran, so the refusal came before any dialog was made.
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(f.boxes(QStringLiteral("需要登录")), 1);
}

void TestComposerWindow::blankBodyIsRefused()
{
    f.signIn(m_alice);
    compose([&](QDialog *d) {
        [&] {
            titleField(d)->setText(QStringLiteral("题"));
            // Blanks, a line break and a tab: not empty as a string, but empty once trimmed.
            bodyField(d)->setPlainText(QStringLiteral(" \n\t "));
            submit(d)->click();
            QVERIFY(errorLabel(d)->isVisible());
            QCOMPARE(errorLabel(d)->text(), QStringLiteral("正文还没写。"));
            // Nothing was sent, so the button has to stay usable for the next try.
            QVERIFY(submit(d)->isEnabled());
        }();
        return int(QDialog::Rejected);
    });
    QVERIFY(postsSent().isEmpty());
}

void TestComposerWindow::postIsSentTrimmedWithDefaults()
{
    MainWindow &w = f.signIn(m_alice);
    // Neither Accepted (1) nor Rejected (0), so a lambda that stopped at a failed check cannot
    // pass for either.
    int result = -1;
    compose([&](QDialog *d) {
        [&] {
            titleField(d)->setText(QStringLiteral("   "));
            tagField(d)->setText(QStringLiteral("  "));
            // Only the outer white space goes. The empty line between the paragraphs and the
            // markup characters must arrive as typed.
            bodyField(d)->setPlainText(QStringLiteral("\n  第一行\n\n第二行 <b>x</b>  \n"));
            submit(d)->click();
            // Looked at straight after the click, before waitUntil() lets events run, so the
            // button still shows its waiting state.
            QVERIFY(!submit(d)->isEnabled());
            QCOMPARE(submit(d)->text(), QStringLiteral("AI 审核中…"));
            QVERIFY(waitUntil([&] { return !d->isVisible(); }));
            result = d->result();
        }();
        return d->result();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(postsSent().size(), 1);
    const QJsonObject body = postsSent().first().json();
    // Title and tag held only spaces, so both are replaced by their defaults.
    QCOMPARE(body.value(QStringLiteral("title")).toString(), QStringLiteral("随手写的一段"));
    QCOMPARE(body.value(QStringLiteral("tag")).toString(), QStringLiteral("随笔"));
    QCOMPARE(body.value(QStringLiteral("kind")).toString(), QStringLiteral("post"));
    QCOMPARE(body.value(QStringLiteral("body")).toString(), QStringLiteral("第一行\n\n第二行 <b>x</b>"));
    // Without a picture the key is left out altogether, not sent empty.
    QVERIFY(!body.contains(QStringLiteral("image")));
    // The box has the main window as its parent, since the composer has already closed.
    const modal::Request box = f.lastBox(QStringLiteral("AI 审核通过"));
    QCOMPARE(box.kind, modal::Kind::Information);
    QCOMPARE(box.parent, &w);
    QCOMPARE(box.text, QStringLiteral("发布成功，已经出现在社区里了"));
}

void TestComposerWindow::outcomes_data()
{
    // A key that outcomes() turns into a setup of the service, not the text of a reply.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");  // the box's; empty: no box
    QTest::addColumn<QString>("shown");  // the box's text, or the error label's
    QTest::addColumn<bool>("closed");
    QTest::newRow("waits for an administrator") << "manual" << "已转人工审核" << "已提交，等待管理员审核" << true;
    // The scripted message is two spaces, which counts as none, so the box shows the composer's
    // own sentence.
    QTest::newRow("queued without a message")
        << "pending" << "已提交审核" << "帖子已提交审核，通过后才会出现在社区。" << true;
    QTest::newRow("refused by moderation") << "rejected" << "" << "未通过审核，原因已发送到「消息」。" << false;
    QTest::newRow("too often") << "429" << "" << "操作太频繁，请稍后再试" << false;
    // The tags have to show up as characters: the label must not render text from the service as
    // rich text.
    QTest::newRow("the service's own error") << "error" << "" << "<b>服务器忙</b>" << false;
}

void TestComposerWindow::outcomes()
{
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QFETCH(bool, closed);
    // "manual" and "rejected" go through the fake service's own moderation. The other keys script
    // a single reply, so a second submission in the same row is handled normally.
    if (answer == QLatin1String("manual"))
        f.service->setModeration(FakeCommunityService::Moderation::ManualReview);
    if (answer == QLatin1String("pending"))
        f.service->scriptOnce("POST", QStringLiteral("/api/posts"),
                              CommunityFixture::answer({{"status", "pending"}, {"message", "  "}}));
    if (answer == QLatin1String("rejected"))
        f.service->setBlockedWords({QStringLiteral("坏话")});
    if (answer == QLatin1String("429"))
        f.service->scriptOnce("POST", QStringLiteral("/api/posts"), FakeHttpServer::jsonReply(429, {}));
    if (answer == QLatin1String("error"))
        f.service->scriptOnce("POST", QStringLiteral("/api/posts"),
                              CommunityFixture::refused(503, QStringLiteral("<b>服务器忙</b>")));
    MainWindow &w = f.signIn(m_alice);
    // Counted after signing in, so that only what the composer brings up is measured.
    const int boxes = int(f.seen.size());
    compose([&](QDialog *d) {
        [&] {
            // All rows send the same text, but only the "rejected" row has its word on the blocked
            // list.
            bodyField(d)->setPlainText(QStringLiteral("一句坏话"));
            submit(d)->click();
            // The button is enabled again whether the dialog closed or stayed. A closed dialog can
            // still be looked at here, because it lives until the hook returns.
            QVERIFY(waitUntil([&] { return submit(d)->isEnabled(); }));
            QCOMPARE(submit(d)->text(), QStringLiteral("提交审核"));
            QCOMPARE(d->isVisible(), !closed);
            if (closed)
                return;
            QVERIFY(errorLabel(d)->isVisible());
            QCOMPARE(errorLabel(d)->text(), shown);
            QCOMPARE(errorLabel(d)->textFormat(), Qt::PlainText);
            // The text stays for editing, and a new try sends a new request.
            QCOMPARE(bodyField(d)->toPlainText(), QStringLiteral("一句坏话"));
            // Drops the blocked word, so the second try gets through in the "rejected" row as
            // well.
            bodyField(d)->setPlainText(QStringLiteral("一句好话"));
            submit(d)->click();
            // The old error goes as soon as the new request starts, before its answer is in.
            QVERIFY(errorLabel(d)->isHidden());
            // Needs both parts: the count reaches two when the request arrives, but only the
            // enabled button shows that its answer has been handled.
            QVERIFY(waitUntil([&] { return postsSent().size() == 2 && submit(d)->isEnabled(); }));
        }();
        return d->result();
    });
    // Rows without a box are those whose first answer kept the composer open, so each of them
    // posted twice.
    if (title.isEmpty()) {
        QCOMPARE(postsSent().size(), 2);
        // A refusal's reason arrives as a notice: the badge is asked again.
        if (answer == QLatin1String("rejected"))
            QTRY_COMPARE_WITH_TIMEOUT(w.m_moderationUnread, 1, 10000);
        return;
    }
    QCOMPARE(int(f.seen.size()), boxes + 2);  // the composer and the box
    const modal::Request box = f.lastBox(title);
    QCOMPARE(box.kind, modal::Kind::Information);
    QCOMPARE(box.parent, &w);
    QCOMPARE(box.text, shown);
}

void TestComposerWindow::pictureIsCroppedAndSent_data()
{
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("with an alpha channel: PNG") << true << QByteArray("png");
    QTest::newRow("without: JPEG") << false << QByteArray("jpeg");
}

void TestComposerWindow::pictureIsCroppedAndSent()
{
    QFETCH(bool, alpha);
    QFETCH(QByteArray, format);
    f.signIn(m_alice);
    // At 2:1 the picture is wider than the 1.5 crop, which can be 1800x1200 at most. Being over
    // 1600 wide, it must be scaled down: 1600 / 1.5 = 1066.67, cut to 1066.
    f.fileName = pictureFile(m_dir, QStringLiteral("pic.png"), 2400, 1200, alpha, false);
    compose([&](QDialog *d) {
        [&] {
            CommunityFixture::button(d, QStringLiteral("添加图片（可选）"))->click();
            // One click made two requests, the file picker and then the crop dialog, so the picker
            // is the last but one.
            const modal::Request file = f.seen.at(f.seen.size() - 2);
            QCOMPARE(file.kind, modal::Kind::OpenFile);
            QCOMPARE(file.parent, d);
            QCOMPARE(file.title, QStringLiteral("选择图片"));
            QCOMPARE(file.text, QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp)"));
            QCOMPARE(file.directory, QString());
            QCOMPARE(m_crops.size(), 1);
            QCOMPARE(f.seen.last().title, QStringLiteral("裁切配图"));
            QCOMPARE(f.seen.last().parent, d);
            QVERIFY(preview(d)->isVisible());
            QVERIFY(!preview(d)->pixmap().isNull());
            // The pixmap counts device pixels and the label logical ones: at a ratio of 2, up to
            // 440 pixels fit the 220 wide label.
            QVERIFY(preview(d)->pixmap().width() <= 220 * preview(d)->pixmap().devicePixelRatio());
            QVERIFY(CommunityFixture::button(d, QStringLiteral("移除图片"))->isVisible());
            bodyField(d)->setPlainText(QStringLiteral("配图"));
            submit(d)->click();
            QVERIFY(waitUntil([&] { return !d->isVisible(); }));
        }();
        return d->result();
    });
    QCOMPARE(postsSent().size(), 1);
    QByteArray sentFormat;
    const QImage sent = sentPicture(postsSent().first().json(), &sentFormat);
    QCOMPARE(sentFormat, format);
    // The crop's aspect (1.5) at most 1600 pixels wide.
    QCOMPARE(sent.size(), QSize(1600, 1066));
}

void TestComposerWindow::pictureErrorsKeepTheEarlierOne_data()
{
    // Names what happens at the second pick. The first pick succeeds in all rows.
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("error");  // empty: none shown
    QTest::newRow("no file chosen") << "cancel" << "";
    QTest::newRow("the crop is cancelled") << "crop" << "";
    QTest::newRow("no picture") << "garbage" << "这张图片打不开，换一张试试。";
    QTest::newRow("too large even at 1200 pixels") << "noise" << "图片太大了，换一张小一点的（不超过 900 KB）。";
}

void TestComposerWindow::pictureErrorsKeepTheEarlierOne()
{
    QFETCH(QString, second);
    QFETCH(QString, error);
    f.signIn(m_alice);
    // Already 3:2, so the crop can keep all of it. Its 600x400 size and JPEG format identify it in
    // the sent post.
    const QString first = pictureFile(m_dir, QStringLiteral("first.png"), 600, 400, false, false);
    // Stays empty in the "cancel" row: an empty name is what a file dialog gives when nothing is
    // chosen.
    QString next;
    // Differs from the first picture in size and in having alpha, so had it been taken by mistake,
    // the sent format and size would both show it.
    if (second == QLatin1String("crop"))
        next = pictureFile(m_dir, QStringLiteral("second.png"), 900, 600, true, false);
    if (second == QLatin1String("garbage")) {
        next = m_dir.filePath(QStringLiteral("broken.png"));
        // Leaving the block closes the file, so its bytes are on disk before the composer opens
        // it.
        QFile file(next);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The PNG signature is right but no chunk follows, so the file is recognised by its start
        // and then fails to decode.
        file.write("\x89PNG\r\n\x1a\n but nothing after it");
    }
    // Alpha rules out JPEG, and PNG cannot shrink noise: 1200x800 pixels of four bytes are about
    // 3.8 MB before compression, far over the 900 KB limit.
    if (second == QLatin1String("noise"))
        next = pictureFile(m_dir, QStringLiteral("noise.png"), 1600, 1067, true, true);
    compose([&](QDialog *d) {
        [&] {
            f.fileName = first;
            CommunityFixture::button(d, QStringLiteral("添加图片（可选）"))->click();
            QVERIFY(preview(d)->isVisible());
            const QImage shown = preview(d)->pixmap().toImage();
            f.fileName = next;
            // Set only now, because the crop of the first picture had to be accepted.
            m_cropResult = second == QLatin1String("crop") ? QDialog::Rejected : QDialog::Accepted;
            CommunityFixture::button(d, QStringLiteral("添加图片（可选）"))->click();
            QCOMPARE(errorLabel(d)->isVisible(), !error.isEmpty());
            if (!error.isEmpty())
                QCOMPARE(errorLabel(d)->text(), error);
            QVERIFY(preview(d)->isVisible());
            // Compares pixels: a failed or cancelled second pick must leave the earlier preview
            // untouched, not merely leave some preview visible.
            QCOMPARE(preview(d)->pixmap().toImage(), shown);
            bodyField(d)->setPlainText(QStringLiteral("配图"));
            submit(d)->click();
            QVERIFY(waitUntil([&] { return !d->isVisible(); }));
        }();
        return d->result();
    });
    QCOMPARE(postsSent().size(), 1);
    QByteArray format;
    QCOMPARE(sentPicture(postsSent().first().json(), &format).size(), QSize(600, 400));
    QCOMPARE(format, QByteArray("jpeg"));
}

void TestComposerWindow::removedPictureIsNotSent()
{
    f.signIn(m_alice);
    f.fileName = pictureFile(m_dir, QStringLiteral("pic.png"), 600, 400, false, false);
    compose([&](QDialog *d) {
        [&] {
            CommunityFixture::button(d, QStringLiteral("添加图片（可选）"))->click();
            QVERIFY(preview(d)->isVisible());
            CommunityFixture::button(d, QStringLiteral("移除图片"))->click();
            QVERIFY(preview(d)->isHidden());
            // The picture itself is dropped as well; hiding the label alone would leave the pixmap
            // in it.
            QVERIFY(preview(d)->pixmap().isNull());
            QVERIFY(CommunityFixture::button(d, QStringLiteral("移除图片"))->isHidden());
            bodyField(d)->setPlainText(QStringLiteral("不配图了"));
            submit(d)->click();
            QVERIFY(waitUntil([&] { return !d->isVisible(); }));
        }();
        return d->result();
    });
    QCOMPARE(postsSent().size(), 1);
    QVERIFY(!postsSent().first().json().contains(QStringLiteral("image")));
}

void TestComposerWindow::emojiGoesIntoTheBody()
{
    f.signIn(m_alice);
    compose([&](QDialog *d) {
        [&] {
            QPushButton *emojiButton = CommunityFixture::button(d, QStringLiteral("☺ 插入表情"));
            // The click returns with the menu only recorded, so the body can be filled and
            // selected before an emoji is pressed.
            emojiButton->click();
            QCOMPARE(f.seen.last().kind, modal::Kind::Menu);
            QCOMPARE(f.seen.last().parent, emojiButton);
            QMenu *menu = f.seen.last().menu;
            bodyField(d)->setPlainText(QStringLiteral("今天很好"));
            // textCursor() returns a copy, so the selection takes effect only through
            // setTextCursor() below.
            QTextCursor cursor = bodyField(d)->textCursor();
            cursor.setPosition(2);
            cursor.setPosition(4, QTextCursor::KeepAnchor);  // "很好"
            bodyField(d)->setTextCursor(cursor);
            auto *content = qobject_cast<QWidgetAction *>(menu->actions().first())->defaultWidget();
            for (QPushButton *b : content->findChildren<QPushButton *>()) {
                if (b->text() == emojiChoices().at(15))
                    b->click();
            }
            // The emoji replaces the selected characters 2 to 4 and leaves the first two in place.
            QCOMPARE(bodyField(d)->toPlainText(), QStringLiteral("今天") + emojiChoices().at(15));
        }();
        return int(QDialog::Rejected);
    });
}

void TestComposerWindow::answerAfterTheComposerClosed_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");  // the outcome box that still shows; empty: none
    QTest::newRow("approved") << "approved" << "AI 审核通过";
    QTest::newRow("rejected") << "rejected" << "";
    QTest::newRow("failed") << "failed" << "";
}

void TestComposerWindow::answerAfterTheComposerClosed()
{
    QFETCH(QString, answer);
    QFETCH(QString, title);
    // The answer is held back 600 ms, long enough for the composer to close first. The row's key
    // serves as both status and moderation value.
    FakeHttpServer::ScriptedReply late = CommunityFixture::delayed(600, {{"status", answer}, {"moderation", answer}});
    // "failed" is no moderation status but a 500 reply. It replaces the whole reply, so the delay
    // has to be set again.
    if (answer == QLatin1String("failed")) {
        late = CommunityFixture::refused(500, QStringLiteral("忙"));
        late.delayMs = 600;
    }
    f.service->scriptOnce("POST", QStringLiteral("/api/posts"), late);
    MainWindow &w = f.signIn(m_alice);
    // Started before the post is sent, and read later through the pointer to see whether the
    // answer has come in.
    const auto answers = f.countAnswers(QStringLiteral("/api/posts"));
    // These turn null when the dialog and its button are destroyed, which proves below that the
    // answer has no widgets left to reach.
    QPointer<QDialog> composer;
    QPointer<QPushButton> button;
    compose([&](QDialog *d) {
        composer = d;
        button = submit(d);
        bodyField(d)->setPlainText(QStringLiteral("说完就走"));
        submit(d)->click();
        // Closing waits until the service has the request; otherwise there might be no late answer
        // to test.
        waitUntil([&] { return postsSent().size() == 1; });
        return int(QDialog::Rejected);
    });
    QVERIFY(!composer && !button);
    const int boxes = int(f.seen.size());
    const int badgeAsks = f.requestsTo("GET", QStringLiteral("/api/messages/unread"));
    // The answer finds no dialog; the outcome of an accepted post is still
    // told, and a refusal still refreshes the badge.
    if (answer == QLatin1String("rejected")) {
        // The renewed badge request doubles as the sign that the answer was handled, so the check
        // for no new box comes after it.
        QTRY_VERIFY_WITH_TIMEOUT(f.requestsTo("GET", QStringLiteral("/api/messages/unread")) > badgeAsks, 10000);
        QCOMPARE(int(f.seen.size()), boxes);
    } else if (title.isEmpty()) {
        // A failure leaves no visible trace, so the answer counter is the only thing to wait for
        // before checking that nothing else happened.
        QTRY_COMPARE_WITH_TIMEOUT(*answers, 1, 10000);
        QCOMPARE(int(f.seen.size()), boxes);
        QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/unread")), badgeAsks);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.boxes(title), 1, 10000);
        QCOMPARE(f.lastBox(title).parent, &w);
        QCOMPARE(int(f.seen.size()), boxes + 1);
    }
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
}

void TestComposerWindow::screenshots()
{
    // Makes pictures for looking at and compares nothing, so it is skipped when no folder is set.
    if (dialogshots::folder().isEmpty())
        QSKIP("LOOMERY_COMMUNITY_SHOTS is not set");
    MainWindow &w = f.signIn(m_alice);
    QImage picture(900, 600, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(0x2c, 0x3e, 0x66));
    sky.setColorAt(1, QColor(0xe0, 0x9a, 0x5a));
    painter.fillRect(picture.rect(), sky);
    // The painter has to let go of the image before it is saved.
    painter.end();
    f.fileName = m_dir.filePath(QStringLiteral("dusk.png"));
    picture.save(f.fileName);
    compose([&](QDialog *d) {
        titleField(d)->setText(QStringLiteral("雨夜港的第一晚"));
        bodyField(d)->setPlainText(QStringLiteral("灯塔在雾里一明一灭，我在码头等一艘不会来的船。\n\n有人接着写吗？"));
        tagField(d)->setText(QStringLiteral("悬疑 · 雨夜"));
        CommunityFixture::button(d, QStringLiteral("添加图片（可选）"))->click();
        QPushButton *emojiButton = CommunityFixture::button(d, QStringLiteral("☺ 插入表情"));
        for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("starry")}) {
            dialogshots::shoot(w, d, QStringLiteral("composer"), theme);
            // The picker, themed as the composer themes it.
            QMenu *menu = makeEmojiMenu(emojiButton, nullptr);
            applyMenuTheme(menu, theme);
            // popup() returns at once, unlike exec(), so the menu can be grabbed and deleted here.
            menu->popup(emojiMenuPosition(emojiButton, menu));
            // Lets the event loop show and paint the menu before it is grabbed.
            QTest::qWait(100);
            menu->grab().save(QStringLiteral("%1/emoji-%2.png").arg(dialogshots::folder(), theme));
            // Each theme gets a new menu, so none is left open over the next shot of the composer.
            delete menu;
        }
        return int(QDialog::Rejected);
    });
}

LOOMERY_TEST_MAIN(TestComposerWindow)
#include "tst_composerwindow.moc"
