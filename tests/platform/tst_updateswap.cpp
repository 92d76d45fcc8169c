/*
 * Tests the script that replaces the program with a downloaded one and starts it, along with the
 * private temporary folder and the reduction of outside file names. The swap tests put shell
 * scripts in the place of the old and the new program; each writes its name into a marker file
 * when run, so the marker tells which one was started. The script runs as a separate process, so
 * its effects are polled for and not expected at once.
 */
#include "platform/privatetemp.h"
#include "platform/updateswap.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stand-in program: a shell script that writes its name into a marker file.
void writeStandIn(const QString &path, const QString &name, const QString &marker)
{
    // The marker path stands in single quotes in the script, so it must not contain one itself.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("#!/bin/sh\necho %1 > '%2'\n").arg(name, marker).toUtf8());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Returns the marker's text, or a null string after the timeout, which then fails the caller's
// comparison. An empty file counts as not ready, because the shell creates it before echo has
// written anything.
QString waitForMarker(const QString &path, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll()).trimmed();
            if (!text.isEmpty())
                return text;
        }
        QTest::qWait(50);
    }
    return QString();
}

}  // namespace

class TestUpdateSwap : public QObject
{
    Q_OBJECT

private slots:
    void swapsAndStartsTheNewProgram();
    void restartsTheOldProgramWhenEveryAttemptFails();
    void quotesPathsWithSpacesAndQuotes();
    void privateTempFolder();
    void safeBaseNames_data();
    void safeBaseNames();
};

void TestUpdateSwap::swapsAndStartsTheNewProgram()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("marker"));
    const QString target = dir.filePath(QStringLiteral("Loomery"));
    const QString fresh = dir.filePath(QStringLiteral("Loomery-9.9"));
    const QString script = dir.filePath(QStringLiteral("apply_update.sh"));
    writeStandIn(target, QStringLiteral("old"), marker);
    writeStandIn(fresh, QStringLiteral("new"), marker);
    QFile::setPermissions(fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // the download has no x bit

    QVERIFY(platform::writeUpdateSwapScript(script, fresh, target, {0, 3, 1}));
    QVERIFY(platform::startUpdateSwapScript(script));

    QCOMPARE(waitForMarker(marker), QStringLiteral("new"));
    // The downloaded file had no execute permission, so the swap has to add it.
    QVERIFY(QFileInfo(target).isExecutable());
    // The script deletes itself, possibly only after the new program has written its marker, hence
    // the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(script), 5000);
    // The staging copy beside the target must not be left behind.
    QVERIFY(!QFile::exists(target + QStringLiteral(".update")));
}

void TestUpdateSwap::restartsTheOldProgramWhenEveryAttemptFails()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("marker"));
    const QString target = dir.filePath(QStringLiteral("Loomery"));
    const QString fresh = dir.filePath(QStringLiteral("Loomery-9.9"));
    const QString script = dir.filePath(QStringLiteral("apply_update.sh"));
    writeStandIn(target, QStringLiteral("old"), marker);
    writeStandIn(fresh, QStringLiteral("new"), marker);
    // Block the staging name next to the target with a non-empty folder, so
    // no copy can land there; permission bits alone would not stop root.
    QVERIFY(QDir().mkpath(target + QStringLiteral(".update/blocker")));

    QVERIFY(platform::writeUpdateSwapScript(script, fresh, target, {0, 2, 1}));
    QVERIFY(platform::startUpdateSwapScript(script));

    // The marker reads "old" only if the script gave up on the copy and started the existing
    // target.
    QCOMPARE(waitForMarker(marker), QStringLiteral("old"));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(script), 5000);
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    // Looks into the target as well, to show that the failed attempts didn't alter it.
    QVERIFY(old.readAll().contains("echo old"));
}

void TestUpdateSwap::quotesPathsWithSpacesAndQuotes()
{
    QTemporaryDir dir;
    // Non-ASCII letters, spaces and a single quote, the character that would end a single-quoted
    // shell string. Both programs and the script itself lie in this folder.
    const QString folder = dir.filePath(QStringLiteral("程序 it's here"));
    QVERIFY(QDir().mkpath(folder));
    // Stays outside that folder because writeStandIn() can't quote such a path.
    const QString marker = dir.filePath(QStringLiteral("marker"));
    const QString target = QDir(folder).filePath(QStringLiteral("Loomery"));
    const QString fresh = QDir(folder).filePath(QStringLiteral("new one"));
    const QString script = QDir(folder).filePath(QStringLiteral("apply_update.sh"));
    writeStandIn(target, QStringLiteral("old"), marker);
    writeStandIn(fresh, QStringLiteral("new"), marker);
    QVERIFY(platform::writeUpdateSwapScript(script, fresh, target, {0, 2, 1}));
    QVERIFY(platform::startUpdateSwapScript(script));
    QCOMPARE(waitForMarker(marker), QStringLiteral("new"));
}

void TestUpdateSwap::privateTempFolder()
{
    const QString dir = platform::privateTempDir();
    QVERIFY(!dir.isEmpty());
    struct stat st;
    // lstat() doesn't follow links, so a link in the folder's place would be judged by its own
    // mode and owner, not by those of its target.
    QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QCOMPARE(st.st_uid, ::geteuid());
    QVERIFY(dir.startsWith(QDir::tempPath()));

    const QString sub = platform::privateTempSubdir(QStringLiteral("../../escape"));
    QVERIFY(!sub.isEmpty());
    // The slash matters: without it, a sibling whose name merely begins with the same text would
    // pass.
    QVERIFY(sub.startsWith(dir + QLatin1Char('/')));

    // A link planted in the private folder's place is refused.
    const QString planted = QDir(dir).filePath(QStringLiteral("planted"));
    // Points at a folder that exists, so the refusal has to come from its being a link.
    QVERIFY(QFile::link(QDir::tempPath(), planted));
    QCOMPARE(platform::privateTempSubdir(QStringLiteral("planted")), QString());
    // Removes the link only, not the folder it points to.
    QFile::remove(planted);
}

// The rows expect the part after the last slash or backslash, without leading dots or control
// characters. When nothing is left, as with ".." or "dir/", the name becomes "file".
void TestUpdateSwap::safeBaseNames_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "photo.png" << "photo.png";
    QTest::newRow("unix path") << "../../etc/passwd" << "passwd";
    QTest::newRow("windows path") << "C:\\Users\\a\\voice.wav" << "voice.wav";
    QTest::newRow("dots only") << ".." << "file";
    QTest::newRow("hidden") << ".bashrc" << "bashrc";
    QTest::newRow("control chars") << QString("a\nb\tc.txt") << "abc.txt";
    QTest::newRow("empty") << "" << "file";
    QTest::newRow("trailing slash") << "dir/" << "file";
    QTest::newRow("chinese") << "图 1.png" << "图 1.png";
}

void TestUpdateSwap::safeBaseNames()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(platform::safeBaseName(input), expected);
}

LOOMERY_TEST_MAIN(TestUpdateSwap)
#include "tst_updateswap.moc"
