// Pictures, videos and files in the private chat against the fake service:
// the size limits, sending from the just-sent bytes, downloads on demand into
// each bubble, pictures decoded through the guarded decoder once per message
// at the size they are shown, files written only inside the private media
// folder whatever name the peer gave (and a failed save said on the card),
// and uploads that answer after the window closed.

#include "chat/chatfixture.h"
#include "chat/chatmedia.h"
#include "chat/chatpicturecache.h"
#include "chat/chatpictures.h"
#include "chat/voicebubble.h"
#include "chat/voicerecorder.h"
#include "support/turnwatch.h"
#include "support/urlrecorder.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>

// Drives an open private chat window with clicks and direct calls, then checks its widgets, the
// fake service's request log and the URLs it asked to open. The fixture f is shared by the tests
// and carries their input: scripted replies for the service, and files and menu choices that
// answer the dialogs. That input has to be in place before the action that uses it. Tests with a
// _data partner run once for each row. Waiting checks cover what comes over the network, while
// plain checks right after a call state that the effect is immediate.
class TestChatMedia : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ownPictureShowsFromTheSentBytes();
    void peerPictureDownloadsAndOpensTheViewer();
    void failedPictureDownloadOffersAClick();
    void pictureAndVideoRefusals_data();
    void pictureAndVideoRefusals();
    void videoAtTheLimitIsSent();
    void fileRefusals_data();
    void fileRefusals();
    void fileAtTheLimitIsUploaded();
    void failedUploadReportsAndClears();
    void closingDuringAnUploadDoesNothingLater();
    void downloadedFilesStayInTheMediaFolder_data();
    void downloadedFilesStayInTheMediaFolder();
    void failedFileDownloadCanBeRetried();
    void failedSaveShowsOnTheBubble_data();
    void failedSaveShowsOnTheBubble();
    void hostilePicturesCostNoStall();
    void picturesAreDecodedOncePerMessage();
    void videoOpensFromTheMediaFolder();
    void voiceDownloadsOnceAndPlays();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QString sparseFile(const QString &name, qint64 size);
    ChatWindow *openWithScriptedList(const QJsonArray &messages);
    int mediaPosts(const QString &kind) const;

    // Started in init() and stopped in cleanup(), so requests, boxes and queued answers are
    // counted for one test function or data row at a time.
    ChatFixture f;
    // Holds the files the tests offer for sending; what the chat saves goes to chatMediaFolder()
    // instead.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Collects the URLs the chat opens, so a test can find the saved file through opened.
    std::unique_ptr<UrlRecorder> m_recorder;
};

void TestChatMedia::init()
{
    f.start();
    m_dir = std::make_unique<QTemporaryDir>();
    m_recorder = std::make_unique<UrlRecorder>();
}

void TestChatMedia::cleanup()
{
    // The folder goes last, so files picked by a test are still on disk while the fixture stops.
    m_recorder.reset();
    f.stop();
    m_dir.reset();
}

// A file that can't be opened for writing isn't reported here; the path is returned all the same,
// and the test then meets a missing file.
QString TestChatMedia::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Makes a file of an exact length without writing its contents, which keeps the 100 MiB cases
// quick. The bytes read back as zeros, so a file named .png made this way is not a decodable
// picture.
QString TestChatMedia::sparseFile(const QString &name, qint64 size)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.resize(size);
    return path;
}

// The list has to be scripted before the window opens, because opening is what asks for it. These
// messages exist only in that one reply and not in the service's store, so a test that downloads
// their media scripts that answer too.
ChatWindow *TestChatMedia::openWithScriptedList(const QJsonArray &messages)
{
    f.service->scriptOnce("GET", QStringLiteral("/api/messages"),
                          FakeHttpServer::jsonReply(200, {{"ok", true}, {"messages", messages}}));
    return f.openChat();
}

