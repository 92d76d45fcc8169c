// File names from outside as the private folders take them: cut to what the
// file system takes (255 bytes of UTF-8, prefix and suffix included) without
// splitting a character, and never a path into Qt's resources.

#include "platform/privatetemp.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString times(const QString &piece, int count)
{
    return piece.repeated(count);
}

// The prefix a received file gets before it is written (as the chat does).
const QString kPrefix = QStringLiteral("file_1700000000000_");

}  // namespace

class TestPrivateTemp : public QObject
{
    Q_OBJECT

private slots:
    void receivedNames_data();
    void receivedNames();
};

void TestPrivateTemp::receivedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const QString wen = QStringLiteral("文");  // three bytes
    const QString grin = QStringLiteral("\U0001F600");  // four bytes, a surrogate pair
    const QString accented = QStringLiteral("e\u0301");  // two code points, one character
    // 83 × 3 bytes and ".pdf" make 253; one more would make 256.
    QTest::newRow("250 CJK characters") << times(wen, 250) + ".pdf" << times(wen, 83) + ".pdf";
    QTest::newRow("emoji are never split") << times(grin, 100) + ".png" << times(grin, 62) + ".png";
    QTest::newRow("letters keep their marks") << times(accented, 100) + ".txt" << times(accented, 83) + ".txt";
    QTest::newRow("exactly 255 bytes stay") << QString(251, u'a') + ".txt" << QString(251, u'a') + ".txt";
    QTest::newRow("one byte over") << QString(252, u'a') + ".txt" << QString(251, u'a') + ".txt";
    QTest::newRow("a long tail is no suffix") << "a." + QString(300, u'b') << "a." + QString(253, u'b');
    QTest::newRow("a cut that ends in a space is trimmed")
        << QString(250, u'a') + QStringLiteral(" b.txt") << QString(250, u'a') + ".txt";
    // The prefix stays and the name is cut behind it.
    QTest::newRow("prefixed CJK name") << kPrefix + times(wen, 83) + ".pdf" << kPrefix + times(wen, 77) + ".pdf";
    // ":" starts a path into Qt's resources; a dot a hidden file.
    QTest::newRow("leading colon") << ":evil.txt" << "evil.txt";
    QTest::newRow("colons, dots and spaces") << ": .:. x.txt" << "x.txt";
    QTest::newRow("a resource path") << ":/assets/icons/app-icon-16.png" << "app-icon-16.png";
    QTest::newRow("only a colon") << ":" << "file";
    QTest::newRow("a colon inside stays") << "a:b.txt" << "a:b.txt";
    QTest::newRow("a long name behind a colon")
        << ":" + times(wen, 250) + ".pdf" << times(wen, 83) + ".pdf";
}

void TestPrivateTemp::receivedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString safe = platform::safeBaseName(name);
    QCOMPARE(safe, expected);
    QVERIFY(safe.toUtf8().size() <= platform::kMaxFileNameBytes);
    QVERIFY(QStringView(safe).isValidUtf16());

    // The chat writes a received file under a prefix; the name with its
    // prefix, reduced again, is a file that can really be made in the folder.
    const QString folder = platform::privateTempSubdir(QStringLiteral("names"));
    QVERIFY(!folder.isEmpty());
    const QString saved = platform::safeBaseName(kPrefix + safe);
    QVERIFY(saved.startsWith(kPrefix));
    QVERIFY(saved.toUtf8().size() <= platform::kMaxFileNameBytes);
    const QString path = QDir(folder).filePath(saved);
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write("x"), 1);
    file.close();
    QVERIFY(QFile::exists(path));
    QVERIFY(QFile::remove(path));
}

LOOMERY_TEST_MAIN(TestPrivateTemp)
#include "tst_privatetemp.moc"
