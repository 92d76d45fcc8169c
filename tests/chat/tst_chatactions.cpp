// The message actions of the private chat against the fake community service:
// the entries the row menu offers by kind, id and sender; copy, translate and
// transcribe; recall with both outcomes; forwarding one message of every kind
// with the picker's sources, names and avatars; a message the peer recalled
// that is not forwarded any more; and requests that answer after the window
// has closed.

#include "chat/chatforward.h"
#include "chat/chatpictures.h"
#include "chat/rowmenuhelpers.h"
#include "fakes/fakerelay.h"
#include "theme/themepalette.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPlainTextEdit>

namespace {

// Drives the row menu of a real chat window against the fake service and checks what comes out:
// requests, stored messages and modal boxes. A test stores messages before opening the window, so
// the first load brings them in, and scripts special replies after that, so the load cannot use
// them up. Choosing an entry runs the window's own code, whose dialogs end in the fixture's
// responder, where a test's callback can inspect or delay them. The fixture is rebuilt around
// every test function and data row, so nothing carries over. Checks that something does not happen
// first wait for the reply involved where there is one, then a short moment more.
const QString NobodyText = QStringLiteral("还没有可以转发的人，先去关注对方或聊过天。");

// One user as the service lists it, without a picture. The id may be -1 in data rows, where the
// own user's real id is not known yet; pickerSources puts it in later.
QJsonObject user(int id, const QString &nickname, const QString &username = QStringLiteral("someone"))
{
    return QJsonObject{{"id", id}, {"nickname", nickname}, {"username", username}, {"hasAvatar", false},
                       {"avatarVersion", 0}};
}

// A delay above 0 holds the reply back, which gives a test time to close the window while the
// request is still open.
FakeHttpServer::ScriptedReply answer(int status, const QJsonObject &object, int delayMs = 0)
{
    FakeHttpServer::ScriptedReply reply = FakeHttpServer::jsonReply(status, object);
    reply.delayMs = delayMs;
    return reply;
}

// The error text is what the window is expected to show in its warning box, so a test can compare
// the box with the text it scripted.
FakeHttpServer::ScriptedReply refusal(const QString &error, int delayMs = 0)
{
    return answer(400, {{"ok", false}, {"error", error}}, delayMs);
}

// Renders at 34 x 34, the icon size the picker's list uses, so (17, 17) is the middle of the
// avatar and (0, 0) lies outside its disc.
QColor iconPixel(const QListWidgetItem *item, int x, int y)
{
    return item->icon().pixmap(QSize(34, 34)).toImage().pixelColor(x, y);
}

// Scaling and smoothing may shift a colour a little, so each channel may differ by up to 11: red
// 244 still matches 255, 243 does not. Alpha is not compared; transparency needs its own check.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12
           && std::abs(a.blue() - b.blue()) < 12;
}

}  // namespace

// Qt Test calls init and cleanup around every test function and, for the ones with data, around
// every row. A slot ending in _data fills the table for the slot of the same name.
class TestChatActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuEntries_data();
    void menuEntries();
    void copyTranslateAndTranscribe();
    void recall_data();
    void recall();
    void peerRecallLeavesNothingToForward();
    void forwardKeepsKindNameAndDuration_data();
    void forwardKeepsKindNameAndDuration();
    void forwardFailures_data();
    void forwardFailures();
    void pickerSources_data();
    void pickerSources();
    void pickerNamesAndLook();
    void pickerAvatars();
    void closingWhileActionsRunDoesNothingLater_data();
    void closingWhileActionsRunDoesNothingLater();

private:
    // Records the picker's entries and answers it with the item named so
    // (the first one when empty), or cancels it with the fixture's result.
    void answerPicker(const QString &choose = QString());

    ChatFixture f;
    // The one user alice follows after init, and so the only entry of an unscripted picker unless
    // a test adds more follows.
    int carol = 0;
    QStringList pickerItems;
};

void TestChatActions::init()
{
    f.start();
    carol = f.service->addUser(QStringLiteral("carol"), QStringLiteral("secret1"), QStringLiteral("小C"));
    // The picker lists followed users first, so this follow is what makes carol the default
    // target. Without it the picker would fall back to conversation partners, here bob.
    f.service->setFollow(f.alice, carol, true);
    pickerItems.clear();
    // A relay address left in the environment would let the translation reach a real endpoint;
    // copyTranslateAndTranscribe expects the "not configured" text instead.
    qunsetenv("QUILLHOLLOW_RELAY_URL");
}

// Runs after a failed test too, so the relay address the translation row sets cannot leak into the
// next one.
void TestChatActions::cleanup()
{
    f.stop();
    qunsetenv("QUILLHOLLOW_RELAY_URL");
}

