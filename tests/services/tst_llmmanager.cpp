/*
 * Tests LLMManager, a client that posts chat requests and reports the answer through chunk,
 * finished and failed signals, together with the relay configuration and wire format helpers it
 * shares with non-streamed requests. A typical streaming test queues a scripted reply on a
 * FakeRelay, attaches a SignalLog to the client, sets the endpoint, calls ask() and waits until
 * the log holds an end signal. The reply must be queued and the log attached before ask(), since
 * the log sees only what is emitted after it connects. Several tests then wait a little longer and
 * count the events again, so that a late signal is caught as well. With a blank endpoint the
 * client answers from a local mock, whose text and timing are tested at the end.
 */
#include "fakes/fakerelay.h"
#include "services/llmmanager.h"
#include "services/relayconfig.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>

namespace {

// These literals match the default limits of 20000 ms and 35000 ms. The watchdog tests run with
// 300 ms and still expect these exact words, so the message does not follow the limit in force.
// Changing a default limit or a message means changing them here too.
const QString FirstTimeout = QStringLiteral("请求超时（20 秒没有开始回话）");
const QString NextTimeout = QStringLiteral("请求超时（35 秒没有新内容）");

// Every signal of one client, in order, with the time since the log began.
class SignalLog : public QObject
{
public:
    struct Event
    {
        enum Kind { Chunk, Finished, Failed } kind;
        QString text;
        qint64 atMs;
    };

    // The clock starts here, so a time in the log counts from the construction of the log and not
    // from ask(). Tests that check times create the log just before they ask, which keeps the
    // difference small.
    explicit SignalLog(LLMManager *client)
    {
        clock.start();
        connect(client, &LLMManager::chunk, this, [this](const QString &t) { record(Event::Chunk, t); });
        connect(client, &LLMManager::finished, this, [this](const QString &t) { record(Event::Finished, t); });
        connect(client, &LLMManager::failed, this, [this](const QString &t) { record(Event::Failed, t); });
    }

    QList<Event> events;
    QElapsedTimer clock;
    // Optional hook, called from inside the client's own emission, so a test can act on the client
    // while it is still in the middle of reporting. The argument refers to an element of events,
    // so read what is needed from it before doing anything that could add to or clear the list.
    std::function<void(const Event &)> onEvent;

    QList<Event> of(Event::Kind kind) const
    {
        QList<Event> out;
        for (const Event &e : events)
            if (e.kind == kind)
                out.append(e);
        return out;
    }
    QStringList chunks() const
    {
        QStringList out;
        for (const Event &e : of(Event::Chunk))
            out.append(e.text);
        return out;
    }
    // Counts failures as well as successes, so a test that waits for it stops as soon as the
    // request ends either way, rather than running into the timeout when an expected answer fails.
    int ends() const { return int(of(Event::Finished).size() + of(Event::Failed).size()); }
    // Returns an empty string both when finished carried no text and when finished did not arrive.
    // A test that must tell the two apart also has to look at the events or at failedText().
    QString finishedText() const
    {
        const QList<Event> f = of(Event::Finished);
        return f.isEmpty() ? QString() : f.constFirst().text;
    }
    QString failedText() const
    {
        const QList<Event> f = of(Event::Failed);
        return f.isEmpty() ? QString() : f.constFirst().text;
    }
    // The end signal must be the last one of the request.
    bool endIsLast() const
    {
        return !events.isEmpty() && events.constLast().kind != Event::Chunk && ends() == 1;
    }

private:
    void record(Event::Kind kind, const QString &text)
    {
        // The event is stored before the hook runs. If the hook calls ask() and that emits at
        // once, the new events still land after the one that caused them.
        events.append({kind, text, clock.elapsed()});
        if (onEvent)
            onEvent(events.constLast());
    }
};

// Splits each entry at its first bar into role and content, so "user|a|b" gives the role "user"
// and the content "a|b". Each entry needs a bar.
QList<ChatMessage> historyFrom(const QStringList &pairs)
{
    QList<ChatMessage> history;
    for (const QString &pair : pairs) {
        const qsizetype bar = pair.indexOf(QLatin1Char('|'));
        history.append({pair.left(bar), pair.mid(bar + 1)});
    }
    return history;
}

FakeRelay::RelayScript streamOf(const QStringList &pieces)
{
    FakeRelay::RelayScript script;
    script.pieces = pieces;
    return script;
}

// A port on which nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, calling the test once for each row of that table. A new test therefore has to be
// declared in this section to run at all.
class TestLlmManager : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void relayConfigReadsEnvironmentThenSettings_data();
    void relayConfigReadsEnvironmentThenSettings();
    void nonStreamedWireFormat();
    void nonStreamedAnswerText_data();
    void nonStreamedAnswerText();

    void requestCarriesConfigurationAndHistory_data();
    void requestCarriesConfigurationAndHistory();
    void streamedAnswers_data();
    void streamedAnswers();
    void relayErrorsFailWithoutChunks_data();
    void relayErrorsFailWithoutChunks();
    void rawStreamBodies_data();
    void rawStreamBodies();
    void redirectsStayWithTheRelay_data();
    void redirectsStayWithTheRelay();

    void askDuringStreamDropsTheOldRequest();
    void abortIsSilent();
    void destroyingTheClientMidStreamIsSilent();
    void slotsMayAbortOrAskAgain();

    void watchdogs_data();
    void watchdogs();
    void steadyPiecesKeepTheStreamAlive();
    void endlessStreamEndsAtTheCap_data();
    void endlessStreamEndsAtTheCap();

    void mockReplyTiming();
    void mockReplyQuotesTheStartOfTheUserText_data();
    void mockReplyQuotesTheStartOfTheUserText();
    void mockReplyIsCancelled();
};

// Runs before each test and before each data row. Without it, the variables and settings written
// by one row of the configuration test would leak into the next, and a row marked as unset would
// find old values.
void TestLlmManager::init()
{
    testenv::clearSettings();
    qunsetenv(RelayUrlEnvVar);
    qunsetenv(RelayTokenEnvVar);
    qunsetenv(RelayModelEnvVar);
}

// ---------------------------------------------------------------------------
// Relay configuration and the shared wire format

