/*
 * Tests the check of an update file's signature, which is a tail appended to the program.
 * initTestCase() makes two key pairs and a small payload that the small-file tests share; the
 * tests then vary the file, the key or the size and compare the verdict. For files around the size
 * limit, writeSignedFile() signs a sparse file through a memory mapping, so the test itself stays
 * small in memory. The largest file is checked under a lowered memory limit, which must be lifted
 * again before any assertion can end the test.
 */
#include "platform/updatesignature.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/rand.h>

#include <sys/resource.h>

namespace {

// The process's private writable memory now (VmData), in bytes; 0 when unknown.
qint64 dataSegmentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Takes a line such as "VmData: 5120 kB", drops the 7 characters of the label and keeps
        // the first word; the kernel counts in units of 1024 bytes, so this gives 5242880.
        if (line.startsWith("VmData:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

}  // namespace

class TestUpdateSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verify_data();
    void verify();
    void noPinnedKeyRefusesEverything();
    void largestUpdateIsCheckedWithoutACopy();
    void oversizedFileIsRefused();

private:
    // A sparse program of payloadSize bytes signed in place, without holding it in memory.
    bool writeSignedFile(const QString &path, qint64 payloadSize);

    QByteArray m_privateKey;
    QByteArray m_publicKey;
    // Belongs to an unrelated private key, which isn't kept because nothing is signed with it.
    QByteArray m_otherPublicKey;
    QByteArray m_payload;
    QTemporaryDir m_dir;
};

void TestUpdateSignature::initTestCase()
{
    m_privateKey = QByteArray(32, '\0');
    // Fresh random keys on each run; OpenSSL returns 1 only on success, so a buffer that wasn't
    // filled can't go unnoticed as a key.
    QVERIFY(RAND_bytes(reinterpret_cast<unsigned char *>(m_privateKey.data()), 32) == 1);
    m_publicKey = platform::ed25519PublicKeyOf(m_privateKey);
    QCOMPARE(m_publicKey.size(), 32);
    QByteArray other(32, '\0');
    QVERIFY(RAND_bytes(reinterpret_cast<unsigned char *>(other.data()), 32) == 1);
    m_otherPublicKey = platform::ed25519PublicKeyOf(other);
    // The literal is split because E is a hex digit: written in one piece, the escape would run on
    // into "ELF".
    m_payload = QByteArray("\x7f" "ELF stand-in program ") + QByteArray(5000, 'x');
}

void TestUpdateSignature::verify_data()
{
    QTest::addColumn<QByteArray>("fileBytes");
    QTest::addColumn<bool>("useOtherKey");
    QTest::addColumn<bool>("accepted");

    // Data functions run after initTestCase(), so the keys and the payload are ready here.
    const QByteArray tail = platform::signUpdatePayload(m_payload, m_privateKey);
    QVERIFY(!tail.isEmpty());
    const QByteArray good = m_payload + tail;

    QTest::newRow("signed with the pinned key") << good << false << true;
    QTest::newRow("no signature") << m_payload << false << false;
    QTest::newRow("wrong key") << good << true << false;
    QByteArray flipped = good;
    // Index 100 lies in the run of x characters, well inside the signed program.
    flipped[100] = char(flipped[100] ^ 0x01);
    QTest::newRow("one flipped byte in the program") << flipped << false << false;
    QByteArray flippedSig = good;
    // 20 bytes before the end is offset 60 of the 80-byte tail, so the program itself stays
    // untouched.
    flippedSig[good.size() - 20] = char(flippedSig[good.size() - 20] ^ 0x80);
    QTest::newRow("one flipped byte in the signature") << flippedSig << false << false;
    // Cuts 10 bytes from the front of the tail, so the end of the file still looks like that of a
    // signed one.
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
    const QByteArray key = useOtherKey ? m_otherPublicKey : m_publicKey;
    QCOMPARE(platform::verifyUpdateSignature(path, key), accepted);
    // The same on a thread of its own.
    QFuture<bool> check = platform::verifyUpdateSignatureInBackground(path, key);
    check.waitForFinished();
    // The background check must report exactly one result, since result() needs one to be there.
    QCOMPARE(check.resultCount(), 1);
    QCOMPARE(check.result(), accepted);
}

void TestUpdateSignature::noPinnedKeyRefusesEverything()
{
    const QString path = m_dir.filePath(QStringLiteral("signed.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Properly signed, so in the next two calls only the key can cause the refusal. The last call
    // turns it round: a good key and no file.
    file.write(m_payload + platform::signUpdatePayload(m_payload, m_privateKey));
    file.close();
    QVERIFY(!platform::verifyUpdateSignature(path, QByteArray()));
    QVERIFY(!platform::verifyUpdateSignature(path, QByteArray(32, '\0')));
    QVERIFY(!platform::verifyUpdateSignature(m_dir.filePath(QStringLiteral("missing")), m_publicKey));
}

// Returns false as soon as a step fails. The steps depend on their order: resize first, then a few
// bytes in the middle so that the payload isn't all zeros, then flush so that the mapping sees
// them.
bool TestUpdateSignature::writeSignedFile(const QString &path, qint64 payloadSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate) || !file.resize(payloadSize) || !file.seek(payloadSize / 2)
        || file.write("\x7f" "ELF middle") <= 0 || !file.flush())
        return false;
    uchar *mapped = file.map(0, payloadSize);
    if (!mapped)
        return false;
    // fromRawData() wraps the mapping without copying it, so the array must be gone before
    // unmap(); as a temporary it ends with this statement.
    const QByteArray tail = platform::signUpdatePayload(
        QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), payloadSize), m_privateKey);
    file.unmap(mapped);
    return tail.size() == 80 && file.seek(payloadSize) && file.write(tail) == 80;
}

