// Multi-select and merged forward in the private chat against the fake
// community service: the selection list, the text the receiver gets, picture
// tokens asked for all at once and composed once whatever fails, messages
// recalled meanwhile left out, and the viewer that opens a merged forward and
// asks for pictures only through lines that are wholly a picture marker.

#include "chat/chatforward.h"
#include "chat/chatpictures.h"
#include "chat/mergedforwardviewer.h"
#include "chat/rowmenuhelpers.h"
#include "theme/themepalette.h"
#include "theme/themestyle.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

const QString Selection = QStringLiteral("多选消息");
const QString Picker = QStringLiteral("选择转发对象");

// Finds the viewer by object name among all descendants of the parent. The visibility test matters
// because a closed viewer is deleted through the event loop and can still be a child for a moment.
// Gives null when none is showing, so callers check the result before using it.
QDialog *viewerOf(QWidget *parent)
{
    for (QDialog *dialog : parent->findChildren<QDialog *>())
        if (dialog->objectName() == QLatin1String("mergedForwardViewer") && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The labels of the viewer's entries: name and content (or picture) of each.
QList<QPair<QLabel *, QLabel *>> viewerEntries(QDialog *viewer)
{
    QList<QPair<QLabel *, QLabel *>> entries;
    // An entry counts only when its frame has exactly two direct child labels, the name first and
    // the content second. A frame of another shape is passed over without a word, which is why the
    // tests compare the number of entries before they index into the list.
    for (QFrame *frame : viewer->findChildren<QFrame *>(QStringLiteral("mergedEntry"))) {
        const QList<QLabel *> labels = frame->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
        if (labels.size() == 2)
            entries.append(qMakePair(labels.at(0), labels.at(1)));
    }
    return entries;
}

QLabel *labelNamed(QDialog *viewer, const QString &name)
{
    return viewer->findChild<QLabel *>(name);
}

// Builds a JSON answer for scriptOnce(). With a delay the answer is still on its way while the
// test does something else, such as closing the window or letting quicker answers come in first.
FakeHttpServer::ScriptedReply answer(int status, const QJsonObject &object, int delayMs = 0)
{
    FakeHttpServer::ScriptedReply reply = FakeHttpServer::jsonReply(status, object);
    reply.delayMs = delayMs;
    return reply;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with init() and cleanup() around
// each, all on this one object, so whatever a test leaves in the members must be reset in init().
// Tests of sending go through mergeFrom(); most tests of the viewer call showMergedForward() with
// a plain widget as parent and need no chat window.
class TestMergedForward : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void selectionListsWhatCanBePacked();
    void theTwoMessageExample();
    void picturesGetTokensAndComposeOnce();
    void closingWhileTokensAreAskedDropsIt();
    void messagesRecalledMeanwhileStayOut();
    void longSelectionIsCut();
    void sendFailureIsReported();
    void viewerShowsTheRecord();
    void viewerOfTheHeaderAlone();
    void viewerFetchesPicturesOnlyThroughWholeMarkers();
    void viewerWithoutASessionAsksForNothing();
    void closingTheViewerWhilePicturesLoad();
    void manyPicturesAreAskedForAFewAtATime();
    // With LOOMERY_CHAT_SHOTS naming a folder: the row menu, the selection,
    // the picker and the viewer in a light and a dark theme, as PNGs.
    void screenshots();

private:
    // Opens the chat with bob under the name 小林 (unless it is open) and chooses "多选" on the
    // message's bubble; `tick` answers the selection dialog with the items
    // to tick (by text), and the picker then goes to carol.
    ChatWindow *mergeFrom(int anyId, const QStringList &tick);
    // The text the last merged forward brought carol.
    QString receivedByCarol() const;

    ChatFixture f;
    // The service's user id of 小C, who receives every forward that mergeFrom() sends; made anew in
    // init().
    int carol = 0;
    // The item texts of the selection dialog that opened last, taken before anything is ticked.
    // Filled by the handler mergeFrom() installs, also when a test opens the dialog itself later
    // on.
    QStringList listed;
    // Runs while the selection dialog is still up, after the items were ticked, so a test can
    // change the conversation under a choice already made.
    std::function<void()> duringSelection;
    // The same for the picker: runs once 小C is selected but before the dialog returns.
    std::function<void()> duringPicker;
};

void TestMergedForward::init()
{
    f.start();
    carol = f.service->addUser(QStringLiteral("carol"), QStringLiteral("secret1"), QStringLiteral("小C"));
    f.service->setFollow(f.alice, carol, true);
    // The hooks may hold references to local variables of the test that set them. Clearing them
    // here keeps a test that stopped early from leaving a hook that the next test would call.
    listed.clear();
    duringSelection = nullptr;
    duringPicker = nullptr;
}

void TestMergedForward::cleanup()
{
    f.stop();
}

// Opens or reuses the chat, installs the answers to the dialogs and picks the menu entry. It can
// return before anything was sent, since picture tokens are asked for over the network, so callers
// wait for the closing message box before they look at the result. Gives null when the chat did
// not open.
ChatWindow *TestMergedForward::mergeFrom(int anyId, const QStringList &tick)
{
    ChatWindow *chat = f.chat() ? f.chat() : f.openChat(QStringLiteral("小林"));
    if (!chat)
        return nullptr;
    // The handler stays in f.onRequest after this function has returned, because the picker may
    // come up only when the token answers are in. For that reason `tick` is captured by value; a
    // reference would dangle by then.
    f.onRequest = [this, tick](const modal::Request &request) {
        if (request.kind != modal::Kind::Dialog)
            return;
        if (request.title == Selection) {
            auto *list = request.dialog->findChild<QListWidget *>();
            listed = itemTexts(list);
            // Items are matched by their whole text, so one string ticks every item that reads the
            // same: "小林：[图片]" ticks all of bob's pictures at once. A text that matches nothing
            // ticks nothing and reports no failure here.
            for (int i = 0; i < list->count(); ++i)
                if (tick.contains(list->item(i)->text()))
                    list->item(i)->setCheckState(Qt::Checked);
            if (duringSelection)
                duringSelection();
        } else if (request.title == Picker) {
            // By default a failed check in this lambda leaves only the lambda, not the test
            // function. The test is still marked as failed, and the caller then goes on without a
            // receiver selected.
            QVERIFY(selectItem(request.dialog->findChild<QListWidget *>(), QStringLiteral("小C")));
            if (duringPicker)
                duringPicker();
        }
    };
    chooseEntry(f, bubbleOf(chat, anyId), QStringLiteral("多选"));
    return chat;
}

// Reads the newest message of the whole service as carol sees it, so it is meaningful only after
// the forward has been sent and before any other message follows.
QString TestMergedForward::receivedByCarol() const
{
    return f.service->messageJson(f.service->lastMessageId(), carol).value("body").toString();
}

void TestMergedForward::selectionListsWhatCanBePacked()
{
    const int asked = f.service->sendMessage(f.bob, f.alice, QStringLiteral("在吗"));
    // Recalled before the chat is opened, so this covers a recall that the window learns from its
    // first load; messagesRecalledMeanwhileStayOut() covers those that come later.
    const int recalled = f.service->sendMessage(f.bob, f.alice, QStringLiteral("撤回了"));
    f.service->sendMessage(f.alice, f.bob, QStringLiteral("你好"));
    const int picture = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(60, 30), Qt::red));
    f.service->sendMedia(f.bob, f.alice, QStringLiteral("voice"), "voice", 1400);
    f.service->sendMedia(f.alice, f.bob, QStringLiteral("file"), "data", 0, QStringLiteral("a.pdf"));
    f.service->sendMedia(f.bob, f.alice, QStringLiteral("video"), "video");
    f.service->recallMessage(recalled);
    ChatWindow *chat = f.openChat(QStringLiteral("小林"));
    QVERIFY(chat);
    // A message whose preview is blank is not offered.
    chat->buildRow(QJsonObject{{"id", 990}, {"fromMe", false}, {"kind", "text"}, {"body", "  \t"}}, QByteArray());
    // Shows that the window does know message 990. Without this check its absence from the list
    // below could just mean that the row was never made.
    QVERIFY(chat->messages.contains(990));
    f.dialogResult = QDialog::Rejected;
    // The checks run inside the handler because the dialog exists only while it is being answered.
    // The locals are captured by reference, which holds because chooseEntry() below runs the
    // dialog before this function goes on.
    f.onRequest = [&](const modal::Request &request) {
        if (request.kind != modal::Kind::Dialog)
            return;
        QDialog *dialog = request.dialog;
        QCOMPARE(dialog->windowTitle(), Selection);
        QCOMPARE(dialog->size(), QSize(420, 480));
        QCOMPARE(dialog->parentWidget(), chat);
        auto *hint = dialog->findChild<QLabel *>(QStringLiteral("commMeta"));
        QVERIFY(hint);
        QCOMPARE(hint->text(), QStringLiteral("勾选要合并转发的消息（只包含本次打开后加载的）"));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("commPrimary")));
        auto *list = dialog->findChild<QListWidget *>();
        QCOMPARE(list->iconSize(), QSize(40, 40));
        // Seven messages were sent and one blank row was added; the recalled one and the blank one
        // are missing, which leaves six in the order of the conversation. Media show a label in
        // place of content, and a file also shows its name.
        QCOMPARE(itemTexts(list), (QStringList{"小林：在吗", "我：你好", "小林：[图片]", "小林：[语音]", "我：[文件] a.pdf",
                                              "小林：[视频]"}));
        QListWidgetItem *pictureItem = nullptr;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
            QCOMPARE(item->checkState(), Qt::Unchecked);
            // The user role carries the message id. It is the only way to tell items with equal
            // texts apart.
            if (item->data(Qt::UserRole).toInt() == picture)
                pictureItem = item;
        }
        QCOMPARE(list->item(0)->data(Qt::UserRole).toInt(), asked);
        QVERIFY(pictureItem);
        // The picture gets its thumbnail once it has downloaded.
        QVERIFY(QTest::qWaitFor([&] { return !pictureItem->icon().isNull(); }, 10000));
        QCOMPARE(pictureItem->sizeHint(), QSize(0, 50));
        // The 60 by 30 picture is fitted into 40 by 40 with its proportions kept: the factor is
        // 40/60, giving 40 by 20. The pixel at (20, 10) is therefore its centre, and the limits on
        // red and green leave room for small colour changes from scaling.
        const QImage thumbnail = pictureItem->icon().pixmap(QSize(40, 40)).toImage();
        QCOMPARE(thumbnail.size(), QSize(40, 20));
        const QColor middle = thumbnail.pixelColor(20, 10);
        QVERIFY(middle.red() > 200 && middle.green() < 40);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i) != pictureItem)
                QVERIFY(list->item(i)->icon().isNull());
    };
    chooseEntry(f, bubbleOf(chat, asked), QStringLiteral("多选"));
    // The checks above run only if the dialog really opened, so a count of one is needed to know
    // that they ran at all.
    QCOMPARE(dialogsTitled(f, Selection), 1);
    // Cancelled: nothing is asked for and nothing sent.
    QTest::qWait(50);
    QCOMPARE(dialogsTitled(f, Picker), 0);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
    QCOMPARE(f.messageBoxes(), 0);
}

