/*
 * Checks that the credential store keeps secrets in the session's Secret Service and that they
 * don't end up in ordinary files. One test writes, overwrites and removes an entry while a second
 * store object watches; the other stores a recognisable secret and searches the files under the
 * test root for it. Both use the same entry name, so they clear it themselves.
 */
#include "platform/credentialstore.h"
#include "support/testenv.h"

#include <QDirIterator>
#include <QFile>

class TestCredentialStore : public QObject
{
    Q_OBJECT

private slots:
    void roundTripThroughSecretService();
    void secretNeverReachesSettingsFiles();
};

void TestCredentialStore::roundTripThroughSecretService()
{
    platform::SecretServiceCredentialStore store;
    const QString name = QStringLiteral("community/token");

    // An earlier run may have left the entry behind. Whether there was one doesn't matter, so the
    // result is ignored.
    store.remove(name);
    QCOMPARE(store.read(name), QString());

    QVERIFY(store.write(name, QStringLiteral("tok-一")));
    QVERIFY2(store.lastReachedService(), "the Secret Service of the test session was not reached");
    QCOMPARE(store.read(name), QStringLiteral("tok-一"));

    // A second store object sees the same entry: it lives in the service, not in memory.
    platform::SecretServiceCredentialStore other;
    QCOMPARE(other.read(name), QStringLiteral("tok-一"));

    QVERIFY(store.write(name, QStringLiteral("tok-2")));
    // The second object has already read the old value, so this also shows that it doesn't answer
    // from a cached copy.
    QCOMPARE(other.read(name), QStringLiteral("tok-2"));

    QVERIFY(store.remove(name));
    QCOMPARE(other.read(name), QString());
}

void TestCredentialStore::secretNeverReachesSettingsFiles()
{
    platform::SecretServiceCredentialStore store;
    const QByteArray secret = "very-secret-token-4711";
    QVERIFY(store.write(QStringLiteral("community/token"), QString::fromLatin1(secret)));
    // Writes pending settings out to disk, so the search below sees them.
    QSettings().sync();

    QDirIterator it(testenv::rootDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("keyrings")))
            continue;  // the keyring's own encrypted file
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Compares raw bytes, so the secret is found in a file of any format that stores it as
        // plain text.
        QVERIFY2(!f.readAll().contains(secret), qPrintable(path));
    }
    store.remove(QStringLiteral("community/token"));
}

LOOMERY_TEST_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
