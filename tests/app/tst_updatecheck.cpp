/*
 * Checks the logic of the update check on fixed texts, with no request sent. Version pairs go
 * through compareVersions and reply bodies through parseVersionAnswer, each data slot feeding the
 * slot named after it. The last slot ties the program's own version to the notice and the user
 * agent. The slots share no state and can run in any order.
 */
#include "account/accounttexts.h"
#include "app/updatecheck.h"
#include "support/testenv.h"

class TestUpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void answers_data();
    void answers();
    void ownVersionIsTheAnnouncedOne();
};

void TestUpdateCheck::compare_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("latest");
    // 1 means that latest is newer than own, 0 that they are equal, -1 that it is older.
    QTest::addColumn<int>("sign");
    const QString own = QStringLiteral("3.4.0");
    QTest::newRow("3.4.1") << own << "3.4.1" << 1;
    QTest::newRow("3.5") << own << "3.5" << 1;
    QTest::newRow("4") << own << "4" << 1;
    QTest::newRow("3.4.0.1") << own << "3.4.0.1" << 1;
    QTest::newRow("3.4.0") << own << "3.4.0" << 0;
    // A missing part counts as 0, so 3.4 equals 3.4.0.
    QTest::newRow("3.4") << own << "3.4" << 0;
    QTest::newRow("3.3.9") << own << "3.3.9" << -1;
    QTest::newRow("3.4.0.0") << own << "3.4.0.0" << 0;
    QTest::newRow("abc") << own << "abc" << -1;
    // The empty part counts as 0 too: 3..4 stands for 3.0.4, which is below 3.4.0 and, in the next
    // row, below 3.0.5.
    QTest::newRow("empty part 3..4") << own << "3..4" << -1;
    QTest::newRow("empty part newer") << "3..4" << "3.0.5" << 1;
    QTest::newRow("beyond 32 bits counts as 0") << own << "3.4.4294967296" << 0;
    QTest::newRow("32-bit max") << own << "3.4.2147483647" << 1;
    // Parts compare as numbers; as text, 10 would sort before 9.
    QTest::newRow("10 beats 9") << "1.9" << "1.10" << 1;
}

void TestUpdateCheck::compare()
{
    QFETCH(QString, own);
    QFETCH(QString, latest);
    QFETCH(int, sign);
    const int result = compareVersions(own, latest);
    // Only the sign of the result is relied on, not its size.
    QCOMPARE(result > 0 ? 1 : result < 0 ? -1 : 0, sign);
}

void TestUpdateCheck::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("latest");
    // The spaces around the version are trimmed.
    QTest::newRow("full") << QByteArray(R"({"latest":" 9.1 ","notes":"x","url":"http://h/u"})") << true << "9.1";
    // latest is still filled in when the answer is invalid, so callers must look at valid first.
    QTest::newRow("empty url") << QByteArray(R"({"latest":"9.1","url":""})") << false << "9.1";
    QTest::newRow("no latest") << QByteArray(R"({"url":"http://h/u"})") << false << "";
    QTest::newRow("not json") << QByteArray("<html>") << false << "";
    QTest::newRow("array") << QByteArray("[1,2]") << false << "";
    QTest::newRow("latest with a path") << QByteArray(R"({"latest":"../../x","url":"http://h/u"})") << false << "../../x";
    QTest::newRow("latest with letters") << QByteArray(R"({"latest":"2.0-beta","url":"http://h/u"})") << false << "2.0-beta";
    QTest::newRow("latest not text") << QByteArray(R"({"latest":2,"url":"http://h/u"})") << false << "";
}

void TestUpdateCheck::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(QString, latest);
    const VersionAnswer answer = parseVersionAnswer(body);
    QCOMPARE(answer.valid, valid);
    QCOMPARE(answer.latest, latest);
}

// The version the update check compares, shows and sends is the one the
// one-time notice of this release announces.
void TestUpdateCheck::ownVersionIsTheAnnouncedOne()
{
    // Spelled out on purpose: a new version number means changing it here and in the user agent
    // below, along with the notice text.
    QCOMPARE(ownVersion(), QStringLiteral("1.0.20"));
    QVERIFY(accounttext::noticeText().startsWith(ownVersion() + QStringLiteral(" 小优化：")));
    QCOMPARE(updateUserAgent(), QByteArray("Quillhollow-Loomery/1.0.20"));
}

LOOMERY_TEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