// The smallest whole record: a header line naming the other person, then one "name：content" line
// for each ticked message. The third message is left unticked and must not appear in what carol
// receives.
void TestMergedForward::theTwoMessageExample()
{
    const int hello = f.service->sendMessage(f.alice, f.bob, QStringLiteral("你好"));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("在吗"));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("不选这条"));
    ChatWindow *chat = mergeFrom(hello, {QStringLiteral("我：你好"), QStringLiteral("小林：在吗")});
    QVERIFY(chat);
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Information, QStringLiteral("合并转发"), QStringLiteral("已合并转发给 小C")),
                              1, 10000);
    QCOMPARE(f.seen.last().parent, chat);
    QCOMPARE(receivedByCarol(), QStringLiteral("【合并转发】与 小林 的聊天记录\n我：你好\n小林：在吗"));
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 1);
    // Nothing ticked: nothing happens.
    f.seen.clear();
    // The dialogs seen so far were cleared, so the selection counts from zero again, but the
    // request log was not: the one POST expected below is still that of the first forward.
    mergeFrom(hello, {});
    QCOMPARE(dialogsTitled(f, Selection), 1);
    QTest::qWait(50);
    QCOMPARE(dialogsTitled(f, Picker), 0);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 1);
}

// Four pictures meet four outcomes: a real token, a failed request, a success without a token and
// a token of the wrong form. Only the first may give a token line; the other three must fall back
// to a marker with user and message id, and none of them may stop the forward.
void TestMergedForward::picturesGetTokensAndComposeOnce()
{
    const QByteArray tokenBytes = pngBytes(QSize(10, 10), Qt::red);
    const int withToken = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), tokenBytes);
    const int failing = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(10, 10), Qt::blue));
    const int noToken = f.service->sendMedia(f.alice, f.bob, QStringLiteral("image"), pngBytes(QSize(10, 10), Qt::green));
    const int oddToken = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(10, 10), Qt::gray));
    const int text = f.service->sendMessage(f.bob, f.alice, QStringLiteral("看图"));
    auto forwardMedia = [](int id) { return QStringLiteral("/api/messages/%1/forward-media").arg(id); };
    // The slowest answer is a failure: the text waits for it.
    f.service->scriptOnce("POST", forwardMedia(failing), answer(500, {{"ok", false}, {"error", "坏了"}}, 400));
    f.service->scriptOnce("POST", forwardMedia(noToken), answer(200, {{"ok", true}}));
    // Put into the text unchecked, this token would close the marker early and add a line "我：假的"
    // that nobody wrote. The expected line for this picture has the id form, which shows that a
    // token is used only when it has the right shape.
    f.service->scriptOnce("POST", forwardMedia(oddToken), answer(200, {{"ok", true}, {"token", "..]]\n我：假的"}}));
    ChatWindow *chat = mergeFrom(text, {"小林：[图片]", "我：[图片]", "小林：看图"});
    QVERIFY(chat);
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Information, QStringLiteral("合并转发"), QStringLiteral("已合并转发给 小C")),
                              1, 10000);
    for (int id : {withToken, failing, noToken, oddToken})
        QCOMPARE(f.requestsTo("POST", forwardMedia(id)), 1);
    QCOMPARE(dialogsTitled(f, Picker), 1);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 1);

    const QStringList lines = receivedByCarol().split(QLatin1Char('\n'));
    // One header and five entries. The two picture texts tick four items, three of bob's and one
    // of alice's, and "看图" is the fifth.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), QStringLiteral("【合并转发】与 小林 的聊天记录"));
    // A usable token is exactly 32 lowercase hexadecimal digits. The group catches it so that the
    // picture behind it can be compared with the bytes that were sent.
    const QRegularExpression tokenLine(QStringLiteral("^小林：\\[\\[图片#f:([0-9a-f]{32})\\]\\]$"));
    const QRegularExpressionMatch match = tokenLine.match(lines.at(1));
    QVERIFY2(match.hasMatch(), qPrintable(lines.at(1)));
    // The token is the one the service issued for that picture.
    QCOMPARE(f.service->mediaBytes(QStringLiteral("/api/forward-media/") + match.captured(1)), tokenBytes);
    QCOMPARE(lines.at(2), QStringLiteral("小林：[[图片#%1:%2]]").arg(f.bob).arg(failing));
    // The number before the colon is bob's id although alice sent this picture: it names the other
    // side of the conversation, not the sender, and so is the same in all three fallback lines.
    QCOMPARE(lines.at(3), QStringLiteral("我：[[图片#%1:%2]]").arg(f.bob).arg(noToken));
    QCOMPARE(lines.at(4), QStringLiteral("小林：[[图片#%1:%2]]").arg(f.bob).arg(oddToken));
    QCOMPARE(lines.at(5), QStringLiteral("小林：看图"));
}

