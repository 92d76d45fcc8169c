// The account session against the fake community service and the real
// Secret Service: restoring a remembered session across a restart, expired
// and unreachable sessions, offline writing, logout and a change of account,
// late answers, answers that name no usable user, the login gate and the
// one-time notice.

#include "account/selfavatarfile.h"
#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"
#include "ui/imagecropdialog.h"
#include "ui/pictures.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

// The entry's name in the credential store. The restart test also looks it up in QSettings, where
// it must not exist.
const QString TokenEntry = QStringLiteral("community/token");

// What the Secret Service itself holds, read past the program's own store
// object (which could answer from memory).
QString tokenInSecretService(bool *reached = nullptr)
{
    // A new store object for each call, so the value has to come from the service and not from an
    // earlier read or write.
    platform::SecretServiceCredentialStore fresh;
    const QString value = fresh.read(TokenEntry);
    // An empty value alone can mean "no token" or "no service". Callers that must know the
    // difference pass a flag, and it is filled after the read because it tells how that read went.
    if (reached)
        *reached = fresh.lastReachedService();
    return value;
}

// Counts a path whatever the verb. Use the overload with a verb for /api/me, where GET fetches the
// user and PATCH saves the nickname.
int requestsTo(FakeCommunityService *service, const QString &path)
{
    int n = 0;
    for (const auto &request : service->requests())
        n += request.path == path;
    return n;
}

int requestsTo(FakeCommunityService *service, const QByteArray &verb, const QString &path)
{
    int n = 0;
    for (const auto &request : service->requests())
        n += request.verb == verb && request.path == path;
    return n;
}

// Listens for a moment to be given a free port, then closes it, so that connecting to the address
// is refused. Returns an empty string when listening failed.
QString closedAddress()
{
    FakeHttpServer probe;
    if (!probe.listen())
        return QString();
    const QString address = probe.baseUrl();
    probe.close();
    return address;
}

SessionInfo story(const QString &title)
{
    SessionInfo info;
    info.title = title;
    info.profile = QStringLiteral("林");
    return info;
}

// Only the stories that listSessions() gives for the store's present owner, so the result changes
// with the account signed in.
QStringList storyTitles(DatabaseManager &db)
{
    QStringList titles;
    for (const SessionInfo &info : db.listSessions())
        titles.append(info.title);
    return titles;
}

}  // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startWithoutTokenShowsThePlainPage();
    void restartRestoresTheSession();
    void expiredSessionIsForgotten();
    void unreachableServiceKeepsTheToken_data();
    void unreachableServiceKeepsTheToken();
    void offlineWritingSendsNothingAndItsStoriesPassOn();
    void offlineDuringRestoreEndsWhenTheRestoreSucceeds();
    void lateRestoreAfterLogoutChangesNothing();
    void logoutAsksFirst();
    void logoutThenOtherAccountLeavesNoTrace();
    void lateLogoutAnswerKeepsTheNewToken();
    void sameAccountAgainKeepsTheSession_data();
    void sameAccountAgainKeepsTheSession();
    void answerWithoutAUsableUserKeepsTheSignedInUser_data();
    void answerWithoutAUsableUserKeepsTheSignedInUser();
    void signInAnswerWithoutAUserSignsNobodyIn_data();
    void signInAnswerWithoutAUserSignsNobodyIn();
    void noticeShowsOncePerSettingsStore();

private:
    void startService(const QString &address = QString());
    void login(MainWindow &window, const QString &account, const QString &password);
    int countBoxes(const QString &title) const;

    // Owned by this class: startService() deletes the previous one and cleanup() the last, so
    // tests never delete it and must not keep a copy of the pointer across startService().
    FakeCommunityService *m_service = nullptr;
    // Every dialog and box the program asked for since init(), in order. Tests clear it when they
    // only care about what follows.
    QList<modal::Request> m_seen;
    // Yes by default, so logoutCommunity() goes through unless a test sets No first.
    QMessageBox::StandardButton m_questionAnswer = QMessageBox::Yes;
    QString m_fileAnswer;  // what a file dialog answers; empty cancels
};

// Removes all that one run leaves for the next: settings, the remembered token and the story
// database. It must happen before a test makes its window, since the window looks for a remembered
// session while it is being built.
void TestSession::init()
{
    testenv::clearSettings();
    // A token left here would make the next window start restoring a session, and the tests that
    // expect a plain start would fail.
    platform::CredentialStore::instance().remove(TokenEntry);
    QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                      .filePath(QStringLiteral("loomery.db")));
    m_seen.clear();
    m_questionAnswer = QMessageBox::Yes;
    // Each request is recorded before it is answered, so the tests can check its words afterwards.
    // Requests without a rule below get a default answer.
    modal::setResponder([this](const modal::Request &request) {
        m_seen.append(request);
        modal::Answer answer;
        if (request.kind == modal::Kind::Question)
            answer.button = m_questionAnswer;
        if (request.kind == modal::Kind::OpenFile)
            answer.fileName = m_fileAnswer;
        // The crop dialog takes what it shows.
        if (auto *crop = request.kind == modal::Kind::Dialog ? qobject_cast<ImageCropDialog *>(request.dialog) : nullptr) {
            // Presses the dialog's own button instead of just returning an accepted result, so the
            // dialog goes through its normal end and the result is read back from it.
            for (QPushButton *button : crop->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("确定"))
                    button->click();
            }
            answer.dialogResult = crop->result();
        }
        return answer;
    });
    m_fileAnswer.clear();
    // Every test makes its window after this, when the service's address is already in the
    // environment.
    startService();
}

