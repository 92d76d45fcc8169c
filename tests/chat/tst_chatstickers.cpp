// The emoji tab and "我的表情" of the private chat against the fake service:
// loading on the first showing only, the five-column grid, adding, sending
// and deleting stickers, their failures, and the emoji inserted at the cursor;
// a group window given hostile sticker lists and pictures.

#include "chat/chatemoji.h"
#include "chat/chatpictures.h"
#include "chat/groupchatfixture.h"
#include "ui/pictures.h"

#include <QBuffer>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// Fixes the size at 64 by 64 for tests that need only a decodable picture; the call inside
// resolves to the QSize overload from the included headers, not to itself.
QByteArray pngBytes(const QColor &colour)
{
    return pngBytes(QSize(64, 64), colour);
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test function, and again for each row of a
// _data() table, so a scripted reply or a sticker added in one row does not have to be undone for
// the next. The checks run against widgets of a real chat window and against what the fake service
// recorded, so most of them need the event loop to turn before the result is there.
class TestChatStickers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // Runs after a failed test as well, so a QVERIFY that returns early does not leave the service
    // running.
    void cleanup() { f.stop(); }

    void loadedOnTheFirstShowingOnly();
    void emptyListShowsTheHint_data();
    void emptyListShowsTheHint();
    void gridOfFiveColumns();
    void addSendAndDelete();
    void stickerStillDownloadingSendsNothing();
    void secondPictureWaitsForTheFirst();
    void failuresAreReported();
    void emojiGoesToTheCursor();
    void panelKeepsTheNewestInView();
    void hostileListsAreBounded_data();
    void hostileListsAreBounded();
    void oversizedPicturesShowNoIcon();
    void pickedPictureIsSizeCheckedFirst_data();
    void pickedPictureIsSizeCheckedFirst();

private:
    // Counts requests for the list alone; picture downloads go to /api/stickers/<id>/image and are
    // not included.
    int stickerListRequests() const { return f.requestsTo("GET", QStringLiteral("/api/stickers")); }
    ChatWindow *openStickers();

    GroupChatFixture f;
    // Replaced in init(), so each test writes its picture files into an empty directory and may
    // reuse file names.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestChatStickers::init()
{
    f.start();
    m_dir = std::make_unique<QTemporaryDir>();
}

// Opens the private chat, shows the panel and switches to the sticker tab, which triggers the list
// request. It returns once the service has received that request, not once the answer is on
// screen, so callers still have to wait for buttons. Stickers and scripted list replies must be in
// place before the call. Returns null if the chat does not open or no request arrives in time.
ChatWindow *TestChatStickers::openStickers()
{
    ChatWindow *chat = f.openChat();
    if (!chat)
        return nullptr;
    QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
    chat->stickerTabs->setCurrentIndex(1);
    if (!QTest::qWaitFor([this] { return stickerListRequests() > 0; }))
        return nullptr;
    return chat;
}

void TestChatStickers::loadedOnTheFirstShowingOnly()
{
    // The sticker exists before the window opens, so there is something to load at the first
    // showing.
    f.service->addSticker(f.alice, pngBytes(Qt::red));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // Gives a load at opening time to reach the service; without the wait a zero count would prove
    // nothing.
    QTest::qWait(100);
    QCOMPARE(stickerListRequests(), 0);
    QCOMPARE(chat->stickerTabs->currentIndex(), 0);
    QCOMPARE(chat->stickerTabs->tabText(0), QStringLiteral("Emoji"));
    QCOMPARE(chat->stickerTabs->tabText(1), QStringLiteral("我的表情"));

    // Leaves the tab and comes back while the first request can still be on its way: neither the
    // return nor the pending answer may start another one.
    chat->stickerTabs->setCurrentIndex(1);
    chat->stickerTabs->setCurrentIndex(0);
    chat->stickerTabs->setCurrentIndex(1);
    QTRY_COMPARE(stickerButtons(chat).size(), 1);
    QTRY_VERIFY(!stickerButtons(chat).first()->icon().isNull());
    // Checked last, after list and picture have arrived, so a repeated request would have had time
    // to be counted.
    QCOMPARE(stickerListRequests(), 1);
}

// Both shapes of an empty answer must end in the same hint: a list without entries, and a reply
// that has no list at all.
void TestChatStickers::emptyListShowsTheHint_data()
{
    QTest::addColumn<bool>("withKey");
    QTest::newRow("empty list") << true;
    QTest::newRow("no stickers key") << false;
}

void TestChatStickers::emptyListShowsTheHint()
{
    QFETCH(bool, withKey);
    // With the key, the service answers for itself and has no stickers to list. Without it, the
    // scripted reply replaces the answer to the next matching request.
    if (!withKey)
        f.service->scriptOnce("GET", QStringLiteral("/api/stickers"), FakeHttpServer::jsonReply(200, {{"ok", true}}));
    ChatWindow *chat = openStickers();
    QVERIFY(chat);
    // The hint is an item of the sticker grid itself, so an empty list gives a count of one, not
    // zero.
    QTRY_COMPARE(chat->stickerGridLayout->count(), 1);
    auto *hint = qobject_cast<QLabel *>(chat->stickerGridLayout->itemAt(0)->widget());
    QVERIFY(hint);
    QCOMPARE(hint->objectName(), QStringLiteral("meEmpty"));
    QCOMPARE(hint->text(), QStringLiteral("还没有自定义表情。点上面把喜欢的图片做成表情。"));
    int row, column, rowSpan, columnSpan;
    chat->stickerGridLayout->getItemPosition(0, &row, &column, &rowSpan, &columnSpan);
    // Row 0, column 0, one row high and five columns wide: the hint takes the full width of the
    // grid.
    QCOMPARE(QList<int>({row, column, rowSpan, columnSpan}), QList<int>({0, 0, 1, 5}));
}

// Entries with id 0 or no id are skipped without leaving a gap. The list has 13 entries, of which
// 11 are usable, so the rows hold 5, 5 and 1 buttons.
void TestChatStickers::gridOfFiveColumns()
{
    QJsonArray list;
    for (int i = 1; i <= 11; ++i) {
        // The stickers are really added, so their pictures can be downloaded; only the list is
        // scripted, to slip the two bad entries in. Hues run from 30 to 330, which keeps them
        // inside the range fromHsv() accepts.
        list.append(QJsonObject{{"id", f.service->addSticker(f.alice, pngBytes(QColor::fromHsv(i * 30, 200, 200)))}});
        if (i == 3)
            list.append(QJsonObject{{"id", 0}});
        if (i == 7)
            list.append(QJsonObject{{"name", "no id"}});
    }
    f.service->scriptOnce("GET", QStringLiteral("/api/stickers"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"stickers", list}}));
    ChatWindow *chat = openStickers();
    QVERIFY(chat);
    QTRY_COMPARE(stickerButtons(chat).size(), 11);
    QList<int> perRow(3, 0);
    for (int i = 0; i < chat->stickerGridLayout->count(); ++i) {
        int row, column, rowSpan, columnSpan;
        chat->stickerGridLayout->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        // Items are laid out in list order. The item at index 7, for example, sits in column 2 of
        // row 1; a skipped entry that still used up a cell would shift every button after it.
        QCOMPARE(column, i % 5);
        ++perRow[row];
    }
    QCOMPARE(perRow, QList<int>({5, 5, 1}));
    QTRY_COMPARE(f.requestsTo("GET", QStringLiteral("/api/stickers/%1/image").arg(list.first()["id"].toInt())), 1);
    QCOMPARE(stickerButtons(chat).first()->size(), QSize(56, 56));
}