// The callback stays installed for later pickers as well and writes into pickerItems by reference,
// so each picker overwrites the list of the one before.
void TestChatActions::answerPicker(const QString &choose)
{
    answerForwardPicker(f, pickerItems, choose);
}

// The rows pin down when each entry appears. Copy and translate need a text with a body,
// transcription a voice message, and recall an own message with an id above 0. Multi-select needs
// a second message in the window. Forwarding is offered in every row, even without an id.
void TestChatActions::menuEntries_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<bool>("another");  // a second message in the window
    QTest::addColumn<QStringList>("entries");
    const QStringList textEntries{"复制", "翻译", "转发…"};
    QTest::newRow("peer text") << QJsonObject{{"id", 5}, {"fromMe", false}, {"kind", "text"}, {"body", "你好"}}
                               << false << textEntries;
    QTest::newRow("own text") << QJsonObject{{"id", 5}, {"fromMe", true}, {"kind", "text"}, {"body", "你好"}} << false
                              << textEntries + QStringList{"—", "撤回"};
    QTest::newRow("own empty text") << QJsonObject{{"id", 5}, {"fromMe", true}, {"kind", "text"}, {"body", ""}}
                                    << false << QStringList{"转发…", "—", "撤回"};
    QTest::newRow("no kind counts as text") << QJsonObject{{"id", 5}, {"fromMe", false}, {"body", "嗯"}} << false
                                            << textEntries;
    QTest::newRow("peer voice") << QJsonObject{{"id", 5}, {"fromMe", false}, {"kind", "voice"}, {"durationMs", 2000}}
                                << false << QStringList{"语音转文字", "转发…"};
    QTest::newRow("own voice without id") << QJsonObject{{"id", 0}, {"fromMe", true}, {"kind", "voice"}} << false
                                          << QStringList{"转发…"};
    QTest::newRow("own text without id") << QJsonObject{{"id", 0}, {"fromMe", true}, {"kind", "text"}, {"body", "稿"}}
                                         << false << textEntries;
    QTest::newRow("peer picture beside another") << QJsonObject{{"id", 6}, {"fromMe", false}, {"kind", "image"}}
                                                 << true << QStringList{"转发…", "多选"};
    QTest::newRow("own file beside another")
        << QJsonObject{{"id", 7}, {"fromMe", true}, {"kind", "file"}, {"fileName", "a.pdf"}, {"fileSize", 10}} << true
        << QStringList{"转发…", "多选", "—", "撤回"};
    // A merged forward travels as a plain text with a marked first line, so its card must keep the
    // text entries although it is drawn differently.
    QTest::newRow("merged-forward card")
        << QJsonObject{{"id", 8}, {"fromMe", false}, {"kind", "text"}, {"body", "【合并转发】与 x 的聊天记录\n我：hi"}}
        << true << textEntries + QStringList{"多选"};
}

void TestChatActions::menuEntries()
{
    QFETCH(QJsonObject, message);
    QFETCH(bool, another);
    QFETCH(QStringList, entries);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // The extra row has to go in first: entriesOfNewRow looks at the last row of the column, which
    // must be the message under test. Its id, 900, clashes with none in the table.
    if (another)
        chat->buildRow(QJsonObject{{"id", 900}, {"fromMe", false}, {"kind", "text"}, {"body", "另一条"}}, QByteArray());
    QCOMPARE(entriesOfNewRow(f, chat, message), entries);
    QCOMPARE(f.messageBoxes(), 0);
}

void TestChatActions::copyTranslateAndTranscribe()
{
    const int text = f.service->sendMessage(f.bob, f.alice, QStringLiteral("早上好"));
    const int voice = f.service->sendMedia(f.bob, f.alice, QStringLiteral("voice"), QByteArray("RIFF-voice"), 1500);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);

    chooseEntry(f, bubbleOf(chat, text), QStringLiteral("复制"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("早上好"));

    const QString media = QStringLiteral("/api/messages/%1/media").arg(voice);
    checkTranslateAndTranscribe(f, chat, text, voice, media);
    // A failed check inside the helper returns from the helper only. Without this test the
    // function would carry on with a window in an unknown state.
    if (QTest::currentTestFailed())
        return;

    // A failed download ends silently.
    f.service->scriptOnce("GET", media, refusal(QStringLiteral("没有媒体")));
    // Created after the successful transcription, so that download is not counted and the first
    // reply seen is the refused one.
    ReplyCounter replies(f.window->m_network, media);
    chooseEntry(f, bubbleOf(chat, voice), QStringLiteral("语音转文字"));
    QVERIFY(replies.waitFor(1));
    // The counter may fire before the window's own handler has run. The pause gives a wrongly
    // opened dialog or box time to show up before the checks that there is none.
    QTest::qWait(50);
    QVERIFY(!dialogTitled(chat, QStringLiteral("语音转文字")));
    QCOMPARE(f.messageBoxes(), 0);
}