// An empty address points the program at the fake service. A given one points it elsewhere while
// the fake still listens, which is how the unreachable case is made.
void TestSession::startService(const QString &address)
{
    // A test may call this again after init(), so the running service is replaced. Deleting a null
    // pointer at the first call does nothing.
    delete m_service;
    m_service = new FakeCommunityService;
    QVERIFY(m_service->listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", (address.isEmpty() ? m_service->baseUrl() : address).toUtf8());
}

void TestSession::cleanup()
{
    // The responder captures this object, so it is taken away before the test ends.
    modal::setResponder({});
    // The store is the real Secret Service and outlives the process, so the token is removed here
    // as well as in init().
    platform::CredentialStore::instance().remove(TokenEntry);
    delete m_service;
    m_service = nullptr;
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

// Signs in through the form as a user would and returns once the answer has been applied. The
// account must exist on the fake service.
void TestSession::login(MainWindow &window, const QString &account, const QString &password)
{
    window.setAuthMode(true);
    window.m_loginAccountEdit->setText(account);
    window.m_loginPasswordEdit->setText(password);
    window.submitAuth();
    // The name is the sign that the answer has arrived. It would already match for an account that
    // is signed in, so tests log out before signing the same one in again.
    QTRY_COMPARE(window.m_currentUser.username, account);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
}

// Compares the title only, so questions, warnings and notices with the same title are counted
// together.
int TestSession::countBoxes(const QString &title) const
{
    int n = 0;
    for (const auto &request : m_seen)
        n += request.title == title;
    return n;
}

void TestSession::startWithoutTokenShowsThePlainPage()
{
    MainWindow window;
    window.show();
    // A widget has the focus only in an active window, so the focus check further down depends on
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    // isHidden() asks whether the label itself was hidden. isVisible() would also be false in the
    // tests that never show their window, and would prove nothing there.
    QVERIFY(window.m_authHint->isHidden());
    QVERIFY(window.m_authError->isHidden());
    QVERIFY(window.m_authPrimary->isEnabled());
    QTRY_VERIFY(window.m_loginAccountEdit->hasFocus());
    // Gives a request that must not be sent time to arrive; counting at once would pass in any
    // case.
    QTest::qWait(100);
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/me")), 0);
}

void TestSession::restartRestoresTheSession()
{
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int bob = m_service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    // One follow in each direction, so that both counts must come out as 1 after the restore
    // instead of the 0 a new window begins with.
    m_service->setFollow(alice, bob, true);
    m_service->setFollow(bob, alice, true);
    {
        // Destroyed at the end of the block. That stands for closing the program: only the
        // settings, the database and the Secret Service carry over to the second window.
        MainWindow first;
        login(first, QStringLiteral("alice"), QStringLiteral("secret1"));
    }
    bool reached = false;
    const QString stored = tokenInSecretService(&reached);
    // Without this an unreachable Secret Service would show up as a missing token, and the failure
    // would point to the wrong place.
    QVERIFY(reached);
    QVERIFY(m_service->isTokenValid(stored));
    // The token belongs in the credential store alone, never in the plain settings file.
    QVERIFY(!QSettings().contains(TokenEntry));

    m_service->clearRequests();
    MainWindow second;
    // These four checks run before the event loop does, so they see the window while the answer is
    // still outstanding: the hint is shown and the sign-in button is locked.
    QCOMPARE(second.m_ui->stack->currentWidget(), second.m_authPage);
    QCOMPARE(second.m_authHint->text(), QStringLiteral("正在恢复登录…"));
    QVERIFY(!second.m_authHint->isHidden());
    QVERIFY(!second.m_authPrimary->isEnabled());

    QTRY_COMPARE(second.m_ui->stack->currentWidget(), second.m_startPage);
    QCOMPARE(second.m_currentUser.id, alice);
    QCOMPARE(second.m_currentUser.nickname, QStringLiteral("阿丽"));
    QCOMPARE(second.m_followingCount, 1);
    QCOMPARE(second.m_followersCount, 1);
    // The story store has to follow the restored account, or the stories of nobody would be
    // listed.
    QCOMPARE(second.m_db.ownerId(), alice);
    QVERIFY(second.m_authPrimary->isEnabled());
    QVERIFY(second.ensureCommunityLogin());
    const auto requests = m_service->requests();
    auto me = std::find_if(requests.begin(), requests.end(),
                           [](const auto &r) { return r.path == QLatin1String("/api/me"); });
    // Checked before the iterator is used, since find_if gives end() when no such request was
    // made.
    QVERIFY(me != requests.end());
    QCOMPARE(me->bearerToken(), stored);
}

void TestSession::expiredSessionIsForgotten()
{
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    // Written while the token is valid and revoked two lines later, so the window starts with a
    // token that looks good and that the service then refuses.
    platform::CredentialStore::instance().write(TokenEntry, m_service->loginToken(alice));
    QSettings().setValue(QStringLiteral("community/username"), QStringLiteral("alice"));
    m_service->revokeTokens(alice);

    {
        MainWindow window;
        // The name comes from the settings before any answer. It is checked again after the
        // refusal, which must not empty the field.
        QCOMPARE(window.m_loginAccountEdit->text(), QStringLiteral("alice"));
        QTRY_VERIFY(!window.m_authError->isHidden());
        QCOMPARE(window.m_authError->text(), QStringLiteral("登录已失效，请重新登录。"));
        QVERIFY(window.m_authHint->isHidden());
        QCOMPARE(window.m_loginAccountEdit->text(), QStringLiteral("alice"));
        QVERIFY(window.m_authPrimary->isEnabled());
        // A refusal is final: the token goes from the client and from the store. Compare
        // unreachableServiceKeepsTheToken(), where it stays in both.
        QVERIFY(!window.m_community->hasToken());
        QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
        QCOMPARE(window.m_currentUser.id, 0);
    }
    QVERIFY(tokenInSecretService().isEmpty());

    // The next start is a plain one.
    m_service->clearRequests();
    // With the token gone there is nothing to restore, so this start shows no hint and asks the
    // service nothing.
    MainWindow next;
    QVERIFY(next.m_authHint->isHidden());
    QTest::qWait(100);
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/me")), 0);
}

void TestSession::unreachableServiceKeepsTheToken_data()
{
    QTest::addColumn<bool>("serviceDown");
    QTest::newRow("connection refused") << true;
    QTest::newRow("server error with markup") << false;
}

void TestSession::unreachableServiceKeepsTheToken()
{
    QFETCH(bool, serviceDown);
    // The token need not be real. In one row nothing is reached, and in the other the scripted
    // error answers before the service would judge it.
    const QString token = QStringLiteral("remembered-token");
    platform::CredentialStore::instance().write(TokenEntry, token);
    QSettings().setValue(QStringLiteral("community/username"), QStringLiteral("alice"));
    // The service's error text contains markup. It must appear exactly as written, which the check
    // for Qt::PlainText below makes sure of.
    QString expected = QStringLiteral("<b>x</b>");
    if (serviceDown) {
        const QString address = closedAddress();
        // The address already refuses connections; the call is needed to put it in the environment
        // before the window is made.
        startService(address);
        expected = QStringLiteral("连接不上社区服务（%1）。服务器可能还没部署，或端口没有放行。").arg(address);
    } else {
        m_service->scriptOnce("GET", QStringLiteral("/api/me"),
                              FakeHttpServer::jsonReply(500, {{QStringLiteral("ok"), false},
                                                              {QStringLiteral("error"), expected}}));
    }

    {
        MainWindow window;
        // The sign-in button is locked during a restore, so its release marks the end of it. The
        // limit is longer than the five seconds QTRY_VERIFY allows.
        QTRY_VERIFY_WITH_TIMEOUT(window.m_authPrimary->isEnabled(), 10000);
        // A failure, in the error line rather than the hint's success colour.
        QCOMPARE(window.m_authError->text(), expected);
        QCOMPARE(window.m_authError->textFormat(), Qt::PlainText);
        QVERIFY(!window.m_authError->isHidden());
        QVERIFY(window.m_authHint->isHidden());
        QCOMPARE(window.m_loginAccountEdit->text(), QStringLiteral("alice"));
        // Failing to get an answer says nothing about the token, so it is kept for the next start.
        QVERIFY(window.m_community->hasToken());
        QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
        // Offline writing stays open.
        QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
        QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
    }
    // Read after the window is gone, so a token dropped while closing would be noticed too.
    QCOMPARE(tokenInSecretService(), token);
}

void TestSession::offlineWritingSendsNothingAndItsStoriesPassOn()
{
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow window;
    // Clears what was sent while the window was built; the check below covers what follows
    // entering offline mode.
    m_service->clearRequests();
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    QVERIFY(window.m_offlineMode);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
    QVERIFY(window.m_startNavStory->isChecked());
    QVERIFY(!window.m_startNavMe->isChecked());
    // Long enough for a stray request to arrive. The question for the program's version is the
    // only one allowed offline.
    QTest::qWait(300);
    for (const auto &request : m_service->requests())
        QVERIFY2(request.path == QLatin1String("/api/app/version"), qPrintable(request.path));

    // A story written now belongs to nobody; the community stays shut.
    QCOMPARE(window.m_db.ownerId(), 0);
    QVERIFY(window.m_db.createSession(story(QStringLiteral("离线写的"))) > 0);
    // The gate does more than answer false: it shows a box and leads to the sign-in page, yet
    // leaves offline mode on until someone has signed in.
    QVERIFY(!window.ensureCommunityLogin());
    QCOMPARE(countBoxes(QStringLiteral("需要登录")), 1);
    QCOMPARE(m_seen.last().text, QStringLiteral("登录后才能使用社区。"));
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    QVERIFY(window.m_offlineMode);

    // The next account to sign in takes it over and offline writing ends.
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));
    QVERIFY(!window.m_offlineMode);
    QCOMPARE(window.m_db.ownerId(), alice);
    // The story written under owner 0 is now in alice's list, so signing in has moved it to her
    // id.
    QCOMPARE(storyTitles(window.m_db), QStringList{QStringLiteral("离线写的")});
    QVERIFY(window.ensureCommunityLogin());

    // Offline writing shuts the community again even with the token held.
    window.m_offlineMode = true;
    QVERIFY(window.m_community->hasToken());
    QVERIFY(!window.ensureCommunityLogin());
}