// Follows one sticker through its life: picked from a file, cropped and uploaded, shown after a
// reload of the list, sent as a message, then deleted. The steps build on each other, so their
// order matters.
void TestChatStickers::addSendAndDelete()
{
    ChatWindow *chat = openStickers();
    QVERIFY(chat);
    const QString picture = m_dir->filePath(QStringLiteral("猫.png"));
    {
        // The picture is not square, so the stored size of 256 by 256 shows that it was reworked
        // before the upload.
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
    }
    // The fixture answers the file dialog from this list, and the crop dialog is accepted because
    // dialogResult keeps its default.
    f.files = {picture};
    QTest::mouseClick(chat->addStickerButton, Qt::LeftButton);
    // Both dialogs are answered inside the click, so they can be checked at once; the upload that
    // follows is asynchronous and has to be waited for.
    QCOMPARE(f.seen.size(), 2);
    QCOMPARE(f.seen.first().kind, modal::Kind::OpenFile);
    QCOMPARE(f.seen.first().title, QStringLiteral("选择表情图片"));
    QCOMPARE(f.seen.first().text, QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp)"));
    QTRY_COMPARE(f.service->stickersOf(f.alice).size(), 1);
    QCOMPARE(f.seen.last().kind, modal::Kind::Dialog);
    QCOMPARE(f.seen.last().title, QStringLiteral("把这张图裁成表情"));
    const int sticker = f.service->stickersOf(f.alice).first();
    const QImage stored = QImage::fromData(f.service->mediaBytes(QStringLiteral("/api/stickers/%1/image").arg(sticker)));
    QCOMPARE(stored.size(), QSize(256, 256));
    QTRY_COMPARE(stickerButtons(chat).size(), 1);
    QPushButton *button = stickerButtons(chat).first();
    // The icon shows that the picture has been downloaded. A click before that sends nothing, as
    // stickerStillDownloadingSendsNothing() checks.
    QTRY_VERIFY(!button->icon().isNull());

    // Sent as an ordinary picture from the cached bytes.
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(chat->rows->size(), 1);
    const int id = chat->rows->keys().first();
    QCOMPARE(f.service->messageJson(id, f.alice).value("kind").toString(), QStringLiteral("image"));
    // Byte for byte the same, so the sticker is not encoded again on its way into the message.
    QCOMPARE(f.service->mediaBytes(QStringLiteral("/api/messages/%1/media").arg(id)),
             f.service->mediaBytes(QStringLiteral("/api/stickers/%1/image").arg(sticker)));
    QVERIFY(!chat->stickerPanel->isHidden());
    // The sender's own row does not fetch the picture back from the service.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 0);

    // Deleted from its context menu: the button goes, no reload, no hint.
    QStringList offered;
    // Collects the entry texts when the menu is asked for, so the comparison below covers the
    // whole menu: deleting is the only entry.
    f.onRequest = [&](const modal::Request &request) {
        if (request.kind == modal::Kind::Menu)
            for (QAction *action : request.menu->actions())
                offered.append(action->text());
    };
    f.menuChoices = {QStringLiteral("删除这个表情")};
    // Becomes null when the button is destroyed. The raw pointer may not be used once the deletion
    // has gone through.
    const QPointer<QPushButton> guard(button);
    // Emitted directly instead of simulating a right click. The menu is answered before the emit
    // returns, while the deletion itself completes later.
    emit button->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(offered, QStringList{QStringLiteral("删除这个表情")});
    QTRY_VERIFY(!guard);
    QVERIFY(f.service->stickersOf(f.alice).isEmpty());
    QCOMPARE(chat->stickerGridLayout->count(), 0);
    QCOMPARE(stickerListRequests(), 2);  // the first showing and the reload after adding
    QCOMPARE(f.messageBoxes(), 0);
}

