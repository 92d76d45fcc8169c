// The account's small helpers: the player's display name, the sign-in
// emblem and the bytes an avatar is uploaded as.

#include "account/avatarupload.h"
#include "account/playerdisplayname.h"
#include "account/signinicon.h"
#include "support/testenv.h"
#include "ui/pictures.h"

#include <QPainter>

namespace {

// An opaque picture with much detail, so that its PNG is large enough for a JPEG to fit under a
// limit the PNG misses. Pixel (40, 60), for example, gets red 280 % 256 = 24, green 300 % 256 = 44
// and blue 2400 % 256 = 96.
QImage sample(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x * y) % 256));
    return image;
}

}  // namespace

// The display name depends on settings and on two environment variables of the whole process, so
// init records the variables before a test or data row and cleanup puts them back, even when a
// check failed in between.
class TestAccountHelpers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void displayName_data();
    void displayName();
    void emblem_data();
    void emblem();
    void compiledInEmblem();
    void avatarUploadFormat();

private:
    // A variable set to nothing and one that is not set are different states to restore; the flags
    // tell them apart.
    QByteArray m_username;
    QByteArray m_user;
    bool m_hadUsername = false;
    bool m_hadUser = false;
};

void TestAccountHelpers::init()
{
    testenv::clearSettings();
    m_hadUsername = qEnvironmentVariableIsSet("USERNAME");
    m_hadUser = qEnvironmentVariableIsSet("USER");
    m_username = qgetenv("USERNAME");
    m_user = qgetenv("USER");
}

void TestAccountHelpers::cleanup()
{
    if (m_hadUsername)
        qputenv("USERNAME", m_username);
    else
        qunsetenv("USERNAME");
    if (m_hadUser)
        qputenv("USER", m_user);
    else
        qunsetenv("USER");
}

void TestAccountHelpers::displayName_data()
{
    // null QByteArray = unset
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("username");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("expected");

    QTest::newRow("stored name, trimmed") << QStringLiteral("  林青 ") << QByteArray("lin") << QByteArray("x")
                                           << QStringLiteral("林青");
    QTest::newRow("blank stored name falls back") << QStringLiteral("   ") << QByteArray("  阿青 ") << QByteArray("x")
                                                   << QStringLiteral("阿青");
    QTest::newRow("USERNAME unset: USER") << QString() << QByteArray() << QByteArray(" lin ")
                                          << QStringLiteral("lin");
    QTest::newRow("USERNAME blank: USER") << QString() << QByteArray("  ") << QByteArray("lin")
                                          << QStringLiteral("lin");
    // QByteArray("") is empty but not null, so the variable is set to an empty value here, whereas
    // the next row removes it.
    QTest::newRow("both empty") << QString() << QByteArray("") << QByteArray(" ") << QStringLiteral("旅人");
    QTest::newRow("both unset") << QString() << QByteArray() << QByteArray() << QStringLiteral("旅人");
}

void TestAccountHelpers::displayName()
{
    QFETCH(QString, stored);
    QFETCH(QByteArray, username);
    QFETCH(QByteArray, user);
    QFETCH(QString, expected);

    // A null name leaves the setting absent, which init has ensured by clearing the settings; a
    // blank one is really stored.
    if (!stored.isNull())
        QSettings().setValue(QStringLiteral("player/name"), stored);
    if (username.isNull())
        qunsetenv("USERNAME");
    else
        qputenv("USERNAME", username);
    if (user.isNull())
        qunsetenv("USER");
    else
        qputenv("USER", user);

    QCOMPARE(playerDisplayName(), expected);
    // With no usable stored name both functions must agree. In the first row they differ: the
    // stored name wins, while the default would come from USERNAME.
    if (stored.trimmed().isEmpty())
        QCOMPARE(defaultPlayerName(), expected);
}

void TestAccountHelpers::emblem_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("side");
    QTest::addColumn<qreal>("expectedRatio");
    QTest::newRow("ratio 1") << qreal(1.0) << 64 << qreal(1.0);
    QTest::newRow("below 1 counts as 1") << qreal(0.5) << 64 << qreal(1.0);
    QTest::newRow("ratio 1.5") << qreal(1.5) << 96 << qreal(1.5);
    QTest::newRow("ratio 1.25 rounds") << qreal(1.25) << 80 << qreal(1.25);
    QTest::newRow("ratio 2") << qreal(2.0) << 128 << qreal(2.0);
}

void TestAccountHelpers::emblem()
{
    QFETCH(qreal, ratio);
    QFETCH(int, side);
    QFETCH(qreal, expectedRatio);

    QImage source(256, 256, QImage::Format_ARGB32);
    source.fill(QColor(0x33, 0x66, 0x99));
    const QPixmap icon = roundedAuthIcon(source, ratio);
    QCOMPARE(icon.width(), side);
    QCOMPARE(icon.height(), side);
    QCOMPARE(icon.devicePixelRatio(), expectedRatio);
    // Whatever the pixel count, the icon takes the same room in a layout: 96 pixels at ratio 1.5
    // are 64 units.
    QCOMPARE(icon.deviceIndependentSize(), QSizeF(64, 64));

    const QImage drawn = icon.toImage();
    // The corners are cut away; the middle and the middle of each edge are not.
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(drawn.pixel(side - 1, side - 1)), 0);
    QCOMPARE(drawn.pixelColor(side / 2, side / 2), QColor(0x33, 0x66, 0x99));
    QCOMPARE(qAlpha(drawn.pixel(side / 2, 0)), 255);
    QCOMPARE(qAlpha(drawn.pixel(0, side / 2)), 255);
    // Radius 0.22 of the side: a point just inside the rounding is clear.
    const int inset = int(0.22 * side * 0.25);
    // For side 64 the inset is 3 and the radius about 14.1. The centre of pixel (3, 3) lies about
    // 15 from the centre of the corner's circle, so it falls outside the rounding.
    QCOMPARE(qAlpha(drawn.pixel(inset, inset)), 0);

    // A null source gives a null icon instead of an empty rounded square.
    QVERIFY(roundedAuthIcon(QImage(), ratio).isNull());
}

void TestAccountHelpers::compiledInEmblem()
{
    const QPixmap icon = authIconPixmap();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.deviceIndependentSize(), QSizeF(64, 64));
}

// The limit is taken from the size the encoder really produces, so the test holds whatever that
// size is and can probe both sides of the boundary.
void TestAccountHelpers::avatarUploadFormat()
{
    const QImage crop = sample(256, 256);
    const int pngSize = int(encodePicture(crop, "PNG").size());

    // Exactly at the limit: PNG; one byte over: JPEG.
    const AvatarUpload atLimit = avatarUploadBytes(crop, pngSize);
    QVERIFY(atLimit.error.isEmpty());
    QVERIFY(atLimit.bytes.startsWith("\x89PNG"));
    QCOMPARE(atLimit.bytes.size(), pngSize);
    const AvatarUpload over = avatarUploadBytes(crop, pngSize - 1);
    QVERIFY(over.error.isEmpty());
    QVERIFY(over.bytes.startsWith("\xFF\xD8"));
    // Decoding with the service limits also shows that the JPEG is complete, since that reader
    // wants its end marker.
    QCOMPARE(decodeServicePicture(over.bytes).size(), QSize(256, 256));

    // A null image yields no bytes and a message for the player.
    const AvatarUpload nothing = avatarUploadBytes(QImage());
    QVERIFY(nothing.bytes.isEmpty());
    QCOMPARE(nothing.error, QStringLiteral("图片处理失败。"));
}

LOOMERY_TEST_MAIN(TestAccountHelpers)
#include "tst_accounthelpers.moc"
