// The sign-in page against the fake community service: the forms and their
// local checks, registration and login, the service's refusals, and one
// request at a time.

#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// The same key is looked up in the credential store, where the token belongs, and in the settings,
// where it must not appear.
const QString TokenEntry = QStringLiteral("community/token");

// Counts by exact path, whatever the HTTP method. The count is a snapshot, so a test that expects
// a request polls it with QTRY_COMPARE.
int requestsTo(FakeCommunityService *service, const QString &path)
{
    int n = 0;
    // The comparison yields a bool that adds 1 for a match and 0 otherwise.
    for (const auto &request : service->requests())
        n += request.path == path;
    return n;
}

// Keeps the order in which the service lists its requests. The list is empty when nothing matched,
// so a caller must know that a request has arrived before it takes first().
QList<FakeHttpServer::RecordedRequest> requestsOf(FakeCommunityService *service, const QString &path)
{
    QList<FakeHttpServer::RecordedRequest> found;
    for (const auto &request : service->requests()) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}

// A base address nobody listens on.
QString closedAddress()
{
    // Listening for a moment yields a complete address with a real port; closing the probe then
    // leaves that port without a listener. An empty string means that the probe could not listen,
    // and the caller has to check for it.
    FakeHttpServer probe;
    if (!probe.listen())
        return QString();
    const QString address = probe.baseUrl();
    probe.close();
    return address;
}

// The ways to activate a tab, used as a test data column so that each one runs through the same
// checks.
enum class Activation { Mouse, SpaceKey, AccessibleToggle, AccessiblePress };

// Activates a tab the way a player or an assistive client does.
void activate(QPushButton *tab, Activation how)
{
    // The effect need not be there on return: an accessible press runs an animated click that
    // finishes later in the event loop. Callers therefore poll for the result.
    switch (how) {
    case Activation::Mouse:
        QTest::mouseClick(tab, Qt::LeftButton);
        break;
    case Activation::SpaceKey:
        tab->setFocus();
        QTest::keyClick(tab, Qt::Key_Space);
        break;
    case Activation::AccessibleToggle:
    case Activation::AccessiblePress: {
        QAccessibleActionInterface *actions = QAccessible::queryAccessibleInterface(tab)->actionInterface();
        // A failed check returns from this helper only. The test is marked as failed, but its own
        // body goes on after the call.
        QVERIFY(actions);
        // The two actions reach a button differently: toggle changes the checked state without a
        // clicked signal, press goes through a click. A page that listened to clicked alone would
        // miss the toggle.
        const QString name = how == Activation::AccessibleToggle ? QAccessibleActionInterface::toggleAction()
                                                                 : QAccessibleActionInterface::pressAction();
        actions->doAction(name);
        break;
    }
    }
}

}  // namespace

// Qt Test runs the private slots in order, with init() before and cleanup() after every test
// function and every data row. Each row thus gets its own fake service and cleared storage. Tests
// build their MainWindow as a local after init() has set the service address, and it is destroyed
// before cleanup() deletes the service. A function ending in _data supplies the rows for the test
// of the same name.
class TestSignIn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageOpensInLoginMode();
    void localChecksRefuseInOrder_data();
    void localChecksRefuseInOrder();
    void passwordIsSentAsTyped_data();
    void passwordIsSentAsTyped();
    void registrationThenLogin();
    void serviceRefusalShowsItsText_data();
    void serviceRefusalShowsItsText();
    void serviceDownShowsTheAddress();
    void oneRequestAtATime();
    void keysTabsAndLengths();
    void tabsSwitchOnEveryActivation_data();
    void tabsSwitchOnEveryActivation();
    void longMessageGrowsTheCard();

private:
    // Replaces the running fake service and points the environment variable at it, or at the given
    // address if that is not empty.
    void startService(const QString &address = QString());

    // Owned by the test object: created in startService(), deleted there on a restart or in
    // cleanup().
    FakeCommunityService *m_service = nullptr;
    QList<modal::Request> m_seen;
};