void TestSession::offlineDuringRestoreEndsWhenTheRestoreSucceeds()
{
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const QString token = m_service->loginToken(alice);
    platform::CredentialStore::instance().write(TokenEntry, token);
    FakeHttpServer::ScriptedReply slow = FakeHttpServer::jsonReply(
        200, {{QStringLiteral("ok"), true}, {QStringLiteral("user"), m_service->userJson(alice, alice)}});
    // Holds the answer back for 400 ms, which leaves time to go offline while the restore is still
    // under way.
    slow.delayMs = 400;
    m_service->scriptOnce("GET", QStringLiteral("/api/me"), slow);

    MainWindow window;
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    QVERIFY(window.m_offlineMode);
    // Moves away from the start page first; otherwise the check that the restore leads back there
    // would hold without anything happening.
    window.m_ui->stack->setCurrentWidget(window.m_mePage);
    QTRY_COMPARE(window.m_currentUser.id, alice);
    QVERIFY(!window.m_offlineMode);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
    QVERIFY(window.ensureCommunityLogin());
}

void TestSession::lateRestoreAfterLogoutChangesNothing()
{
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int bob = m_service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    platform::CredentialStore::instance().write(TokenEntry, m_service->loginToken(alice));
    FakeHttpServer::ScriptedReply late = FakeHttpServer::jsonReply(
        200, {{QStringLiteral("ok"), true}, {QStringLiteral("user"), m_service->userJson(alice, alice)}});
    // Long enough for the logout and the whole of bob's sign-in to happen before the first answer
    // arrives.
    late.delayMs = 900;
    m_service->scriptOnce("GET", QStringLiteral("/api/me"), late);

    MainWindow window;
    // Confirms that the restore is really pending; without that the rest of the test would prove
    // nothing.
    QVERIFY(!window.m_authPrimary->isEnabled());
    // Offline, then log out while the restore still waits: the page is free
    // again at once, and another account signs in.
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    // The question is answered with Yes, the default set in init(). Logging out must work although
    // no user has been applied yet.
    window.logoutCommunity();
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    QVERIFY(window.m_authPrimary->isEnabled());
    QVERIFY(window.m_authHint->isHidden());
    QVERIFY(!window.m_community->hasToken());
    login(window, QStringLiteral("bob"), QStringLiteral("secret1"));
    // Taken while alice's answer is still outstanding, to compare with what the store holds after
    // it has come.
    const QString bobToken = tokenInSecretService();

    // The old answer arrives (900 ms after it was asked for) and is dropped.
    QTest::qWait(1300);
    // Applied by mistake, the late answer would change all of these: the user, the owner of the
    // stories, the stored id and perhaps the token.
    QCOMPARE(window.m_currentUser.id, bob);
    QCOMPARE(window.m_db.ownerId(), bob);
    QCOMPARE(tokenInSecretService(), bobToken);
    QCOMPARE(QSettings().value(QStringLiteral("community/userId")).toInt(), bob);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
}

