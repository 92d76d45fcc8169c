// The avatar cache and the own avatar against the fake community service,
// counting its requests: one download per picture and version however many
// labels show it, a new version fetched again, hostile answers leaving the
// placeholder and not asked for again, an answer after logout touching nothing; the own avatar kept
// on disk; and changing it through the file dialog, the crop dialog and the
// upload.

#include "accountwindow.h"
#include "ui/imagecropdialog.h"
#include "account/selfavatarfile.h"
#include "ui/avatars.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using namespace accountwindow;

namespace {

// The path has no query part: the version travels as "v", and requestsOf compares paths alone, so
// requests for different versions are counted together.
QString avatarPath(int userId)
{
    return QStringLiteral("/api/users/%1/avatar").arg(userId);
}

// Labels as the pages make them: sized, with the initials drawn first.
std::unique_ptr<QLabel> avatarLabel(MainWindow &window, const QString &name, int size = 40)
{
    auto label = std::make_unique<QLabel>();
    label->setFixedSize(size, size);
    label->setText(avatarInitials(name));
    // The initials set as text above are what gets painted, so this has to follow setText.
    drawInitialAvatar(label.get(), size, window.m_theme);
    return label;
}

// Samples the middle column a quarter of the way down. The exact middle would hit the line
// pictureBytes draws across half the height in another colour: for (0x20, 0x60, 0xA0) that line is
// (0xDF, 0x60, 0x5F).
QColor middleColour(const QLabel &label)
{
    const QImage shown = label.pixmap().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 4);
}

}  // namespace

// The tests call refreshAvatar with a user id, whether that user has a picture, its version, the
// label and its size, then judge by the label, the window's cache and the requests the fake
// service recorded. Windows are locals of the tests, so they are gone before cleanup takes the
// service away.
class TestAvatarCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionsDecideWhatIsFetched();
    void labelsOfOneUserShareOneDownload();
    void hostileAnswersLeaveThePlaceholder_data();
    void hostileAnswersLeaveThePlaceholder();
    void deletedLabelTakesNothing();
    void heroAvatarKeepsItsStyle();
    void ownAvatarFollowsWhatIsShown();
    void answerAfterLogoutChangesNothing();
    void changeAvatar_data();
    void changeAvatar();
    void changeAvatarRefusals_data();
    void changeAvatarRefusals();
    void changeAvatarNeedsAnAccount();

private:
    std::unique_ptr<Fixture> m_fx;
};

void TestAvatarCache::init()
{
    m_fx = std::make_unique<Fixture>();
    // Without a listening service the tests mean nothing; a failure here keeps the test function
    // from running.
    QVERIFY(m_fx->ok);
}

void TestAvatarCache::cleanup()
{
    // One test shortens the timeouts for the whole process. Resetting them here works even when
    // that test ends early on a failed check.
    CommunityClient::setTimeoutScaleForTesting(1.0);
    m_fx.reset();
}