void TestSignIn::init()
{
    // Settings, stored token and database are separate places, so each is cleared by itself. All
    // of it happens before a test creates its window, which then starts without an earlier test's
    // account.
    testenv::clearSettings();
    platform::CredentialStore::instance().remove(TokenEntry);
    // The result is ignored because the file need not exist yet.
    QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                      .filePath(QStringLiteral("loomery.db")));
    m_seen.clear();
    // Every modal request gets a default-constructed answer from code, so no test depends on
    // somebody answering it. The lambda captures this, which is why cleanup() takes the responder
    // away again.
    modal::setResponder([this](const modal::Request &request) {
        m_seen.append(request);
        return modal::Answer();
    });
    // If the service cannot listen, the QVERIFY inside counts as a failure of init(), and Qt Test
    // then skips the test function.
    startService();
}

void TestSignIn::startService(const QString &address)
{
    // Deleting null is harmless, so the first start needs no special case. On a restart the new
    // service begins with no users, scripts or recorded requests from the old one.
    delete m_service;
    m_service = new FakeCommunityService;
    QVERIFY(m_service->listen());
    // Must be set before the MainWindow under test is built. With an explicit address the fake
    // still listens, but the window is sent elsewhere.
    qputenv("QUILLHOLLOW_COMMUNITY_URL", (address.isEmpty() ? m_service->baseUrl() : address).toUtf8());
}

void TestSignIn::cleanup()
{
    // An empty function removes the responder that refers to this test object.
    modal::setResponder({});
    platform::CredentialStore::instance().remove(TokenEntry);
    delete m_service;
    // Without this the next startService() would delete the same service a second time.
    m_service = nullptr;
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
}

void TestSignIn::pageOpensInLoginMode()
{
    MainWindow window;
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
    // In the stack of forms, index 0 is login and index 1 is registration; the other tests rely on
    // these numbers too.
    QCOMPARE(window.m_authForms->currentIndex(), 0);
    QVERIFY(window.m_loginTab->isChecked());
    QVERIFY(!window.m_registerTab->isChecked());
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("登 录"));
    QCOMPARE(window.m_authPrimary->accessibleName(), QStringLiteral("登录按钮"));
    QCOMPARE(window.m_authLink->text(), QStringLiteral("还没有账号？去注册"));
    QCOMPARE(window.m_offlineButton->text(), QStringLiteral("网络不通？先离线写作"));
    // The window is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the line itself was hidden, which works without showing the window.
    QVERIFY(window.m_authError->isHidden());
    QVERIFY(window.m_authHint->isHidden());
    QVERIFY(window.m_authPrimary->isEnabled());
    // Both message lines show service text as it is.
    QCOMPARE(window.m_authError->textFormat(), Qt::PlainText);
    QCOMPARE(window.m_authHint->textFormat(), Qt::PlainText);
    QCOMPARE(window.m_loginPasswordEdit->echoMode(), QLineEdit::Password);
    QCOMPARE(window.m_registerConfirmEdit->echoMode(), QLineEdit::Password);
}

// Several rows break more than one rule at once, so the expected text reveals which check comes
// first. For registration the order seen is account, nickname before length, and length before
// confirmation.
void TestSignIn::localChecksRefuseInOrder_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("expected");

    const QString noAccount = QStringLiteral("账号还没填。");
    const QString noPassword = QStringLiteral("密码还没填。");
    const QString noNickname = QStringLiteral("给自己起个昵称吧。");
    const QString tooShort = QStringLiteral("密码至少 6 位。");
    const QString differs = QStringLiteral("两次输入的密码不一样。");

    // Login rows leave nickname and confirmation empty, because the login branch of the test never
    // fills them in. Three spaces count as no account.
    QTest::newRow("login: account of spaces") << true << "   " << "secret1" << "" << "" << noAccount;
    QTest::newRow("login: both empty, account first") << true << "" << "" << "" << "" << noAccount;
    QTest::newRow("login: no password") << true << "alice" << "" << "" << "" << noPassword;
    QTest::newRow("register: account of spaces") << false << " \t " << "secret1" << "乙" << "secret1" << noAccount;
    // An empty password is also shorter than six characters, yet the expected text is the one for
    // a missing password, not the one for length.
    QTest::newRow("register: no password") << false << "bob" << "" << "乙" << "" << noPassword;
    // "abc" is too short as well, so this row fails if the length is checked before the nickname.
    QTest::newRow("register: nickname of spaces before length")
        << false << "bob" << "abc" << "   " << "abc" << noNickname;
    // Five characters is the longest password still refused for its length. "xyz" differs too, but
    // that must not be reported yet.
    QTest::newRow("register: five characters, confirmation differs")
        << false << "bob" << "abcde" << "乙" << "xyz" << tooShort;
    // Six characters pass the length check, so the differing last letter is the first thing left
    // to refuse.
    QTest::newRow("register: six characters, confirmation differs")
        << false << "bob" << "abcdef" << "乙" << "abcdeg" << differs;
    // Trimming either password before the comparison would make "abcdef" and "abcdef " equal and
    // let this row through.
    QTest::newRow("register: confirmation differs only in a trailing space")
        << false << "bob" << "abcdef" << "乙" << "abcdef " << differs;
    // Three emoji are six UTF-16 units but three characters.
    QTest::newRow("register: three emoji are three characters")
        << false << "bob" << "😀😀😀" << "乙" << "😀😀😀" << tooShort;
}