void TestLlmManager::relayConfigReadsEnvironmentThenSettings_data()
{
    // A dash leaves the value untouched, while an empty or blank string is really written. The two
    // cases differ, because a blank value has to be treated as if it were absent.
    QTest::addColumn<QStringList>("environment");  // url, token, model; "-" = unset
    QTest::addColumn<QStringList>("settings");     // endpoint, token, model; "-" = unset
    QTest::addColumn<QStringList>("expected");

    const QStringList unset{QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
    QTest::newRow("nothing configured")
        << unset << unset << QStringList{QString(), QString(), QStringLiteral("deepseek-chat")};
    QTest::newRow("settings, trimmed")
        << unset
        << QStringList{QStringLiteral(" http://s/v1/chat/completions "), QStringLiteral(" tok-s "), QStringLiteral("m-s")}
        << QStringList{QStringLiteral("http://s/v1/chat/completions"), QStringLiteral("tok-s"), QStringLiteral("m-s")};
    QTest::newRow("environment beats settings")
        << QStringList{QStringLiteral("http://e/v1/chat/completions"), QStringLiteral("tok-e"), QStringLiteral("m-e")}
        << QStringList{QStringLiteral("http://s/v1/chat/completions"), QStringLiteral("tok-s"), QStringLiteral("m-s")}
        << QStringList{QStringLiteral("http://e/v1/chat/completions"), QStringLiteral("tok-e"), QStringLiteral("m-e")};
    // Blank means empty after trimming, and each value falls back by itself. The URL of three
    // spaces gives way to the one in the settings, the empty token to tok-s, and the tab given as
    // model finds nothing in the settings and ends at the default.
    QTest::newRow("blank environment falls back")
        << QStringList{QStringLiteral("   "), QString(), QStringLiteral("\t")}
        << QStringList{QStringLiteral("http://s/x"), QStringLiteral("tok-s"), QStringLiteral("-")}
        << QStringList{QStringLiteral("http://s/x"), QStringLiteral("tok-s"), QStringLiteral("deepseek-chat")};
    // The three values may come from different places in one result: here the endpoint comes from
    // the settings, the token from the environment and the model from the default, because a blank
    // model in the settings is skipped as well.
    QTest::newRow("each value on its own")
        << QStringList{QStringLiteral("-"), QStringLiteral("tok-e"), QStringLiteral("-")}
        << QStringList{QStringLiteral("http://s/x"), QStringLiteral("-"), QStringLiteral("  ")}
        << QStringList{QStringLiteral("http://s/x"), QStringLiteral("tok-e"), QStringLiteral("deepseek-chat")};
}

void TestLlmManager::relayConfigReadsEnvironmentThenSettings()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, settings);
    QFETCH(QStringList, expected);

    // Both arrays keep the order of the data columns, so one index picks the variable, the
    // settings key and the two values that belong together.
    const char *vars[] = {RelayUrlEnvVar, RelayTokenEnvVar, RelayModelEnvVar};
    const char *keys[] = {RelayEndpointKey, RelayTokenKey, RelayModelKey};
    {
        // The inner scope destroys the store before relayConfig() reads the settings, and the
        // QSettings destructor writes out what is still pending.
        QSettings store;
        for (int i = 0; i < 3; ++i) {
            if (environment.at(i) != QLatin1String("-"))
                qputenv(vars[i], environment.at(i).toUtf8());
            if (settings.at(i) != QLatin1String("-"))
                store.setValue(QLatin1String(keys[i]), settings.at(i));
        }
    }

    const RelayConfig config = relayConfig();
    QCOMPARE(config.endpoint, expected.at(0));
    QCOMPARE(config.token, expected.at(1));
    QCOMPARE(config.model, expected.at(2));
    // Only the endpoint decides whether the relay counts as configured. A token alone is not
    // enough, and neither is the model, which is filled in by default in any case.
    QCOMPARE(config.isConfigured(), !expected.at(0).isEmpty());
}

void TestLlmManager::nonStreamedWireFormat()
{
    // The story-state request: system and user message only, no streaming,
    // a token limit, and no event-stream Accept header.
    const QJsonArray messages =
        chatCompletionMessages(QStringLiteral("系统"), {}, QStringLiteral("【最近对话】"));
    const QJsonObject body =
        QJsonDocument::fromJson(chatCompletionBody(QString(), messages, false, 0.2, 2000)).object();
    QCOMPARE(body.value("model").toString(), QStringLiteral("deepseek-chat"));
    // The default of true makes a missing field fail here, so the body has to say false
    // explicitly.
    QCOMPARE(body.value("stream").toBool(true), false);
    QCOMPARE(body.value("temperature").toDouble(), 0.2);
    QCOMPARE(body.value("max_tokens").toInt(), 2000);
    QCOMPARE(body.value("messages").toArray().size(), 2);
    QCOMPARE(body.value("messages")[0]["role"].toString(), QStringLiteral("system"));
    QCOMPARE(body.value("messages")[1]["content"].toString(), QStringLiteral("【最近对话】"));

    // Leaving out the last argument must leave out the field as well, rather than send a zero or a
    // default limit.
    const QJsonObject streamed =
        QJsonDocument::fromJson(chatCompletionBody(QStringLiteral("m"), messages, true, 0.8)).object();
    QVERIFY(!streamed.contains("max_tokens"));

    // The URL and the token are trimmed by the request helper itself. A token that is blank after
    // trimming sends no header at all, as the last check of this test shows.
    const QNetworkRequest plain = chatCompletionRequest(QStringLiteral(" http://h:8788/v1/chat/completions "),
                                                        QStringLiteral(" t "), false);
    QCOMPARE(plain.url(), QUrl(QStringLiteral("http://h:8788/v1/chat/completions")));
    QVERIFY(!plain.hasRawHeader("Accept"));
    QCOMPARE(plain.rawHeader("x-app-token"), QByteArray("t"));
    QVERIFY(!chatCompletionRequest(QStringLiteral("http://h/"), QStringLiteral("  "), true).hasRawHeader("x-app-token"));
}

void TestLlmManager::nonStreamedAnswerText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");

    // The content wins over the older text field when both are filled. It is itself a JSON text
    // here and has to come back as a plain string, with only the outer escaping removed.
    QTest::newRow("message content")
        << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":"{\"act\":2}"},"text":"x"}]})")
        << QStringLiteral("{\"act\":2}");
    QTest::newRow("text when content is empty")
        << QByteArray(R"({"choices":[{"message":{"content":""},"text":"旧式"}]})") << QStringLiteral("旧式");
    QTest::newRow("text without message") << QByteArray(R"({"choices":[{"text":"旧式"}]})") << QStringLiteral("旧式");
    // From here on no answer can be found, and the helper has to report that as an empty string,
    // whether the body is valid JSON of another shape, no JSON at all or empty.
    QTest::newRow("no choices") << QByteArray(R"({"error":"busy"})") << QString();
    QTest::newRow("empty choices") << QByteArray(R"({"choices":[]})") << QString();
    QTest::newRow("not json") << QByteArray("<html>502</html>") << QString();
    QTest::newRow("json array") << QByteArray(R"([{"choices":[]}])") << QString();
    QTest::newRow("empty body") << QByteArray() << QString();
}