// The age limit belongs to the service, not to the menu: all three rows must offer the recall, and
// the same year-old message is recalled with limit 0 but refused with limit 120.
void TestChatActions::recall_data()
{
    QTest::addColumn<qint64>("ageSeconds");
    QTest::addColumn<int>("limitSeconds");  // of the service; 0: any age
    QTest::addColumn<QString>("error");     // empty: the recall succeeds
    const qint64 year = 365LL * 24 * 3600;
    QTest::newRow("just sent") << qint64(0) << 120 << QString();
    QTest::newRow("a year old, the service allows it") << year << 0 << QString();
    QTest::newRow("a year old, the service refuses") << year << 120 << QStringLiteral("超过 2 分钟的消息不能撤回");
}

void TestChatActions::recall()
{
    QFETCH(qint64, ageSeconds);
    QFETCH(int, limitSeconds);
    QFETCH(QString, error);
    f.service->setRecallLimitSeconds(limitSeconds);
    // The service's clock is set back while the messages are stored and released before the
    // recall. A year makes 365 * 24 * 3600 = 31,536,000 seconds of age, far beyond a limit of 120.
    if (ageSeconds > 0)
        f.service->setNow(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
    const int id = f.service->sendMessage(f.alice, f.bob, QStringLiteral("撤回我"));
    f.service->sendMessage(f.bob, f.alice, QStringLiteral("另一条"));
    f.service->setNow(QDateTime());
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QWidget *bubble = bubbleOf(chat, id);
    QVERIFY(bubble);
    // This opens the menu once and dismisses it, because offeredEntries empties the queue of
    // choices. The recall itself starts with the next chooseEntry.
    QVERIFY(offeredEntries(f, bubble).contains(QStringLiteral("撤回")));

    chooseEntry(f, bubble, QStringLiteral("撤回"));
    // The service has the request at this point, but the window may not have handled the answer
    // yet, so both branches below go on polling for their outcome.
    QVERIFY(waitForRequest(f, "POST", QStringLiteral("/api/messages/%1/recall").arg(id)));
    if (error.isEmpty()) {
        // The row stays registered under the id after a recall. Only the bubble with its menu
        // goes, and the notice takes its place in the same row.
        QTRY_VERIFY(!bubbleOf(chat, id));
        auto *tip = chat->rows->value(id)->findChild<QLabel *>(QStringLiteral("chatRecallTip"));
        QVERIFY(tip);
        QCOMPARE(tip->text(), QStringLiteral("你撤回了一条消息"));
        QVERIFY(!chat->messages.contains(id));
        QVERIFY(f.service->isRecalled(id));
        QCOMPARE(f.messageBoxes(), 0);
    } else {
        QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("撤回"), error), 1);
        QCOMPARE(f.seen.last().parent, chat);
        // The same pointer as before: a refused recall must leave the row alone, not rebuild it.
        QCOMPARE(bubbleOf(chat, id), bubble);
        QVERIFY(chat->messages.contains(id));
        QVERIFY(!f.service->isRecalled(id));
    }
}

void TestChatActions::peerRecallLeavesNothingToForward()
{
    const int first = f.service->sendMessage(f.bob, f.alice, QStringLiteral("说错了"));
    const int second = f.service->sendMessage(f.bob, f.alice, QStringLiteral("这句也撤"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);

    // A recall the chat state reports takes the message out of the window's
    // messages and its bubble (and menu) away.
    f.service->recallMessage(first);
    // The fixture stopped the poll timer, so the window learns of the recall only through this
    // tick.
    chat->pollTick();
    QTRY_VERIFY(!chat->messages.contains(first));
    QVERIFY(!bubbleOf(chat, first));

    // A recall that arrives while the picker is up stops the forward.
    f.onRequest = [&](const modal::Request &request) {
        // Choosing the entry causes two requests. The first is the menu, which passes through here
        // untouched; the second is the picker, and only that one may trigger the recall.
        if (request.kind != modal::Kind::Dialog)
            return;
        f.service->recallMessage(second);
        chat->pollTick();
        // Waiting inside the callback keeps the picker open until the recall has reached the
        // window. Only then does the responder return its default answer, Accepted, so the forward
        // goes on with a message that no longer exists and must stop by itself.
        QVERIFY(QTest::qWaitFor([&] { return !chat->messages.contains(second); }, 10000));
    };
    chooseEntry(f, bubbleOf(chat, second), QStringLiteral("转发…"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogsTitled(f, QStringLiteral("选择转发对象")), 1, 10000);
    QCOMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("转发"), recalledForwardText()), 1);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
}