// Counts by the kind inside the JSON body. The path must match exactly, so file uploads, which go
// to /api/messages/file, are not included.
int TestChatMedia::mediaPosts(const QString &kind) const
{
    int n = 0;
    for (const auto &request : f.service->requests())
        n += request.verb == "POST" && request.path == QLatin1String("/api/messages")
             && request.json().value(QStringLiteral("kind")).toString() == kind;
    return n;
}

void TestChatMedia::ownPictureShowsFromTheSentBytes()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    f.files = {writeFile(QStringLiteral("小图.png"), pngBytes(QSize(300, 200), Qt::red))};
    f.menuChoices = {QStringLiteral("图片")};
    QTest::mouseClick(chat->attachButton, Qt::LeftButton);
    // The menu was answered within the click, so the last request seen is already the file dialog.
    QCOMPARE(f.seen.last().title, QStringLiteral("选择图片或视频"));
    QCOMPARE(f.seen.last().text, QStringLiteral("图片或视频 (*.png *.jpg *.jpeg *.webp *.mp4 *.webm *.mov)"));

    // The wait below needs an id above this one, so the picture must not have been stored by the
    // service at this point.
    const int before = f.service->lastMessageId();
    QTRY_VERIFY(f.service->lastMessageId() > before);
    const int id = f.service->lastMessageId();
    QTRY_VERIFY(chat->rows->contains(id));
    auto *picture = chat->rows->value(id)->findChild<QPushButton *>();
    QVERIFY(picture);
    QCOMPARE(picture->size(), QSize(172, 172));
    QVERIFY(picture->text().isEmpty());
    QTRY_VERIFY(!picture->icon().isNull());
    // Sending does not move lastId forward. The next poll therefore still asks from 0 and gets the
    // own message a second time, which is the case tested below.
    QCOMPARE(chat->lastId, 0);

    // The poll brings the message again: still one row, never downloaded.
    ReplyCounter loads(f.window->m_network, QStringLiteral("/api/messages"));
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    QCOMPARE(chat->column->findChildren<QPushButton *>().size(), 1);
    // With no media request made, the icon can only have come from the bytes that were sent.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 0);
    QCOMPARE(f.messageBoxes(), 0);
}

void TestChatMedia::peerPictureDownloadsAndOpensTheViewer()
{
    const int id = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(900, 300), Qt::blue));
    // Answers with the stored bytes, only 300 ms late, so the loading text is still there when it
    // is read below. The lambda is called on the spot, so its captures by reference do not outlive
    // this statement.
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/%1/media").arg(id),
                          [&] {
                              FakeHttpServer::ScriptedReply reply;
                              reply.body = f.service->mediaBytes(QStringLiteral("/api/messages/%1/media").arg(id));
                              reply.delayMs = 300;
                              return reply;
                          }());
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    auto *picture = chat->rows->value(id)->findChild<QPushButton *>();
    QCOMPARE(picture->text(), QStringLiteral("加载中…"));
    QTRY_VERIFY(!picture->icon().isNull());
    QVERIFY(picture->text().isEmpty());

    QTest::mouseClick(picture, Qt::LeftButton);
    QDialog *viewer = nullptr;
    // The condition is evaluated again on each try, and viewer is set as a side effect once a
    // child dialog with the right title exists.
    QTRY_VERIFY([&] {
        for (QDialog *dialog : chat->findChildren<QDialog *>())
            if (dialog->windowTitle() == QStringLiteral("图片"))
                viewer = dialog;
        return viewer != nullptr;
    }());
    // The picture is 900 × 300: the viewer is narrower than that width and 40 pixels taller than
    // that height.
    QCOMPARE(viewer->size(), QSize(800, 340));
    // Bubble and viewer share one download; opening the viewer does not ask for the media again.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 1);
}