void TestSession::logoutAsksFirst()
{
    m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow window;
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));
    // Must be set before logoutCommunity(), since the question is answered while that call is
    // running.
    m_questionAnswer = QMessageBox::No;
    m_service->clearRequests();
    window.logoutCommunity();

    // A reference into m_seen, so it is used up before the event loop runs again and another
    // request could be appended.
    const modal::Request &asked = m_seen.last();
    QCOMPARE(asked.kind, modal::Kind::Question);
    QCOMPARE(asked.title, QStringLiteral("退出登录"));
    QCOMPARE(asked.text, QStringLiteral("退出后社区会下线，故事存档不会丢。确定退出吗？"));
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default button, so pressing Enter without reading doesn't sign anyone out.
    QCOMPARE(asked.defaultButton, QMessageBox::No);
    QVERIFY(window.m_community->hasToken());
    QVERIFY(window.m_currentUser.id > 0);
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
    // The logout request is sent without being waited for, so its absence can only be seen after a
    // moment.
    QTest::qWait(100);
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/logout")), 0);
}

void TestSession::logoutThenOtherAccountLeavesNoTrace()
{
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int bob = m_service->addUser(QStringLiteral("bob"), QStringLiteral("secret2"), QStringLiteral("阿博"));
    MainWindow window;
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));
    const QString aliceToken = tokenInSecretService();
    const int aliceStory = window.m_db.createSession(story(QStringLiteral("阿丽的故事")));
    QVERIFY(aliceStory > 0);
    // Fills by hand what the window remembers for an account, each with a value that differs from
    // the cleared state, so a field that logout forgets is noticed below.
    window.m_avatarCache.insert(alice, QPixmap(8, 8));
    window.m_avatarCacheVersion.insert(alice, 3);
    window.m_backgroundCache.insert(alice, QPixmap(8, 8));
    window.m_backgroundCacheVersion.insert(alice, 2);
    window.m_peerUnread.insert(bob, 4);
    window.m_peerUnreadPrimed = true;
    window.m_groupUnreadSeen.insert(9, 1);
    window.m_groupUnreadPrimed = true;
    window.m_followersCount = 5;
    const QString avatarFile = selfAvatarCachePath();
    QVERIFY(!avatarFile.isEmpty());
    {
        // A real picture on disk is needed, because the check is that logout removes the file and
        // not just the pixmap in memory.
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(avatarFile, "PNG"));
    }
    window.m_selfAvatar = QPixmap(16, 16);

    m_service->clearRequests();
    window.logoutCommunity();
    // Both requests go out after logoutCommunity() has begun to clear the session, so they are
    // waited for.
    QTRY_COMPARE(requestsTo(m_service, QStringLiteral("/api/logout")), 1);
    QTRY_COMPARE(requestsTo(m_service, QStringLiteral("/api/presence/offline")), 1);
    // They must still carry alice's token although the client has dropped it by now; without it
    // the service could not tell whose session to end.
    for (const auto &request : m_service->requests()) {
        if (request.path.startsWith(QLatin1String("/api/logout")) || request.path.startsWith(QLatin1String("/api/presence")))
            QCOMPARE(request.bearerToken(), aliceToken);
    }

    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    QVERIFY(!window.m_community->hasToken());
    QVERIFY(tokenInSecretService().isEmpty());
    QCOMPARE(window.m_currentUser.id, 0);
    // The user goes back to the values of a fresh record, "approved" and level 1, not to empty
    // text and zero.
    QCOMPARE(window.m_currentUser.avatarStatus, QStringLiteral("approved"));
    QCOMPARE(window.m_currentUser.level, 1);
    QCOMPARE(window.m_db.ownerId(), 0);
    QVERIFY(window.m_avatarCache.isEmpty() && window.m_avatarCacheVersion.isEmpty());
    QVERIFY(window.m_backgroundCache.isEmpty() && window.m_backgroundCacheVersion.isEmpty());
    QVERIFY(window.m_peerUnread.isEmpty() && window.m_groupUnreadSeen.isEmpty());
    QVERIFY(!window.m_peerUnreadPrimed && !window.m_groupUnreadPrimed);
    QCOMPARE(window.m_followersCount, 0);
    QVERIFY(!QFile::exists(avatarFile));
    QVERIFY(window.m_selfAvatar.isNull());
    // The account name stays for the next sign-in, but the password must not.
    QCOMPARE(window.m_loginAccountEdit->text(), QStringLiteral("alice"));
    QVERIFY(window.m_loginPasswordEdit->text().isEmpty());
    QCOMPARE(window.m_authForms->currentIndex(), 0);
    QVERIFY(!window.ensureCommunityLogin());
    SessionInfo kept;
    // The story can still be loaded by its id, so logging out hides it from the list and doesn't
    // delete it.
    QVERIFY(window.m_db.loadSession(aliceStory, kept));

    login(window, QStringLiteral("bob"), QStringLiteral("secret2"));
    const QString bobToken = tokenInSecretService();
    QVERIFY(m_service->isTokenValid(bobToken));
    QVERIFY(bobToken != aliceToken);
    QCOMPARE(window.m_db.ownerId(), bob);
    // Alice's story has an owner and so isn't handed to bob, unlike one written offline under
    // owner 0.
    QVERIFY(storyTitles(window.m_db).isEmpty());
    QVERIFY(window.m_db.createSession(story(QStringLiteral("阿博的故事"))) > 0);
    QCOMPARE(storyTitles(window.m_db), QStringList{QStringLiteral("阿博的故事")});
    QCOMPARE(window.m_nameInput->text(), QStringLiteral("阿博"));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("community/userId")).toInt(), bob);
    QCOMPARE(settings.value(QStringLiteral("community/username")).toString(), QStringLiteral("bob"));
    QCOMPARE(settings.value(QStringLiteral("player/name")).toString(), QStringLiteral("阿博"));

    // Alice's stories come back with her and stay hers alone.
    window.logoutCommunity();
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));
    QCOMPARE(storyTitles(window.m_db), QStringList{QStringLiteral("阿丽的故事")});
}