// A user has one entry in the cache, tagged with its version. A picture is reused when the
// versions are equal and fetched again when they differ in either direction.
void TestAvatarCache::versionsDecideWhatIsFetched()
{
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_fx->service->setUserAvatar(bob, pictureBytes(64, 64, QColor(0x20, 0x60, 0xA0)));  // version 1
    MainWindow window;
    // Counting starts after the window is built, so whatever it asked for while starting does not
    // matter.
    m_fx->service->clearRequests();
    auto label = avatarLabel(window, QStringLiteral("阿博"));

    // First showing: "…" while it downloads, then the picture.
    window.refreshAvatar(bob, true, 1, label.get(), 40);
    // Checked before the event loop turns again: the placeholder is set by the call itself, and
    // the answer can come only during the wait below.
    QCOMPARE(label->text(), QStringLiteral("…"));
    QTRY_VERIFY(!label->pixmap().isNull());
    QCOMPARE(middleColour(*label), QColor(0x20, 0x60, 0xA0));
    QCOMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 1);
    QCOMPARE(requestsOf(*m_fx->service, avatarPath(bob)).first().queryItems().queryItemValue(QStringLiteral("v")),
             QStringLiteral("1"));

    // The same version again, on another label too: no request.
    auto other = avatarLabel(window, QStringLiteral("阿博"), 72);
    window.refreshAvatar(bob, true, 1, label.get(), 40);
    window.refreshAvatar(bob, true, 1, other.get(), 72);
    // No waiting here: a cached picture reaches the label within the call, scaled to 72 although
    // the first label asked for 40.
    QVERIFY(!other->pixmap().isNull());
    QCOMPARE(other->pixmap().deviceIndependentSize(), QSizeF(72, 72));
    // Gives an unwanted request time to arrive, so that the unchanged count means something.
    QTest::qWait(100);
    QCOMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 1);

    // A new version is fetched; so is an older one than the cached.
    m_fx->service->setUserAvatar(bob, pictureBytes(64, 64, QColor(0xA0, 0x40, 0x20)));  // version 2
    window.refreshAvatar(bob, true, 2, label.get(), 40);
    QCOMPARE(label->text(), QStringLiteral("…"));
    QTRY_COMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 2);
    QTRY_COMPARE(middleColour(*label), QColor(0xA0, 0x40, 0x20));
    QCOMPARE(window.m_avatarCacheVersion.value(bob), 2);
    // Going back from version 2 to 1 is a third download, and its answer replaces the user's entry
    // instead of adding a second one.
    window.refreshAvatar(bob, true, 1, label.get(), 40);
    QTRY_COMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 3);
    QTRY_COMPARE(window.m_avatarCacheVersion.value(bob), 1);
    QCOMPARE(window.m_avatarCache.size(), 1);

    // A user without a picture gets painted initials and asks for nothing.
    auto plain = avatarLabel(window, QStringLiteral("carol"));
    window.refreshAvatar(bob + 1, false, 0, plain.get(), 40);
    // The initials are painted into the pixmap and the text is cleared.
    QCOMPARE(plain->text(), QString());
    QVERIFY(!plain->pixmap().isNull());
    QTest::qWait(100);
    QCOMPARE(requestsTo(*m_fx->service, avatarPath(bob + 1)), 0);
}

void TestAvatarCache::labelsOfOneUserShareOneDownload()
{
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_fx->service->setUserAvatar(bob, pictureBytes(64, 64, QColor(0x30, 0x90, 0x50)));
    // Holds the answer back so that the whole feed has asked before the first picture can arrive.
    delayNextMedia(*m_fx->service, avatarPath(bob), 300);
    MainWindow window;
    m_fx->service->clearRequests();

    // The same author on every card of a feed, all shown before any answer.
    std::vector<std::unique_ptr<QLabel>> cards;
    // Even cards are 28 wide and odd ones 40, so a single download has to serve two sizes.
    for (int i = 0; i < 60; ++i) {
        cards.push_back(avatarLabel(window, QStringLiteral("阿博"), i % 2 ? 40 : 28));
        window.refreshAvatar(bob, true, 1, cards.back().get(), i % 2 ? 40 : 28);
        QCOMPARE(cards.back()->text(), QStringLiteral("…"));
    }
    QTRY_VERIFY(!cards.back()->pixmap().isNull());
    // Only the last card was waited for. The others are checked at once because the same answer
    // fills every label that was waiting.
    for (const auto &card : cards) {
        QVERIFY(!card->pixmap().isNull());
        QCOMPARE(card->pixmap().deviceIndependentSize().width(), qreal(card->width()));
        QCOMPARE(middleColour(*card), QColor(0x30, 0x90, 0x50));
    }
    QCOMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 1);
    QCOMPARE(window.m_avatarCache.size(), 1);

    // Two versions asked for at once are two downloads.
    delayNextMedia(*m_fx->service, avatarPath(bob), 300);
    // A scripted reply serves one request, so two versions need two of them.
    delayNextMedia(*m_fx->service, avatarPath(bob), 300);
    auto second = avatarLabel(window, QStringLiteral("阿博"));
    auto third = avatarLabel(window, QStringLiteral("阿博"));
    window.refreshAvatar(bob, true, 5, second.get(), 40);
    window.refreshAvatar(bob, true, 6, third.get(), 40);
    QTRY_VERIFY(!second->pixmap().isNull() && !third->pixmap().isNull());
    // One download for the feed plus one each for versions 5 and 6 makes three.
    QCOMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 3);
}