void TestChatMedia::failedPictureDownloadOffersAClick()
{
    const int id = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(40, 40), Qt::green));
    // The 404 is used up by the first request, so the click further down gets the real picture
    // from the service.
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/%1/media").arg(id),
                          FakeHttpServer::jsonReply(404, {{"ok", false}, {"error", "没有媒体"}}));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    auto *picture = chat->rows->value(id)->findChild<QPushButton *>();
    QTRY_COMPARE(picture->text(), QStringLiteral("点击查看"));
    QTest::mouseClick(picture, Qt::LeftButton);
    QTRY_VERIFY(!picture->icon().isNull());
    // One failed request and one from the click: the bubble does not retry by itself, and the
    // failure is told on the bubble, not in a box.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 2);
    QCOMPARE(f.messageBoxes(), 0);
}

// The limits are binary: 8 × 1024 × 1024 = 8388608, 12 × 1024 × 1024 = 12582912 and 100 × 1024 ×
// 1024 = 104857600, so the rows ending in 9, 3 and 1 are one byte over. An empty name stands for a
// file that doesn't exist.
void TestChatMedia::pictureAndVideoRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const int info = int(modal::Kind::Information);
    const int warning = int(modal::Kind::Warning);
    // The upper-case ending also checks that a video is recognised whatever the case of its
    // extension.
    QTest::newRow("video one byte over 8 MiB") << "clip.MOV" << qint64(8388609) << info << "视频" << "视频不能超过 8 MB";
    QTest::newRow("webm far over") << "clip.webm" << qint64(50'000'000) << info << "视频" << "视频不能超过 8 MB";
    // The zero-filled file can't be decoded and so can't be made smaller by compressing; its size
    // on disk decides.
    QTest::newRow("undecodable picture above 12 MiB") << "huge.png" << qint64(12582913) << info << "图片"
                                                      << "图片太大，换一张试试（压缩后仍超过 12 MB）";
    QTest::newRow("picture file above the file limit") << "giant.jpg" << qint64(104857601) << info << "图片"
                                                       << "图片太大，换一张试试（压缩后仍超过 12 MB）";
    QTest::newRow("missing file") << "" << qint64(0) << warning << "发送失败" << "文件打不开";
}

void TestChatMedia::pictureAndVideoRefusals()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    f.files = {name.isEmpty() ? m_dir->filePath(QStringLiteral("gone.png")) : sparseFile(name, size)};
    chat->sendPictureOrVideo();
    // The refusal is shown before the call returns, so no waiting is needed here.
    QCOMPARE(f.boxes(modal::Kind(kind), title, text), 1);
    // Gives a request sent by mistake time to arrive; without the pause the count of 0 would prove
    // little.
    QTest::qWait(100);
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages")), 0);
}

void TestChatMedia::videoAtTheLimitIsSent()
{
    // The video travels inside a JSON body, which is larger than the 8388608 bytes of the video
    // itself, so the service has to accept more than the chat's own limit.
    f.service->setMaxBodyBytes(64LL * 1024 * 1024);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    f.files = {sparseFile(QStringLiteral("clip.MOV"), 8388608)};
    chat->sendPictureOrVideo();
    QTRY_COMPARE_WITH_TIMEOUT(mediaPosts(QStringLiteral("video")), 1, 30000);
    const int id = f.service->lastMessageId();
    QTRY_VERIFY_WITH_TIMEOUT(chat->rows->contains(id), 30000);
    QCOMPARE(chat->rows->value(id)->findChild<QPushButton *>()->text(), QStringLiteral("▶ 视频"));
    // The full length must arrive: exactly 8 MiB is still allowed and nothing is cut off.
    QCOMPARE(f.service->mediaBytes(QStringLiteral("/api/messages/%1/media").arg(id)).size(), 8388608);
    QCOMPARE(f.messageBoxes(), 0);
}