// A click on a button whose picture is still on its way is dropped, not kept for later: no message
// goes out even after the picture has arrived.
void TestChatStickers::stickerStillDownloadingSendsNothing()
{
    const int sticker = f.service->addSticker(f.alice, pngBytes(Qt::yellow));
    FakeHttpServer::ScriptedReply slow;
    slow.body = pngBytes(Qt::yellow);
    // Long enough for the button to appear and be clicked before its picture is there.
    slow.delayMs = 500;
    f.service->scriptOnce("GET", QStringLiteral("/api/stickers/%1/image").arg(sticker), slow);
    ChatWindow *chat = openStickers();
    QVERIFY(chat);
    QTRY_COMPARE(stickerButtons(chat).size(), 1);
    QTest::mouseClick(stickerButtons(chat).first(), Qt::LeftButton);
    QTRY_VERIFY(!stickerButtons(chat).first()->icon().isNull());
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
}

// While one picture is being sent, a click on a sticker is dropped, not queued. Two quick clicks
// give one request, and a further click after the answer gives the second.
void TestChatStickers::secondPictureWaitsForTheFirst()
{
    f.service->addSticker(f.alice, pngBytes(Qt::magenta));
    ChatWindow *chat = openStickers();
    QVERIFY(chat);
    QTRY_VERIFY(!stickerButtons(chat).isEmpty() && !stickerButtons(chat).first()->icon().isNull());
    // The delay keeps the first send open during the second click. The id 800 from this reply is
    // the key under which the new row must appear.
    auto slow = FakeHttpServer::jsonReply(
        200, {{"ok", true}, {"message", QJsonObject{{"id", 800}, {"fromMe", true}, {"kind", "image"}}}});
    slow.delayMs = 400;
    f.service->scriptOnce("POST", QStringLiteral("/api/messages"), slow);
    // Set up before the clicks so that the reply cannot be missed.
    ReplyCounter sends(f.window->m_network, QStringLiteral("/api/messages"));
    QTest::mouseClick(stickerButtons(chat).first(), Qt::LeftButton);
    QTest::mouseClick(stickerButtons(chat).first(), Qt::LeftButton);
    QVERIFY(chat->sendButton->isEnabled());  // a private chat greys out nothing
    QVERIFY(sends.waitFor(1));
    // A queued second picture would go out once the first is answered; this leaves it time to show
    // up in the count.
    QTest::qWait(100);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 1);
    QVERIFY(chat->rows->contains(800));

    // Once answered, the next one goes.
    QTest::mouseClick(stickerButtons(chat).first(), Qt::LeftButton);
    QTRY_COMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 2);
}

