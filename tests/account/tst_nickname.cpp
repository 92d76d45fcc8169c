// The nickname through the Me page's "✎": the dialog and its refusals, the
// name saved on the fake community service when signed in, the service's
// refusal, and the local name when offline.

#include "accountwindow.h"
#include "account/nicknamedialog.h"
#include "account/playerdisplayname.h"

using namespace accountwindow;

// Edits the nickname in a MainWindow with mouse and key events, then reads what reached the fake
// service, QSettings and the page's labels. init() gives each test a fresh Fixture. typeName()
// arms a responder that works inside the dialog, clicks the edit button and leaves what the dialog
// showed in two members. Tests that count requests clear the service's log once the page is open,
// so earlier traffic is not counted.
class TestNickname : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialogRefusesABlankName();
    void namesThatCleanToNothingAreRefused_data();
    void namesThatCleanToNothingAreRefused();
    void savedThroughTheService();
    void serviceRefusalChangesNothing();
    void savedLocallyWhenOffline_data();
    void savedLocallyWhenOffline();
    void unchangedNameSendsNothing();

private:
    // Opens the dialog with the edit button, types the text and presses Return.
    void typeName(MainWindow &window, const QString &text);
    // Owns the fake service and the dialog responder for one test. The windows are locals of the
    // test functions, so they are gone before cleanup() resets this.
    std::unique_ptr<Fixture> m_fx;
    // Filled by typeName() while the dialog is open. init() does not reset it or m_maxLength, so
    // read them only after typeName() in the same test.
    QString m_shownInDialog;
    int m_maxLength = 0;
};

void TestNickname::init()
{
    m_fx = std::make_unique<Fixture>();
    // A failure here makes Qt Test skip the test function, so the tests can use the fixture
    // without checking it again.
    QVERIFY(m_fx->ok);
}

void TestNickname::cleanup()
{
    m_fx.reset();
}

void TestNickname::typeName(MainWindow &window, const QString &text)
{
    // The answer has to be armed before the click at the end, because that click is what brings up
    // the dialog.
    answerDialogs(m_fx->responder, [this, text](QDialog *dialog) {
        auto *nickname = dynamic_cast<NicknameDialog *>(dialog);
        // A dialog of another kind is turned away and leaves the recorded members as they were.
        if (!nickname)
            return int(QDialog::Rejected);
        // Read before setText() below replaces the name the dialog came up with.
        m_shownInDialog = nickname->edit()->text();
        m_maxLength = nickname->edit()->maxLength();
        nickname->edit()->setFocus();
        nickname->edit()->setText(text);
        QTest::keyClick(nickname->edit(), Qt::Key_Return);
        // Passes on the dialog's own decision. If Return was refused, the dialog has not finished
        // and result() is still 0, the value of Rejected.
        return nickname->result();
    });
    QTest::mouseClick(window.m_editNameButton, Qt::LeftButton);
}