void TestChatMedia::fileRefusals_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << int(modal::Kind::Information) << "不能发送空文件";
    QTest::newRow("one byte over 100 MiB") << qint64(104857601) << int(modal::Kind::Information)
                                           << "单个文件不能超过 100 MB";
    // A size of -1 marks a file that is never created, since 0 is needed for the real but empty
    // one.
    QTest::newRow("gone since it was picked") << qint64(-1) << int(modal::Kind::Warning) << "文件打不开";
}

void TestChatMedia::fileRefusals()
{
    QFETCH(qint64, size);
    QFETCH(int, kind);
    QFETCH(QString, text);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    f.files = {size < 0 ? m_dir->filePath(QStringLiteral("gone.bin")) : sparseFile(QStringLiteral("doc.bin"), size)};
    f.menuChoices = {QStringLiteral("文件")};
    chat->showAttachMenu();
    // The last request seen is the refusal box; the file dialog before it has the title 选择文件.
    QCOMPARE(f.seen.last().title, QStringLiteral("发送文件"));
    QCOMPARE(f.boxes(modal::Kind(kind), QStringLiteral("发送文件"), text), 1);
    // A refusal leaves the window ready for another try: the button stays usable and no sending
    // status remains.
    QVERIFY(chat->attachButton->isEnabled());
    QVERIFY(chat->statusLabel->isHidden());
    QCOMPARE(f.requestsTo("POST", QStringLiteral("/api/messages/file")), 0);
}

void TestChatMedia::fileAtTheLimitIsUploaded()
{
    // Leaves 10 MiB above the file's own 100 MiB for whatever the request adds around it.
    f.service->setMaxBodyBytes(110LL * 1024 * 1024);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    f.files = {sparseFile(QStringLiteral("备份.tar"), 104857600)};
    chat->sendFile();
    QCOMPARE(f.seen.last().title, QStringLiteral("选择文件"));
    QCOMPARE(f.seen.last().text, QStringLiteral("所有文件 (*.*)"));
    // sendFile() returns while the upload is still running, so the status text and the disabled
    // button can be checked before the event loop goes on.
    QCOMPARE(chat->statusLabel->text(), QStringLiteral("正在发送文件：备份.tar…"));
    QVERIFY(!chat->statusLabel->isHidden());
    QVERIFY(!chat->attachButton->isEnabled());

    // The button becoming usable again marks the end of the upload; the final status and the new
    // row must be there by then, and are checked without waiting.
    QTRY_VERIFY_WITH_TIMEOUT(chat->attachButton->isEnabled(), 60000);
    QCOMPARE(chat->statusLabel->text(), QStringLiteral("文件已发送"));
    const int id = f.service->lastMessageId();
    QVERIFY(chat->rows->contains(id));
    QStringList texts;
    for (QLabel *label : chat->rows->value(id)->findChildren<QLabel *>())
        texts.append(label->text());
    // The card shows the size in binary units: 104857600 / 1048576 = 100.0 MB.
    QVERIFY2(texts.contains(QStringLiteral("备份.tar")) && texts.contains(QStringLiteral("100.0 MB")),
             qPrintable(texts.join("|")));
    QCOMPARE(f.service->messageJson(id, f.alice).value("fileSize").toInteger(), 104857600);
    // The success text goes away by itself after a while.
    QTRY_VERIFY_WITH_TIMEOUT(chat->statusLabel->isHidden(), 5000);
    QCOMPARE(f.messageBoxes(), 0);
}

void TestChatMedia::failedUploadReportsAndClears()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // The body carries no error text, so the message in the box has to come from the status code
    // 413.
    f.service->scriptOnce("POST", QStringLiteral("/api/messages/file"),
                          FakeHttpServer::jsonReply(413, QJsonObject{}));
    f.files = {writeFile(QStringLiteral("a.txt"), "hello")};
    chat->sendFile();
    QTRY_COMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("发送文件失败"), QStringLiteral("文件太大，服务器拒收了")), 1);
    // A failure clears the status at once, unlike a success, which leaves its text standing for a
    // moment.
    QVERIFY(chat->statusLabel->isHidden());
    QVERIFY(chat->attachButton->isEnabled());
    QVERIFY(chat->rows->isEmpty());
}