void TestLlmManager::nonStreamedAnswerText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(chatCompletionAnswerText(body), text);
}

// ---------------------------------------------------------------------------
// Streaming against the fake relay

void TestLlmManager::requestCarriesConfigurationAndHistory_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("systemPrompt");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QStringList>("history");  // "role|content"
    QTest::addColumn<QString>("sentModel");
    QTest::addColumn<QStringList>("sentMessages");
    QTest::addColumn<QByteArray>("sentToken");  // empty: no header

    QTest::newRow("defaults")
        << QString() << QString() << QString() << QStringList()
        << QStringLiteral("deepseek-chat") << QStringList{QStringLiteral("user|你好")} << QByteArray();
    QTest::newRow("blank token sends no header")
        << QString() << QString() << QStringLiteral("   ") << QStringList()
        << QStringLiteral("deepseek-chat") << QStringList{QStringLiteral("user|你好")} << QByteArray();
    // Shows the order of the messages: the system prompt first, then the history as it was given,
    // then the new question. The token is trimmed and travels as UTF-8 bytes.
    QTest::newRow("everything set")
        << QStringLiteral("story-model") << QStringLiteral("你是旁白。\n不要出戏。") << QStringLiteral("  tok-一  ")
        << QStringList{QStringLiteral("user|开门"), QStringLiteral("assistant|门开了。"), QStringLiteral("user|进去")}
        << QStringLiteral("story-model")
        << QStringList{QStringLiteral("system|你是旁白。\n不要出戏。"), QStringLiteral("user|开门"),
                       QStringLiteral("assistant|门开了。"), QStringLiteral("user|进去"), QStringLiteral("user|你好")}
        << QByteArray("tok-一");
    QTest::newRow("system prompt, no history")
        << QString() << QStringLiteral("把这段话翻译成英文") << QString() << QStringList()
        << QStringLiteral("deepseek-chat")
        << QStringList{QStringLiteral("system|把这段话翻译成英文"), QStringLiteral("user|你好")} << QByteArray();
}

void TestLlmManager::requestCarriesConfigurationAndHistory()
{
    QFETCH(QString, model);
    QFETCH(QString, systemPrompt);
    QFETCH(QString, token);
    QFETCH(QStringList, history);
    QFETCH(QString, sentModel);
    QFETCH(QStringList, sentMessages);
    QFETCH(QByteArray, sentToken);

    FakeRelay relay;
    QVERIFY(relay.listen());
    LLMManager client;
    SignalLog log(&client);
    // The padding around the URL must be removed by the client; the checks on the recorded path
    // below would not hold if it reached the request.
    client.setEndpoint(QStringLiteral("  ") + relay.completionsUrl() + QStringLiteral(" \n"));
    client.setModel(model);
    client.setSystemPrompt(systemPrompt);
    client.setAppToken(token);

    client.ask(historyFrom(history), QStringLiteral("你好"));
    QVERIFY(client.isRunning());
    // No script is queued in this test, so the relay answers with its default text, which the next
    // line compares.
    QTRY_COMPARE(log.ends(), 1);
    QCOMPARE(log.finishedText(), QString::fromUtf8(FakeRelay::DefaultStreamText));
    QVERIFY(!client.isRunning());

    QCOMPARE(relay.requestCount(), 1);
    const FakeHttpServer::RecordedRequest request = relay.lastRequest();
    QCOMPARE(request.verb, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/v1/chat/completions"));
    QVERIFY(request.header("content-type").startsWith("application/json"));
    QCOMPARE(request.header("accept"), QByteArray("text/event-stream"));
    // Asks for the presence of the header separately, because comparing the value alone would not
    // tell a missing header from one that is sent empty.
    QCOMPARE(request.headers.contains("x-app-token"), !sentToken.isEmpty());
    QCOMPARE(request.header("x-app-token"), sentToken);

    const QJsonObject body = request.json();
    // Compact: the bytes sent are exactly the compact form of what they hold.
    QCOMPARE(request.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // QJsonObject returns its keys sorted, so this compares the whole set of fields. An additional
    // one, such as a token limit, would fail the test.
    QCOMPARE(body.keys(), (QStringList{"messages", "model", "stream", "temperature"}));
    QCOMPARE(body.value("model").toString(), sentModel);
    QCOMPARE(body.value("stream").toBool(), true);
    QCOMPARE(body.value("temperature").toDouble(), 0.8);
    QStringList messages;
    for (const QJsonValue &m : body.value("messages").toArray()) {
        QCOMPARE(m.toObject().keys(), (QStringList{"content", "role"}));
        messages.append(m["role"].toString() + QLatin1Char('|') + m["content"].toString());
    }
    QCOMPARE(messages, sentMessages);

    // The system prompt stays for the next ask.
    client.ask({}, QStringLiteral("再来"));
    QTRY_COMPARE(log.ends(), 2);
    const QJsonArray again = relay.lastRequest().json().value("messages").toArray();
    // The second ask passes no history, and the client must not add the first question or its
    // answer by itself. What remains is the user message, preceded by the system prompt if there
    // is one.
    QCOMPARE(again.size(), systemPrompt.isEmpty() ? 1 : 2);
    QCOMPARE(again.last()["content"].toString(), QStringLiteral("再来"));
}

void TestLlmManager::streamedAnswers_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<int>("done");
    QTest::addColumn<bool>("roleOnlyFirst");
    QTest::addColumn<int>("splitEvery");
    QTest::addColumn<bool>("noFinalLineFeed");

    // The Chinese characters take three UTF-8 bytes each and the moon takes four, so the rows that
    // split the body cut through characters as well as lines. The line feed inside the third piece
    // is escaped in JSON and must not be taken for the end of a line.
    const QStringList pieces{QStringLiteral("【旁白】"), QStringLiteral("雨停了，"), QStringLiteral("灯🌙还亮着。\n"),
                             QStringLiteral("【林夏】“你来了。”")};
    using RS = FakeRelay::RelayScript;
    QTest::newRow("lf, done") << pieces << false << int(RS::DonePlain) << true << 0 << false;
    QTest::newRow("crlf") << pieces << true << int(RS::DonePlain) << true << 0 << false;
    QTest::newRow("done without space") << pieces << false << int(RS::DoneNoSpace) << true << 0 << false;
    QTest::newRow("no role-only first delta") << pieces << false << int(RS::DonePlain) << false << 0 << false;
    // A stream that closes without the end mark still counts as a complete answer, so finished is
    // expected here and not failed.
    QTest::newRow("no done") << pieces << false << int(RS::DoneNone) << true << 0 << false;
    QTest::newRow("split every byte") << pieces << false << int(RS::DonePlain) << true << 1 << false;
    QTest::newRow("split every 7 bytes, crlf") << pieces << true << int(RS::DonePlain) << true << 7 << false;
    QTest::newRow("done line without lf") << pieces << false << int(RS::DonePlain) << true << 0 << true;
    QTest::newRow("finish event without lf, no done") << pieces << false << int(RS::DoneNone) << true << 0 << true;
    QTest::newRow("done without lf, crlf, split") << pieces << true << int(RS::DonePlain) << true << 5 << true;
    QTest::newRow("one piece") << QStringList{QStringLiteral("好")} << false << int(RS::DonePlain) << true << 0 << false;
    // With no pieces at all, the only event is a single finished with an empty text.
    QTest::newRow("empty answer") << QStringList() << false << int(RS::DonePlain) << true << 0 << false;
}

void TestLlmManager::streamedAnswers()
{
    QFETCH(QStringList, pieces);
    QFETCH(bool, crlf);
    QFETCH(int, done);
    QFETCH(bool, roleOnlyFirst);
    QFETCH(int, splitEvery);
    QFETCH(bool, noFinalLineFeed);

    FakeRelay relay;
    QVERIFY(relay.listen());
    FakeRelay::RelayScript script = streamOf(pieces);
    script.crlf = crlf;
    // The column holds a plain int, so the value is turned back into the enum here.
    script.done = FakeRelay::RelayScript::Done(done);
    script.roleOnlyFirst = roleOnlyFirst;
    script.splitEvery = splitEvery;
    script.noFinalLineFeed = noFinalLineFeed;
    relay.enqueue(script);

    LLMManager client;
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());
    client.ask({}, QStringLiteral("继续"));
    QTRY_COMPARE(log.ends(), 1);

    QCOMPARE(log.chunks(), pieces);
    QVERIFY(log.of(SignalLog::Event::Failed).isEmpty());
    QCOMPARE(log.finishedText(), pieces.join(QString()));
    QVERIFY(log.endIsLast());
    QVERIFY(!client.isRunning());

    // Nothing trails the end (a second end mark, the transfer's own end).
    QTest::qWait(200);
    // One chunk for each piece plus the end: the table's four pieces make five events. Neither the
    // role-only delta nor the finish event may show up as a chunk.
    QCOMPARE(log.events.size(), pieces.size() + 1);
}