// One row for each way a message can be sent on. The bytes are the UTF-8 body for texts and the
// media content for the others, so one column serves both. The markup in the first text must
// arrive as typed.
void TestChatActions::forwardKeepsKindNameAndDuration_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");  // the body for a text
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("text") << "text" << QByteArray("原话 <b>照旧</b>") << 0 << QString();
    QTest::newRow("merged forward") << "text" << QByteArray("【合并转发】与 阿博 的聊天记录\n我：你好\n阿博：在吗") << 0
                                    << QString();
    QTest::newRow("picture") << "image" << pngBytes(QSize(24, 16), Qt::red) << 0 << QString();
    QTest::newRow("voice") << "voice" << QByteArray("RIFF....WAVEfmt voice") << 2300 << QString();
    QTest::newRow("video") << "video" << QByteArray("....ftypmp42 video") << 0 << QString();
    QTest::newRow("file") << "file" << QByteArray("%PDF-1.4 report") << 0 << QStringLiteral("报告 2024.pdf");
}

void TestChatActions::forwardKeepsKindNameAndDuration()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, durationMs);
    QFETCH(QString, fileName);
    // Texts and media are stored through different calls and forwarded along different paths. The
    // flag picks the call here and ends the test early below, since a text has no media to
    // compare.
    const bool text = kind == QLatin1String("text");
    const int id = text ? f.service->sendMessage(f.bob, f.alice, QString::fromUtf8(bytes))
                        : f.service->sendMedia(f.bob, f.alice, kind, bytes, durationMs, fileName);
    QVERIFY(id > 0);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    answerPicker();
    chooseEntry(f, bubbleOf(chat, id), QStringLiteral("转发…"));
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Information, QStringLiteral("转发"), QStringLiteral("已转发给 小C")), 1,
                              10000);
    QCOMPARE(f.seen.last().parent, chat);
    QCOMPARE(pickerItems, QStringList{QStringLiteral("小C")});

    // Nothing else is sent during this test, so once the confirmation box has appeared the newest
    // message on the service is the forwarded copy.
    const int forwarded = f.service->lastMessageId();
    QVERIFY(forwarded > id);
    // Read as carol sees it. The sender must be alice, who forwarded it, and not bob, who wrote
    // the original.
    const QJsonObject received = f.service->messageJson(forwarded, carol);
    QCOMPARE(received.value("senderId").toInt(), f.alice);
    QCOMPARE(received.value("kind").toString(), kind);
    if (text) {
        QCOMPARE(received.value("body").toString(), QString::fromUtf8(bytes));
        return;
    }
    QCOMPARE(f.service->mediaBytes(QStringLiteral("/api/messages/%1/media").arg(forwarded)), bytes);
    // The voice row must arrive with its 2300 ms; the other media rows were stored with 0 and must
    // keep that.
    QCOMPARE(received.value("durationMs").toInt(), durationMs);
    if (kind == QLatin1String("file"))
        QCOMPARE(received.value("fileName").toString(), fileName);
    // The media came from the conversation it was shown in.
    bool fromBob = false;
    // Looks for at least one download of the original that names bob as the other side of the
    // conversation. The copy has an id, and so a path, of its own and cannot satisfy this by
    // accident.
    for (const auto &request : f.service->requests())
        fromBob |= request.path == QStringLiteral("/api/messages/%1/media").arg(id)
                   && request.queryItems().queryItemValue("user") == QString::number(f.bob);
    QVERIFY(fromBob);
}

// Refused sends and media without an id must tell the user why. A failed or empty download and a
// cancelled picker end without a box.
void TestChatActions::forwardFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("warning");  // empty: no box at all
    QTest::newRow("media without id") << "no id" << QStringLiteral("这条消息还不能转发");
    QTest::newRow("text send refused") << "text refused" << QStringLiteral("对方不收转发");
    QTest::newRow("file upload refused") << "file refused" << QStringLiteral("文件太大了");
    QTest::newRow("media download fails") << "download fails" << QString();
    QTest::newRow("media download is empty") << "download empty" << QString();
    QTest::newRow("picker cancelled") << "cancelled" << QString();
}