void TestSession::lateLogoutAnswerKeepsTheNewToken()
{
    m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow window;
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));

    // Only the answer to the logout is slow. The new sign-in finishes in between, which is the
    // order this test is about.
    FakeHttpServer::ScriptedReply slow = FakeHttpServer::jsonReply(200, {{QStringLiteral("ok"), true}});
    slow.delayMs = 800;
    m_service->scriptOnce("POST", QStringLiteral("/api/logout"), slow);
    m_service->clearRequests();
    window.logoutCommunity();
    // Logging out doesn't wait for the service: the token is dropped before the answer, so a new
    // sign-in can follow at once.
    QVERIFY(!window.m_community->hasToken());
    // The same account on purpose: comparing user ids would not tell the old session from the new
    // one here.
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));
    const QString newToken = tokenInSecretService();
    QVERIFY(!newToken.isEmpty());

    // Wait until the logout has been answered, and a little more.
    QTest::qWait(1200);
    QVERIFY(window.m_community->hasToken());
    QCOMPARE(tokenInSecretService(), newToken);
    QVERIFY(window.ensureCommunityLogin());
}

void TestSession::sameAccountAgainKeepsTheSession_data()
{
    QTest::addColumn<bool>("sameAccount");
    QTest::newRow("refetch of the signed-in user") << true;
    QTest::newRow("another account") << false;
}