void TestLlmManager::relayErrorsFailWithoutChunks_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("requiredToken");
    QTest::addColumn<QString>("endpoint");  // empty: the relay's

    QTest::newRow("500") << 500 << QByteArray() << QString();
    // The minus sign is a marker for the test below: it sends status 500 through a reply whose
    // body is a well-formed event stream. The client has to go by the status, or it would report
    // the text in the body.
    QTest::newRow("500 with an event stream") << -500 << QByteArray() << QString();
    QTest::newRow("502") << 502 << QByteArray() << QString();
    QTest::newRow("wrong token (401)") << 200 << QByteArray("right") << QString();
    QTest::newRow("wrong path (404)") << 200 << QByteArray() << QStringLiteral("/v1/other");
    // The status of 200 in this and the other rows without an error code belongs to a script that
    // should not be reached. If its text appeared, the failure under test would not have happened.
    QTest::newRow("connection refused") << 200 << QByteArray()
                                        << QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(closedPort());
    QTest::newRow("unsupported scheme") << 200 << QByteArray() << QStringLiteral("gopher://127.0.0.1/x");
    QTest::newRow("not a url") << 200 << QByteArray() << QStringLiteral("::: no url :::");
}

void TestLlmManager::relayErrorsFailWithoutChunks()
{
    QFETCH(int, status);
    QFETCH(QByteArray, requiredToken);
    QFETCH(QString, endpoint);

    FakeRelay relay;
    QVERIFY(relay.listen());
    relay.setRequiredToken(requiredToken);
    if (status < 0) {
        // An error status whose body still looks like an answer.
        FakeHttpServer::ScriptedReply reply;
        reply.status = -status;
        reply.headers = {{"Content-Type", "text/event-stream"}};
        reply.body = "data: {\"choices\":[{\"delta\":{\"content\":\"不该\"}}]}\n\ndata: [DONE]\n\n";
        relay.scriptOnce("POST", QLatin1String(FakeRelay::Path), reply);
    } else {
        FakeRelay::RelayScript script = streamOf({QStringLiteral("不该"), QStringLiteral("出现")});
        script.status = status;
        relay.enqueue(script);
    }

    LLMManager client;
    SignalLog log(&client);
    if (endpoint.isEmpty())
        client.setEndpoint(relay.completionsUrl());
    else if (endpoint.startsWith(QLatin1Char('/')))
        client.setEndpoint(relay.baseUrl() + endpoint);
    else
        client.setEndpoint(endpoint);
    // Sent in each row, but only the row that requires the token "right" depends on it.
    client.setAppToken(QStringLiteral("wrong"));
    client.ask({}, QStringLiteral("你好"));
    QTRY_COMPARE(log.ends(), 1);

    QVERIFY(log.chunks().isEmpty());
    QVERIFY(log.of(SignalLog::Event::Finished).isEmpty());
    // Failures that come before a connection exists, such as the unsupported scheme or the text
    // that is no URL, must also arrive as one failed signal with a reason. Otherwise the caller
    // would wait without an end.
    QVERIFY(!log.failedText().isEmpty());
    QVERIFY(!client.isRunning());
    QTest::qWait(100);
    QCOMPARE(log.events.size(), 1);
}