void TestSignIn::localChecksRefuseInOrder()
{
    QFETCH(bool, login);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, nickname);
    QFETCH(QString, confirm);
    QFETCH(QString, expected);

    MainWindow window;
    // True selects the login form and false the registration form. It comes first so that the
    // click below submits the form being filled.
    window.setAuthMode(login);
    if (login) {
        window.m_loginAccountEdit->setText(account);
        window.m_loginPasswordEdit->setText(password);
    } else {
        window.m_registerAccountEdit->setText(account);
        window.m_registerNicknameEdit->setText(nickname);
        window.m_registerPasswordEdit->setText(password);
        window.m_registerConfirmEdit->setText(confirm);
    }
    // Drops whatever the window may have requested while starting, so the counts below concern the
    // click alone.
    m_service->clearRequests();
    QTest::mouseClick(window.m_authPrimary, Qt::LeftButton);

    // Compared without waiting: a local refusal has to be on the page by the time the click
    // returns.
    QCOMPARE(window.m_authError->text(), expected);
    QVERIFY(!window.m_authError->isHidden());
    QVERIFY(window.m_authHint->isHidden());
    QVERIFY(window.m_authPrimary->isEnabled());
    // A request that was wrongly sent would arrive through the event loop, so a count of zero
    // means something only after giving it time.
    QTest::qWait(100);
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/login")), 0);
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/register")), 0);
}

void TestSignIn::passwordIsSentAsTyped_data()
{
    QTest::addColumn<QString>("password");
    // Differs from the account field, where spaces alone count as empty. A password of three
    // spaces passes the check and is sent as three spaces.
    QTest::newRow("password of spaces counts as filled") << "   ";
    QTest::newRow("spaces around are kept") << "  pw 12  ";
}

void TestSignIn::passwordIsSentAsTyped()
{
    QFETCH(QString, password);
    MainWindow window;
    // The account is trimmed, "  alice  " going out as "alice", while the password in the same
    // body must keep its spaces.
    window.m_loginAccountEdit->setText(QStringLiteral("  alice  "));
    window.m_loginPasswordEdit->setText(password);
    window.submitAuth();
    // Waiting for the count also guarantees that first() below has an element.
    QTRY_COMPARE(requestsTo(m_service, QStringLiteral("/api/login")), 1);
    const QJsonObject body = requestsOf(m_service, QStringLiteral("/api/login")).first().json();
    QCOMPARE(body.value(QStringLiteral("username")).toString(), QStringLiteral("alice"));
    QCOMPARE(body.value(QStringLiteral("password")).toString(), password);
    QVERIFY(requestsOf(m_service, QStringLiteral("/api/login")).first().bearerToken().isEmpty());
}