// Each row is an answer that must not become a picture. They fail at different points: the format,
// the decoding, the declared size, the HTTP status or the timeout.
void TestAvatarCache::hostileAnswersLeaveThePlaceholder_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hang");
    const QByteArray png = pictureBytes(64, 64, QColor(0x30, 0x90, 0x50));
    // A PNG keeps its width in bytes 16 to 19 and its height in bytes 20 to 23, highest byte
    // first: 0xEA60 is 234 × 256 + 96 = 60000, far over the 4096 allowed on a side.
    QByteArray claims = png;
    // Width and height in the header say 60000 × 60000 (the checksum no longer fits either).
    claims[16] = 0; claims[17] = 0; claims[18] = char(0xEA); claims[19] = 0x60;
    claims[20] = 0; claims[21] = 0; claims[22] = char(0xEA); claims[23] = 0x60;
    QTest::newRow("an error page") << 200 << QByteArray("<html>bad gateway</html>") << false;
    QTest::newRow("cut off") << 200 << png.left(png.size() / 2) << false;
    QTest::newRow("claims to be huge") << 200 << claims << false;
    // A sound picture of only 20000 pixels in all, refused because its width of 5000 is over the
    // side limit.
    QTest::newRow("a wide real picture") << 200 << pictureBytes(5000, 4, QColor(0x30, 0x90, 0x50)) << false;
    QTest::newRow("empty") << 200 << QByteArray() << false;
    QTest::newRow("not found") << 404 << QByteArray(R"({"ok":false,"error":"没有图片"})") << false;
    QTest::newRow("never answers") << 200 << QByteArray() << true;
}

void TestAvatarCache::hostileAnswersLeaveThePlaceholder()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, hang);
    CommunityClient::setTimeoutScaleForTesting(0.05);  // 10 s of patience become half a second
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    FakeHttpServer::ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.hang = hang;
    // The bad answer is used up by the first request, which lets the same test fetch a good
    // picture at the end.
    m_fx->service->scriptOnce("GET", avatarPath(bob), reply);
    MainWindow window;
    m_fx->service->clearRequests();

    // The window keeps turning while the answer is awaited and handled.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(20);
    auto label = avatarLabel(window, QStringLiteral("阿博"));
    window.refreshAvatar(bob, true, 3, label.get(), 40);
    QTRY_COMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 1);
    // The hanging row has to outlast the half second after which the client gives up; the other
    // answers come at once.
    QTest::qWait(hang ? 1200 : 300);
    // At one tick every 20 ms, even the shorter wait allows about 15. A count of 5 or fewer would
    // mean that the event loop was blocked.
    QVERIFY(ticks > 5);
    // The label that asked keeps its placeholder after the failure, while labels refreshed later
    // get initials.
    QCOMPARE(label->text(), QStringLiteral("…"));
    QVERIFY(label->pixmap().isNull());
    QVERIFY(window.m_avatarCache.isEmpty());

    // Lists refreshed again and again show the user's initials as they
    // drew them and do not ask for that version again.
    for (int refresh = 0; refresh < 50; ++refresh) {
        // The card starts with painted initials, and an empty text shows that the refresh did not
        // put "…" in their place.
        auto card = avatarLabel(window, QStringLiteral("阿博"), 34);
        window.refreshAvatar(bob, true, 3, card.get(), 34);
        QVERIFY(card->text().isEmpty());
        QVERIFY(!card->pixmap().isNull());
        // Lets a request started by mistake go out, so that the count below would show it.
        QCoreApplication::processEvents();
    }
    QTest::qWait(100);
    QCOMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 1);

    // Another version is another picture: it is asked for and taken.
    m_fx->service->setUserAvatar(bob, pictureBytes(64, 64, QColor(0x30, 0x90, 0x50)));
    // The failure was remembered for version 3 alone, so version 1 is fetched, and the label stuck
    // on "…" recovers.
    window.refreshAvatar(bob, true, 1, label.get(), 40);
    QTRY_VERIFY(!label->pixmap().isNull());
}

