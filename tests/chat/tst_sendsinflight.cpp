// A second send of a kind while the first is still out, in either chat
// window, with the fake service holding the first answer: the control that
// would start it is disabled (a screen reader finds it so, and pressing it
// does nothing), a typed text stays in the input, nothing is sent, recorded
// or picked for nothing and no box shows; after the answer the second send
// goes through.

#include "chat/chatpictures.h"
#include "chat/groupchatfixture.h"
#include "chat/voicecapture.h"
#include "platform/alsaplayer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

bool accessiblyDisabled(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface && iface->state().disabled;
}

void accessiblePress(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface && iface->actionInterface());
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

}  // namespace

class TestSendsInFlight : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondSendOfAKindWaitsForTheFirst_data();
    void secondSendOfAKindWaitsForTheFirst();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Does what a user does to send one of the kind; `round` varies the
    // content. False when a voice message could not be recorded.
    bool send(ChatWindow *chat, const QString &kind, int round);
    // The control that starts a send of the kind, as a widget when it is one.
    static QWidget *controlWidget(ChatWindow *chat, const QString &kind);
    static bool controlEnabled(ChatWindow *chat, const QString &kind);
    QString sendPath(const QString &kind, bool group) const;
    // The kinds of the JSON sends posted to the path, in order.
    QStringList postedKinds(const QString &path) const;

    GroupChatFixture f;
    QTemporaryDir m_dir;
    qint64 m_now = 7'000'000;
};

void TestSendsInFlight::init()
{
    f.start();
    fakeaudio::useNoDevice();
}

void TestSendsInFlight::cleanup()
{
    stopVoicePlayback();
    platform::AlsaPlayer::instance().close();
    f.stop();
}

QString TestSendsInFlight::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

bool TestSendsInFlight::send(ChatWindow *chat, const QString &kind, int round)
{
    if (kind == QLatin1String("text")) {
        // The second text is typed after the first, which is still in the
        // input while it is out; Enter sends, as the button does.
        chat->input->end(false);
        chat->input->insert(round == 1 ? QStringLiteral("第一条") : QStringLiteral(" 第二条"));
        QTest::keyClick(chat->input, Qt::Key_Return);
    } else if (kind == QLatin1String("voice")) {
        return !recordAndSendVoice(chat, m_dir.filePath(QStringLiteral("mic%1.raw").arg(round)), m_now, round).isEmpty();
    } else if (kind == QLatin1String("picture") || kind == QLatin1String("video")) {
        const bool picture = kind == QLatin1String("picture");
        const QByteArray bytes = picture ? pngBytes(QSize(40 + round, 30), Qt::darkCyan)
                                         : QByteArray("\x00\x00\x00\x18" "ftypmp42 clip", 17) + QByteArray::number(round);
        f.files = {writeFile(QStringLiteral("%1%2.%3").arg(kind).arg(round).arg(picture ? "png" : "mp4"), bytes)};
        f.menuChoices = {QStringLiteral("图片")};
        accessiblePress(chat->attachButton);
    } else if (kind == QLatin1String("sticker")) {
        accessiblePress(stickerButtons(chat).first());
    } else if (kind == QLatin1String("file")) {
        f.files = {writeFile(QStringLiteral("笔记%1.txt").arg(round), QByteArray("第 ") + QByteArray::number(round))};
        f.menuChoices = {QStringLiteral("文件")};
        accessiblePress(chat->attachButton);
    }
    return true;
}

QWidget *TestSendsInFlight::controlWidget(ChatWindow *chat, const QString &kind)
{
    if (kind == QLatin1String("text"))
        return chat->sendButton;
    if (kind == QLatin1String("sticker"))
        return stickerButtons(chat).first();
    if (kind == QLatin1String("file"))
        return chat->attachButton;
    return nullptr;
}

bool TestSendsInFlight::controlEnabled(ChatWindow *chat, const QString &kind)
{
    if (kind == QLatin1String("voice"))
        return chat->voiceAction->isEnabled();
    if (kind == QLatin1String("picture") || kind == QLatin1String("video"))
        return chat->pictureAction->isEnabled() && chat->attachButton->isEnabled();
    QWidget *widget = controlWidget(chat, kind);
    return widget->isEnabled() && !accessiblyDisabled(widget);
}

QString TestSendsInFlight::sendPath(const QString &kind, bool group) const
{
    if (kind == QLatin1String("file"))
        return group ? f.groupPath(QStringLiteral("files")) : QStringLiteral("/api/messages/file");
    return group ? f.messagesPath() : QStringLiteral("/api/messages");
}