// Three failures, each with one warning: a file that is not a picture, an upload the service
// refuses and a deletion it refuses. The steps after them end in a cancellation and must add
// neither a warning nor a request.
void TestChatStickers::failuresAreReported()
{
    const int sticker = f.service->addSticker(f.alice, pngBytes(Qt::gray));
    ChatWindow *chat = openStickers();
    QVERIFY(chat);
    QTRY_COMPARE(stickerButtons(chat).size(), 1);

    const QString notAPicture = m_dir->filePath(QStringLiteral("note.png"));
    {
        // The name passes the dialog's filter, so only the content can give the file away.
        QFile file(notAPicture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain words");
    }
    f.files = {notAPicture};
    chat->addStickerFromImage();
    QCOMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("添加表情"), QStringLiteral("这张图片读不出来。")), 1);

    // For a refused request the box shows the error text from the reply itself.
    f.service->scriptOnce("POST", QStringLiteral("/api/stickers"),
                          FakeHttpServer::jsonReply(400, {{"ok", false}, {"error", "表情太多了"}}));
    const QString picture = m_dir->filePath(QStringLiteral("ok.png"));
    QVERIFY(QImage::fromData(pngBytes(Qt::black)).save(picture));
    f.files = {picture};
    chat->addStickerFromImage();
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("添加表情"), QStringLiteral("表情太多了")), 1);

    f.service->scriptOnce("DELETE", QStringLiteral("/api/stickers/%1").arg(sticker),
                          FakeHttpServer::jsonReply(403, {{"ok", false}, {"error", "不能删"}}));
    f.menuChoices = {QStringLiteral("删除这个表情")};
    emit stickerButtons(chat).first()->customContextMenuRequested(QPoint(1, 1));
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("删除表情"), QStringLiteral("不能删")), 1);
    // The button stays, because the service still has the sticker.
    QCOMPARE(stickerButtons(chat).size(), 1);

    // A dismissed menu deletes nothing; a cancelled file dialog or crop asks nothing.
    emit stickerButtons(chat).first()->customContextMenuRequested(QPoint(1, 1));
    // The fixture has used up its file by now, so this file dialog returns nothing. The next call
    // does pick a picture, but its crop is rejected.
    chat->addStickerFromImage();
    f.dialogResult = QDialog::Rejected;
    f.files = {picture};
    chat->addStickerFromImage();
    QTest::qWait(100);
    QCOMPARE(f.requestsTo("DELETE", QStringLiteral("/api/stickers/%1").arg(sticker)), 1);
    // Only the refused upload was sent; the unreadable file never got as far as a request.
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/stickers")), 1);
    QCOMPARE(f.messageBoxes(), 3);
}