void TestChatMedia::closingDuringAnUploadDoesNothingLater()
{
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // Both answers take 600 ms and so arrive after the window has closed. One succeeds, which
    // would add a row, and one fails, which would show a box, so both ways of handling a late
    // answer are covered.
    auto slow = FakeHttpServer::jsonReply(
        200, {{"ok", true}, {"message", QJsonObject{{"id", 501}, {"fromMe", true}, {"kind", "file"}, {"fileName", "a.txt"}}}});
    slow.delayMs = 600;
    f.service->scriptOnce("POST", QStringLiteral("/api/messages/file"), slow);
    auto failing = FakeHttpServer::jsonReply(500, {{"ok", false}, {"error", "不该看到"}});
    failing.delayMs = 600;
    f.service->scriptOnce("POST", QStringLiteral("/api/messages"), failing);
    // The dialogs take these in order: sendFile() gets a.txt and sendPictureOrVideo() gets p.png.
    f.files = {writeFile(QStringLiteral("a.txt"), "hello"), writeFile(QStringLiteral("p.png"), pngBytes(QSize(8, 8), Qt::red))};
    chat->sendFile();
    chat->sendPictureOrVideo();
    // The counters watch the main window's network object, which is still there after the chat
    // window is gone. They are made before either delayed answer can arrive.
    ReplyCounter uploads(f.window->m_network, QStringLiteral("/api/messages/file"));
    ReplyCounter sends(f.window->m_network, QStringLiteral("/api/messages"));
    chat->close();
    QTRY_VERIFY(!f.chat());
    QVERIFY(uploads.waitFor(1));
    QVERIFY(sends.waitFor(1));
    // Lets the handling of the answers finish before boxes are counted.
    QTest::qWait(50);
    QCOMPARE(f.messageBoxes(), 0);
}

void TestChatMedia::downloadedFilesStayInTheMediaFolder_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("stored");  // the part after "file_<ms>_"
    QTest::newRow("plain") << "报告.pdf" << "报告.pdf";
    // Only the last part of the path is kept, and its leading dot is dropped too, so the result is
    // not a hidden file.
    QTest::newRow("parent folders") << "../../../.bashrc" << "bashrc";
    QTest::newRow("absolute path") << "/home/alice/.ssh/authorized_keys" << "authorized_keys";
    // Backslashes count as separators on every platform, not just on Windows.
    QTest::newRow("backslashes") << "..\\..\\autorun.inf" << "autorun.inf";
    // Nothing is left after the last slash, so the fixed name file is used.
    QTest::newRow("only a folder") << "dir/" << "file";
    // The line break and the tab are removed, not replaced: a, b and c.txt join to abc.txt.
    QTest::newRow("control characters") << "a\nb\tc.txt" << "abc.txt";
}