void TestLlmManager::redirectsStayWithTheRelay_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("target");  // "elsewhere", "other name" (same port) or "relay"
    QTest::addColumn<bool>("followed");

    QTest::newRow("another port") << 307 << "elsewhere" << false;
    QTest::newRow("another port, 302") << 302 << "elsewhere" << false;
    // Same port but a different host name in the URL. The client has to treat this as another
    // place, even though the name leads back to the same machine.
    QTest::newRow("another host name") << 307 << "other name" << false;
    QTest::newRow("within the relay") << 307 << "relay" << true;
}

void TestLlmManager::redirectsStayWithTheRelay()
{
    QFETCH(int, status);
    QFETCH(QString, target);
    QFETCH(bool, followed);

    FakeRelay relay;
    FakeHttpServer elsewhere;
    QVERIFY(relay.listen());
    QVERIFY(elsewhere.listen());
    relay.setRequiredToken("app-secret");
    QString location = relay.completionsUrl();
    if (target == QLatin1String("elsewhere"))
        location = elsewhere.baseUrl() + QLatin1String(FakeRelay::Path);
    else if (target == QLatin1String("other name"))
        location = QStringLiteral("http://localhost:%1%2").arg(relay.port()).arg(QLatin1String(FakeRelay::Path));
    FakeHttpServer::ScriptedReply redirect;
    redirect.status = status;
    redirect.headers = {{"Location", location.toUtf8()}, {"Content-Type", "text/event-stream"}};
    // A body that reads like an answer, which must never be taken for one.
    redirect.body = "data: {\"choices\":[{\"delta\":{\"content\":\"不该\"}}]}\n\ndata: [DONE]\n\n";
    // The first request gets the redirect and the second, if one is made, the queued stream. The
    // order of the texts in the log thus shows which reply was used.
    relay.scriptOnce("POST", QLatin1String(FakeRelay::Path), redirect);
    relay.enqueue(streamOf({QStringLiteral("接着"), QStringLiteral("说")}));

    LLMManager client;
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());
    client.setAppToken(QStringLiteral("app-secret"));
    client.ask({}, QStringLiteral("你好"));
    QTRY_COMPARE(log.ends(), 1);
    QTest::qWait(100);

    // Checked after the extra wait, so that a connection made late would be counted too. A request
    // there would carry the app token and the conversation to another server.
    QCOMPARE(elsewhere.requestCount(), 0);
    if (followed) {
        QCOMPARE(log.finishedText(), QStringLiteral("接着说"));
        QCOMPARE(relay.requestCount(), 2);
        QCOMPARE(relay.lastRequest().header("x-app-token"), QByteArray("app-secret"));
    } else {
        QVERIFY(log.chunks().isEmpty());
        QVERIFY(log.of(SignalLog::Event::Finished).isEmpty());
        QVERIFY(!log.failedText().isEmpty());
        QCOMPARE(relay.requestCount(), 1);
    }
    // A followed redirect gives two chunks and finished, three events in all. A refused one gives
    // a single failed.
    QCOMPARE(log.events.size(), followed ? 3 : 1);
    QVERIFY(!client.isRunning());
}

void TestLlmManager::rawStreamBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("splitEvery");
    QTest::addColumn<QString>("answer");

    // Builds one data line without its line end, so each row can choose how, or whether, the line
    // is closed.
    auto line = [](const char *content) {
        return QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"") + content + "\"}}]}";
    };
    const QByteArray good = line("好") + "\n";

    // The relay closes the stream right after a last line without its line feed.
    QTest::newRow("last data line without lf")
        << line("一") + "\n\n" + line("二") << 0 << QStringLiteral("一二");
    QTest::newRow("last data line without lf, split")
        << line("一") + "\n\n" + line("二") << 3 << QStringLiteral("一二");
    // The last line ends in a carriage return without the line feed. That character must not keep
    // the JSON before it from being read once the stream closes.
    QTest::newRow("last data line without lf, crlf")
        << line("一") + "\r\n\r\n" + line("二") + "\r" << 4 << QStringLiteral("一二");
    QTest::newRow("done without lf") << line("一") + "\n" + "data: [DONE]" << 0 << QStringLiteral("一");
    // Four bytes are cut off the closing brackets, so the second character is complete in the
    // bytes but the JSON is not. Such a line adds nothing, and the answer ends normally with what
    // came before.
    QTest::newRow("cut json at the end") << line("一") + "\n" + line("二").chopped(4) << 0 << QStringLiteral("一");

    // Whatever arrives, the answer ends once and nothing breaks.
    QTest::newRow("html page") << QByteArray("<html><body>Bad gateway</body></html>") << 0 << QString();
    QTest::newRow("plain json object") << QByteArray(R"({"choices":[{"message":{"content":"x"}}]})") << 0 << QString();
    // QByteArrayLiteral keeps the zero byte inside the text, where conversion from a plain C
    // string would stop. Lines that do not parse or hold another type, such as an array as
    // content, are skipped one by one, and the good line between them still counts.
    QTest::newRow("garbage data lines")
        << QByteArrayLiteral("data: {{{{\ndata: null\ndata: {\"choices\":7}\ndata: \xff\xfe\x00\x01\n") + good
               + "data: {\"choices\":[{\"delta\":{\"content\":[1,2]}}]}\ndata: [DONE]\n"
        << 5 << QStringLiteral("好");
    QTest::newRow("binary noise") << QByteArray(4096, '\0') + QByteArray(4096, '\xff') << 0 << QString();
    // A single line of more than 9 MiB is dropped as a whole, although it is valid. Reading has to
    // pick up again at the next line feed, or the good line after it would be lost.
    QTest::newRow("gigantic line")
        << "data: {\"choices\":[{\"delta\":{\"content\":\"" + QByteArray(9 * 1024 * 1024, 'x') + "\"}}]}\n" + good
               + "data: [DONE]\n"
        << 0 << QStringLiteral("好");
    QTest::newRow("gigantic line without end")
        << good + "data: {\"choices\":[{\"delta\":{\"content\":\"" + QByteArray(9 * 1024 * 1024, 'y')
        << 0 << QStringLiteral("好");
}

void TestLlmManager::rawStreamBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, splitEvery);
    QFETCH(QString, answer);

    FakeRelay relay;
    QVERIFY(relay.listen());
    FakeRelay::RelayScript script;
    script.rawBody = body;
    script.splitEvery = splitEvery;
    relay.enqueue(script);

    LLMManager client;
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());
    client.ask({}, QStringLiteral("你好"));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends(), 1, 15000);
    QCOMPARE(log.chunks().join(QString()), answer);
    // For rows that expect no text, this is also met when the request ends in failed, because
    // finishedText() is empty then. The checks on the end only ask for exactly one end signal in
    // last place.
    QCOMPARE(log.finishedText(), answer);
    QVERIFY(log.endIsLast());
    QTest::qWait(100);
    QCOMPARE(log.ends(), 1);
}