void TestChatStickers::emojiGoesToTheCursor()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
    QVERIFY(!chat->stickerPanel->isHidden());
    auto *grid = qobject_cast<QGridLayout *>(chat->stickerTabs->widget(0)->layout());
    QCOMPARE(grid->count(), 30);
    int row, column, rowSpan, columnSpan;
    grid->getItemPosition(29, &row, &column, &rowSpan, &columnSpan);
    // The emoji grid has eight columns, unlike the five of the sticker grid: the last of 30
    // buttons has index 29, which is 3 * 8 + 5.
    QCOMPARE(QList<int>({row, column}), QList<int>({3, 5}));

    chat->input->setText(QStringLiteral("好啊替换"));
    // Selects the last two of the four characters. The emoji replaces the selection and leaves the
    // first two in place.
    chat->input->setSelection(2, 2);
    auto *heart = qobject_cast<QPushButton *>(grid->itemAt(16)->widget());
    QCOMPARE(heart->text(), chatEmojiList().at(16));
    QTest::mouseClick(heart, Qt::LeftButton);
    // The heart is two code units, the character and the variation selector that asks for its
    // coloured form, and both must be inserted.
    QCOMPARE(chat->input->text(), QString::fromUtf16(u"好啊\u2764\uFE0F"));
    // Focus goes back to the input and the panel stays open, so typing or picking can go on at
    // once.
    QVERIFY(chat->input->hasFocus());
    QVERIFY(!chat->stickerPanel->isHidden());

    QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
    QVERIFY(chat->stickerPanel->isHidden());
}

void TestChatStickers::panelKeepsTheNewestInView()
{
    // Enough messages to overflow the window at the size set below; without a scroll range the
    // test would have nothing to measure.
    for (int i = 0; i < 40; ++i)
        f.service->sendMessage(f.bob, f.alice, QStringLiteral("第 %1 条").arg(i));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    chat->resize(420, 560);
    chat->show();
    QScrollBar *bar = chat->scrollArea->verticalScrollBar();
    // Waits until the history is laid out and scrolled to its end, otherwise closedMaximum would
    // be taken too early.
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    const int closedMaximum = bar->maximum();

    // At the newest message, the panel opening and closing keeps it in view,
    // each time.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
        // The open panel takes height from the message area, so the scroll range grows and a view
        // that stood at the end has to be moved to stay there.
        QTRY_VERIFY(bar->maximum() > closedMaximum);
        QTRY_COMPARE(bar->value(), bar->maximum());
        QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
        QTRY_COMPARE(bar->maximum(), closedMaximum);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // A reader further up stays where they are, whatever changes the height.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int place = bar->value();
    QVERIFY(place < bar->maximum());
    QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
    QTRY_VERIFY(bar->maximum() > closedMaximum);
    // The expected value is already there, so a late jump to the end would go unnoticed without
    // this pause.
    QTest::qWait(50);
    QCOMPARE(bar->value(), place);
    chat->resize(420, 600);
    QTRY_COMPARE(chat->height(), 600);
    QTest::qWait(50);
    QCOMPARE(bar->value(), place);
}

void TestChatStickers::hostileListsAreBounded_data()
{
    QTest::addColumn<int>("distinct");  // different ids among the 10,000 entries
    QTest::addColumn<int>("buttons");
    QTest::newRow("10,000 stickers") << 10000 << 300;
    QTest::newRow("one sticker 10,000 times") << 1 << 1;
}