void TestChatMedia::downloadedFilesStayInTheMediaFolder()
{
    QFETCH(QString, fileName);
    QFETCH(QString, stored);
    ChatWindow *chat = openWithScriptedList(
        {QJsonObject{{"id", 55}, {"kind", "file"}, {"fileName", fileName}, {"fileSize", 4}}});
    QVERIFY(chat);
    FakeHttpServer::ScriptedReply media;
    media.body = "DATA";
    media.delayMs = 200;
    // Scripting this after the window opened is early enough, because a file card asks for its
    // media only when clicked.
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/55/media"), media);
    auto *card = chat->rows->value(55)->findChild<QPushButton *>();
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton);
    // The card is disabled while it downloads, so another click can't start a second request; the
    // 200 ms delay keeps this state visible.
    QVERIFY(!card->isEnabled());
    QStringList labels;
    for (QLabel *label : card->findChildren<QLabel *>())
        labels.append(label->text());
    QVERIFY(labels.contains(QStringLiteral("下载中…")));
    QTRY_COMPARE(m_recorder->opened.size(), 1);
    QVERIFY(card->isEnabled());

    const QFileInfo written(m_recorder->opened.first().toLocalFile());
    // The parent must be the media folder itself; a file in a subfolder of it would fail here as
    // well.
    QCOMPARE(written.absolutePath(), QFileInfo(chatMediaFolder()).absoluteFilePath());
    // The name is escaped and anchored at both ends, so its dots match literally and nothing may
    // follow it.
    QVERIFY2(QRegularExpression(QStringLiteral("^file_\\d+_") + QRegularExpression::escape(stored) + QLatin1Char('$'))
                 .match(written.fileName())
                 .hasMatch(),
             qPrintable(written.fileName()));
    QFile file(written.absoluteFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("DATA"));

    // A second click opens the kept bytes without downloading again.
    QTest::mouseClick(card, Qt::LeftButton);
    QCOMPARE(m_recorder->opened.size(), 2);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/55/media")), 1);
}

void TestChatMedia::failedFileDownloadCanBeRetried()
{
    ChatWindow *chat = openWithScriptedList(
        {QJsonObject{{"id", 56}, {"kind", "file"}, {"fileName", "x.zip"}, {"fileSize", 2048}}});
    QVERIFY(chat);
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/56/media"),
                          FakeHttpServer::jsonReply(404, {{"ok", false}}));
    auto *card = chat->rows->value(56)->findChild<QPushButton *>();
    // Relies on the size line being the last label of the card. It is read anew on each call,
    // since the same line also carries the failure text.
    auto sizeText = [card] {
        const QList<QLabel *> labels = card->findChildren<QLabel *>();
        return labels.last()->text();
    };
    // 2048 / 1024 = 2 KB.
    QCOMPARE(sizeText(), QStringLiteral("2 KB"));
    QTest::mouseClick(card, Qt::LeftButton);
    QTRY_COMPARE(sizeText(), QStringLiteral("下载失败，点重试"));
    QVERIFY(card->isEnabled());
    FakeHttpServer::ScriptedReply media;
    media.body = "ZIP";
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/56/media"), media);
    QTest::mouseClick(card, Qt::LeftButton);
    QTRY_COMPARE(m_recorder->opened.size(), 1);
    // After a successful retry the failure text gives way to the size again.
    QCOMPARE(sizeText(), QStringLiteral("2 KB"));
    QCOMPARE(f.messageBoxes(), 0);
}

void TestChatMedia::failedSaveShowsOnTheBubble_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failed");  // what the bubble says when the save failed
    QTest::addColumn<QString>("saved");   // and once it saved
    QTest::newRow("file card") << "file" << "保存失败，点重试" << "2 KB";
    QTest::newRow("video") << "video" << "▶ 视频（保存失败，点重试）" << "▶ 视频";
}

void TestChatMedia::failedSaveShowsOnTheBubble()
{
    QFETCH(QString, kind);
    QFETCH(QString, failed);
    QFETCH(QString, saved);
    ChatWindow *chat = openWithScriptedList(
        {QJsonObject{{"id", 57}, {"kind", kind}, {"fileName", "x.zip"}, {"fileSize", 2048}}});
    QVERIFY(chat);
    FakeHttpServer::ScriptedReply media;
    media.body = "ZIP";
    f.service->scriptOnce("GET", QStringLiteral("/api/messages/57/media"), media);
    auto *bubble = chat->rows->value(57)->findChild<QPushButton *>();
    // A file card keeps its text in child labels, while a video is a plain button with its own
    // text.
    auto shown = [bubble, kind] {
        return kind == QLatin1String("file") ? bubble->findChildren<QLabel *>().last()->text() : bubble->text();
    };
    // Nothing can be written where the media folder should be.
    const QString folder = chatMediaFolder();
    // An empty path would make QDir mean the current directory, and the next line would then
    // delete that.
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir(folder).removeRecursively());
    // A plain file takes the folder's name, so the folder can't be created again. This works even
    // when the tests run with rights that ignore folder permissions.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::mouseClick(bubble, Qt::LeftButton);
    QTRY_COMPARE(shown(), failed);
    QVERIFY(bubble->isEnabled());
    // A failed save must not go on to open a path where nothing was written.
    QVERIFY(m_recorder->opened.isEmpty());

    // Once it can be written, the next click saves the kept bytes and opens them.
    QVERIFY(QFile::remove(folder));
    QTest::mouseClick(bubble, Qt::LeftButton);
    QCOMPARE(m_recorder->opened.size(), 1);
    QCOMPARE(shown(), saved);
    // The one download served both clicks; a failed save does not throw the bytes away.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/57/media")), 1);
}