void TestMergedForward::closingWhileTokensAreAskedDropsIt()
{
    const int picture = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(10, 10), Qt::red));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("还有一条"));
    const QString path = QStringLiteral("/api/messages/%1/forward-media").arg(picture);
    // The answer is a good one and takes 600 ms, so only the closed window can be the reason that
    // nothing follows.
    f.service->scriptOnce("POST", path, answer(200, {{"ok", true}, {"token", QString(32, QLatin1Char('a'))}}, 600));
    ChatWindow *chat = mergeFrom(picture, {"小林：[图片]"});
    QVERIFY(chat);
    QVERIFY(waitForRequest(f, "POST", path));
    // The counter is made before the window closes so that it cannot miss the answer. It listens
    // on the main window's network object, which outlives the chat.
    ReplyCounter replies(f.window->m_network, path);
    chat->close();
    QTRY_VERIFY(!f.chat());
    // The answer has to arrive after the chat is gone, since that is the moment a callback could
    // still open the picker. The short wait after it lets anything it might have queued run.
    QVERIFY(replies.waitFor(1));
    QTest::qWait(50);
    QCOMPARE(dialogsTitled(f, Picker), 0);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
    QCOMPARE(f.messageBoxes(), 0);
}

void TestMergedForward::messagesRecalledMeanwhileStayOut()
{
    const int first = f.service->sendMessage(f.bob, f.alice, QStringLiteral("一"));
    const int second = f.service->sendMessage(f.bob, f.alice, QStringLiteral("二"));
    const int third = f.service->sendMessage(f.bob, f.alice, QStringLiteral("三"));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("四"));
    ChatWindow *chat = nullptr;
    // Goes through f.chat() and not `chat`, because the hooks run inside mergeFrom() and `chat` is
    // still null until that returns. The poll is what tells the window of the recall, and the wait
    // makes sure the message is gone before the dialog is answered.
    auto recallNow = [&](int id) {
        f.service->recallMessage(id);
        f.chat()->pollTick();
        QVERIFY(QTest::qWaitFor([&] { return !f.chat()->messages.contains(id); }, 10000));
    };
    // Recalled while the list is up, and while the picker is up.
    duringSelection = [&] { recallNow(first); };
    duringPicker = [&] { recallNow(second); };
    // All three are ticked, then the first is recalled with the selection up and the second with
    // the picker up. Only the third is sent, so the text must be made from the messages still
    // there after the picker closes, not from a copy taken earlier.
    chat = mergeFrom(first, {"小林：一", "小林：二", "小林：三"});
    QVERIFY(chat);
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Information, QStringLiteral("合并转发")), 1, 10000);
    QCOMPARE(receivedByCarol(), QStringLiteral("【合并转发】与 小林 的聊天记录\n小林：三"));

    // Recalled messages are not offered for the next selection.
    duringSelection = nullptr;
    duringPicker = nullptr;
    // Emptied so that the comparison below cannot pass on the list from the first opening. The
    // handler from mergeFrom() is still installed and fills it again, and the rejected dialog
    // keeps a second forward from being sent.
    listed.clear();
    f.dialogResult = QDialog::Rejected;
    chooseEntry(f, bubbleOf(chat, third), QStringLiteral("多选"));
    QCOMPARE(listed, (QStringList{"小林：三", "小林：四"}));
}