void TestSignIn::registrationThenLogin()
{
    MainWindow window;
    window.show();
    window.activateWindow();
    // Keyboard focus is reported only in an active window, and the focus check further down
    // depends on it.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QTest::mouseClick(window.m_registerTab, Qt::LeftButton);
    QCOMPARE(window.m_authForms->currentIndex(), 1);
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("注 册"));
    QCOMPARE(window.m_authPrimary->accessibleName(), QStringLiteral("注册按钮"));
    QCOMPARE(window.m_authLink->text(), QStringLiteral("已有账号？去登录"));
    window.m_registerAccountEdit->setText(QStringLiteral(" lin_qing "));
    window.m_registerNicknameEdit->setText(QStringLiteral("  林青  "));
    window.m_registerPasswordEdit->setText(QStringLiteral("secret1"));
    window.m_registerConfirmEdit->setText(QStringLiteral("secret1"));
    QTest::keyClick(window.m_registerConfirmEdit, Qt::Key_Return);
    // The reply can be handled only once the event loop runs, so right after the key press the
    // button must still show the waiting state.
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("注册中…"));
    QVERIFY(!window.m_authPrimary->isEnabled());

    // The hint appears only after the service has answered, so from here on the registration
    // request is recorded and first() has an element.
    QTRY_VERIFY(!window.m_authHint->isHidden());
    QCOMPARE(window.m_authHint->text(), QStringLiteral("注册成功，请用刚注册的账号登录。"));
    const QJsonObject body = requestsOf(m_service, QStringLiteral("/api/register")).first().json();
    QCOMPARE(body.value(QStringLiteral("username")).toString(), QStringLiteral("lin_qing"));
    QCOMPARE(body.value(QStringLiteral("nickname")).toString(), QStringLiteral("林青"));
    QVERIFY(m_service->userIdOf(QStringLiteral("lin_qing")) > 0);

    // Back on the login form with the new account; nothing signed in yet.
    QCOMPARE(window.m_authForms->currentIndex(), 0);
    QVERIFY(window.m_loginTab->isChecked());
    QVERIFY(!window.m_registerTab->isChecked());
    QCOMPARE(window.m_loginAccountEdit->text(), QStringLiteral("lin_qing"));
    QVERIFY(window.m_loginPasswordEdit->text().isEmpty());
    // Polled because focus may arrive through the event loop after the form has changed.
    QTRY_VERIFY(window.m_loginPasswordEdit->hasFocus());
    QVERIFY(window.m_authError->isHidden());
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("登 录"));
    QVERIFY(window.m_authPrimary->isEnabled());
    QVERIFY(!window.m_community->hasToken());
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);

    // Typed into the field without clearing it, which works because the password was just found to
    // be empty.
    QTest::keyClicks(window.m_loginPasswordEdit, QStringLiteral("secret1"));
    QTest::keyClick(window.m_loginPasswordEdit, Qt::Key_Return);
    QTRY_COMPARE(window.m_ui->stack->currentWidget(), window.m_startPage);
    QCOMPARE(window.m_currentUser.id, m_service->userIdOf(QStringLiteral("lin_qing")));
    QCOMPARE(window.m_currentUser.nickname, QStringLiteral("林青"));
    QVERIFY(window.m_community->hasToken());
    // Read straight from the store and put to the service, which shows that the stored token is
    // one it issued and not merely some text.
    const QString stored = platform::CredentialStore::instance().read(TokenEntry);
    QVERIFY(m_service->isTokenValid(stored));
    QVERIFY(window.m_startNavStory->isChecked());
    QCOMPARE(window.m_nameInput->text(), QStringLiteral("林青"));
    // The form keeps what was typed.
    QCOMPARE(window.m_loginAccountEdit->text(), QStringLiteral("lin_qing"));
    QCOMPARE(window.m_loginPasswordEdit->text(), QStringLiteral("secret1"));

    // A separate QSettings object sees the values the window wrote, as instances for the same
    // application in one process share them.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("community/userId")).toInt(), window.m_currentUser.id);
    QCOMPARE(settings.value(QStringLiteral("community/username")).toString(), QStringLiteral("lin_qing"));
    QCOMPARE(settings.value(QStringLiteral("community/nickname")).toString(), QStringLiteral("林青"));
    QCOMPARE(settings.value(QStringLiteral("player/name")).toString(), QStringLiteral("林青"));
    // The settings keep only the first ten characters of the join time, so the full value is cut
    // before comparing.
    QCOMPARE(settings.value(QStringLiteral("player/joined")).toString(),
             window.m_currentUser.joinedAt.left(10));
    // The token lives in the credential store alone; the plain settings must not hold a copy.
    QVERIFY(!settings.contains(TokenEntry));
}