void TestAvatarCache::deletedLabelTakesNothing()
{
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_fx->service->setUserAvatar(bob, pictureBytes(64, 64, QColor(0x30, 0x90, 0x50)));
    MainWindow window;
    m_fx->service->clearRequests();
    auto label = avatarLabel(window, QStringLiteral("阿博"));
    window.refreshAvatar(bob, true, 1, label.get(), 40);
    // Deleted before the event loop turns, so the answer arrives for a label that no longer
    // exists.
    label.reset();
    QTRY_COMPARE(requestsTo(*m_fx->service, avatarPath(bob)), 1);
    QTest::qWait(300);
    // The request still went out, but its answer is dropped: with its label gone, the picture is
    // not cached either.
    QVERIFY(window.m_avatarCache.isEmpty());
    window.refreshAvatar(bob, true, 1, nullptr, 40);  // nothing happens
}

// The big avatar on the Me page has a style of its own, which refreshAvatar must leave alone both
// with and without a picture. Ordinary labels get a plain transparent style instead, as the card
// at the end shows.
void TestAvatarCache::heroAvatarKeepsItsStyle()
{
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_fx->service->setUserAvatar(bob, pictureBytes(64, 64, QColor(0x30, 0x90, 0x50)));
    MainWindow window;
    const QString heroStyle = window.m_heroAvatar->styleSheet();
    QVERIFY(heroStyle.startsWith(QStringLiteral("QLabel#heroAvatar {")));
    window.refreshAvatar(bob, true, 1, window.m_heroAvatar, 72);
    QTRY_VERIFY(!window.m_heroAvatar->pixmap().isNull());
    QCOMPARE(window.m_heroAvatar->styleSheet(), heroStyle);
    QVERIFY(window.m_heroAvatar->text().isEmpty());
    QCOMPARE(window.m_heroAvatar->pixmap().deviceIndependentSize(), QSizeF(72, 72));

    // Without a picture it shows the initials as text on its own style.
    window.refreshAvatar(bob, false, 0, window.m_heroAvatar, 72);
    QVERIFY(window.m_heroAvatar->pixmap().isNull());
    // refreshAvatar is given no name, and nobody is signed in on this window, so these are not
    // bob's initials.
    QCOMPARE(window.m_heroAvatar->text(), QStringLiteral("?"));
    QCOMPARE(window.m_heroAvatar->styleSheet(), heroStyle);

    auto card = avatarLabel(window, QStringLiteral("阿博"));
    window.refreshAvatar(bob, true, 1, card.get(), 40);
    QCOMPARE(card->styleSheet(), QStringLiteral("background: transparent; border: none;"));
}