void TestNickname::dialogRefusesABlankName()
{
    // This name has 20 characters, four more than the dialog takes, so the test sees the cut as
    // well as the refusal.
    QSettings().setValue(QStringLiteral("player/name"), QStringLiteral("一个很长很长很长很长很长很长的注册昵称呀"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    window.openMePage();

    typeName(window, QStringLiteral("   "));
    // The long name shows its first 16 characters; the dialog takes 16.
    QCOMPARE(m_maxLength, 16);
    // 一个 is 2 characters, six times 很长 is 12, and 的注 makes 16.
    QCOMPARE(m_shownInDialog, QStringLiteral("一个很长很长很长很长很长很长的注"));
    const QList<modal::Request> boxes = m_fx->responder.boxes();
    // Three spaces count as empty and raise exactly one box.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().kind, modal::Kind::Warning);
    QCOMPARE(boxes.first().title, QStringLiteral("修改昵称"));
    QCOMPARE(boxes.first().text, QStringLiteral("昵称不能为空。"));
    // The dialog stayed open (not accepted) and nothing was saved.
    QCOMPARE(QSettings().value(QStringLiteral("player/name")).toString(),
             QStringLiteral("一个很长很长很长很长很长很长的注册昵称呀"));
}

void TestNickname::namesThatCleanToNothingAreRefused_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("offline") << false;
    QTest::newRow("signed in") << true;
}

void TestNickname::namesThatCleanToNothingAreRefused()
{
    QFETCH(bool, signedIn);
    MainWindow window;
    QVERIFY(m_fx->showAs(window, signedIn));
    window.openMePage();
    // Read at run time, so the later comparison holds for both rows whatever name the fixture
    // gives them.
    const QString before = playerDisplayName();
    m_fx->service->clearRequests();

    // The brackets are not blank, so the refusal differs from the one for spaces: they are removed
    // in cleaning, nothing is left, and the message names the length and the symbols.
    typeName(window, QStringLiteral("【】"));
    const modal::Request last = m_fx->responder.boxes().last();
    QCOMPARE(last.title, QStringLiteral("修改昵称"));
    QCOMPARE(last.text, QStringLiteral("昵称要在 1–16 个字符之间，且不能包含换行或【】这类符号。"));
    QCOMPARE(playerDisplayName(), before);
    // Gives a request sent by mistake time to arrive; counting at once could find zero too early.
    QTest::qWait(100);
    QCOMPARE(requestsTo(*m_fx->service, QStringLiteral("/api/me"), "PATCH"), 0);
}

void TestNickname::savedThroughTheService()
{
    MainWindow window;
    const int alice = m_fx->showSignedInMePage(window, QStringLiteral("alice"), QStringLiteral("阿丽"));
    QVERIFY(alice > 0);
    // Remembered so that the last checks can tell that the feed was asked for again after the
    // save.
    const int feed = window.m_feedPage.feedGeneration;
    m_fx->service->clearRequests();

    // Cleaning drops the outer spaces, turns the tab and space into one space and removes the
    // brackets, which leaves 林 青灯.
    typeName(window, QStringLiteral("  林\t 青【灯】 "));
    QTRY_COMPARE(m_fx->service->nickname(alice), QStringLiteral("林 青灯"));
    const auto patches = requestsOf(*m_fx->service, QStringLiteral("/api/me"), "PATCH");
    QCOMPARE(patches.size(), 1);
    QCOMPARE(patches.first().json().value(QStringLiteral("nickname")).toString(), QStringLiteral("林 青灯"));
    // The reply arrives through the event loop, hence the waiting compare. The checks after it run
    // once without waiting, so settings, label and feed must change in the same step as
    // m_currentUser.
    QTRY_COMPARE(window.m_currentUser.nickname, QStringLiteral("林 青灯"));
    QSettings settings;
    // Both the local name and the account's nickname are stored, and they must agree after a save.
    QCOMPARE(settings.value(QStringLiteral("player/name")).toString(), QStringLiteral("林 青灯"));
    QCOMPARE(settings.value(QStringLiteral("community/nickname")).toString(), QStringLiteral("林 青灯"));
    QCOMPARE(window.m_heroName->text(), QStringLiteral("林 青灯"));
    QVERIFY(window.m_feedPage.feedGeneration > feed);  // the feed's cards are asked for again
    QCOMPARE(m_fx->responder.boxes().size(), 0);
}

void TestNickname::serviceRefusalChangesNothing()
{
    MainWindow window;
    const int alice = m_fx->showSignedInMePage(window, QStringLiteral("alice"), QStringLiteral("阿丽"));
    QVERIFY(alice > 0);
    // Scripted after the page is open, so that the single prepared reply is there for the PATCH
    // the edit sends.
    m_fx->service->scriptOnce("PATCH", QStringLiteral("/api/me"),
                              FakeHttpServer::jsonReply(400, {{QStringLiteral("ok"), false},
                                                              {QStringLiteral("error"), QStringLiteral("这个昵称已被占用")}}));
    typeName(window, QStringLiteral("阿博"));
    // Once the box is up the refusal has been handled, so the values below can be compared without
    // waiting.
    QTRY_COMPARE(m_fx->responder.boxes().size(), 1);
    // This title differs from the dialog's own 修改昵称, which tells a refusal by the service from a
    // local one. The text is the reply's error field, word for word.
    QCOMPARE(m_fx->responder.boxes().first().title, QStringLiteral("改昵称"));
    QCOMPARE(m_fx->responder.boxes().first().text, QStringLiteral("这个昵称已被占用"));
    QCOMPARE(m_fx->service->nickname(alice), QStringLiteral("阿丽"));
    QCOMPARE(QSettings().value(QStringLiteral("player/name")).toString(), QStringLiteral("阿丽"));
    QCOMPARE(QSettings().value(QStringLiteral("community/nickname")).toString(), QStringLiteral("阿丽"));
    QCOMPARE(window.m_heroName->text(), QStringLiteral("阿丽"));
}

void TestNickname::savedLocallyWhenOffline_data()
{
    QTest::addColumn<bool>("tokenHeld");
    QTest::newRow("offline writing with a token") << true;
    QTest::newRow("no account") << false;
}

void TestNickname::savedLocallyWhenOffline()
{
    QFETCH(bool, tokenHeld);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (tokenHeld)
        window.m_community->setToken(QStringLiteral("remembered"));
    // Any token is set before this click, so the window goes offline already holding it; the name
    // must stay local in that case too.
    QTest::mouseClick(window.m_offlineButton, Qt::LeftButton);
    window.openMePage();
    m_fx->service->clearRequests();

    typeName(window, QStringLiteral("夜行人"));
    QCOMPARE(QSettings().value(QStringLiteral("player/name")).toString(), QStringLiteral("夜行人"));
    QCOMPARE(playerDisplayName(), QStringLiteral("夜行人"));
    QCOMPARE(window.m_heroName->text(), QStringLiteral("夜行人"));
    // The avatar shows the first character of the new name.
    QCOMPARE(window.m_heroAvatar->text(), QStringLiteral("夜"));
    QTest::qWait(100);
    QCOMPARE(requestsTo(*m_fx->service, QStringLiteral("/api/me"), "PATCH"), 0);

    // A later login replaces it with the account's nickname.
    window.m_community->clearToken();
    // The account's nickname differs from the name just typed, so the final check can only pass if
    // the login replaced it.
    m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    QCOMPARE(playerDisplayName(), QStringLiteral("阿丽"));
}

void TestNickname::unchangedNameSendsNothing()
{
    MainWindow window;
    QVERIFY(m_fx->showSignedInMePage(window, QStringLiteral("alice"), QStringLiteral("阿丽")) > 0);
    m_fx->service->clearRequests();
    // The comparison with the current name comes after trimming, so added spaces alone are no
    // change and the edit ends without a request or a box.
    typeName(window, QStringLiteral(" 阿丽 "));
    QTest::qWait(150);
    QCOMPARE(requestsTo(*m_fx->service, QStringLiteral("/api/me"), "PATCH"), 0);
    QCOMPARE(m_fx->responder.boxes().size(), 0);
}

LOOMERY_TEST_MAIN(TestNickname)
#include "tst_nickname.moc"