QStringList TestSendsInFlight::postedKinds(const QString &path) const
{
    QStringList kinds;
    for (const auto &request : f.service->requests())
        if (request.verb == "POST" && request.path == path)
            kinds.append(request.json().value("kind").toString(QStringLiteral("text")));
    return kinds;
}

void TestSendsInFlight::secondSendOfAKindWaitsForTheFirst_data()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    const QList<QPair<QString, QString>> pairs{
        {"text", "text"},       {"voice", "voice"},     {"picture", "picture"},   {"video", "video"},
        {"sticker", "sticker"}, {"picture", "sticker"}, {"sticker", "picture"},  {"file", "file"},
    };
    for (const bool group : {false, true}) {
        for (const auto &[first, second] : pairs) {
            const QString name = QStringLiteral("%1: %2 while %3 is out")
                                     .arg(group ? QStringLiteral("group") : QStringLiteral("private"), second, first);
            QTest::newRow(qPrintable(name)) << group << first << second;
        }
    }
}

void TestSendsInFlight::secondSendOfAKindWaitsForTheFirst()
{
    QFETCH(bool, group);
    QFETCH(QString, first);
    QFETCH(QString, second);
    const bool stickers = first == QLatin1String("sticker") || second == QLatin1String("sticker");
    if (stickers)
        f.service->addSticker(f.alice, pngBytes(QSize(64, 64), Qt::magenta));
    ChatWindow *chat = group ? f.openGroup() : f.openChat();
    QVERIFY(chat);
    if (stickers) {
        QTest::mouseClick(chat->emojiButton, Qt::LeftButton);
        chat->stickerTabs->setCurrentIndex(1);
        QTRY_VERIFY(!stickerButtons(chat).isEmpty() && !stickerButtons(chat).first()->icon().isNull());
    }
    const QString path = sendPath(first, group);
    const QString secondPath = sendPath(second, group);
    f.service->holdAnswers("POST", path);

    QVERIFY(send(chat, first, 1));
    QTRY_COMPARE(f.service->heldCount(path), 1);
    QVERIFY(!controlEnabled(chat, second));
    if (first == QLatin1String("voice")) {
        // The recording is out: the bar went, and the composer is back.
        QVERIFY(chat->voice.bar->isHidden());
        QVERIFY(chat->input->isEnabled());
    }

    const auto filesAsked = [this] {
        int n = 0;
        for (const modal::Request &request : f.seen)
            n += request.kind == modal::Kind::OpenFile;
        return n;
    };
    const int asked = filesAsked();
    const int secondSends = f.requestsTo("POST", secondPath);
    // Nothing is recorded or picked only to be refused.
    QCOMPARE(send(chat, second, 2), second != QLatin1String("voice"));
    QTest::qWait(200);
    QCOMPARE(filesAsked(), asked);
    QVERIFY(chat->voice.bar->isHidden());
    QVERIFY(!chat->voice.recorder->isRecording());
    QCOMPARE(f.requestsTo("POST", path), 1);
    QCOMPARE(f.requestsTo("POST", secondPath), secondSends);
    QCOMPARE(f.messageBoxes(), 0);
    QVERIFY(columnRows(chat).isEmpty());
    if (second == QLatin1String("text"))
        QCOMPARE(chat->input->text(), QStringLiteral("第一条 第二条"));

    QCOMPARE(f.service->releaseHeld(path), 1);
    const int firstId = f.service->lastMessageId();
    QTRY_VERIFY(chat->rows->contains(firstId));
    QVERIFY(controlEnabled(chat, second));
    QVERIFY(chat->sendButton->isEnabled());
    if (second == QLatin1String("text"))
        QCOMPARE(chat->input->text(), QStringLiteral(" 第二条"));

    // Now the second one goes.
    if (second == QLatin1String("text"))
        QTest::keyClick(chat->input, Qt::Key_Return);
    else
        QVERIFY(send(chat, second, 2));
    QTRY_VERIFY(f.service->lastMessageId() > firstId);
    const int secondId = f.service->lastMessageId();
    QTRY_VERIFY(chat->rows->contains(secondId));
    QCOMPARE(f.messageBoxes(), 0);
    if (second == QLatin1String("text")) {
        QCOMPARE(f.service->messageJson(secondId, f.bob).value("body").toString(), QStringLiteral("第二条"));
        QVERIFY(chat->input->text().isEmpty());
    }
    if (path == secondPath && second != QLatin1String("file")) {
        const auto wire = [](const QString &kind) {
            return kind == QLatin1String("picture") || kind == QLatin1String("sticker") ? QStringLiteral("image")
                                                                                         : kind;
        };
        QCOMPARE(postedKinds(path), (QStringList{wire(first), wire(second)}));
    }
}

LOOMERY_TEST_MAIN(TestSendsInFlight)

#include "tst_sendsinflight.moc"