void TestChatActions::forwardFailures()
{
    QFETCH(QString, what);
    QFETCH(QString, warning);
    int id = 0;
    // The stored kind decides which step can fail: a file reaches the upload, a voice message has
    // to be downloaded first, and a text is posted straight away.
    if (what == QLatin1String("file refused"))
        id = f.service->sendMedia(f.bob, f.alice, QStringLiteral("file"), "data", 0, QStringLiteral("a.bin"));
    else if (what.startsWith(QLatin1String("download")))
        id = f.service->sendMedia(f.bob, f.alice, QStringLiteral("voice"), "voice", 1000);
    else
        id = f.service->sendMessage(f.bob, f.alice, QStringLiteral("转一下"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QWidget *bubble = bubbleOf(chat, id);
    const QString media = QStringLiteral("/api/messages/%1/media").arg(id);
    // The service never stores a message without an id, so the row is built directly in the
    // window. It cannot be found by id either, hence lastBubble.
    if (what == QLatin1String("no id")) {
        chat->buildRow(QJsonObject{{"id", 0}, {"fromMe", true}, {"kind", "voice"}, {"durationMs", 900}}, QByteArray());
        bubble = lastBubble(chat);
    } else if (what == QLatin1String("text refused")) {
        f.service->scriptOnce("POST", QStringLiteral("/api/messages"), refusal(warning));
    } else if (what == QLatin1String("file refused")) {
        f.service->scriptOnce("POST", QStringLiteral("/api/messages/file"), refusal(warning));
    } else if (what == QLatin1String("download fails")) {
        f.service->scriptOnce("GET", media, refusal(QStringLiteral("没有媒体")));
    } else if (what == QLatin1String("download empty")) {
        // The body stays empty and only the type is set, so the reply arrives but holds nothing to
        // forward.
        FakeHttpServer::ScriptedReply empty;
        empty.headers = {{"Content-Type", "audio/wav"}};
        f.service->scriptOnce("GET", media, empty);
    } else if (what == QLatin1String("cancelled")) {
        f.dialogResult = QDialog::Rejected;
    }
    QVERIFY(bubble);
    ReplyCounter downloads(f.window->m_network, media);
    chooseEntry(f, bubble, QStringLiteral("转发…"));
    // Every row gets as far as the picker, the message without an id included: its warning comes
    // after the choice, not instead of it.
    QTRY_COMPARE_WITH_TIMEOUT(dialogsTitled(f, QStringLiteral("选择转发对象")), 1, 10000);
    // Each outcome has its own sign to wait for: the box for a warning, the finished reply for a
    // silent download. A cancelled picker leaves none, so that row relies on the pause below.
    if (!warning.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Warning, QStringLiteral("转发"), warning), 1, 10000);
        QCOMPARE(f.seen.last().parent, chat);
    } else if (what.startsWith(QLatin1String("download"))) {
        QVERIFY(downloads.waitFor(1));
    }
    QTest::qWait(50);
    QCOMPARE(f.messageBoxes(), warning.isEmpty() ? 0 : 1);
    // The two refused rows are left out because their request did reach the service. In all others
    // nothing may have been posted, neither as a text nor as a file.
    if (what != QLatin1String("text refused") && what != QLatin1String("file refused")) {
        QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
        QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages/file")), 0);
    }
}

// Conversation partners are only a fallback, asked for when the followed users fail to load or
// leave nobody usable. The own user and users with id 0 are dropped from both lists. In the first
// row four followed users shrink to two and the partners are not requested at all.
void TestChatActions::pickerSources_data()
{
    QTest::addColumn<int>("followingStatus");
    QTest::addColumn<QJsonArray>("following");
    QTest::addColumn<int>("conversationsStatus");
    QTest::addColumn<QJsonArray>("conversations");
    QTest::addColumn<QStringList>("offered");  // empty: the nobody notice
    QTest::addColumn<bool>("asksConversations");

    // -1 stands for the own user's id.
    const QJsonArray followed{user(-1, "我自己"), user(0, "无名"), user(31, "甲"), user(32, "乙")};
    // Partners carry the user one level deeper than the following list does, under "user". The own
    // helper of pickerSources takes a flag for this.
    const QJsonArray partners{QJsonObject{{"user", user(41, "丙")}}, QJsonObject{{"user", user(-1, "我自己")}},
                              QJsonObject{{"user", user(0, "无名")}}, QJsonObject{{"user", user(42, "丁")}}};
    QTest::newRow("followed users, never partners") << 200 << followed << 200 << partners
                                                    << QStringList{"甲", "乙"} << false;
    QTest::newRow("nobody followed: partners") << 200 << QJsonArray{} << 200 << partners << QStringList{"丙", "丁"}
                                               << true;
    QTest::newRow("only oneself followed: partners") << 200 << QJsonArray{user(-1, "我自己")} << 200 << partners
                                                     << QStringList{"丙", "丁"} << true;
    // The failed reply still carries a full list, which shows that its status decides and not its
    // content.
    QTest::newRow("following fails: partners") << 500 << followed << 200 << partners << QStringList{"丙", "丁"}
                                               << true;
    QTest::newRow("both empty: nobody") << 200 << QJsonArray{} << 200 << QJsonArray{} << QStringList{} << true;
    QTest::newRow("partners fail: nobody") << 200 << QJsonArray{} << 500 << partners << QStringList{} << true;
    QTest::newRow("both fail: nobody") << 500 << followed << 500 << partners << QStringList{} << true;
}

