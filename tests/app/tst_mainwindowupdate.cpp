/*
 * Follows the window's self-update from the version check through the prompt, the download and the
 * signature check to the swap of the program file. One key pair serves the whole run: its public
 * half is pinned, and test programs are signed with the private half. A test scripts the service's
 * replies and the answer to the prompt, then calls startWindow, and can still adjust the update
 * options before the delayed first check. The downloaded programs are shell scripts that write a
 * marker file, so a successful swap is shown by the new one actually running.
 */
#include "app/mainwindow.h"
#include "app/modal.h"
#include "app/updatecheck.h"
#include "fakes/fakecommunityservice.h"
#include "platform/privatetemp.h"
#include "platform/updatesignature.h"
#include "support/testenv.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <openssl/rand.h>

namespace {

// Counts by path, so other requests the window makes do not disturb the totals.
int versionRequests(const FakeHttpServer &server)
{
    int n = 0;
    for (const auto &request : server.requests())
        n += request.path == QLatin1String("/api/app/version");
    return n;
}

// Returns an empty string while the file does not exist, so a test can poll it before the script
// has run. Trimming drops the newline that echo adds.
QString readMarker(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

}  // namespace

class TestMainWindowUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answers_data();
    void answers();
    void failedChecksRetryOnSchedule_data();
    void failedChecksRetryOnSchedule();
    void signedDownloadIsSwappedIn_data();
    void signedDownloadIsSwappedIn();
    void unsignedDownloadIsRefused();
    void cancelledDownloadLeavesNothing();
    void oversizedDownloadIsRefused_data();
    void oversizedDownloadIsRefused();
    void noKeyOffersNoUpdate();

private:
    void startWindow();
    QByteArray signedProgram(const QByteArray &script) const;

    FakeCommunityService *m_service = nullptr;
    // On the heap, so that cleanup can delete it before the service it talks to.
    MainWindow *m_window = nullptr;
    QList<modal::Request> m_seen;
    // Index into the prompt's choices: 1 puts the update off and 0 downloads it. Tests that want
    // the download set 0 before the prompt can appear.
    int m_choice = 1;  // "以后再说"
    // The finished download, and whether it was still there when the player
    // was told the update is ready (it is not once the event loop ran between).
    QPointer<QNetworkReply> m_download;
    bool m_downloadAliveAtAnnouncement = false;
    // The 32 random bytes of the Ed25519 private key, made once and used by every test that signs
    // or pins.
    QByteArray m_privateKey;
};

void TestMainWindowUpdate::initTestCase()
{
    m_privateKey = QByteArray(32, '\0');
    // RAND_bytes returns 1 on success; anything else would leave the key all zeros.
    QVERIFY(RAND_bytes(reinterpret_cast<unsigned char *>(m_privateKey.data()), 32) == 1);
    platform::setPinnedUpdatePublicKeyForTesting(platform::ed25519PublicKeyOf(m_privateKey));
}

void TestMainWindowUpdate::init()
{
    testenv::clearSettings();
    m_service = new FakeCommunityService;
    QVERIFY(m_service->listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", m_service->baseUrl().toUtf8());
    m_seen.clear();
    m_choice = 1;
    m_download = nullptr;
    m_downloadAliveAtAnnouncement = false;
    modal::setResponder([this](const modal::Request &request) {
        m_seen.append(request);
        // Sampled at the moment of the announcement, because by the end of the test the reply
        // would be gone in any case.
        if (request.title == QStringLiteral("更新已下载"))
            m_downloadAliveAtAnnouncement = !m_download.isNull();
        modal::Answer answer;
        if (request.kind == modal::Kind::Choice)
            answer.choice = m_choice;
        answer.button = QMessageBox::Ok;
        return answer;
    });
}

void TestMainWindowUpdate::cleanup()
{
    // The window goes first: it may still have requests running or a modal to show, and needs both
    // the service and the responder until then.
    delete m_window;
    m_window = nullptr;
    modal::setResponder({});
    delete m_service;
    m_service = nullptr;
}

// The window checks two seconds after it is built; point it at the fake
// service and shorten the retries before that happens.
void TestMainWindowUpdate::startWindow()
{
    m_window = new MainWindow;
    m_window->m_updateOptions.baseUrl = m_service->baseUrl();
    m_window->m_updateOptions.firstRetryMs = 150;
    m_window->m_updateOptions.secondRetryMs = 300;
    m_window->m_updateOptions.swapTiming = {0, 2, 1};
    // Only replies under /download/ are kept, so the version check's reply does not count. The
    // QPointer turns null by itself when the reply is deleted.
    connect(m_window->m_network, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
        if (reply->url().path().startsWith(QStringLiteral("/download/")))
            m_download = reply;
    });
    m_window->show();
}