// Follows the own picture through three windows: one that downloads and keeps it, one that starts
// from the kept file, and one that finds the file damaged.
void TestAvatarCache::ownAvatarFollowsWhatIsShown()
{
    const int alice = m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_fx->service->setUserAvatar(alice, pictureBytes(200, 200, QColor(0x80, 0x30, 0x90)));
    const QString file = selfAvatarCachePath();
    {
        MainWindow window;
        QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
        // The Me page's refresh shows the own picture, and the own avatar follows.
        QTRY_VERIFY(!window.m_selfAvatar.isNull());
        QVERIFY(g_selfAvatarReady);
        // The 200 pixel picture is scaled to 184 pixels, which at ratio 2 cover 92 units.
        QCOMPARE(window.m_selfAvatar.size(), QSize(184, 184));
        QCOMPARE(window.m_selfAvatar.devicePixelRatio(), 2.0);
        QVERIFY(!window.m_heroAvatar->pixmap().isNull());
        QVERIFY(QFile::exists(file));
        // readKeptPicture returns a null image for an incomplete file, so this shows that the
        // picture was written in full.
        QCOMPARE(readKeptPicture(file).size(), QSize(184, 184));

        // Shown without a picture: the own avatar is gone for the run, the file stays.
        auto label = avatarLabel(window, QStringLiteral("阿丽"));
        // Any label showing the own user id without a picture is enough to drop the own avatar,
        // not just the big one on the Me page.
        window.refreshAvatar(alice, false, 0, label.get(), 40);
        QVERIFY(window.m_selfAvatar.isNull());
        QVERIFY(!g_selfAvatarReady);
        QVERIFY(QFile::exists(file));
    }

    // The next start has it from the file before anything is asked.
    qputenv("QUILLHOLLOW_COMMUNITY_URL", "http://127.0.0.1:9");
    // The address no longer names the fake service, and the checks follow without a turn of the
    // event loop, so the picture can only come from the file.
    MainWindow next;
    QVERIFY(!next.m_selfAvatar.isNull());
    QVERIFY(g_selfAvatarReady);
    // Above the picture's middle on purpose: the line in the other colour crosses at row 92.
    QCOMPARE(next.m_selfAvatar.toImage().pixelColor(92, 40), QColor(0x80, 0x30, 0x90));

    // A kept file that something cut short is no picture.
    QByteArray bytes;
    {
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        bytes = kept.readAll();
    }
    {
        // Opening for writing empties the file first, so only the first half of the bytes is left
        // in it.
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write(bytes.left(bytes.size() / 2));
    }
    // The flag is global and still true from the window before. Without this reset the last check
    // would say nothing about the broken file.
    g_selfAvatarReady = false;
    MainWindow broken;
    QVERIFY(broken.m_selfAvatar.isNull());
    QVERIFY(!g_selfAvatarReady);
}

// Logging out while the own picture is on its way must make the late answer count for nothing: no
// own avatar, no cache entry, no file and no change to the page.
void TestAvatarCache::answerAfterLogoutChangesNothing()
{
    const int alice = m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_fx->service->setUserAvatar(alice, pictureBytes(200, 200, QColor(0x80, 0x30, 0x90)));
    delayNextMedia(*m_fx->service, avatarPath(alice), 600);

    MainWindow window;
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    // The request has to have reached the service before the logout; otherwise there would be no
    // late answer to ignore.
    QTRY_COMPARE(requestsTo(*m_fx->service, avatarPath(alice)), 1);
    QCOMPARE(window.m_heroAvatar->text(), QStringLiteral("…"));
    window.logoutCommunity();
    QVERIFY(window.m_selfAvatar.isNull());

    QTest::qWait(1000);  // the picture arrives 600 ms after it was asked for
    QVERIFY(window.m_selfAvatar.isNull());
    QVERIFY(!g_selfAvatarReady);
    // The fixture removed any kept file at the start, so a file here could only come from the late
    // answer.
    QVERIFY(!QFile::exists(selfAvatarCachePath()));
    QVERIFY(window.m_avatarCache.isEmpty());
    QVERIFY(window.m_heroAvatar->pixmap().isNull());
    // The "…" must not stay behind either: after the logout the label shows the initials of the
    // name now on the page.
    QCOMPARE(window.m_heroAvatar->text(), avatarInitials(window.m_heroName->text()));
}

// The reply column chooses who answers the upload: the fake service itself, a scripted success
// without a message, or a scripted 413. In the refused row the text is both the error sent and the
// warning expected, so the service's own words must reach the player.
void TestAvatarCache::changeAvatar_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::newRow("sent for review") << QStringLiteral("service") << QStringLiteral("information")
                                     << QStringLiteral("头像已提交审核，通过后大家就能看到");
    QTest::newRow("answer without a message") << QStringLiteral("no message") << QStringLiteral("information")
                                              << QStringLiteral("头像已提交审核，通过后其他人才能看到。");
    QTest::newRow("refused") << QStringLiteral("refused") << QStringLiteral("warning")
                             << QStringLiteral("图片太大了");
}