// A group window reads its stickers at opening: of a list of 10,000 only
// the first 300 get a button and a download, and an id repeated gets one.
void TestChatStickers::hostileListsAreBounded()
{
    QFETCH(int, distinct);
    QFETCH(int, buttons);
    const int real = f.service->addSticker(f.alice, pngBytes(Qt::cyan));
    QJsonArray list;
    // With 10,000 distinct ids, entry 0 is the real sticker and the others run from 100001 to
    // 109999, ids the test adds no sticker for. With one distinct id, i % 1 is 0 throughout and
    // the real sticker fills the list. Either way it comes first and so falls within the bound.
    for (int i = 0; i < 10000; ++i)
        list.append(QJsonObject{{"id", i % distinct == 0 ? real : 100000 + i % distinct}});
    f.service->scriptOnce("GET", QStringLiteral("/api/stickers"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"stickers", list}}));
    int downloads = 0;
    // Connected before the window opens, so no download is missed. The trailing slash in the
    // prefix keeps the list request out of the count.
    connect(f.service, &FakeHttpServer::requestReceived, this, [&downloads](const FakeHttpServer::RecordedRequest &r) {
        downloads += r.path.startsWith(QLatin1String("/api/stickers/")) && r.path.endsWith(QLatin1String("/image"));
    });
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    QTRY_COMPARE(stickerButtons(chat).size(), buttons);
    QTRY_COMPARE(downloads, buttons);
    QTRY_VERIFY(chat->stickerCache.contains(real));
    // Time for downloads beyond the bound to show up before the count is checked again.
    QTest::qWait(300);
    QCOMPARE(downloads, buttons);
    // Counts all descendants of the grid, so no hint or leftover widget may sit beside the
    // buttons.
    QCOMPARE(chat->stickerGrid->findChildren<QWidget *>().size(), buttons);
    QVERIFY(!stickerButtons(chat).first()->icon().isNull());
}

// Sticker pictures go through the guarded decoder: one that declares more
// than 4096 pixels on a side is never decoded and leaves its button blank.
void TestChatStickers::oversizedPicturesShowNoIcon()
{
    // One pixel over the limit on one side and only 8 on the other: the side length alone must
    // rule the picture out, as its area is small.
    QImage huge(kServicePictureMaxSide + 1, 8, QImage::Format_Mono);
    huge.fill(1);
    const int wide = f.service->addSticker(f.alice, encodedPicture(huge, "PNG"));
    const int plain = f.service->addSticker(f.alice, pngBytes(Qt::green));
    ChatWindow *chat = openStickers();
    QVERIFY(chat);
    // The oversized bytes do get downloaded and cached. Waiting for both pictures makes sure the
    // blank button is not just one whose download is unfinished.
    QTRY_VERIFY(chat->stickerCache.contains(wide) && chat->stickerCache.contains(plain));
    // The buttons follow the order in which the stickers were added, so the last is the plain one
    // and the first the oversized one.
    QTRY_VERIFY(!stickerButtons(chat).last()->icon().isNull());
    QVERIFY(stickerButtons(chat).first()->icon().isNull());
}

void TestChatStickers::pickedPictureIsSizeCheckedFirst_data()
{
    QTest::addColumn<qint64>("fileSize");  // a small PNG padded with zeros to this size
    QTest::addColumn<bool>("accepted");
    QTest::newRow("at the limit") << kPickedPictureMaxBytes << true;
    QTest::newRow("one byte more") << kPickedPictureMaxBytes + 1 << false;
}

// A picture file larger than the limit for picked pictures is refused by
// its size, before it is read, whatever it holds.
void TestChatStickers::pickedPictureIsSizeCheckedFirst()
{
    QFETCH(qint64, fileSize);
    QFETCH(bool, accepted);
    ChatWindow *chat = openStickers();
    QVERIFY(chat);
    const QString path = m_dir->filePath(QStringLiteral("padded.png"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A PNG ends at its own end marker, so the padding does not stop it from being decoded and
        // the file size alone decides between the rows.
        QVERIFY(file.write(pngBytes(QSize(40, 40), Qt::blue)) > 0);
        QVERIFY(file.resize(fileSize));
    }
    f.files = {path};
    // The crop dialog appearing is proof enough of acceptance; rejecting it ends the test without
    // an upload.
    f.dialogResult = QDialog::Rejected;
    chat->addStickerFromImage();
    // Exactly one of the two appears: the crop dialog at the limit, or one byte above it the same
    // warning an unreadable picture gets.
    QCOMPARE(f.boxes(modal::Kind::Dialog, QStringLiteral("把这张图裁成表情")), int(accepted));
    QCOMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("添加表情"), QStringLiteral("这张图片读不出来。")),
             int(!accepted));
}

LOOMERY_TEST_MAIN(TestChatStickers)

#include "tst_chatstickers.moc"