QByteArray TestMainWindowUpdate::signedProgram(const QByteArray &script) const
{
    // The signature covers the script alone and is appended directly to it, so a download is one
    // file with its proof at the end.
    return script + platform::signUpdatePayload(script, m_privateKey);
}

void TestMainWindowUpdate::answers_data()
{
    QTest::addColumn<QString>("latest");
    QTest::addColumn<bool>("prompts");
    QTest::newRow("newer") << "99.0" << true;
    // Only a strictly newer version may prompt; being offered the version already running would
    // never end.
    QTest::newRow("equal") << ownVersion() << false;
    QTest::newRow("older") << "0.1" << false;
}

void TestMainWindowUpdate::answers()
{
    QFETCH(QString, latest);
    QFETCH(bool, prompts);
    // Nothing is fetched from this address, because the default choice puts the update off.
    m_service->setLatestVersion(latest, QStringLiteral("<b>修好了</b>"), QStringLiteral("http://127.0.0.1:1/x"));
    startWindow();
    // The first check comes two seconds after the window is built, so the limit has to be well
    // above that.
    QVERIFY(m_service->waitForRequests(1, 4000));
    // The request has arrived, but its answer must still travel back and be handled before the
    // prompts are counted.
    QTest::qWait(300);
    int choices = 0;
    for (const auto &request : m_seen) {
        if (request.kind != modal::Kind::Choice)
            continue;
        ++choices;
        QCOMPARE(request.title, QStringLiteral("发现新版本"));
        QCOMPARE(request.text, QStringLiteral("栎湾扮演者 %1 已发布（当前 %2）").arg(latest, ownVersion()));
        // The notes arrive with their markup unchanged, in the field for informative text.
        QCOMPARE(request.informativeText, QStringLiteral("<b>修好了</b>"));
        QCOMPARE(request.choices, QStringList({QStringLiteral("下载并更新"), QStringLiteral("以后再说")}));
    }
    QCOMPARE(choices, prompts ? 1 : 0);
    // A usable answer leaves no retries pending, whether or not it led to a prompt.
    QCOMPARE(m_window->m_updateAttempts, 0);
    const auto request = m_service->requests().first();
    QVERIFY(request.header("user-agent").startsWith("Quillhollow-Loomery/"));
    // The check is made without a sign-in, so no token may go with it.
    QVERIFY(request.header("authorization").isEmpty());
}

void TestMainWindowUpdate::failedChecksRetryOnSchedule_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("server error") << 500 << QByteArray("{}");
    QTest::newRow("not json") << 200 << QByteArray("<html>oops</html>");
    QTest::newRow("empty url") << 200 << QByteArray(R"({"latest":"99.0","url":""})");
    // The version becomes part of the download's file name, so text that is not a version counts
    // as a failed check even with a usable address.
    QTest::newRow("latest not a version") << 200 << QByteArray(R"({"latest":"../99","url":"http://x/y"})");
}

void TestMainWindowUpdate::failedChecksRetryOnSchedule()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    FakeHttpServer::ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    // One reply more than the three expected checks, so that an unwanted fourth would also fail
    // and show up in the count.
    for (int i = 0; i < 4; ++i)
        m_service->scriptOnce("GET", QStringLiteral("/api/app/version"), reply);
    startWindow();
    QElapsedTimer timer;
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(versionRequests(*m_service), 1, 4000);
    const qint64 first = timer.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(versionRequests(*m_service), 2, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(versionRequests(*m_service), 3, 2000);
    // The two retries wait 150 ms and 300 ms, 450 ms together; 50 ms is allowed for timing noise.
    QVERIFY(timer.elapsed() - first >= 150 + 300 - 50);
    // Three checks per run, then silence.
    QTest::qWait(800);
    QCOMPARE(versionRequests(*m_service), 3);
    // Failed checks stay silent: the player did not ask for them and sees no message.
    QVERIFY(m_seen.isEmpty());
}

void TestMainWindowUpdate::signedDownloadIsSwappedIn_data()
{
    QTest::addColumn<bool>("withLength");
    QTest::newRow("with a length") << true;
    QTest::newRow("without a length") << false;
}