// ---------------------------------------------------------------------------
// Superseding, aborting, destroying, and slots that act on the client

void TestLlmManager::askDuringStreamDropsTheOldRequest()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    FakeRelay::RelayScript stalled = streamOf({QStringLiteral("旧一"), QStringLiteral("旧二")});
    // The old stream sends its first piece and then hangs, so it is certain to be still open when
    // the second ask comes.
    stalled.stallAfterPieces = 1;
    relay.enqueue(stalled);
    FakeRelay::RelayScript fresh = streamOf({QStringLiteral("新一"), QStringLiteral("新二")});
    fresh.pieceDelayMs = 30;
    relay.enqueue(fresh);

    LLMManager client;
    client.setWatchdogLimits(400, 400);
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());
    client.ask({}, QStringLiteral("第一次"));
    QTRY_COMPARE(log.chunks().size(), 1);

    client.ask({}, QStringLiteral("第二次"));
    QVERIFY(client.isRunning());
    QTRY_COMPARE(log.ends(), 1);
    QCOMPARE(log.chunks(), (QStringList{QStringLiteral("旧一"), QStringLiteral("新一"), QStringLiteral("新二")}));
    QCOMPARE(log.finishedText(), QStringLiteral("新一新二"));

    // The old request's watchdog is gone with it.
    QTest::qWait(600);
    // One old chunk, two new ones and one finished. A leftover watchdog of the first request would
    // have added a failed signal within the 600 ms, as its limit is 400 ms.
    QCOMPARE(log.events.size(), 4);
    QCOMPARE(relay.requestCount(), 2);
    QCOMPARE(relay.requests().at(1).json().value("messages")[0]["content"].toString(), QStringLiteral("第二次"));
}

void TestLlmManager::abortIsSilent()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    FakeRelay::RelayScript stalled = streamOf({QStringLiteral("一"), QStringLiteral("二")});
    stalled.stallAfterPieces = 1;
    relay.enqueue(stalled);
    FakeRelay::RelayScript late = streamOf({QStringLiteral("迟")});
    late.delayMs = 300;
    relay.enqueue(late);

    LLMManager client;
    client.setWatchdogLimits(200, 200);
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());

    // While streaming.
    client.ask({}, QStringLiteral("甲"));
    QTRY_COMPARE(log.chunks().size(), 1);
    client.abort();
    QVERIFY(!client.isRunning());
    // While waiting for the first piece.
    client.ask({}, QStringLiteral("乙"));
    // Waits until the relay has received the request, so that abort() hits one that is really
    // under way and not one still waiting to be sent.
    QTRY_COMPARE(relay.requestCount(), 2);
    client.abort();
    QVERIFY(!client.isRunning());
    client.abort();  // idle: nothing happens

    QTest::qWait(700);  // past both watchdogs and the late answer
    // The one event is the chunk received before the first abort. The 700 ms cover the 200 ms
    // watchdogs and the answer delayed by 300 ms.
    QCOMPARE(log.events.size(), 1);
}

void TestLlmManager::destroyingTheClientMidStreamIsSilent()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    FakeRelay::RelayScript stalled = streamOf({QStringLiteral("一"), QStringLiteral("二")});
    stalled.stallAfterPieces = 1;
    relay.enqueue(stalled);

    auto *client = new LLMManager;
    client->setWatchdogLimits(200, 200);
    int events = 0;
    // The receiver outlives the client, so a signal sent from the destructor or during the
    // teardown would still be counted.
    QObject receiver;
    connect(client, &LLMManager::chunk, &receiver, [&] { ++events; });
    connect(client, &LLMManager::finished, &receiver, [&] { ++events; });
    connect(client, &LLMManager::failed, &receiver, [&] { ++events; });
    client->setEndpoint(relay.completionsUrl());
    client->ask({}, QStringLiteral("你好"));
    QTRY_COMPARE(events, 1);
    delete client;
    QTest::qWait(400);
    QCOMPARE(events, 1);
}