void TestChatActions::pickerSources()
{
    QFETCH(int, followingStatus);
    QFETCH(QJsonArray, following);
    QFETCH(int, conversationsStatus);
    QFETCH(QJsonArray, conversations);
    QFETCH(QStringList, offered);
    QFETCH(bool, asksConversations);
    // Replaces the id -1 by alice's, which exists only once the fixture has started. Qt's JSON
    // values are copied on reading, so the changed user has to be put back into its element and
    // the element back into the list.
    auto own = [this](QJsonArray list, bool nested) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject element = list.at(i).toObject();
            QJsonObject u = nested ? element.value("user").toObject() : element;
            if (u.value("id").toInt() == -1)
                u.insert("id", f.alice);
            if (nested)
                element.insert("user", u);
            list.replace(i, nested ? element : u);
        }
        return list;
    };
    const int id = f.service->sendMessage(f.bob, f.alice, QStringLiteral("转给谁"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // Scripted after the window has opened, so that a request made while opening cannot take the
    // one-time answer.
    f.service->scriptOnce("GET", QStringLiteral("/api/me/following"),
                          answer(followingStatus, {{"ok", followingStatus == 200}, {"users", own(following, false)}}));
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/conversations"),
                          answer(conversationsStatus, {{"ok", conversationsStatus == 200},
                                                       {"conversations", own(conversations, true)}}));
    // Other parts of the window may have asked for the conversations already. Comparing with this
    // count leaves only the request the picker causes.
    const int conversationsBefore = f.requestsTo("GET", QStringLiteral("/api/messages/conversations"));
    // The picker's entries are recorded before this answer is returned, so cancelling loses
    // nothing and keeps the test from sending.
    f.dialogResult = QDialog::Rejected;
    answerPicker();
    chooseEntry(f, bubbleOf(chat, id), QStringLiteral("转发…"));
    // With nobody to offer, a notice replaces the picker; an empty list is never shown.
    if (offered.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(f.boxes(modal::Kind::Information, QStringLiteral("转发"), NobodyText), 1, 10000);
        QCOMPARE(f.seen.last().parent, chat);
        QCOMPARE(dialogsTitled(f, QStringLiteral("选择转发对象")), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(dialogsTitled(f, QStringLiteral("选择转发对象")), 1, 10000);
        QCOMPARE(pickerItems, offered);
        QCOMPARE(f.messageBoxes(), 0);
    }
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/conversations")) - conversationsBefore,
             asksConversations ? 1 : 0);
    // Cancelled: nothing is sent.
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
}

void TestChatActions::pickerNamesAndLook()
{
    f.window->m_theme = QStringLiteral("starry");
    const int id = f.service->sendMessage(f.bob, f.alice, QStringLiteral("给你看"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // Three names with a catch: only blanks falls back to the username "dave", outer blanks around
    // a real name stay, and markup is shown as plain text.
    f.service->scriptOnce("GET", QStringLiteral("/api/me/following"),
                          answer(200, {{"ok", true},
                                       {"users", QJsonArray{user(31, "   ", "dave"), user(32, " 空格 ", "x"),
                                                            user(33, "<b>粗</b>", "y")}}}));
    f.onRequest = [&](const modal::Request &request) {
        // The looks are checked in here because the picker is up while the responder runs. The
        // menu request comes through first and is skipped.
        if (request.kind != modal::Kind::Dialog)
            return;
        QDialog *dialog = request.dialog;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("选择转发对象"));
        QCOMPARE(dialog->size(), QSize(360, 420));
        QCOMPARE(dialog->parentWidget(), chat);
        QCOMPARE(dialog->layout()->contentsMargins(), QMargins(14, 14, 14, 12));
        QCOMPARE(dialog->layout()->spacing(), 10);
        auto *list = dialog->findChild<QListWidget *>();
        QCOMPARE(itemTexts(list), (QStringList{"dave", " 空格 ", "<b>粗</b>"}));
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(list->iconSize(), QSize(34, 34));
        QCOMPARE(list->spacing(), 2);
        QCOMPARE(list->frameShape(), QFrame::NoFrame);
        const ThemePalette &palette = themePalette(QStringLiteral("starry"));
        QVERIFY(list->styleSheet().contains(QStringLiteral("border:1px solid %1").arg(palette[ThemePalette::BORDER])));
        QVERIFY(list->styleSheet().contains(QStringLiteral("background:%1; color:%2")
                                                .arg(palette[ThemePalette::ACCENT_SOFT], palette[ThemePalette::TEXT])));
        // The ids 31, 32 and 33 must sit on the items in the order the service listed them, since
        // the id stored in an item decides who receives the message.
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->item(i)->data(Qt::UserRole).toInt(), 31 + i);
            QCOMPARE(list->item(i)->sizeHint(), QSize(0, 46));
            QVERIFY(!list->item(i)->icon().isNull());
        }
        auto *primary = dialog->findChild<QPushButton *>(QStringLiteral("commPrimary"));
        QVERIFY(primary);
        QCOMPARE(primary->text(), QStringLiteral("转发"));
        // A double click accepts too.
        list->setCurrentRow(1);
        // Row 1 was made current just before, so the forward has to go to id 32. The first entry,
        // 31, would show that the selection was ignored.
        emit list->itemDoubleClicked(list->item(1));
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    };
    chooseEntry(f, bubbleOf(chat, id), QStringLiteral("转发…"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogsTitled(f, QStringLiteral("选择转发对象")), 1, 10000);
    // The chosen item's id is where the text goes.
    QVERIFY(waitForRequest(f, "POST", QStringLiteral("/api/messages")));
    // These users exist only in the scripted list, so the test reads the target from the posted
    // request rather than from a stored message.
    int to = 0;
    for (const auto &request : f.service->requests())
        if (request.verb == "POST" && request.path == QLatin1String("/api/messages"))
            to = request.json().value("to").toInt();
    QCOMPARE(to, 32);
}