void TestAvatarCache::changeAvatar()
{
    QFETCH(QString, reply);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString picked = dir.filePath(QStringLiteral("me.png"));
    {
        QFile file(picked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Wider than high, so a square upload proves that the crop took place.
        file.write(pictureBytes(900, 600, QColor(0x40, 0x70, 0xB0)));
    }
    MainWindow window;
    const int alice = m_fx->showSignedInMePage(window, QStringLiteral("alice"), QStringLiteral("阿丽"));
    QVERIFY(alice > 0);

    if (reply != QLatin1String("service")) {
        FakeHttpServer::ScriptedReply scripted =
            reply == QLatin1String("refused")
                ? FakeHttpServer::jsonReply(413, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}})
                : FakeHttpServer::jsonReply(200, {{QStringLiteral("ok"), true},
                                                  {QStringLiteral("user"), m_fx->service->userJson(alice, alice)}});
        // Keeps the upload running long enough to see the button disabled. The fake's own answer
        // has no such delay, so that check is skipped for it.
        scripted.delayMs = 200;
        m_fx->service->scriptOnce("POST", QStringLiteral("/api/me/avatar"), scripted);
    }
    QString cropTitle;
    m_fx->responder.fileAnswer = picked;
    // The handler runs during the click below and writes to this test's locals, so they have to be
    // declared before it.
    answerDialogs(m_fx->responder, [&](QDialog *dialog) {
        auto *crop = qobject_cast<ImageCropDialog *>(dialog);
        if (!crop)
            return int(QDialog::Rejected);
        cropTitle = crop->windowTitle();
        // Confirming ends the dialog, and its own result is passed back as the answer the window
        // gets.
        buttonNamed(crop, QStringLiteral("确定"))->click();
        return crop->result();
    });
    m_fx->service->clearRequests();
    QTest::mouseClick(window.m_changeAvatarButton, Qt::LeftButton);

    // The responder saw the file dialog and then the crop dialog, so the file dialog is second
    // from the end.
    const modal::Request &asked = m_fx->responder.seen.at(m_fx->responder.seen.size() - 2);
    QCOMPARE(asked.kind, modal::Kind::OpenFile);
    QCOMPARE(asked.title, QStringLiteral("换一张头像"));
    QCOMPARE(asked.text, QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.bmp)"));
    QCOMPARE(cropTitle, QStringLiteral("裁切头像"));
    if (reply != QLatin1String("service"))
        QVERIFY(!window.m_changeAvatarButton->isEnabled());  // while the upload runs

    // The message box appears once the upload has been answered, which needs the event loop; both
    // dialogs were already done when the click returned.
    QTRY_COMPARE(m_fx->responder.boxes().size(), 1);
    const modal::Request shown = m_fx->responder.boxes().first();
    QCOMPARE(shown.kind, box == QLatin1String("warning") ? modal::Kind::Warning : modal::Kind::Information);
    QCOMPARE(shown.title, QStringLiteral("换头像"));
    QCOMPARE(shown.text, text);
    QVERIFY(window.m_changeAvatarButton->isEnabled());

    // The square crop of the picture, 512 pixels, went up as PNG in Base64.
    const auto uploads = requestsOf(*m_fx->service, QStringLiteral("/api/me/avatar"), "POST");
    QCOMPARE(uploads.size(), 1);
    // The upload is JSON with the picture as Base64 in its "data" field, so it is decoded before
    // its format and size can be checked.
    const QByteArray sent =
        QByteArray::fromBase64(uploads.first().json().value(QStringLiteral("data")).toString().toLatin1());
    QVERIFY(sent.startsWith("\x89PNG"));
    QCOMPARE(decodeServicePicture(sent).size(), QSize(512, 512));
    if (reply == QLatin1String("service")) {
        // Only this row reaches the fake's own handling, so only here is there a pending avatar to
        // compare. The note on the page comes later, hence the waiting check.
        QCOMPARE(m_fx->service->pendingAvatar(alice), sent);
        QTRY_VERIFY(window.m_heroMeta->text().endsWith(QStringLiteral(" · 头像审核中")));
    }
}