void TestMergedForward::longSelectionIsCut()
{
    // The full record would be 1970 characters: 16 for the header, one line break, 3 for "小林：" and
    // 1950 for the body. That is too long, and the expected text shows that a line which does not
    // fit is left out whole and replaced by the note, not cut in the middle.
    const int id = f.service->sendMessage(f.bob, f.alice, QString(1950, QLatin1Char('x')));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("短"));
    ChatWindow *chat = mergeFrom(id, {QStringLiteral("小林：") + QString(1950, QLatin1Char('x'))});
    QVERIFY(chat);
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Information, QStringLiteral("合并转发")), 1, 10000);
    QCOMPARE(receivedByCarol(), QStringLiteral("【合并转发】与 小林 的聊天记录\n…（已截断）"));
}

void TestMergedForward::sendFailureIsReported()
{
    const int id = f.service->sendMessage(f.bob, f.alice, QStringLiteral("一"));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("二"));
    // Only a request over HTTP uses up this answer; the messages above were put straight into the
    // service. The box must show the service's own error text.
    f.service->scriptOnce("POST", QStringLiteral("/api/messages"), answer(400, {{"ok", false}, {"error", "发不出去"}}));
    ChatWindow *chat = mergeFrom(id, {"小林：一", "小林：二"});
    QVERIFY(chat);
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Warning, QStringLiteral("合并转发"), QStringLiteral("发不出去")), 1, 10000);
    QCOMPARE(f.seen.last().parent, chat);
}