void TestSession::sameAccountAgainKeepsTheSession()
{
    QFETCH(bool, sameAccount);
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int bob = m_service->addUser(QStringLiteral("bob"), QStringLiteral("secret2"), QStringLiteral("阿博"));
    MainWindow window;
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));
    // A name the player typed, different from both nicknames, so it shows whether applying a user
    // overwrites the field.
    window.m_nameInput->setText(QStringLiteral("自己起的名"));
    // Everything below is remembered on behalf of the present account. It should survive a refetch
    // of the same user and be dropped for another one.
    window.m_avatarCache.insert(bob, QPixmap(8, 8));
    window.m_avatarCacheVersion.insert(bob, 1);
    window.m_backgroundCache.insert(bob, QPixmap(8, 8));
    window.m_backgroundCacheVersion.insert(bob, 1);
    window.m_peerUnread.insert(bob, 2);
    window.m_peerUnreadPrimed = true;
    window.m_groupUnreadPrimed = true;
    // The generation is compared for equality only: it must stay for the same account and change
    // with another, by whatever step.
    const int generation = window.m_accountGeneration;

    const int applied = sameAccount ? alice : bob;
    // Applies the record directly, without a request, so the only difference between the two rows
    // is whose id it carries.
    window.applyCommunityUser(CommunityClient::userFromJson(m_service->userJson(applied, applied)));

    QCOMPARE(window.m_currentUser.id, applied);
    QCOMPARE(window.m_db.ownerId(), applied);
    QCOMPARE(QSettings().value(QStringLiteral("community/userId")).toInt(), applied);
    // Each check states both rows at once. For the same account sameAccount is true, so the cache
    // must not be empty; for another account it must be.
    QCOMPARE(window.m_avatarCache.isEmpty(), !sameAccount);
    QCOMPARE(window.m_backgroundCacheVersion.isEmpty(), !sameAccount);
    QCOMPARE(window.m_peerUnread.isEmpty(), !sameAccount);
    QCOMPARE(window.m_peerUnreadPrimed, sameAccount);
    QCOMPARE(window.m_groupUnreadPrimed, sameAccount);
    QCOMPARE(window.m_accountGeneration == generation, sameAccount);
    QCOMPARE(window.m_nameInput->text(), sameAccount ? QStringLiteral("自己起的名") : QStringLiteral("阿博"));
}

namespace {

// Answers of the right status that name no usable user.
void addUserlessShapes(const QString &call)
{
    // Four ways to name nobody: the key is missing, the object is empty, the id is 0, or the value
    // is text instead of an object. The call goes into the row's name, so the rows of several
    // calls stay distinct.
    QTest::newRow(qPrintable(call + QStringLiteral(": no user"))) << call << QJsonObject{{"ok", true}};
    QTest::newRow(qPrintable(call + QStringLiteral(": an empty user")))
        << call << QJsonObject{{"ok", true}, {"user", QJsonObject()}};
    QTest::newRow(qPrintable(call + QStringLiteral(": user id 0")))
        << call << QJsonObject{{"ok", true}, {"user", QJsonObject{{"id", 0}, {"nickname", ""}, {"username", ""}}}};
    QTest::newRow(qPrintable(call + QStringLiteral(": user is not an object")))
        << call << QJsonObject{{"ok", true}, {"user", "阿丽"}};
}

}  // namespace