void TestMainWindowUpdate::signedDownloadIsSwappedIn()
{
    QFETCH(bool, withLength);
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("marker"));
    const QString target = dir.filePath(QStringLiteral("Loomery"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Each program writes its own word to the marker, so the marker tells which of the two was
    // started.
    old.write(QStringLiteral("#!/bin/sh\necho old > '%1'\n").arg(marker).toUtf8());
    old.close();

    // The script must end with exit 0: the shell stops there and never tries to run the signature
    // bytes behind it.
    const QByteArray program = signedProgram(QStringLiteral("#!/bin/sh\necho new > '%1'\nexit 0\n").arg(marker).toUtf8());
    FakeHttpServer::ScriptedReply download;
    if (withLength) {
        download.body = program;
    } else {
        // Sent in pieces of 40 bytes with no total given; mid() simply returns a shorter last
        // piece.
        for (int i = 0; i < program.size(); i += 40)
            download.chunks.append(program.mid(i, 40));
    }
    m_service->scriptOnce("GET", QStringLiteral("/download/loomery"), download);
    m_service->setLatestVersion(QStringLiteral("99.1"), QString(), m_service->baseUrl() + QStringLiteral("/download/loomery"));
    m_choice = 0;  // "下载并更新"
    startWindow();
    // Still in time, as the first check runs only two seconds after the window is built. The swap
    // then replaces the file in the temporary folder.
    m_window->m_updateOptions.targetPath = target;

    // The window closes itself to make way for the new program, so its disappearance marks the end
    // of the download stage.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 6000);
    bool announced = false;
    for (const auto &request : m_seen) {
        QVERIFY2(request.kind != modal::Kind::Warning, qPrintable(request.text));
        announced |= request.kind == modal::Kind::Information && request.title == QStringLiteral("更新已下载");
    }
    QVERIFY(announced);
    // The signature was checked off the user-interface thread: the event loop
    // ran (and took the finished download away) before the player was told.
    QVERIFY(!m_downloadAliveAtAnnouncement);
    // The swap happens after the window has closed, in a separate script, so the marker has to be
    // polled.
    QTRY_COMPARE_WITH_TIMEOUT(readMarker(marker), QStringLiteral("new"), 8000);

    const QString folder = platform::privateTempSubdir(QStringLiteral("QuillhollowUpdate"));
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("Loomery-99.1"))));
    // Data is collected under the .part name and the file gets its final name afterwards, so a
    // file without that suffix is a complete one.
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("Loomery-99.1.part"))));
    // The script that does the swap clears itself away as its last act, which may come after the
    // marker is written.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QDir(folder).filePath(QStringLiteral("apply_update.sh"))), 4000);
}

void TestMainWindowUpdate::unsignedDownloadIsRefused()
{
    FakeHttpServer::ScriptedReply download;
    // A plain script with no signature behind it.
    download.body = QByteArray("#!/bin/sh\necho evil\n");
    m_service->scriptOnce("GET", QStringLiteral("/download/evil"), download);
    m_service->setLatestVersion(QStringLiteral("99.2"), QString(), m_service->baseUrl() + QStringLiteral("/download/evil"));
    m_choice = 0;
    startWindow();
    QTemporaryDir dir;
    // Points at an empty temporary folder, so that even a wrongly accepted download would not
    // touch a real program.
    m_window->m_updateOptions.targetPath = dir.filePath(QStringLiteral("Loomery"));

    // The prompt is recorded first, so the last request is the one that matters here.
    QTRY_VERIFY_WITH_TIMEOUT(!m_seen.isEmpty() && m_seen.last().kind == modal::Kind::Warning, 6000);
    QCOMPARE(m_seen.last().title, QStringLiteral("更新失败"));
    QVERIFY(m_window->isVisible());
    const QString folder = platform::privateTempSubdir(QStringLiteral("QuillhollowUpdate"));
    // Without this script there is no swap, so its absence shows that the update stopped at the
    // signature check.
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("apply_update.sh"))));
}

void TestMainWindowUpdate::cancelledDownloadLeavesNothing()
{
    FakeHttpServer::ScriptedReply slow;
    slow.chunks = {QByteArray(1024, 'a'), QByteArray(1024, 'b'), QByteArray(1024, 'c')};
    // With three seconds between pieces the download is still running when the test presses
    // cancel.
    slow.chunkDelayMs = 3000;
    m_service->scriptOnce("GET", QStringLiteral("/download/slow"), slow);
    m_service->setLatestVersion(QStringLiteral("99.3"), QString(), m_service->baseUrl() + QStringLiteral("/download/slow"));
    m_choice = 0;
    startWindow();

    QProgressDialog *progress = nullptr;
    // The dialog appears only after the check and the prompt, so each poll looks for it again and
    // keeps the pointer once found.
    QTRY_VERIFY_WITH_TIMEOUT((progress = m_window->findChild<QProgressDialog *>()) != nullptr, 5000);
    QCOMPARE(progress->windowTitle(), QStringLiteral("自动更新"));
    QCOMPARE(progress->labelText(), QStringLiteral("正在下载更新 99.3……"));
    const QString folder = platform::privateTempSubdir(QStringLiteral("QuillhollowUpdate"));
    const QString part = QDir(folder).filePath(QStringLiteral("Loomery-99.3.part"));
    // The partial file must be seen first; otherwise its absence after cancelling would prove
    // nothing.
    QTRY_VERIFY(QFile::exists(part));
    QPushButton *cancel = progress->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    cancel->click();
    QTRY_VERIFY(!QFile::exists(part));
    QTest::qWait(200);
    QVERIFY(m_window->isVisible());
    // Cancelling is the player's own decision, so the prompt is the only message allowed. The
    // pause above gives a late warning time to show up.
    for (const auto &request : m_seen)
        QVERIFY2(request.kind == modal::Kind::Choice, qPrintable(request.text));
}