void TestChatMedia::hostilePicturesCostNoStall()
{
    // Six pictures claiming 6800 × 6800 and one very long and thin: the first
    // are refused by their headers; the other is cut to the bubble's square
    // before it is scaled.
    const QByteArray claiming = pngClaiming(QSize(6800, 6800));
    {
        // Checks the test picture itself: its header can be read and does give this size, so a
        // refusal below is not down to an unreadable header. Decoded at 4 bytes a pixel, 6800 ×
        // 6800 would take about 185 MB each.
        QByteArray copy = claiming;
        QBuffer buffer(&copy);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(QImageReader(&buffer).size(), QSize(6800, 6800));
    }
    QList<int> hostile;
    for (int i = 0; i < 6; ++i)
        hostile.append(f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), claiming));
    // Scaled up whole until its height of 1 fills a 172 pixel square, this picture would become
    // 4096 × 172 = 704512 pixels wide.
    const int thin = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(4096, 1), Qt::blue));
    // Has to exist before the window opens, so that loading and decoding fall within the measured
    // turns.
    TurnWatch watch;
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QTRY_VERIFY(!chat->rows->value(thin)->findChild<QPushButton *>()->icon().isNull());
    for (int id : hostile)
        QTRY_COMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 1);
    // The refusal is remembered as a state of its own. Passing nullptr asks for the state alone,
    // without the picture.
    QTRY_COMPARE(chat->pictures->find(hostile.last(), nullptr), ChatPictureCache::State::NoPicture);
    QTest::qWait(50);
    for (int id : hostile) {
        auto *picture = chat->rows->value(id)->findChild<QPushButton *>();
        QVERIFY(picture->icon().isNull());
        // A refused picture keeps the loading text; the text that offers a click belongs to a
        // failed download.
        QCOMPARE(picture->text(), QStringLiteral("加载中…"));
    }
    QPixmap shown;
    QCOMPARE(chat->pictures->find(thin, &shown), ChatPictureCache::State::Picture);
    // The size is compared without the screen's scale factor, so the check holds on high-density
    // displays too.
    QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(ChatWindow::PictureSide, ChatWindow::PictureSide));
    QVERIFY2(watch.longestMs() < 1500, QByteArray::number(watch.longestMs()).constData());
    // Clicking a refused picture opens nothing.
    QTest::mouseClick(chat->rows->value(hostile.first())->findChild<QPushButton *>(), Qt::LeftButton);
    QTest::qWait(100);
    for (QDialog *dialog : chat->findChildren<QDialog *>())
        QVERIFY(dialog->windowTitle() != QStringLiteral("图片"));
}