void TestSession::answerWithoutAUsableUserKeepsTheSignedInUser_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QJsonObject>("answer");
    // Three calls with four shapes each make twelve rows; the two rows about a stranger below
    // bring them to fourteen.
    for (const QString &call : {QStringLiteral("nickname save"), QStringLiteral("avatar upload"),
                                QStringLiteral("Me page refetch")})
        addUserlessShapes(call);
    // A save answers for the signed-in user; one that names someone else
    // does not make them the signed-in user.
    const QJsonObject stranger{{"id", 9999}, {"username", "mallory"}, {"nickname", "外人"}};
    QTest::newRow("nickname save: another user") << "nickname save" << QJsonObject{{"ok", true}, {"user", stranger}};
    QTest::newRow("avatar upload: another user") << "avatar upload" << QJsonObject{{"ok", true}, {"user", stranger}};
}

// Scripts one odd answer for the chosen call, runs that call through the window and then checks
// that nothing of alice's session has moved.
void TestSession::answerWithoutAUsableUserKeepsTheSignedInUser()
{
    QFETCH(QString, call);
    QFETCH(QJsonObject, answer);
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    MainWindow window;
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));
    QVERIFY(window.m_db.createSession(story(QStringLiteral("阿丽的故事"))) > 0);
    // Opens the page once with normal answers, so that its list and name are filled before the odd
    // answer comes.
    window.openMePage();
    // Replies are children of their network manager until they are deleted, so an empty list means
    // nothing is in flight. Without this wait an earlier request could use up the scripted answer.
    QTRY_VERIFY(window.m_network->findChildren<QNetworkReply *>().isEmpty());
    QCOMPARE(window.m_sessionList->count(), 1);
    const int generation = window.m_accountGeneration;
    m_seen.clear();
    m_service->clearRequests();

    // The avatar has a path of its own; the other two calls share /api/me and differ only in the
    // verb.
    const QString path = call == QLatin1String("avatar upload") ? QStringLiteral("/api/me/avatar")
                                                                : QStringLiteral("/api/me");
    const QByteArray verb = call == QLatin1String("nickname save")   ? "PATCH"
                            : call == QLatin1String("avatar upload") ? "POST"
                                                                     : "GET";
    m_service->scriptOnce(verb, path, FakeHttpServer::jsonReply(200, answer));
    // Declared outside the branches, because the directory and the picture in it are deleted with
    // this object.
    QTemporaryDir dir;
    if (call == QLatin1String("nickname save")) {
        window.saveNickname(QStringLiteral("新名字"));
    } else if (call == QLatin1String("avatar upload")) {
        m_fileAnswer = dir.filePath(QStringLiteral("me.png"));
        QImage picture(300, 300, QImage::Format_RGB32);
        picture.fill(QColor(0x40, 0x70, 0xB0));
        QFile file(m_fileAnswer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodePicture(picture, "PNG"));
        // Closed first, so the picture is completely on disk when the window reads it.
        file.close();
        // Opens a file dialog and then the crop dialog; the responder from init() answers the
        // first with m_fileAnswer and confirms the second.
        window.changeAvatar();
    } else {
        window.openMePage();  // reports the stats, then fetches the user again
    }
    QTRY_VERIFY(requestsTo(m_service, verb, path) >= 1);
    // Waits twice with a short pause between: handling the first answer may start another request,
    // and the checks must not run before that one is done as well.
    QTRY_VERIFY(window.m_network->findChildren<QNetworkReply *>().isEmpty());
    QTest::qWait(20);
    QTRY_VERIFY(window.m_network->findChildren<QNetworkReply *>().isEmpty());

    // Still alice, with her session, her store and her stories.
    QCOMPARE(window.m_currentUser.id, alice);
    QCOMPARE(window.m_currentUser.username, QStringLiteral("alice"));
    // An unchanged generation shows that the window didn't sign alice out and in again behind the
    // scenes.
    QCOMPARE(window.m_accountGeneration, generation);
    QCOMPARE(window.m_db.ownerId(), alice);
    QVERIFY(window.m_community->hasToken());
    QCOMPARE(QSettings().value(QStringLiteral("community/userId")).toInt(), alice);
    // The nickname stays even in the rows that saved a new one, since the answer didn't confirm it
    // for her.
    QCOMPARE(QSettings().value(QStringLiteral("player/name")).toString(), QStringLiteral("阿丽"));
    QCOMPARE(storyTitles(window.m_db), QStringList{QStringLiteral("阿丽的故事")});
    QCOMPARE(window.m_sessionList->count(), 1);
    QCOMPARE(window.m_heroName->text(), QStringLiteral("阿丽"));
    // A save that named nobody asks the service who is signed in.
    if (call != QLatin1String("Me page refetch"))
        QCOMPARE(requestsTo(m_service, "GET", QStringLiteral("/api/me")), 1);
    if (call == QLatin1String("avatar upload")) {
        // The upload itself was answered with "ok", so the user still gets the ordinary notice and
        // no warning.
        QCOMPARE(countBoxes(QStringLiteral("换头像")), 1);
        QCOMPARE(m_seen.last().kind, modal::Kind::Information);
    }
}