// An empty warning means that no message box may appear: cancelling is the player's choice, while
// an unusable file has to be explained.
void TestAvatarCache::changeAvatarRefusals_data()
{
    QTest::addColumn<QString>("file");  // "text", "huge", "cancel", "crop cancelled"
    QTest::addColumn<QString>("warning");
    QTest::newRow("not a picture") << QStringLiteral("text") << QStringLiteral("这张图片打不开，换一张试试。");
    QTest::newRow("too large a file") << QStringLiteral("huge") << QStringLiteral("这张图片打不开，换一张试试。");
    QTest::newRow("file dialog cancelled") << QStringLiteral("cancel") << QString();
    QTest::newRow("crop cancelled") << QStringLiteral("crop cancelled") << QString();
}

void TestAvatarCache::changeAvatarRefusals()
{
    QFETCH(QString, file);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("pick.png"));
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (file == QLatin1String("text")) {
            out.write("just some words");
        } else {
            out.write(pictureBytes(300, 300, Qt::darkCyan));
            // A good PNG stretched to 41943041 bytes, one over the limit. Nothing else about it is
            // wrong, so the refusal comes from the size check.
            if (file == QLatin1String("huge"))
                QVERIFY(out.resize(kPickedPictureMaxBytes + 1));
        }
    }
    // An empty path is what the file dialog answers when it is cancelled.
    if (file == QLatin1String("cancel"))
        path.clear();
    MainWindow window;
    QVERIFY(m_fx->showSignedInMePage(window, QStringLiteral("alice"), QStringLiteral("阿丽")) > 0);
    int cropShown = 0;
    m_fx->responder.fileAnswer = path;
    // Counts the dialogs as well as cancelling them, so the test can tell whether the crop step
    // was reached.
    answerDialogs(m_fx->responder, [&](QDialog *) {
        ++cropShown;
        return int(QDialog::Rejected);
    });
    m_fx->service->clearRequests();
    // A click on the big avatar changes it too.
    QTest::mouseClick(window.m_heroAvatar, Qt::LeftButton);

    QCOMPARE(m_fx->responder.ofKind(modal::Kind::OpenFile).size(), 1);
    // A pick that cannot be read stops before cropping; only the good picture gets as far as the
    // crop dialog.
    QCOMPARE(cropShown, file == QLatin1String("crop cancelled") ? 1 : 0);
    if (warning.isEmpty()) {
        QCOMPARE(m_fx->responder.boxes().size(), 0);
    } else {
        QCOMPARE(m_fx->responder.boxes().size(), 1);
        QCOMPARE(m_fx->responder.boxes().first().title, QStringLiteral("换头像"));
        QCOMPARE(m_fx->responder.boxes().first().text, warning);
    }
    QTest::qWait(100);
    QCOMPARE(requestsTo(*m_fx->service, QStringLiteral("/api/me/avatar")), 0);
    // A change given up at any step must leave the button usable for another try.
    QVERIFY(window.m_changeAvatarButton->isEnabled());
}

// A local player has no account to upload to, so the click leads to a message and the sign-in page
// before any file is asked for.
void TestAvatarCache::changeAvatarNeedsAnAccount()
{
    MainWindow window;
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    window.openMePage();
    QTest::mouseClick(window.m_heroAvatar, Qt::LeftButton);
    QCOMPARE(m_fx->responder.boxes().size(), 1);
    QCOMPARE(m_fx->responder.boxes().first().title, QStringLiteral("需要登录"));
    QCOMPARE(m_fx->responder.ofKind(modal::Kind::OpenFile).size(), 0);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
}

LOOMERY_TEST_MAIN(TestAvatarCache)
#include "tst_avatarcache.moc"
