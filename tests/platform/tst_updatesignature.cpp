#include "platform/updatesignature.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>

#include <openssl/rand.h>

class TestUpdateSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verify_data();
    void verify();
    void noPinnedKeyRefusesEverything();

private:
    QByteArray m_privateKey;
    QByteArray m_publicKey;
    QByteArray m_otherPublicKey;
    QByteArray m_payload;
    QTemporaryDir m_dir;
};

void TestUpdateSignature::initTestCase()
{
    m_privateKey = QByteArray(32, '\0');
    QVERIFY(RAND_bytes(reinterpret_cast<unsigned char *>(m_privateKey.data()), 32) == 1);
    m_publicKey = platform::ed25519PublicKeyOf(m_privateKey);
    QCOMPARE(m_publicKey.size(), 32);
    QByteArray other(32, '\0');
    QVERIFY(RAND_bytes(reinterpret_cast<unsigned char *>(other.data()), 32) == 1);
    m_otherPublicKey = platform::ed25519PublicKeyOf(other);
    m_payload = QByteArray("\x7f" "ELF stand-in program ") + QByteArray(5000, 'x');
}

void TestUpdateSignature::verify_data()
{
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<bool>("useOtherKey");
    QTest::addColumn<bool>("accepted");

    const QByteArray tail = platform::signUpdatePayload(m_payload, m_privateKey);
    QVERIFY(!tail.isEmpty());
    const QByteArray good = m_payload + tail;

    QTest::newRow("signed with the pinned key") << good << false << true;
    QTest::newRow("no signature") << m_payload << false << false;
    QTest::newRow("wrong key") << good << true << false;
    QByteArray flipped = good;
    flipped[100] = char(flipped[100] ^ 0x01);
    QTest::newRow("one flipped byte in the program") << flipped << false << false;
    QByteArray flippedSig = good;
    flippedSig[good.size() - 20] = char(flippedSig[good.size() - 20] ^ 0x80);
    QTest::newRow("one flipped byte in the signature") << flippedSig << false << false;
    QByteArray truncated = m_payload + tail.mid(10);
    QTest::newRow("truncated signature") << truncated << false << false;
    QTest::newRow("trailer only") << tail.right(platform::kUpdateSignatureTrailerSize) << false << false;
    QTest::newRow("empty file") << QByteArray() << false << false;
}

void TestUpdateSignature::verify()
{
    QFETCH(QByteArray, fileBytes);
    QFETCH(bool, useOtherKey);
    QFETCH(bool, accepted);
    const QString path = m_dir.filePath(QStringLiteral("update.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(fileBytes);
    file.close();
    QCOMPARE(platform::verifyUpdateSignature(path, useOtherKey ? m_otherPublicKey : m_publicKey), accepted);
}

void TestUpdateSignature::noPinnedKeyRefusesEverything()
{
    const QString path = m_dir.filePath(QStringLiteral("signed.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(m_payload + platform::signUpdatePayload(m_payload, m_privateKey));
    file.close();
    QVERIFY(!platform::verifyUpdateSignature(path, QByteArray()));
    QVERIFY(!platform::verifyUpdateSignature(path, QByteArray(32, '\0')));
    QVERIFY(!platform::verifyUpdateSignature(m_dir.filePath(QStringLiteral("missing")), m_publicKey));
}

LOOMERY_TEST_MAIN(TestUpdateSignature)
#include "tst_updatesignature.moc"
