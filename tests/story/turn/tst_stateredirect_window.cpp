#include "support/testenv.h"
#include "turnwindow.h"

using namespace turnwindow;

// The story-state request that the window sends through its own network
// manager carries the relay's application token: a redirect is followed
// within the relay only, and one to another address fails the attempt.
class StateRedirectWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(f.start()); }
    void cleanup() { f.stop(); }

    void redirectsStayWithTheRelay_data();
    void redirectsStayWithTheRelay();

private:
    Fixture f;
};

void StateRedirectWindowTest::redirectsStayWithTheRelay_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("within");
    QTest::newRow("elsewhere") << 302 << false;
    QTest::newRow("elsewhere, 307") << 307 << false;
    QTest::newRow("within the relay") << 307 << true;
}

void StateRedirectWindowTest::redirectsStayWithTheRelay()
{
    QFETCH(int, status);
    QFETCH(bool, within);
    MainWindow &w = *f.window;
    f.playedStory();
    FakeHttpServer elsewhere;
    QVERIFY(elsewhere.listen());

    FakeHttpServer::ScriptedReply redirect;
    redirect.status = status;
    redirect.headers = {{"Location", (within ? f.relay->completionsUrl()
                                             : elsewhere.baseUrl() + QLatin1String(FakeRelay::Path)).toUtf8()}};
    // Every attempt is redirected (one first try and three retries).
    for (int attempt = 0; attempt < (within ? 1 : 4); ++attempt)
        f.relay->scriptOnce("POST", QLatin1String(FakeRelay::Path), redirect);
    w.requestStoryState();
    QVERIFY(w.m_stateInFlight);
    QVERIFY(f.waitIdle(20000));
    QTest::qWait(100);

    QCOMPARE(elsewhere.requestCount(), 0);
    QCOMPARE(w.m_stateFailed, !within);
    QCOMPARE(f.stateRequests().size(), within ? 2 : 4);
    // Followed, the request still carried the token (the relay refuses one
    // without it) and its answer was applied and stored.
    if (within)
        QCOMPARE(f.stateRequests().last().header("x-app-token"), kToken);
    QCOMPARE(f.row().stateJson.isEmpty(), !within);
    QVERIFY(f.modals.isEmpty());
}

LOOMERY_TEST_MAIN(StateRedirectWindowTest)
#include "tst_stateredirect_window.moc"