void TestMergedForward::viewerShowsTheRecord()
{
    f.window->m_theme = QStringLiteral("starry");
    // The blank line must not become an entry, which is why two messages are counted, and the tags
    // must show as typed. Message text comes from other people, so the labels are checked to be
    // plain text and not rich text.
    const QString body = QStringLiteral("【合并转发】与 小林 的聊天记录\n我：你好\n\n小林：<b>在吗</b>");
    f.service->sendMessage(f.bob, f.alice, body);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    auto *card = chat->column->findChild<QPushButton *>(QStringLiteral("mergedForwardCard"));
    QVERIFY(card);
    card->click();
    QDialog *viewer = viewerOf(chat);
    QVERIFY(viewer);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("合并转发的聊天记录"));
    QVERIFY(!viewer->isModal());
    QVERIFY(viewer->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(viewer->width(), 500);
    QVERIFY(viewer->height() >= 420 && viewer->height() <= 620);
    QCOMPARE(labelNamed(viewer, "mergedTitle")->text(), QStringLiteral("与 小林 的聊天记录"));
    QCOMPARE(labelNamed(viewer, "mergedCount")->text(), QStringLiteral("共 2 条消息"));
    const auto entries = viewerEntries(viewer);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).first->text(), QStringLiteral("我"));
    QCOMPARE(entries.at(0).second->text(), QStringLiteral("你好"));
    QCOMPARE(entries.at(1).first->text(), QStringLiteral("小林"));
    QCOMPARE(entries.at(1).second->text(), QStringLiteral("<b>在吗</b>"));
    for (const auto &entry : entries) {
        QCOMPARE(entry.first->textFormat(), Qt::PlainText);
        QCOMPARE(entry.second->textFormat(), Qt::PlainText);
        QVERIFY(entry.second->wordWrap());
        QVERIFY(entry.second->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
    // The theme was set before the chat was opened, so the colours in the style sheets can be
    // compared with that theme's palette.
    const ThemePalette &palette = themePalette(QStringLiteral("starry"));
    auto *frame = viewer->findChild<QFrame *>(QStringLiteral("mergedEntry"));
    QVERIFY(frame->styleSheet().contains(palette[ThemePalette::CARD_ALT]));
    QVERIFY(entries.at(0).first->styleSheet().contains(palette[ThemePalette::ACCENT]));

    QPushButton *copy = nullptr;
    QPushButton *close = nullptr;
    for (QPushButton *button : viewer->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("复制全部"))
            copy = button;
        if (button->text() == QStringLiteral("关闭"))
            close = button;
    }
    QVERIFY(copy);
    QVERIFY(close);
    QCOMPARE(copy->objectName(), QStringLiteral("ghostButton"));
    QCOMPARE(close->objectName(), QStringLiteral("commPrimary"));
    copy->click();
    // The copy is built from the parsed record, not from the raw body: the 【合并转发】 mark and the
    // blank line are gone, and the title comes first.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("与 小林 的聊天记录\n我：你好\n小林：<b>在吗</b>"));
    // The viewer deletes itself on close, so the raw pointer must not be used after the click. The
    // guard turns null once the event loop has carried out the deletion.
    const QPointer<QDialog> guard(viewer);
    close->click();
    QTRY_VERIFY(!guard);
}

// A body with the mark alone names no one and has no lines. The title falls back to the general
// one, and a single label with a notice stands where the entries would be.
void TestMergedForward::viewerOfTheHeaderAlone()
{
    QWidget parent;
    f.window->showMergedForward(&parent, QStringLiteral("【合并转发】"));
    QDialog *viewer = viewerOf(&parent);
    QVERIFY(viewer);
    QCOMPARE(labelNamed(viewer, "mergedTitle")->text(), QStringLiteral("合并转发的聊天记录"));
    QCOMPARE(labelNamed(viewer, "mergedCount")->text(), QStringLiteral("共 0 条消息"));
    QVERIFY(viewerEntries(viewer).isEmpty());
    QStringList texts;
    for (QLabel *label : viewer->findChild<QWidget *>(QStringLiteral("mergedEntries"))->findChildren<QLabel *>())
        texts.append(label->text());
    QCOMPARE(texts, QStringList{QStringLiteral("这条合并转发没有内容")});

    // Without a parent nothing opens.
    const int topLevels = int(QApplication::topLevelWidgets().size());
    f.window->showMergedForward(nullptr, QStringLiteral("【合并转发】与 小林 的聊天记录\n我：你好"));
    QCOMPARE(int(QApplication::topLevelWidgets().size()), topLevels);
}