void TestLlmManager::slotsMayAbortOrAskAgain()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    LLMManager client;
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());

    // abort() from the first chunk: the pieces that came in the same read
    // and the end mark are not reported.
    relay.enqueue(streamOf({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
    // The hook runs inside the emission of chunk, so the client must notice after each signal that
    // its request is gone before it goes on with the rest of the data.
    log.onEvent = [&](const SignalLog::Event &e) {
        if (e.kind == SignalLog::Event::Chunk)
            client.abort();
    };
    client.ask({}, QStringLiteral("甲"));
    QTRY_COMPARE(log.events.size(), 1);
    QTest::qWait(200);
    QCOMPARE(log.events.size(), 1);

    // ask() from finished and from failed (a retry): each new request runs
    // to its own end, and nothing of the old one follows.
    log.events.clear();
    FakeRelay::RelayScript broken = streamOf({QStringLiteral("坏")});
    broken.status = 500;
    relay.enqueue(streamOf({QStringLiteral("初稿")}));
    relay.enqueue(broken);
    relay.enqueue(streamOf({QStringLiteral("重写")}));
    // Counts ends, not chunks, and stops at the third. The first end (finished) asks again and
    // meets the status 500, the second (failed) asks again and gets the rewritten text, and the
    // third asks no more. That makes two chunks and three ends, five events.
    int asks = 0;
    log.onEvent = [&](const SignalLog::Event &e) {
        if (e.kind != SignalLog::Event::Chunk && ++asks < 3)
            client.ask({}, QStringLiteral("再问"));
    };
    client.ask({}, QStringLiteral("乙"));
    QTRY_COMPARE(log.ends(), 3);
    QTest::qWait(200);
    QCOMPARE(log.events.size(), 5);
    QCOMPARE(log.events.at(0).text, QStringLiteral("初稿"));
    QCOMPARE(log.events.at(1).kind, SignalLog::Event::Finished);
    QCOMPARE(log.events.at(1).text, QStringLiteral("初稿"));
    QCOMPARE(log.events.at(2).kind, SignalLog::Event::Failed);
    QCOMPARE(log.events.at(3).text, QStringLiteral("重写"));
    QCOMPARE(log.events.at(4).kind, SignalLog::Event::Finished);
    QCOMPARE(log.events.at(4).text, QStringLiteral("重写"));
}

// ---------------------------------------------------------------------------
// Watchdogs (limits shortened; the texts are those of the real limits)

void TestLlmManager::watchdogs_data()
{
    QTest::addColumn<QByteArrayList>("chunks");  // raw body pieces
    QTest::addColumn<int>("chunkDelayMs");
    QTest::addColumn<int>("stallAfterChunks");
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("reason");

    const QByteArray role = "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\n\n";
    const QByteArray empty = "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n\n";
    const QByteArray comment = ": ping\n\n";
    const QByteArray piece = "data: {\"choices\":[{\"delta\":{\"content\":\"字\"}}]}\n\n";

    // A stall after 0 chunks holds back the whole body, and -1 in the rows below means no stall.
    // In the next row the role delta arrives but the piece is held back, so the first limit still
    // applies.
    QTest::newRow("nothing at all") << QByteArrayList{role} << 0 << 0 << QStringList() << FirstTimeout;
    QTest::newRow("role only, then silence") << QByteArrayList{role, piece} << 0 << 1 << QStringList() << FirstTimeout;
    // Ten fillers 100 ms apart last about three times the 300 ms limit. If an empty delta or a
    // comment restarted the timer, the stream would run to its end and no timeout would come.
    QTest::newRow("empty deltas and comments keep coming")
        << QByteArrayList{role, empty, comment, empty, comment, empty, comment, empty, comment, empty}
        << 100 << -1 << QStringList() << FirstTimeout;
    QTest::newRow("silence after a piece")
        << QByteArrayList{role, piece, piece} << 0 << 2 << QStringList{QStringLiteral("字")} << NextTimeout;
    // The first piece switches the client to the second limit, and the fillers after it must not
    // extend that one either. Only deltas with text count as progress.
    QTest::newRow("only empty deltas after a piece")
        << QByteArrayList{piece, empty, comment, empty, comment, empty, comment, empty, comment}
        << 100 << -1 << QStringList{QStringLiteral("字")} << NextTimeout;
}

void TestLlmManager::watchdogs()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, chunkDelayMs);
    QFETCH(int, stallAfterChunks);
    QFETCH(QStringList, pieces);
    QFETCH(QString, reason);

    FakeRelay relay;
    QVERIFY(relay.listen());
    FakeHttpServer::ScriptedReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    reply.chunks = chunks;
    reply.chunkDelayMs = chunkDelayMs;
    reply.stallAfterChunks = stallAfterChunks;
    relay.scriptOnce("POST", QLatin1String(FakeRelay::Path), reply);

    const int limitMs = 300;
    LLMManager client;
    // Read before the limits are shortened, to tie the real values to the numbers named in the
    // messages.
    QCOMPARE(client.firstChunkTimeoutMs(), 20000);
    QCOMPARE(client.nextChunkTimeoutMs(), 35000);
    client.setWatchdogLimits(limitMs, limitMs);
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());
    client.ask({}, QStringLiteral("你好"));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends(), 1, 5000);

    QCOMPARE(log.chunks(), pieces);
    QCOMPARE(log.failedText(), reason);
    QVERIFY(log.endIsLast());
    QVERIFY(!client.isRunning());
    // The limit counts from the request, or from the last piece.
    const qint64 from = pieces.isEmpty() ? 0 : log.of(SignalLog::Event::Chunk).constLast().atMs;
    // Allows a tenth for imprecise timers: with a limit of 300 ms, 270 ms are enough. What must
    // not happen is a timeout that fires clearly too early.
    QVERIFY2(log.events.constLast().atMs - from >= limitMs * 9 / 10,
             qPrintable(QString::number(log.events.constLast().atMs - from)));
    // The request was aborted: the relay sees its connection go.
    QTRY_COMPARE(relay.openConnections(), 0);
}

void TestLlmManager::steadyPiecesKeepTheStreamAlive()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    FakeRelay::RelayScript slow = streamOf(QStringList(6, QStringLiteral("慢")));
    // Each gap of 150 ms is well below the 400 ms limit, but the six pieces together take longer
    // than it. The answer completes only if each piece restarts the timer.
    slow.pieceDelayMs = 150;
    relay.enqueue(slow);

    LLMManager client;
    client.setWatchdogLimits(400, 400);  // far less than the whole answer takes
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());
    client.ask({}, QStringLiteral("你好"));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends(), 1, 5000);
    QCOMPARE(log.finishedText(), QStringLiteral("慢慢慢慢慢慢"));
    // Makes sure the stream did outlast the limit; otherwise the test would pass without testing
    // anything.
    QVERIFY(log.events.constLast().atMs > 400);
}

void TestLlmManager::endlessStreamEndsAtTheCap_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("kept");  // UTF-16 units of the answer
    // With pieces of 1000 units, the cap of 65536 falls 536 units into the 66th piece, so the last
    // chunk has to be cut too and not only the final text.
    QTest::newRow("Chinese") << QString(1000, u'雨') << int(LLMManager::MaxAnswerLength);
    // 65536 is even: pairs of two units end exactly at the cap.
    QTest::newRow("emoji") << QStringLiteral("😀").repeated(500) << int(LLMManager::MaxAnswerLength);
    // Pieces of 1001 units put the cap inside a pair, which is not cut apart.
    QTest::newRow("emoji with a letter") << QStringLiteral("😀").repeated(500) + QStringLiteral("a")
                                         << int(LLMManager::MaxAnswerLength) - 1;
}

void TestLlmManager::endlessStreamEndsAtTheCap()
{
    QFETCH(QString, piece);
    QFETCH(int, kept);
    FakeRelay relay;
    QVERIFY(relay.listen());
    // About a megabyte of text, then the line stays open and nothing more comes.
    FakeRelay::RelayScript endless = streamOf(QStringList(1024, piece));
    endless.stallAfterPieces = 1024;
    relay.enqueue(endless);

    LLMManager client;
    SignalLog log(&client);
    client.setEndpoint(relay.completionsUrl());
    client.ask({}, QStringLiteral("讲下去"));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends(), 1, 10000);
    QVERIFY(log.endIsLast());
    // Reaching the cap is a normal end: the text so far comes with finished, not with failed. The
    // relay holds the connection open, so the end can only come from the client.
    QVERIFY2(log.failedText().isEmpty(), qPrintable(log.failedText()));
    const QString answer = log.finishedText();
    QCOMPARE(answer.size(), qsizetype(kept));
    // The chunks must be cut at the same place as the final text, or a view built from the chunks
    // would show more than the stored answer.
    QCOMPARE(log.chunks().join(QString()), answer);
    QVERIFY(piece.repeated(1024).startsWith(answer));
    QVERIFY(!answer.back().isHighSurrogate());
    QVERIFY(!client.isRunning());
    QTRY_COMPARE(relay.openConnections(), 0);  // the stream was let go
}