void TestMainWindowUpdate::oversizedDownloadIsRefused_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("announced past the limit") << true;
    QTest::newRow("arriving past the limit") << false;
}

void TestMainWindowUpdate::oversizedDownloadIsRefused()
{
    QFETCH(bool, announced);
    FakeHttpServer::ScriptedReply big;
    big.closeDelimited = true;
    if (announced) {
        // It says 300 MiB, sends a little and then nothing: only a refusal
        // on the announcement ends this download.
        big.headers.append({QByteArray("Content-Length"), QByteArray::number(300LL * 1024 * 1024)});
        big.chunks = {QByteArray(4096, 'x')};
        big.stallAfterChunks = 1;
    } else {
        // 16 pieces of 64 KiB make 1 MiB with no size announced. With the limit of 256 KiB set
        // below, four pieces just fit and the fifth goes over.
        for (int i = 0; i < 16; ++i)
            big.chunks.append(QByteArray(64 * 1024, char('a' + i)));
    }
    m_service->scriptOnce("GET", QStringLiteral("/download/big"), big);
    m_service->setLatestVersion(QStringLiteral("99.4"), QString(), m_service->baseUrl() + QStringLiteral("/download/big"));
    m_choice = 0;
    startWindow();
    // The announced row keeps the normal limit, because its 300 MiB is already above it.
    if (!announced)
        m_window->m_updateOptions.maxDownloadBytes = 256 * 1024;  // a stand-in for 256 MiB

    QTRY_VERIFY_WITH_TIMEOUT(!m_seen.isEmpty() && m_seen.last().kind == modal::Kind::Warning, 8000);
    QCOMPARE(m_seen.last().title, QStringLiteral("更新失败"));
    QCOMPARE(m_seen.last().text, QStringLiteral("新版本的文件大得不正常，已经停止下载。"));
    QVERIFY(m_window->isVisible());
    const QString folder = platform::privateTempSubdir(QStringLiteral("QuillhollowUpdate"));
    // Polled, because the warning is recorded while the window may still be tidying up the
    // download.
    QTRY_VERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("Loomery-99.4.part"))));
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("Loomery-99.4"))));
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("apply_update.sh"))));
    QTRY_VERIFY(!m_window->findChild<QProgressDialog *>());
    int warnings = 0;
    for (const auto &request : m_seen)
        warnings += request.kind == modal::Kind::Warning;
    // Stopping the transfer also ends the reply with an error, which must not produce a second
    // warning.
    QCOMPARE(warnings, 1);
}

void TestMainWindowUpdate::noKeyOffersNoUpdate()
{
    // A build without an update key could never install what it downloads.
    platform::setPinnedUpdatePublicKeyForTesting(QByteArray());
    m_service->setLatestVersion(QStringLiteral("99.5"), QString(), m_service->baseUrl() + QStringLiteral("/download/x"));
    startWindow();
    // Called directly, so the test need not wait for the check that comes two seconds after the
    // window is built.
    m_window->checkForUpdates();
    QCoreApplication::processEvents();
    // With no key the check returns before it counts as an attempt, so no retry is scheduled and
    // the service hears nothing.
    QCOMPARE(m_window->m_updateAttempts, 0);
    QCOMPARE(versionRequests(*m_service), 0);
    // The pinned key is shared by the whole process, so it has to be put back for whatever runs
    // next.
    platform::setPinnedUpdatePublicKeyForTesting(platform::ed25519PublicKeyOf(m_privateKey));
    m_window->checkForUpdates();
    QVERIFY(m_service->waitForRequests(1, 4000));
}

LOOMERY_TEST_MAIN(TestMainWindowUpdate)
#include "tst_mainwindowupdate.moc"