void TestSignIn::serviceRefusalShowsItsText_data()
{
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("wrong password") << false << QStringLiteral("账号或密码错误");
    QTest::newRow("markup from the service stays text") << true << QStringLiteral("<b>x</b>");
}

void TestSignIn::serviceRefusalShowsItsText()
{
    QFETCH(bool, scripted);
    QFETCH(QString, expected);
    // The account exists, so in the unscripted row it is the password "wrong-one" that gets
    // refused.
    m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    if (scripted) {
        // Replaces the service's own reply for one login, so that its error text can contain
        // markup. The plain text format makes "<b>x</b>" appear letter for letter instead of as a
        // bold x.
        m_service->scriptOnce("POST", QStringLiteral("/api/login"),
                              FakeHttpServer::jsonReply(400, {{QStringLiteral("ok"), false},
                                                              {QStringLiteral("error"), expected}}));
    }

    MainWindow window;
    window.m_loginAccountEdit->setText(QStringLiteral("alice"));
    window.m_loginPasswordEdit->setText(QStringLiteral("wrong-one"));
    window.submitAuth();
    // The button is disabled while a request runs, so its return to enabled marks the end of the
    // exchange.
    QTRY_VERIFY(window.m_authPrimary->isEnabled());
    QCOMPARE(window.m_authError->text(), expected);
    QCOMPARE(window.m_authError->textFormat(), Qt::PlainText);
    QVERIFY(!window.m_authError->isHidden());
    QVERIFY(window.m_authHint->isHidden());
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("登 录"));
    QVERIFY(!window.m_community->hasToken());
    QCOMPARE(window.m_ui->stack->currentWidget(), window.m_authPage);
}

void TestSignIn::serviceDownShowsTheAddress()
{
    const QString address = closedAddress();
    QVERIFY(!address.isEmpty());
    // Has to come before the window is created. The service started by init() is replaced, and the
    // window gets the closed address.
    startService(address);

    MainWindow window;
    window.setAuthMode(false);
    window.m_registerAccountEdit->setText(QStringLiteral("bob"));
    window.m_registerNicknameEdit->setText(QStringLiteral("乙"));
    window.m_registerPasswordEdit->setText(QStringLiteral("secret1"));
    window.m_registerConfirmEdit->setText(QStringLiteral("secret1"));
    window.submitAuth();
    // A failing connection may take longer than the default five seconds of QTRY_VERIFY, hence the
    // longer limit.
    QTRY_VERIFY_WITH_TIMEOUT(window.m_authPrimary->isEnabled(), 10000);
    // The message names the address that was tried, so it must match the one passed to
    // startService().
    QCOMPARE(window.m_authError->text(),
             QStringLiteral("连接不上社区服务（%1）。服务器可能还没部署，或端口没有放行。").arg(address));
    QVERIFY(!window.m_authError->isHidden());
    // The registration form stays as typed.
    QCOMPARE(window.m_authForms->currentIndex(), 1);
    QCOMPARE(window.m_registerAccountEdit->text(), QStringLiteral("bob"));
    QCOMPARE(window.m_registerConfirmEdit->text(), QStringLiteral("secret1"));
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("注 册"));
}