void TestMergedForward::viewerFetchesPicturesOnlyThroughWholeMarkers()
{
    const int small = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(120, 60), Qt::red));
    const int big = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(1800, 1000), Qt::blue));
    const int text = f.service->sendMessage(f.bob, f.alice, QStringLiteral("没有图"));
    QString token;
    // A real token is needed here, as the service must recognise it. The callback writes to a
    // local variable, and the wait below keeps this function from going on until the answer has
    // filled it.
    f.window->m_community->createForwardMedia(f.bob, small, [&](bool ok, const QJsonObject &reply, const QString &) {
        if (ok)
            token = reply.value("token").toString();
    });
    QTRY_VERIFY(!token.isEmpty());
    // Has the right form but was never issued, so it is asked for and refused, unlike the token of
    // 31 digits below, which is no marker at all.
    const QString unknown(32, QLatin1Char('f'));
    const QString body = QStringList{
        QStringLiteral("【合并转发】与 小林 的聊天记录"),
        QStringLiteral("甲：[[图片#f:%1]]").arg(token),
        QStringLiteral("乙：[[图片#%1:%2]]").arg(f.bob).arg(big),
        QStringLiteral("丙：看[[图片#%1:%2]]").arg(f.bob).arg(small),
        QStringLiteral("丁：[[图片#f:%1]]").arg(token.left(31)),
        QStringLiteral("戊：[[图片#%1:0]]").arg(f.bob),
        QStringLiteral("己：[[图片#f:%1]]").arg(unknown),
        QStringLiteral("庚：[[图片#%1:%2]]").arg(f.bob).arg(text),
    }.join(QLatin1Char('\n'));
    // Drops the token request made above, so that the log compared later holds only what the
    // viewer itself caused.
    f.service->clearRequests();
    QWidget parent;
    f.window->showMergedForward(&parent, body);
    QDialog *viewer = viewerOf(&parent);
    QVERIFY(viewer);
    const auto entries = viewerEntries(viewer);
    QCOMPARE(entries.size(), 7);
    // Gives null when the entry is plain text. Which kind of label an entry has shows whether its
    // line was taken for a picture marker.
    auto picture = [&](int i) { return dynamic_cast<MergedImageLabel *>(entries.at(i).second); };
    for (int i : {0, 1, 4, 5, 6})
        QVERIFY2(picture(i), qPrintable(entries.at(i).first->text()));
    // Two lines stay text: one has a word before its marker, the other has a token one digit
    // short. Both must show exactly as written.
    QVERIFY(!picture(2) && !picture(3));
    QCOMPARE(entries.at(2).second->text(), QStringLiteral("看[[图片#%1:%2]]").arg(f.bob).arg(small));
    QCOMPARE(entries.at(3).second->text(), QStringLiteral("[[图片#f:%1]]").arg(token.left(31)));
    // Message id 0 has the form of a marker but can name no message, so the notice is there at
    // once and no request is made.
    QCOMPARE(picture(4)->text(), QStringLiteral("图片无法查看"));

    QTRY_VERIFY_WITH_TIMEOUT(!picture(0)->pixmap().isNull() && !picture(1)->pixmap().isNull(), 10000);
    // A token the service does not know and a message that is not a picture end the same way: the
    // request is made, refused, and the label says so.
    QTRY_COMPARE_WITH_TIMEOUT(picture(5)->text(), QStringLiteral("图片仅原会话内可查看"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(picture(6)->text(), QStringLiteral("图片仅原会话内可查看"), 10000);
    // Only the whole markers were asked for, the token in its own path segment.
    QStringList asked;
    // The path is compared in its raw form together with the query, so a token or id escaped or
    // placed wrongly would show. Both lists are sorted because the order of the requests is not
    // what is tested here.
    for (const auto &request : f.service->requests())
        if (request.path.startsWith(QLatin1String("/api/forward-media/")) || request.path.endsWith(QLatin1String("/media")))
            asked.append(request.rawPath + (request.query.isEmpty() ? QString() : QLatin1Char('?') + request.query));
    asked.sort();
    QStringList expected{QStringLiteral("/api/forward-media/") + token, QStringLiteral("/api/forward-media/") + unknown,
                         QStringLiteral("/api/messages/%1/media?user=%2").arg(big).arg(f.bob),
                         QStringLiteral("/api/messages/%1/media?user=%2").arg(text).arg(f.bob)};
    expected.sort();
    QCOMPARE(asked, expected);

    // Loaded pictures fill 360 by 320 (small ones are enlarged too).
    QCOMPARE(picture(0)->pixmap().deviceIndependentSize().toSize(), QSize(360, 180));
    QCOMPARE(picture(1)->pixmap().deviceIndependentSize().toSize(), QSize(360, 200));
    QCOMPARE(picture(0)->toolTip(), QStringLiteral("点击查看大图"));
    QCOMPARE(picture(0)->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(picture(0)->text().isEmpty());

    // A click opens the picture at its own size, reduced to 900 by 720.
    auto views = [viewer] {
        QList<QDialog *> found;
        for (QDialog *dialog : viewer->findChildren<QDialog *>(QStringLiteral("mergedPictureView")))
            found.append(dialog);
        return found;
    };
    QTest::mouseClick(picture(0), Qt::RightButton);
    QVERIFY(views().isEmpty());
    QTest::mouseClick(picture(0), Qt::LeftButton);
    QTRY_COMPARE(views().size(), 1);
    QTest::mouseClick(picture(1), Qt::LeftButton);
    QTRY_COMPARE(views().size(), 2);
    const QList<QDialog *> opened = views();
    QCOMPARE(opened.at(0)->windowTitle(), QStringLiteral("查看图片"));
    QVERIFY(!opened.at(0)->isModal());
    QCOMPARE(opened.at(0)->findChild<QLabel *>()->pixmap().deviceIndependentSize().toSize(), QSize(120, 60));
    // The enlarged view only ever reduces here: 1800 by 1000 is halved to 900 by 500, while the
    // small picture above keeps its own 120 by 60.
    QCOMPARE(opened.at(1)->findChild<QLabel *>()->pixmap().deviceIndependentSize().toSize(), QSize(900, 500));

    QPushButton *copy = nullptr;
    for (QPushButton *button : viewer->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("复制全部"))
            copy = button;
    copy->click();
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // Index 0 is the title, so entry n is at n + 1. Whole markers are copied as "[图片]", also the
    // last one, which failed to load, while the marker inside 丙's sentence stays as it was typed.
    QCOMPARE(copied.at(1), QStringLiteral("甲：[图片]"));
    QCOMPARE(copied.at(3), QStringLiteral("丙：看[[图片#%1:%2]]").arg(f.bob).arg(small));
    QCOMPARE(copied.at(7), QStringLiteral("庚：[图片]"));

    // Closing the viewer takes its enlarged views with it.
    const QPointer<QDialog> view = opened.at(0);
    viewer->close();
    QTRY_VERIFY(!view);
}

void TestMergedForward::viewerWithoutASessionAsksForNothing()
{
    // Without a token there is no session. Both markers have the right form, so the notices come
    // from the missing session and not from the text.
    f.window->m_community->clearToken();
    f.service->clearRequests();
    QWidget parent;
    f.window->showMergedForward(&parent, QStringLiteral("【合并转发】\n甲：[[图片#f:%1]]\n乙：[[图片#3:4]]")
                                             .arg(QString(32, QLatin1Char('a'))));
    QDialog *viewer = viewerOf(&parent);
    QVERIFY(viewer);
    const auto entries = viewerEntries(viewer);
    QCOMPARE(entries.size(), 2);
    for (const auto &entry : entries)
        QCOMPARE(entry.second->text(), QStringLiteral("图片无法查看"));
    QTest::qWait(50);
    // Only media paths are ruled out, so an unrelated request in the log does not fail the test.
    for (const auto &request : f.service->requests())
        QVERIFY2(!request.path.contains(QLatin1String("media")), qPrintable(request.path));
}

void TestMergedForward::closingTheViewerWhilePicturesLoad()
{
    const QString token(32, QLatin1Char('b'));
    const QString path = QStringLiteral("/api/forward-media/") + token;
    FakeHttpServer::ScriptedReply late;
    late.body = pngBytes(QSize(20, 20), Qt::red);
    late.headers = {{"Content-Type", "image/png"}};
    // Leaves time to close the viewer after the request has reached the service and before the
    // picture comes back.
    late.delayMs = 500;
    f.service->scriptOnce("GET", path, late);
    QWidget parent;
    f.window->showMergedForward(&parent, QStringLiteral("【合并转发】\n甲：[[图片#f:%1]]").arg(token));
    QPointer<QDialog> viewer = viewerOf(&parent);
    QVERIFY(viewer);
    QVERIFY(waitForRequest(f, "GET", path));
    ReplyCounter replies(f.window->m_network, path);
    viewer->close();
    QTRY_VERIFY(!viewer);
    QVERIFY(replies.waitFor(1));
    QTest::qWait(50);
    // The late picture must neither reach a label that no longer exists nor bring up a new dialog.
    QVERIFY(parent.findChildren<QDialog *>().isEmpty());
}

void TestMergedForward::manyPicturesAreAskedForAFewAtATime()
{
    // A record naming the same picture 40 times, each answer about a
    // megabyte: three are asked for at a time, in order, and the viewer
    // keeps the bytes of no more than a budget's worth for the enlarged view.
    QImage noise(600, 600, QImage::Format_RGB32);
    // Noise hardly compresses, so the PNG stays near the 1,080,000 bytes of its 600 by 600 pixels
    // at three bytes each. The fixed seed gives the same picture on every run.
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) | 0xff000000u);
    const QByteArray bytes = encodedPicture(noise, "PNG");
    QVERIFY(bytes.size() > 1000000);
    const int id = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), bytes);
    const QString path = QStringLiteral("/api/messages/%1/media").arg(id);
    QStringList lines{QStringLiteral("【合并转发】与 小林 的聊天记录")};
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("甲：[[图片#%1:%2]]").arg(f.bob).arg(id));
    f.service->holdAnswers("GET", path);
    QWidget parent;
    f.window->showMergedForward(&parent, lines.join(QLatin1Char('\n')));
    QDialog *viewer = viewerOf(&parent);
    QVERIFY(viewer);
    QList<MergedImageLabel *> pictures;
    for (const auto &entry : viewerEntries(viewer))
        pictures.append(dynamic_cast<MergedImageLabel *>(entry.second));
    QCOMPARE(pictures.size(), 40);

    int answered = 0;
    while (answered < 40) {
        // Three at a time for 40 pictures makes thirteen full rounds and a last one with a single
        // picture.
        const int expected = std::min(3, 40 - answered);
        QTRY_COMPARE(f.service->heldCount(path), expected);
        // The first comparison may pass while further requests are still on their way. After this
        // wait a fourth would have had time to arrive, and the second comparison would catch it.
        QTest::qWait(30);
        QCOMPARE(f.service->heldCount(path), expected);
        QCOMPARE(f.requestsTo("GET", path), answered + expected);
        f.service->releaseHeld(path);
        // Set again right after the release, so that the next requests are held too and can be
        // counted; otherwise they would be answered at once.
        f.service->holdAnswers("GET", path);
        answered += expected;
        QTRY_VERIFY(!pictures.at(answered - 1)->pixmap().isNull());
    }
    for (MergedImageLabel *picture : pictures)
        QVERIFY(!picture->pixmap().isNull());

    // The first picture's bytes were kept; the last one's asks again.
    f.service->releaseHeld(path);
    auto views = [viewer] { return viewer->findChildren<QDialog *>(QStringLiteral("mergedPictureView")).size(); };
    QTest::mouseClick(pictures.first(), Qt::LeftButton);
    QTRY_COMPARE(views(), 1);
    QCOMPARE(f.requestsTo("GET", path), 40);
    // The record names one message 40 times, but each entry made its own request. The last picture
    // was loaded when the budget was already used up, so enlarging it brings the count from 40 to
    // 41.
    QTest::mouseClick(pictures.last(), Qt::LeftButton);
    QTRY_COMPARE(views(), 2);
    QCOMPARE(f.requestsTo("GET", path), 41);
}

