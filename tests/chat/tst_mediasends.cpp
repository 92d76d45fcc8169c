// Pictures, videos and voice messages sent from either chat window against
// the fake community service: the recording from the window's own voice
// action, the conversation's own media call, the group holding its send
// button until the answer (a private chat holds nothing), the row made from
// the bytes just sent, the next load bringing the message once, and a group
// member's voice message played from the group's media.

#include "chat/chatpictures.h"
#include "chat/groupchatfixture.h"
#include "chat/voicebubble.h"
#include "chat/voicecapture.h"
#include "chat/voicerecorder.h"
#include "fakes/fakeaudiodevice.h"
#include "platform/alsaplayer.h"

#include <QFile>
#include <QTemporaryDir>

class TestMediaSends : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sentMediaShowAtOnce_data();
    void sentMediaShowAtOnce();
    void membersVoicePlaysFromTheGroup();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);

    GroupChatFixture f;
    QTemporaryDir m_dir;
    qint64 m_now = 9'000'000;
};

void TestMediaSends::init()
{
    f.start();
    fakeaudio::useNoDevice();
}

void TestMediaSends::cleanup()
{
    stopVoicePlayback();
    platform::AlsaPlayer::instance().close();
    f.stop();
}

QString TestMediaSends::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void TestMediaSends::sentMediaShowAtOnce_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("kind");
    QTest::newRow("group picture") << true << "image";
    QTest::newRow("group video") << true << "video";
    QTest::newRow("group voice") << true << "voice";
    QTest::newRow("private voice") << false << "voice";
    QTest::newRow("private video") << false << "video";
}

void TestMediaSends::sentMediaShowAtOnce()
{
    QFETCH(bool, group);
    QFETCH(QString, kind);
    ChatWindow *chat = group ? f.openGroup() : f.openChat();
    QVERIFY(chat);
    const QString sendPath = group ? f.messagesPath() : QStringLiteral("/api/messages");
    f.service->holdAnswers("POST", sendPath);

    QByteArray sent;
    int durationMs = 0;
    if (kind == QLatin1String("voice")) {
        sent = recordAndSendVoice(chat, m_dir.filePath(QStringLiteral("mic.raw")), m_now);
        QVERIFY(!sent.isEmpty());
        durationMs = 2700;
    } else {
        const bool picture = kind == QLatin1String("image");
        sent = picture ? pngBytes(QSize(90, 60), Qt::darkCyan) : QByteArray("\x00\x00\x00\x18" "ftypmp42 clip", 17);
        f.files = {writeFile(picture ? QStringLiteral("图.png") : QStringLiteral("片段.mp4"), sent)};
        f.menuChoices = {QStringLiteral("图片")};
        QTest::mouseClick(chat->attachButton, Qt::LeftButton);
    }
    QTRY_COMPARE(f.service->heldCount(sendPath), 1);
    QJsonObject posted;
    for (const auto &request : f.service->requests())
        if (request.verb == "POST" && request.path == sendPath)
            posted = request.json();
    QCOMPARE(posted.value("kind").toString(), kind);
    QCOMPARE(posted.value("durationMs").toInt(), durationMs);
    QCOMPARE(posted.contains("to"), !group);
    // Only the group greys out its send button while a media send is out.
    QCOMPARE(chat->sendButton->isEnabled(), !group);
    QVERIFY(columnRows(chat).isEmpty());

    QCOMPARE(f.service->releaseHeld(sendPath), 1);
    const int id = f.service->lastMessageId();
    QTRY_VERIFY(chat->rows->contains(id));
    QVERIFY(chat->sendButton->isEnabled());
    QCOMPARE(f.messageBoxes(), 0);
    const QString media = group ? f.groupPath(QStringLiteral("messages/%1/image").arg(id))
                                : QStringLiteral("/api/messages/%1/media").arg(id);
    QCOMPARE(f.service->mediaBytes(media), sent);
    QCOMPARE(f.service->messageJson(id, f.bob).value("durationMs").toInt(), durationMs);

    QWidget *row = chat->rows->value(id);
    if (kind == QLatin1String("image")) {
        auto *picture = row->findChild<QPushButton *>(QStringLiteral("chatPictureBubble"));
        QVERIFY(picture);
        // Decoded on a worker thread: it shows once the decode is back.
        QTRY_VERIFY(!picture->icon().isNull());
    } else if (kind == QLatin1String("video")) {
        QCOMPARE(row->findChild<QPushButton *>()->text(), QStringLiteral("▶ 视频"));
    } else {
        auto *bubble = row->findChild<VoiceBubble *>();
        QVERIFY(bubble);
        QVERIFY(bubble->isMine());
        QCOMPARE(bubble->durationMs(), durationMs);
        // It plays from the bytes just sent.
        fakeaudio::useNullOutput();
        QVERIFY(clickPlaysVoice(bubble, id, sent));
    }

    // Only loads raise the last id: the next one brings the message again,
    // which keeps its one row, and nothing is downloaded.
    QCOMPARE(chat->lastId, 0);
    const qsizetype shown = columnRows(chat).size();  // the row and its time divider
    ReplyCounter loads(f.window->m_network, group ? f.messagesPath() : QStringLiteral("/api/messages"));
    chat->pollTick();
    QVERIFY(loads.waitFor(1));
    QCOMPARE(chat->lastId, id);
    QCOMPARE(columnRows(chat).size(), shown);
    QCOMPARE(chat->rows->size(), 1);
    QCOMPARE(f.requestsTo("GET", media), 0);
}

void TestMediaSends::membersVoicePlaysFromTheGroup()
{
    const QByteArray wav = wavFromPcm(QByteArray(16000, '\x20'));
    const int id = f.service->sendGroupMedia(f.group, f.carol, QStringLiteral("voice"), wav, 500);
    ChatWindow *chat = f.openGroup();
    QVERIFY(chat);
    auto *bubble = chat->rows->value(id)->findChild<VoiceBubble *>();
    QVERIFY(bubble);
    QVERIFY(!bubble->isMine());
    QCOMPARE(bubble->durationMs(), 500);
    const QString media = f.groupPath(QStringLiteral("messages/%1/image").arg(id));
    QCOMPARE(f.requestsTo("GET", media), 0);  // voice comes down on the first click only

    fakeaudio::useNullOutput();
    QVERIFY(clickPlaysVoice(bubble, id, wav));
    QTRY_COMPARE_WITH_TIMEOUT(bubble->state(), int(VoiceBubble::Idle), 5000);
    QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, bubble->rect().center());
    QCOMPARE(f.requestsTo("GET", media), 1);
    QCOMPARE(f.requestsTo("GET", QStringLiteral("/api/messages/%1/media").arg(id)), 0);
}

LOOMERY_TEST_MAIN(TestMediaSends)

#include "tst_mediasends.moc"