void TestSignIn::oneRequestAtATime()
{
    m_service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    // The delay of 500 ms keeps the login pending while the test tries to send more. The password
    // typed below is correct, but the scripted refusal keeps the window on the sign-in page for
    // the second half.
    FakeHttpServer::ScriptedReply slowRefusal = FakeHttpServer::jsonReply(
        401, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("账号或密码错误")}});
    slowRefusal.delayMs = 500;
    m_service->scriptOnce("POST", QStringLiteral("/api/login"), slowRefusal);

    MainWindow window;
    window.show();
    window.m_loginAccountEdit->setText(QStringLiteral("alice"));
    window.m_loginPasswordEdit->setText(QStringLiteral("secret1"));
    QTest::mouseClick(window.m_authPrimary, Qt::LeftButton);
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("登录中…"));
    QVERIFY(!window.m_authPrimary->isEnabled());

    // Neither Return in the password field nor another submit sends again.
    QTest::keyClick(window.m_loginPasswordEdit, Qt::Key_Return);
    // A direct call does not pass through the disabled button, so submitting must itself refuse
    // while a request is pending.
    window.submitAuth();
    // The tabs stay usable; the button keeps saying what it waits for.
    QTest::mouseClick(window.m_registerTab, Qt::LeftButton);
    QCOMPARE(window.m_authForms->currentIndex(), 1);
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("登录中…"));
    QVERIFY(!window.m_authPrimary->isEnabled());
    window.m_registerAccountEdit->setText(QStringLiteral("bob"));
    window.m_registerNicknameEdit->setText(QStringLiteral("乙"));
    window.m_registerPasswordEdit->setText(QStringLiteral("secret1"));
    window.m_registerConfirmEdit->setText(QStringLiteral("secret1"));
    // All four fields are valid, so no local check can stop this registration; only the pending
    // login holds it back.
    QTest::keyClick(window.m_registerConfirmEdit, Qt::Key_Return);

    QTRY_VERIFY(window.m_authPrimary->isEnabled());
    // Counted after the reply: the click sent one login, and the later Return, direct submit and
    // registration added nothing. The blocked registration was not queued either, or it would go
    // out once the login ended.
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/login")), 1);
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/register")), 0);
    QCOMPARE(window.m_authError->text(), QStringLiteral("账号或密码错误"));
    // The freed button names the form that shows.
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("注 册"));

    // Now a registration may go out.
    QTest::keyClick(window.m_registerConfirmEdit, Qt::Key_Return);
    QTRY_COMPARE(requestsTo(m_service, QStringLiteral("/api/register")), 1);
}

void TestSignIn::keysTabsAndLengths()
{
    MainWindow window;
    window.show();

    // Return in an account or nickname field sends nothing and checks nothing.
    window.m_loginAccountEdit->setText(QStringLiteral("alice"));
    window.m_loginPasswordEdit->setText(QStringLiteral("secret1"));
    QTest::keyClick(window.m_loginAccountEdit, Qt::Key_Return);
    window.setAuthMode(false);
    window.m_registerAccountEdit->setText(QStringLiteral("bob"));
    QTest::keyClick(window.m_registerAccountEdit, Qt::Key_Return);
    QTest::keyClick(window.m_registerNicknameEdit, Qt::Key_Return);
    // The password and nickname of the registration form are still empty, so a submit from Return
    // would have shown an error here.
    QVERIFY(window.m_authError->isHidden());
    QTest::qWait(100);
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/login")), 0);
    QCOMPARE(requestsTo(m_service, QStringLiteral("/api/register")), 0);

    // Clicking the tab that is already checked keeps it and clears the lines.
    window.submitAuth();
    // The account is "bob" but the password is empty, so this submit stops at a local check and
    // leaves an error for the tab click to clear.
    QVERIFY(!window.m_authError->isHidden());
    QTest::mouseClick(window.m_registerTab, Qt::LeftButton);
    QVERIFY(window.m_registerTab->isChecked());
    QVERIFY(!window.m_loginTab->isChecked());
    QVERIFY(window.m_authError->isHidden());
    QVERIFY(window.m_authError->text().isEmpty());

    // The link toggles between the forms.
    QTest::mouseClick(window.m_authLink, Qt::LeftButton);
    QCOMPARE(window.m_authForms->currentIndex(), 0);
    QVERIFY(window.m_loginTab->isChecked());
    QTest::mouseClick(window.m_authLink, Qt::LeftButton);
    QCOMPARE(window.m_authForms->currentIndex(), 1);
    QVERIFY(window.m_registerTab->isChecked());

    // Field lengths: 20 for accounts, 24 for the nickname.
    window.m_registerAccountEdit->clear();
    // The text has 21 letters, a to u. The field takes the first 20 and drops the u.
    QTest::keyClicks(window.m_registerAccountEdit, QStringLiteral("abcdefghijklmnopqrstu"));
    QCOMPARE(window.m_registerAccountEdit->text(), QStringLiteral("abcdefghijklmnopqrst"));
    window.m_loginAccountEdit->clear();
    QTest::keyClicks(window.m_loginAccountEdit, QStringLiteral("abcdefghijklmnopqrstu"));
    QCOMPARE(window.m_loginAccountEdit->text().size(), 20);
    // Nothing was typed into the nickname before, so of 25 letters exactly 24 remain.
    QTest::keyClicks(window.m_registerNicknameEdit, QString(25, QLatin1Char('n')));
    QCOMPARE(window.m_registerNicknameEdit->text(), QString(24, QLatin1Char('n')));
}

