// The community client in use against the fake community service's model:
// a session from registration to logout, records read from the service's own
// answers, and media that make the round trip through uploads and downloads.

#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "services/communityclient.h"
#include "support/callbackoutcome.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QNetworkAccessManager>

namespace {


// Runs one operation and waits for its answer.
template<typename Call>
Outcome run(Call call)
{
    // The callback writes into this local through a reference while qWaitFor keeps the event loop
    // turning. The network answer arrives through that loop, so the tests can be written as plain
    // steps in order.
    Outcome out;
    call(out);
    // After ten seconds without an answer the error says so, and the QVERIFY2 in the calling test
    // prints it. An operation that never calls back thus ends the test instead of hanging it.
    if (!QTest::qWaitFor([&] { return out.calls > 0; }, 10000))
        out.error = QStringLiteral("(no answer)");
    return out;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test, so every test gets its own service and
// network manager. Users, posts and recorded requests from one test are not seen by the next.
class TestCommunitySession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sessionFromRegistrationToLogout();
    void recordsFromTheServiceAnswers();
    void filesAndMediaRoundTrip();

private:
    // This store lives as long as the test object and so outlasts a single test. That is why
    // init() removes the token key from it.
    platform::MemoryCredentialStore m_store;
    // Owned by hand: created in init() and deleted in cleanup(). The clients borrow the manager
    // and are locals of the tests, so they are gone before it is deleted.
    FakeCommunityService *m_service = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
};

void TestCommunitySession::init()
{
    testenv::clearSettings();
    // The logout test reads the token key from m_store directly, which works because this instance
    // has been put in place of the usual one.
    platform::CredentialStore::setInstanceForTesting(&m_store);
    m_store.remove(QStringLiteral("community/token"));
    m_service = new FakeCommunityService;
    QVERIFY(m_service->listen());
    // The address comes from the service that has just started listening, so this step follows
    // listen(). cleanup() unsets the variable again.
    qputenv("QUILLHOLLOW_COMMUNITY_URL", m_service->baseUrl().toUtf8());
    m_manager = new QNetworkAccessManager;
}

void TestCommunitySession::cleanup()
{
    // The manager goes before the service, so no request of its own is left pointing at a server
    // that has been destroyed.
    delete m_manager;
    delete m_service;
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
    // Takes the pointer to m_store back, so nothing refers to it once the test object is gone.
    platform::CredentialStore::setInstanceForTesting(nullptr);
}

void TestCommunitySession::sessionFromRegistrationToLogout()
{
    CommunityClient client(m_manager);
    client.setToken(QStringLiteral("stale-token"));  // never sent by register or login

    Outcome reg = run([&](Outcome &o) { client.registerUser("reader", "secret-1", "读者", jsonInto(o)); });
    QVERIFY2(reg.ok, qPrintable(reg.error));

    Outcome login = run([&](Outcome &o) { client.login("reader", "secret-1", jsonInto(o)); });
    QVERIFY2(login.ok, qPrintable(login.error));
    // Only the registration and the login have been recorded so far, which makes this the moment
    // to check for the header. Further down, requests carry a token and the loop would fail.
    for (const FakeHttpServer::RecordedRequest &request : m_service->requests())
        QVERIFY2(request.header("authorization").isEmpty(), qPrintable(request.path));
    const QString token = login.object.value("token").toString();
    QVERIFY(!token.isEmpty());
    QCOMPARE(CommunityClient::userFromJson(login.object.value("user").toObject()).nickname, QStringLiteral("读者"));

    client.setToken(token);
    Outcome me = run([&](Outcome &o) { client.fetchMe(jsonInto(o)); });
    QVERIFY2(me.ok, qPrintable(me.error));
    const CommunityUser user = CommunityClient::userFromJson(me.object.value("user").toObject());
    QCOMPARE(user.id, m_service->userIdOf("reader"));
    QCOMPARE(user.username, QStringLiteral("reader"));

    // The new name contains markup and must reach the service's model unchanged, so the client
    // neither strips nor escapes it on the way out.
    Outcome renamed = run([&](Outcome &o) { client.updateNickname("<i>新名</i>", jsonInto(o)); });
    QVERIFY2(renamed.ok, qPrintable(renamed.error));
    QCOMPARE(m_service->nickname(user.id), QStringLiteral("<i>新名</i>"));

    // The service ends the session: the /api/me text callers look for.
    m_service->revokeTokens(user.id);
    Outcome expired = run([&](Outcome &o) { client.fetchMe(jsonInto(o)); });
    QVERIFY(!expired.ok);
    // The text is compared exactly because callers recognise an ended session by it; rewording it
    // in the client would break them.
    QCOMPARE(expired.error, QStringLiteral("登录已失效，请重新登录"));
    QVERIFY(client.hasToken());  // forgetting it is the caller's decision

    // The previous token was revoked above, so the logout needs a new one to be answered as a live
    // session.
    client.setToken(m_service->loginToken(user.id));
    Outcome logout = run([&](Outcome &o) { client.logout(jsonInto(o)); });
    QVERIFY2(logout.ok, qPrintable(logout.error));
    QVERIFY(!client.hasToken());
    // A missing key and an empty text compare equal here, so the check is that no usable token
    // remains after the logout.
    QCOMPARE(m_store.read(QStringLiteral("community/token")), QString());
}

void TestCommunitySession::recordsFromTheServiceAnswers()
{
    const int author = m_service->addUser("author", "pw", "<b>作者</b>");
    const int reader = m_service->addUser("reader", "pw", "读者");
    // The length is given because these are raw bytes: 8 of PNG signature and 12 of "fake-picture"
    // make 20.
    const QByteArray picture("\x89PNG\r\n\x1a\nfake-picture", 20);
    const int post = m_service->addPost(author, "<script>alert(1)</script>", "正文 & <b>粗</b>", "work", "悬疑", picture);
    m_service->setFollow(reader, author, true);
    m_service->setLike(reader, post, true);

    CommunityClient client(m_manager);
    client.setToken(m_service->loginToken(reader));

    Outcome feed = run([&](Outcome &o) { client.fetchPosts(true, false, jsonInto(o)); });
    QVERIFY2(feed.ok, qPrintable(feed.error));
    const QJsonArray posts = feed.object.value("posts").toArray();
    QCOMPARE(posts.size(), 1);
    // The flags in this record depend on who asks. The client holds the reader's token, so "liked"
    // and "following" reflect the like and the follow set up above.
    const CommunityPost p = CommunityClient::postFromJson(posts.first().toObject());
    QCOMPARE(p.id, post);
    QCOMPARE(p.authorId, author);
    QCOMPARE(p.author, QStringLiteral("<b>作者</b>"));
    QCOMPARE(p.title, QStringLiteral("<script>alert(1)</script>"));
    QCOMPARE(p.body, QStringLiteral("正文 & <b>粗</b>"));
    QCOMPARE(p.kind, QStringLiteral("work"));
    QVERIFY(p.hasImage);
    QVERIFY(p.liked);
    QCOMPARE(p.likes, 1);
    QVERIFY(p.following);
    QVERIFY(!p.createdAt.isEmpty());

    // The feed tells only that there is an image; the bytes are fetched separately by post id and
    // must equal what was stored.
    Outcome image = run([&](Outcome &o) { client.fetchPostImage(post, mediaInto(o)); });
    QVERIFY2(image.ok, qPrintable(image.error));
    QCOMPARE(image.bytes, picture);

    // The profile counts whom the author follows; the search hit says whether
    // the viewer follows them. One key, two meanings.
    Outcome profile = run([&](Outcome &o) { client.fetchUserProfile(author, jsonInto(o)); });
    QVERIFY2(profile.ok, qPrintable(profile.error));
    const CommunityUser shown = CommunityClient::userFromJson(profile.object.value("user").toObject());
    QCOMPARE(shown.id, author);
    // The reader follows the author and the author follows no one, so followers is 1 and
    // followingCount is 0. Swapping the two directions would fail both lines.
    QCOMPARE(shown.followers, 1);
    QCOMPARE(shown.followingCount, 0);
    QVERIFY(shown.isFollowing);
    QVERIFY(!shown.isSelf);

    // The search text has a space on either side and the stored nickname wraps the same word in
    // tags, yet the author must be found.
    Outcome search = run([&](Outcome &o) { client.searchCommunity(" 作者 ", jsonInto(o)); });
    QVERIFY2(search.ok, qPrintable(search.error));
    const QJsonArray users = search.object.value("users").toArray();
    QCOMPARE(users.size(), 1);
    const CommunityUser hit = CommunityClient::userFromJson(users.first().toObject());
    QCOMPARE(hit.id, author);
    // In a search hit "following" is a flag, so it lands here and the count below stays 0. In the
    // profile above the same key was a number.
    QVERIFY(hit.following);
    QCOMPARE(hit.followingCount, 0);
}

void TestCommunitySession::filesAndMediaRoundTrip()
{
    const int me = m_service->addUser("me", "pw", "我");
    const int peer = m_service->addUser("peer", "pw", "朋友");
    const int group = m_service->createGroup(me, "读书会", {peer});
    CommunityClient client(m_manager);
    client.setToken(m_service->loginToken(me));

    // The service only ever learns the file's own name.
    const QByteArray file("\x00\x01 binary \r\n\xff", 13);
    Outcome sent = run([&](Outcome &o) {
        // A Windows path with a space and a non-ASCII name: just the part after the last backslash
        // may arrive as the file name.
        client.sendMessageFile(peer, "C:\\Users\\me\\Documents\\图 1.png", "image/png", file, jsonInto(o));
    });
    QVERIFY2(sent.ok, qPrintable(sent.error));
    // A missing id reads as 0, which the next check refuses, so a malformed answer is not mistaken
    // for a message.
    const int messageId = sent.object.value("message").toObject().value("id").toInt();
    QVERIFY(messageId > 0);
    QCOMPARE(m_service->messageJson(messageId, peer).value("fileName").toString(), QStringLiteral("图 1.png"));

    Outcome media = run([&](Outcome &o) { client.fetchMessageMedia(peer, messageId, mediaInto(o)); });
    QVERIFY2(media.ok, qPrintable(media.error));
    // The content holds a zero byte, a CR LF pair and 0xFF. Equality shows that it was neither cut
    // at the zero nor re-encoded or given other line ends during the upload and download.
    QCOMPARE(media.bytes, file);

    // Forwarding takes two steps: the first trades the message for a token, and the second fetches
    // the media by that token without naming the peer or the message.
    Outcome forward = run([&](Outcome &o) { client.createForwardMedia(peer, messageId, jsonInto(o)); });
    QVERIFY2(forward.ok, qPrintable(forward.error));
    const QString token = forward.object.value("token").toString();
    QVERIFY(!token.isEmpty());
    Outcome forwarded = run([&](Outcome &o) { client.fetchForwardMedia(token, mediaInto(o)); });
    QVERIFY2(forwarded.ok, qPrintable(forwarded.error));
    QCOMPARE(forwarded.bytes, file);

    Outcome groupFile = run([&](Outcome &o) {
        // With forward slashes and parent steps in the path, the stored name must still be the
        // last component alone, "passwd".
        client.sendGroupFile(group, "/home/me/../../etc/passwd", "text/plain", "root:x", jsonInto(o));
    });
    QVERIFY2(groupFile.ok, qPrintable(groupFile.error));
    const int groupMessage = groupFile.object.value("message").toObject().value("id").toInt();
    QCOMPARE(m_service->messageJson(groupMessage, me).value("fileName").toString(), QStringLiteral("passwd"));
    Outcome groupMedia = run([&](Outcome &o) { client.fetchGroupMessageImage(group, groupMessage, mediaInto(o)); });
    QVERIFY2(groupMedia.ok, qPrintable(groupMedia.error));
    QCOMPARE(groupMedia.bytes, QByteArray("root:x"));

    // Someone else's media stays out of reach without the right session.
    client.clearToken();
    // The same call succeeded above with the same ids. Only the session has gone, so the refusal
    // can come from nothing else.
    Outcome anonymous = run([&](Outcome &o) { client.fetchMessageMedia(peer, messageId, mediaInto(o)); });
    QVERIFY(!anonymous.ok);
    QCOMPARE(anonymous.error, QStringLiteral("媒体加载失败"));
}

LOOMERY_TEST_MAIN(TestCommunitySession)
#include "tst_communitysession.moc"