// ---------------------------------------------------------------------------
// The local mock reply (no endpoint)

void TestLlmManager::mockReplyTiming()
{
    LLMManager client;
    SignalLog log(&client);
    // Blank after trimming, so it counts as no endpoint and the mock answers.
    client.setEndpoint(QStringLiteral("   "));
    client.ask({}, QStringLiteral("小白兔"));
    // A mock reply does not count as running, neither right after ask() nor after its end, so
    // isRunning() cannot be used to wait for it.
    QVERIFY(!client.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(log.ends(), 1, 5000);
    QVERIFY(!client.isRunning());

    const QString text = LLMManager::mockReplyText(QStringLiteral("小白兔"));
    QCOMPARE(text, QStringLiteral("【本地模拟】我听见了——“小白兔”。等服务器接上 DeepSeek，这里会变成真正的回复。"));
    // Integer division: this text has 45 units, so each of the six pieces takes 7 and the chunks
    // cover 42. The last three units come only with finished, which is why the chunks are compared
    // with the start of the text.
    const qsizetype n = text.size() / 6;

    const QList<SignalLog::Event> chunks = log.of(SignalLog::Event::Chunk);
    QCOMPARE(chunks.size(), 6);
    QCOMPARE(log.chunks().join(QString()), text.left(6 * n));
    QCOMPARE(log.finishedText(), text);
    QVERIFY(log.endIsLast());
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(chunks.at(i).text, text.mid(i * n, n));
        // The pieces are due at 300, 420, 540, 660, 780 and 900 ms. Two milliseconds of earliness
        // are accepted for rounding and 400 ms of delay for a busy machine.
        const qint64 due = 300 + 120 * i;
        QVERIFY2(chunks.at(i).atMs >= due - 2, qPrintable(QStringLiteral("chunk %1 at %2 ms").arg(i).arg(chunks.at(i).atMs)));
        QVERIFY2(chunks.at(i).atMs < due + 400, qPrintable(QStringLiteral("chunk %1 at %2 ms").arg(i).arg(chunks.at(i).atMs)));
    }
    const qint64 finishedAt = log.events.constLast().atMs;
    // The end is due one step after the last piece, at 300 + 6 * 120 = 1020 ms, with the same two
    // milliseconds of allowance.
    QVERIFY2(finishedAt >= 1018 && finishedAt < 1500, qPrintable(QString::number(finishedAt)));
}

void TestLlmManager::mockReplyQuotesTheStartOfTheUserText_data()
{
    QTest::addColumn<QString>("userText");
    QTest::addColumn<QString>("quoted");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("hi") << QStringLiteral("hi");
    QTest::newRow("exactly 24") << QString(24, u'字') << QString(24, u'字');
    QTest::newRow("longer") << QString(24, u'字') + QStringLiteral("尾巴") << QString(24, u'字');
    // The limit of 24 counts UTF-16 units, and after 23 letters it falls inside the moon, which
    // takes two. The pair is kept whole, so 25 units are quoted. The answer cap of the streaming
    // tests goes the other way and drops such a pair.
    QTest::newRow("emoji at the cut stays whole")
        << QString(23, u'a') + QStringLiteral("🌙bc") << QString(23, u'a') + QStringLiteral("🌙");
    QTest::newRow("placeholders are literal") << QStringLiteral("%1 %2") << QStringLiteral("%1 %2");
}

void TestLlmManager::mockReplyQuotesTheStartOfTheUserText()
{
    QFETCH(QString, userText);
    QFETCH(QString, quoted);
    // The expected text is joined with plus signs and not with arg(), so the row with the percent
    // signs is compared literally on this side as well.
    QCOMPARE(LLMManager::mockReplyText(userText),
             QStringLiteral("【本地模拟】我听见了——“") + quoted
                 + QStringLiteral("”。等服务器接上 DeepSeek，这里会变成真正的回复。"));
}

void TestLlmManager::mockReplyIsCancelled()
{
    LLMManager client;
    SignalLog log(&client);

    // abort() between pieces.
    client.ask({}, QStringLiteral("一"));
    QTRY_COMPARE(log.chunks().size(), 2);
    client.abort();
    // Two pieces have come by about 420 ms, and the full reply would end at 1020 ms, so 900 ms
    // more go past all that was still scheduled.
    QTest::qWait(900);
    QCOMPARE(log.events.size(), 2);

    // A new ask during a mock reply replaces it.
    log.events.clear();
    client.ask({}, QStringLiteral("旧"));
    // Lies between the first piece at 300 ms and the second at 420 ms, so exactly one piece of the
    // old reply is in the log. With the six of the new one this gives the count of 1 + 6 below.
    QTest::qWait(350);
    client.ask({}, QStringLiteral("新"));
    QTRY_COMPARE_WITH_TIMEOUT(log.ends(), 1, 5000);
    QTest::qWait(400);
    QCOMPARE(log.finishedText(), LLMManager::mockReplyText(QStringLiteral("新")));
    QCOMPARE(log.of(SignalLog::Event::Chunk).size(), 1 + 6);
    QCOMPARE(log.ends(), 1);

    // Destroying the client cancels what is still pending.
    int late = 0;
    {
        QObject receiver;
        auto *mock = new LLMManager;
        connect(mock, &LLMManager::chunk, &receiver, [&] { ++late; });
        connect(mock, &LLMManager::finished, &receiver, [&] { ++late; });
        mock->ask({}, QStringLiteral("再见"));
        // Still before the first piece at 300 ms, so the whole reply is pending when the client is
        // destroyed. The wait after that runs past 1020 ms, when the last signal would have been
        // due.
        QTest::qWait(100);
        delete mock;
        QTest::qWait(1100);
    }
    QCOMPARE(late, 0);
}

// The class with Q_OBJECT is defined in a .cpp file, so the output of moc has to be included below
// it, where the class is already known.
LOOMERY_TEST_MAIN(TestLlmManager)
#include "tst_llmmanager.moc"