void TestMergedForward::screenshots()
{
    const QString folder = chatShotsFolder();
    if (folder.isEmpty())
        QSKIP("set LOOMERY_CHAT_SHOTS to a folder for the pictures");
    const int picture = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(300, 200), QColor("#6a8caf")));
    const int asked = f.service->sendMessage(f.bob, f.alice, QStringLiteral("周末一起去看展吗？"));
    f.service->sendMessage(f.alice, f.bob, QStringLiteral("好呀，几点？"));
    f.service->sendMedia(f.bob, f.alice, QStringLiteral("voice"), "voice", 3200);
    f.service->sendMedia(f.alice, f.bob, QStringLiteral("file"), "data", 0, QStringLiteral("展览路线.pdf"));
    QString token;
    f.window->m_community->createForwardMedia(f.bob, picture, [&](bool ok, const QJsonObject &reply, const QString &) {
        if (ok)
            token = reply.value("token").toString();
    });
    QTRY_VERIFY(!token.isEmpty());
    for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("starry")}) {
        f.window->m_theme = theme;
        installThemeStyle(qApp, theme);
        ChatWindow *chat = f.openChat(QStringLiteral("小林"));
        QVERIFY(chat);
        QTest::qWait(300);
        f.onRequest = [&](const modal::Request &request) {
            // The menu is a window of its own and would be missing from a grab of the chat. It is
            // shown for real, grabbed by itself and painted into the picture at its place relative
            // to the chat.
            if (request.kind == modal::Kind::Menu) {
                QWidget *bubble = bubbleOf(chat, asked);
                request.menu->popup(bubble->mapToGlobal(QPoint(20, 20)));
                QTest::qWait(200);
                QPixmap shot = chat->grab();
                QPainter painter(&shot);
                painter.drawPixmap(chat->mapFromGlobal(request.menu->pos()), request.menu->grab());
                painter.end();
                shot.save(folder + QStringLiteral("/menu-%1.png").arg(theme));
                request.menu->hide();
            } else if (request.kind == modal::Kind::Dialog) {
                auto *list = request.dialog->findChild<QListWidget *>();
                if (request.title == Selection)
                    for (int i = 0; i < std::min(3, list->count()); ++i)
                        list->item(i)->setCheckState(Qt::Checked);
                QTest::qWait(600);
                request.dialog->grab().save(
                    folder + QStringLiteral("/%1-%2.png").arg(request.title == Selection ? "select" : "picker", theme));
            }
        };
        f.dialogResult = QDialog::Rejected;
        f.menuChoices = {QStringLiteral("多选")};
        emit bubbleOf(chat, asked)->customContextMenuRequested(QPoint(20, 20));
        f.dialogResult = QDialog::Rejected;
        f.menuChoices = {QStringLiteral("转发…")};
        emit bubbleOf(chat, asked)->customContextMenuRequested(QPoint(20, 20));
        // The dialogs seen are not cleared between the themes, so the picker count adds up: one
        // after the first theme, two after the second.
        QTRY_COMPARE_WITH_TIMEOUT(dialogsTitled(f, Picker), theme == QLatin1String("mist") ? 1 : 2, 10000);
        // The handler refers to this round's `chat` and `theme`, so it is taken out before the
        // window closes.
        f.onRequest = nullptr;
        // Holds one picture that loads and one marker that names a text message, so the pictures
        // also show how the viewer looks when an image is refused.
        const QString body = QStringList{QStringLiteral("【合并转发】与 小林 的聊天记录"), QStringLiteral("小林：周末一起去看展吗？"),
                                         QStringLiteral("我：好呀，几点？"), QStringLiteral("小林：[[图片#f:%1]]").arg(token),
                                         QStringLiteral("小林：[[图片#%1:%2]]").arg(f.bob).arg(asked),
                                         QStringLiteral("小林：[语音 3″]"), QStringLiteral("我：[文件] 展览路线.pdf")}
                                 .join(QLatin1Char('\n'));
        f.window->showMergedForward(chat, body);
        QDialog *viewer = viewerOf(chat);
        QVERIFY(viewer);
        QTest::qWait(800);
        viewer->grab().save(folder + QStringLiteral("/viewer-%1.png").arg(theme));
        QScrollBar *bar = viewer->findChild<QScrollArea *>()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTest::qWait(100);
        viewer->grab().save(folder + QStringLiteral("/viewer-end-%1.png").arg(theme));
        chat->close();
        // The next round must open a new window under its own theme, so this one has to be gone
        // first.
        QTRY_VERIFY(!f.chat());
    }
}

LOOMERY_TEST_MAIN(TestMergedForward)

#include "tst_mergedforward.moc"