void TestSignIn::tabsSwitchOnEveryActivation_data()
{
    QTest::addColumn<Activation>("how");
    QTest::newRow("mouse") << Activation::Mouse;
    QTest::newRow("space key") << Activation::SpaceKey;
    QTest::newRow("accessibility toggle") << Activation::AccessibleToggle;
    QTest::newRow("accessibility press") << Activation::AccessiblePress;
}

void TestSignIn::tabsSwitchOnEveryActivation()
{
    QFETCH(Activation, how);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The page is in a mode only if the visible form and both tabs agree. For registration that
    // means index 1, the login tab unchecked and the register tab checked.
    const auto mode = [&window](bool login) {
        return window.m_authForms->currentIndex() == (login ? 0 : 1) && window.m_loginTab->isChecked() == login
               && window.m_registerTab->isChecked() == !login;
    };

    // Submitting the empty login form puts an error on the page, so that the switch has something
    // to clear.
    window.submitAuth();
    QVERIFY(!window.m_authError->isHidden());
    activate(window.m_registerTab, how);
    QTRY_VERIFY(mode(false));
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("注 册"));
    QVERIFY(window.m_authError->isHidden());

    // The checked tab again: it stays checked and clears the lines.
    window.submitAuth();
    QVERIFY(!window.m_authError->isHidden());
    activate(window.m_registerTab, how);
    // Waits for the error to go, not for the mode: the register tab is already checked, so waiting
    // for the mode would succeed before a delayed press had taken effect.
    QTRY_VERIFY(window.m_authError->isHidden());
    QVERIFY(mode(false));

    activate(window.m_loginTab, how);
    QTRY_VERIFY(mode(true));
    QCOMPARE(window.m_authPrimary->text(), QStringLiteral("登 录"));
}

void TestSignIn::longMessageGrowsTheCard()
{
    MainWindow window;
    // Line wrapping depends on the width, so the window gets a fixed size before the message is
    // measured.
    window.resize(1100, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Wraps to several lines inside the card, but fits one line of the page.
    window.showAuthError(QStringLiteral("连接不上社区服务（http://127.0.0.1:8789）。服务器可能还没部署，或端口没有放行。"
                                        "请稍后再试一次。"));
    // Gives the layout time to run, as heights read immediately could date from before the
    // message.
    QTest::qWait(50);
    QLabel *line = window.m_authError;
    // Confirms the premise first: at its present width the text needs more than one line.
    // Otherwise the next check would prove nothing about growth.
    QVERIFY(line->heightForWidth(line->width()) > line->fontMetrics().height());
    QVERIFY(line->height() >= line->heightForWidth(line->width()));
    // The extra lines must make the card taller instead of squeezing the fields below their
    // preferred height. The casts give the list one common element type.
    for (QWidget *field : {static_cast<QWidget *>(window.m_loginAccountEdit),
                           static_cast<QWidget *>(window.m_loginPasswordEdit),
                           static_cast<QWidget *>(window.m_authPrimary)})
        QVERIFY2(field->height() >= field->sizeHint().height(), qPrintable(field->accessibleName()));
}

// The class with Q_OBJECT is defined in this source file, so its moc file is included at the end,
// after the full definition.
LOOMERY_TEST_MAIN(TestSignIn)
#include "tst_signin.moc"