void TestSession::signInAnswerWithoutAUserSignsNobodyIn_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QJsonObject>("answer");
    addUserlessShapes(QStringLiteral("login"));
    addUserlessShapes(QStringLiteral("restore"));
}

void TestSession::signInAnswerWithoutAUserSignsNobodyIn()
{
    QFETCH(QString, call);
    QFETCH(QJsonObject, answer);
    const int alice = m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    // A valid token in both cases, so the only thing wrong with the answer is the missing user.
    const QString token = m_service->loginToken(alice);
    if (call == QLatin1String("login")) {
        // The login answer does contain a token. The window must not take that as enough to sign
        // in.
        answer.insert(QStringLiteral("token"), token);
        m_service->scriptOnce("POST", QStringLiteral("/api/login"), FakeHttpServer::jsonReply(200, answer));
    } else {
        platform::CredentialStore::instance().write(TokenEntry, token);
        m_service->scriptOnce("GET", QStringLiteral("/api/me"), FakeHttpServer::jsonReply(200, answer));
    }
    // Made after the token has been written: building the window starts the restore, while the
    // login rows need the form filled in first.
    MainWindow window;
    if (call == QLatin1String("login")) {
        window.setAuthMode(true);
        window.m_loginAccountEdit->setText(QStringLiteral("alice"));
        window.m_loginPasswordEdit->setText(QStringLiteral("secret1"));
        window.submitAuth();
    }
    QTRY_COMPARE(window.m_authError->text(), QStringLiteral("社区服务的回答里没有账号信息，请稍后再试。"));
    QVERIFY(!window.m_authError->isHidden());
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    QCOMPARE(window.m_currentUser.id, 0);
    QVERIFY(window.m_authPrimary->isEnabled());
    // The id is stored only once a user has been applied, so the settings must not have the key.
    QVERIFY(!QSettings().contains(QStringLiteral("community/userId")));
    // A login that named nobody holds no token; a remembered one is kept
    // for the next try, as when the service cannot be reached.
    QCOMPARE(window.m_community->hasToken(), call == QLatin1String("restore"));
    QCOMPARE(tokenInSecretService(), call == QLatin1String("restore") ? token : QString());
}

void TestSession::noticeShowsOncePerSettingsStore()
{
    const QString title = QStringLiteral("本次优化");
    m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));

    // Closed before the notice was due: the flag is written already, so no
    // later run shows it.
    {
        // Closed right after going offline, which is before the notice appears.
        MainWindow window;
        QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
        QVERIFY(QSettings().value(QStringLiteral("tips/1_0_20_opt")).toBool());
    }
    {
        MainWindow window;
        QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
        // A second run with the same settings is given time to show the notice, so that a count of
        // zero means something.
        QTest::qWait(1800);
    }
    QCOMPARE(countBoxes(title), 0);

    // Without the stored flag the notice is due again, which turns the rest into the positive
    // case.
    testenv::clearSettings();
    MainWindow window;
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    // Still zero straight after the click: the notice comes with a delay and doesn't block
    // entering the start page.
    QCOMPARE(countBoxes(title), 0);
    QTRY_COMPARE_WITH_TIMEOUT(countBoxes(title), 1, 4000);
    auto notice = std::find_if(m_seen.begin(), m_seen.end(), [&](const auto &r) { return r.title == title; });
    QCOMPARE(notice->kind, modal::Kind::Information);
    QCOMPARE(notice->text, QStringLiteral("1.0.20 小优化：\n\n"
                                          "· 本地故事存档按账号隔离：换账号后只看到自己的故事，新注册的账号从空白开始\n"
                                          "· 安装包不再携带示例存档\n"
                                          "· 好友头像和最近私聊显示在线 / 离线\n"
                                          "· 有新的审核结果时，右下角会浮出提醒\n\n"
                                          "此提示只出现一次。"));

    // Entering again in the same run schedules nothing more.
    window.logoutCommunity();
    login(window, QStringLiteral("alice"), QStringLiteral("secret1"));
    QTest::qWait(1800);
    // The window has been through the start page twice in this run, by going offline and by
    // signing in, and the count is still 1.
    QCOMPARE(countBoxes(title), 1);
}

LOOMERY_TEST_MAIN(TestSession)
#include "tst_session.moc"