void TestChatActions::pickerAvatars()
{
    const int dave = f.service->addUser(QStringLiteral("dave"), QStringLiteral("secret1"), QStringLiteral("大卫"));
    const int erin = f.service->addUser(QStringLiteral("erin"), QStringLiteral("secret1"), QStringLiteral("艾琳"));
    f.service->setFollow(f.alice, dave, true);
    f.service->setFollow(f.alice, erin, true);
    f.service->setUserAvatar(carol, pngBytes(QSize(40, 40), Qt::red));
    f.service->setUserAvatar(erin, pngBytes(QSize(40, 40), Qt::green));
    // Erin's picture of this version is in the window's cache already.
    QPixmap blue(40, 40);
    blue.fill(Qt::blue);
    // The cache holds blue while the service would deliver green, so the colour in the picker
    // tells where the picture came from. The version, 1, has to match the one the service reports
    // after a single upload, or the cached picture would count as outdated.
    f.window->m_avatarCache.insert(erin, blue);
    f.window->m_avatarCacheVersion.insert(erin, 1);
    const int id = f.service->sendMessage(f.bob, f.alice, QStringLiteral("头像"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    const ThemePalette &palette = themePalette(f.window->m_theme);
    f.dialogResult = QDialog::Rejected;
    f.onRequest = [&](const modal::Request &request) {
        if (request.kind != modal::Kind::Dialog)
            return;
        auto *list = request.dialog->findChild<QListWidget *>();
        QHash<QString, QListWidgetItem *> items;
        for (int i = 0; i < list->count(); ++i)
            items.insert(list->item(i)->text(), list->item(i));
        QCOMPARE(items.size(), 3);
        // Checked without waiting: a cached picture must be there when the picker opens.
        QVERIFY(near(iconPixel(items.value("艾琳"), 17, 17), Qt::blue));
        // Initials until the picture arrives: a disc in the soft accent on
        // a transparent square.
        QVERIFY(near(iconPixel(items.value("大卫"), 17, 3), palette.color(ThemePalette::ACCENT_SOFT)));
        QCOMPARE(iconPixel(items.value("大卫"), 0, 0).alpha(), 0);
        // The wait runs the event loop while the picker is still open, so carol's picture can
        // arrive and replace her initials in place.
        QVERIFY(QTest::qWaitFor([&] { return near(iconPixel(items.value("小C"), 17, 17), Qt::red); }, 10000));
        // Checked again after carol's picture came in, to show that it changed her item only.
        QVERIFY(near(iconPixel(items.value("大卫"), 17, 3), palette.color(ThemePalette::ACCENT_SOFT)));
    };
    chooseEntry(f, bubbleOf(chat, id), QStringLiteral("转发…"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogsTitled(f, QStringLiteral("选择转发对象")), 1, 10000);
    auto avatarRequests = [this](int userId) {
        return f.requestsTo("GET", QStringLiteral("/api/users/%1/avatar").arg(userId));
    };
    QCOMPARE(avatarRequests(carol), 1);
    // A user without a picture must not cause a request, and neither must one whose cached version
    // is current.
    QCOMPARE(avatarRequests(dave), 0);
    QCOMPARE(avatarRequests(erin), 0);
    QVERIFY(f.window->m_avatarCache.contains(carol));
    QCOMPARE(f.window->m_avatarCacheVersion.value(carol), 1);

    // The next picker takes Carol's picture from the cache.
    chooseEntry(f, bubbleOf(chat, id), QStringLiteral("转发…"));
    // The fixture's record keeps growing, so the second picker brings the count to 2. The callback
    // is still installed and repeats its colour checks, this time with carol's picture from the
    // cache.
    QTRY_COMPARE_WITH_TIMEOUT(dialogsTitled(f, QStringLiteral("选择转发对象")), 2, 10000);
    QCOMPARE(avatarRequests(carol), 1);
}

// Each row leaves a different request open when the window closes. None of them may show a box,
// open a picker or send a message afterwards.
void TestChatActions::closingWhileActionsRunDoesNothingLater_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("recall") << "recall";
    QTest::newRow("picker list loading") << "picker";
    QTest::newRow("forward send") << "send";
    QTest::newRow("forward download") << "download";
    QTest::newRow("transcription download") << "transcribe";
    QTest::newRow("translation") << "translate";
}

void TestChatActions::closingWhileActionsRunDoesNothingLater()
{
    QFETCH(QString, what);
    FakeRelay relay;
    QVERIFY(relay.listen());
    // Two messages cover all rows: the own text can be recalled, translated or sent on without a
    // download, while the voice message needs its media first.
    const int own = f.service->sendMessage(f.alice, f.bob, QStringLiteral("我的"));
    const int voice = f.service->sendMedia(f.bob, f.alice, QStringLiteral("voice"), "voice", 1200);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    const QString media = QStringLiteral("/api/messages/%1/media").arg(voice);
    QString path;
    QString entry = QStringLiteral("转发…");
    int id = voice;
    if (what == QLatin1String("recall")) {
        id = own;
        entry = QStringLiteral("撤回");
        path = QStringLiteral("/api/messages/%1/recall").arg(own);
        f.service->scriptOnce("POST", path, refusal(QStringLiteral("迟到的失败"), 600));
    } else if (what == QLatin1String("picker")) {
        path = QStringLiteral("/api/me/following");
        f.service->scriptOnce("GET", path, answer(200, {{"ok", true}, {"users", QJsonArray{user(carol, "小C")}}}, 600));
    } else if (what == QLatin1String("send")) {
        id = own;
        path = QStringLiteral("/api/messages");
        f.service->scriptOnce("POST", path, refusal(QStringLiteral("迟到的失败"), 600));
    } else if (what == QLatin1String("download")) {
        path = media;
        FakeHttpServer::ScriptedReply late;
        late.body = "voice";
        late.delayMs = 600;
        f.service->scriptOnce("GET", path, late);
    } else if (what == QLatin1String("transcribe")) {
        entry = QStringLiteral("语音转文字");
        path = media;
        FakeHttpServer::ScriptedReply late;
        late.body = "voice";
        late.delayMs = 600;
        f.service->scriptOnce("GET", path, late);
    } else {
        id = own;
        entry = QStringLiteral("翻译");
        // Set for this row only, so the translation goes to the local relay and hangs there for
        // 800 ms instead of failing at once.
        qputenv("QUILLHOLLOW_RELAY_URL", relay.completionsUrl().toUtf8());
        FakeRelay::RelayScript late;
        late.pieces = {QStringLiteral("late")};
        late.delayMs = 800;
        relay.enqueue(late);
    }
    // Has to exist before the entry is chosen, or an early reply would be missed. The translation
    // row leaves the path empty and does not use the counter.
    ReplyCounter replies(f.window->m_network, path);
    chooseEntry(f, bubbleOf(chat, id), entry);
    // Null in all rows but the translation. The guarded pointer turns null when the dialog is
    // destroyed, which the end of that row waits for.
    QPointer<QDialog> translation = dialogTitled(chat, QStringLiteral("翻译"));
    // Closing too early would test nothing: these rows wait until their request has arrived, which
    // for the forwards also means that the picker has been answered already.
    if (what == QLatin1String("translate")) {
        QVERIFY(translation);
        QTRY_COMPARE_WITH_TIMEOUT(relay.requests().size(), 1, 10000);
    } else if (what == QLatin1String("download") || what == QLatin1String("transcribe")) {
        QVERIFY(waitForRequest(f, "GET", media));
    } else if (what == QLatin1String("send")) {
        QVERIFY(waitForRequest(f, "POST", path));
    }
    // The menu, and in two rows the picker, have been recorded by now. Anything beyond this count
    // was shown after the close.
    const int shownBefore = int(f.seen.size());
    chat->close();
    QTRY_VERIFY(!f.chat());
    if (what == QLatin1String("translate")) {
        QTRY_VERIFY(!translation);
    } else {
        // The manager reports a reply as finished whether it was answered or aborted, so this
        // holds for either way the window lets go of its requests.
        QVERIFY(replies.waitFor(1));
    }
    QTest::qWait(50);
    QCOMPARE(f.seen.size(), shownBefore);
    QCOMPARE(f.messageBoxes(), 0);
    // Only these two rows got past the picker before the close. The send had left by then and
    // counts as one post; the download must not be followed by any.
    const bool picked = what == QLatin1String("send") || what == QLatin1String("download");
    QCOMPARE(dialogsTitled(f, QStringLiteral("选择转发对象")), picked ? 1 : 0);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), what == QLatin1String("send") ? 1 : 0);
    QVERIFY(!f.service->isRecalled(own));
}

LOOMERY_TEST_MAIN(TestChatActions)

#include "tst_chatactions.moc"