void TestChatMedia::picturesAreDecodedOncePerMessage()
{
    // Lets the service hand over all 301 messages in one list. The picture is then known to the
    // window, but lies 300 messages back, where no row is made for it yet.
    f.service->setMessageListLimit(1000);
    const int id = f.service->sendMedia(f.bob, f.alice, QStringLiteral("image"), pngBytes(QSize(900, 300), Qt::blue));
    for (int i = 0; i < 300; ++i)
        f.service->sendMessage(f.bob, f.alice, QStringLiteral("后面的话 %1").arg(i));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    QVERIFY(!chat->rows->contains(id));
    // Without a row there is no decoding, however many messages were loaded.
    QCOMPARE(chat->pictures->decodes(), 0);
    const QString path = QStringLiteral("/api/messages/%1/media").arg(id);

    // Its row made: downloaded and decoded once.
    QWidget *row = chat->revealRow(id);
    QVERIFY(row);
    QTRY_VERIFY(!row->findChild<QPushButton *>()->icon().isNull());
    QCOMPARE(f.requestsTo("GET", path), 1);
    QCOMPARE(chat->pictures->decodes(), 1);

    // Let go and made again: shown at once, neither asked for nor decoded again.
    chat->showNewest();
    // The old row must really be gone, or the next reveal would only find the same widget and
    // prove nothing about the cache.
    QTRY_VERIFY(!chat->rows->contains(id));
    // The pointer is taken anew because the earlier row no longer exists.
    row = chat->revealRow(id);
    QVERIFY(row);
    // Checked without waiting: the picture comes from the cache while the row is being made.
    QVERIFY(!row->findChild<QPushButton *>()->icon().isNull());
    QVERIFY(row->findChild<QPushButton *>()->text().isEmpty());
    QTest::qWait(50);
    QCOMPARE(f.requestsTo("GET", path), 1);
    QCOMPARE(chat->pictures->decodes(), 1);
}

void TestChatMedia::videoOpensFromTheMediaFolder()
{
    const int id = f.service->sendMedia(f.bob, f.alice, QStringLiteral("video"), QByteArray("MP4DATA"));
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    auto *video = chat->rows->value(id)->findChild<QPushButton *>();
    QCOMPARE(video->text(), QStringLiteral("▶ 视频"));
    // A video is not fetched for showing its bubble, only when it is clicked.
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 0);
    QTest::mouseClick(video, Qt::LeftButton);
    QTRY_COMPARE(m_recorder->opened.size(), 1);
    const QFileInfo written(m_recorder->opened.first().toLocalFile());
    QCOMPARE(written.absolutePath(), QFileInfo(chatMediaFolder()).absoluteFilePath());
    // The name is built from digits and a fixed ending alone.
    QVERIFY(QRegularExpression(QStringLiteral("^video_\\d+\\.mp4$")).match(written.fileName()).hasMatch());
}

void TestChatMedia::voiceDownloadsOnceAndPlays()
{
    const QByteArray wav = wavFromPcm(QByteArray(32000, '\x10'));
    const int id = f.service->sendMedia(f.bob, f.alice, QStringLiteral("voice"), wav, 1000);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    auto *bubble = chat->rows->value(id)->findChild<VoiceBubble *>();
    QVERIFY(bubble);
    QVERIFY(!bubble->isMine());
    // No media has been requested yet, as the count below shows, so the duration comes from the
    // message and not from the sound data.
    QCOMPARE(bubble->durationMs(), 1000);
    QCOMPARE(bubble->otherFill, QColor::fromString(chat->colours.cardAlt));
    QCOMPARE(bubble->ownFill, QColor::fromString(chat->colours.accent));
    QCOMPARE(bubble->otherProgress, QColor::fromString(chat->colours.accent));
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 0);

    QVERIFY(clickPlaysVoice(bubble, id, wav));
    // Two more clicks on the same bubble must work from the bytes already held, which keeps the
    // request count at 1.
    QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, bubble->rect().center());
    QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, bubble->rect().center());
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 1);
    // Playback is stopped here so that it does not run on into cleanup().
    stopVoicePlayback();
}

LOOMERY_TEST_MAIN(TestChatMedia)

#include "tst_chatmedia.moc"