void TestUpdateSignature::largestUpdateIsCheckedWithoutACopy()
{
    // A program of the largest size an update may have.
    const QString path = m_dir.filePath(QStringLiteral("largest.bin"));
    // 80 bytes are left for the tail, so the finished file is exactly as large as allowed.
    QVERIFY(writeSignedFile(path, platform::kMaxUpdateBytes - 80));
    QCOMPARE(QFileInfo(path).size(), platform::kMaxUpdateBytes);

    // Far less private memory than the file is large: a check that copied
    // the file into memory could not run.
    const qint64 data = dataSegmentBytes();
    if (data <= 0)
        QSKIP("no /proc/self/status here");
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_DATA, &old), 0);
    rlimit tight = old;
    // Only the soft limit is lowered, to 96 MiB above current use, so the process may raise it
    // again without extra rights.
    tight.rlim_cur = rlim_t(data + 96 * 1024 * 1024);
    QCOMPARE(setrlimit(RLIMIT_DATA, &tight), 0);

    // And the caller is not held up meanwhile.
    QFuture<bool> check = platform::verifyUpdateSignatureInBackground(path, m_publicKey);
    // Sampled right after the call, before the wait. A check that ran on the calling thread would
    // already be finished here.
    const bool doneAtOnce = check.isFinished();
    check.waitForFinished();
    // Restored before the assertions, because a failing QVERIFY returns at once and would leave
    // the limit in force for the next test.
    setrlimit(RLIMIT_DATA, &old);
    QVERIFY(!doneAtOnce);
    QVERIFY(check.result());
}

void TestUpdateSignature::oversizedFileIsRefused()
{
    // One byte past the largest update, however well signed.
    const QString path = m_dir.filePath(QStringLiteral("oversized.bin"));
    // 79 fewer than the limit plus the 80-byte tail makes one byte too many.
    QVERIFY(writeSignedFile(path, platform::kMaxUpdateBytes - 79));
    QCOMPARE(QFileInfo(path).size(), platform::kMaxUpdateBytes + 1);
    QVERIFY(!platform::verifyUpdateSignature(path, m_publicKey));
}

LOOMERY_TEST_MAIN(TestUpdateSignature)
#include "tst_updatesignature.moc"
