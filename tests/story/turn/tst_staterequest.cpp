/*
 * Checks both directions of the story-state exchange: the prompt texts, body and headers that go
 * out, and the steps that turn a reply back into an object. Expected prompts are put together from
 * shared pieces such as statePromptText() and lengthBlock(), so these tests pin the order,
 * separators and filled-in values rather than the wording of those pieces. setup() and history()
 * supply the common input, and a test changes just the part it is about. One test takes the whole
 * path, from the built body through a fake relay to the parsed answer.
 */
#include "support/testenv.h"

#include "fakes/fakerelay.h"
#include "story/turn/narratortexts.h"
#include "story/turn/staterequest.h"
#include "story/turn/systemprompt.h"
#include "story/turn/turntexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace turn;

// The story-state request: what the recorder is told, the body and headers
// that go to the relay, and how its answer is read.
class StateRequestTest : public QObject
{
    Q_OBJECT

private slots:
    void cleansAnswers_data();
    void cleansAnswers();
    void compactJsonHasNoWhitespace();
    void userTextOfAnEmptyHistory();
    void userTextTakesTheLastTenEntries();
    void systemTextCarriesSetupStateAndProgress();
    void systemTextOfAStoryWithoutState_data();
    void systemTextOfAStoryWithoutState();
    void systemTextConstraint_data();
    void systemTextConstraint();
    void glassStoryGetsItsStructure();
    void bodyHasExactlyTheRequestKeys();
    void roundTripThroughTheRelay();
    void requestWithoutTokenSendsNoTokenHeader();
    void retryPauses();
};

namespace {

StorySetup setup(const QString &length = QStringLiteral("medium"))
{
    StorySetup s;
    // The blanks and brackets make visible what happens to a typed name: the prompt loses the
    // outer blanks and keeps the brackets.
    s.playerName = QStringLiteral(" 【林深】 ");
    s.gender = QStringLiteral("男");
    s.persona = QStringLiteral("司机");
    s.world = QStringLiteral("海港城");
    s.goal = QStringLiteral("找妹妹");
    s.preset = QStringLiteral("custom");
    s.storyLength = length;
    return s;
}

// Odd entries belong to the assistant and even ones to the user. The number in the text starts at
// 1, so index 24 holds 第25条.
QList<ChatMessage> history(int entries)
{
    QList<ChatMessage> list;
    for (int i = 1; i <= entries; ++i) {
        list.append(ChatMessage{i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                                QStringLiteral("第%1条").arg(i)});
    }
    return list;
}

}  // namespace

void StateRequestTest::cleansAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("fenced with a language word")
        << QStringLiteral("```json\n{\"scene\": \"屋里\"}\n```") << QStringLiteral("{\"scene\": \"屋里\"}");
    // The cut runs from the first opening brace to the last closing one, which keeps the nested
    // object whole.
    QTest::newRow("prose around the object")
        << QStringLiteral("  好的：{\"a\": {\"b\": 1}} 以上。 ") << QStringLiteral("{\"a\": {\"b\": 1}}");
    QTest::newRow("no braces") << QStringLiteral("  没有状态  ") << QStringLiteral("没有状态");
    // The last closing brace stands before the first opening one, so there is no span to cut out
    // and the text stays as it is.
    QTest::newRow("closing brace first") << QStringLiteral("} 然后 {") << QStringLiteral("} 然后 {");
    // Fence marks go even when no object is inside, and the blank left between them is trimmed
    // away.
    QTest::newRow("empty") << QStringLiteral("``` ```") << QString();
}

void StateRequestTest::cleansAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, cleaned);
    QCOMPARE(cleanJsonText(answer), cleaned);
}

void StateRequestTest::compactJsonHasNoWhitespace()
{
    const QJsonObject object{{"scene", "雨 夜"}, {"list", QJsonArray{1, 2}}, {"inner", QJsonObject{{"x", true}}}};
    // Only whitespace between tokens goes; the blank in 雨 夜 is content. Keys come out sorted,
    // since QJsonObject keeps them that way, and not in the order they were given.
    QCOMPARE(compactJson(object), QStringLiteral(R"({"inner":{"x":true},"list":[1,2],"scene":"雨 夜"})"));
}

void StateRequestTest::userTextOfAnEmptyHistory()
{
    // Without any messages a placeholder line fills the section, so the heading never stands over
    // nothing.
    QCOMPARE(stateUserText({}), QStringLiteral("【最近对话】\n（还没有对话）\n\n请输出更新后的 JSON。只输出 JSON，不要解释。"));
}

void StateRequestTest::userTextTakesTheLastTenEntries()
{
    QList<ChatMessage> entries = history(25);
    // This is the last entry. Its 700 characters are cut to 600 after trimming; cutting first
    // would let the two leading blanks use up part of the limit.
    entries[24].content = QStringLiteral("  ") + QString(700, u'长') + QStringLiteral("\n ");
    // By its number this entry would be the player's. As a system message it gets the label 故事, so
    // that label is not limited to the assistant.
    entries[23].role = QStringLiteral("system");
    const QString text = stateUserText(entries);

    // Of 25 entries the last ten are 16 to 25, so the text has to open with 第16条, a player line.
    QVERIFY(text.startsWith(QStringLiteral("【最近对话】\n玩家：第16条\n\n故事：第17条\n\n")));
    QVERIFY(!text.contains(QStringLiteral("第15条")));
    QVERIFY(text.contains(QStringLiteral("\n\n故事：第24条\n\n故事：") + QString(600, u'长')
                          + QStringLiteral("\n\n请输出更新后的 JSON。")));
    QVERIFY(!text.contains(QString(601, u'长')));
}

void StateRequestTest::systemTextCarriesSetupStateAndProgress()
{
    StoryProgress progress;
    progress.act = 2;
    progress.day = 3;
    // The clock counts minutes from midnight: 545 is 9 * 60 + 5 and is printed as 09:05.
    progress.clock = 545;
    progress.playerLines = 7;
    const QJsonObject state{{"scene", "屋里"}, {"act", 2}};
    const QString text = stateSystemText(setup(), progress, state);

    // The blocks are added in the order the prompt must have, and the whole text is compared, so a
    // moved block or a lost blank line fails.
    QString expected = statePromptText();
    expected += QStringLiteral("\n\n") + setupText(QStringLiteral(" 【林深】 "), QStringLiteral("男"), QStringLiteral("司机"),
                                                 QStringLiteral("海港城"), QStringLiteral("找妹妹"));
    expected += QStringLiteral("\n\n【既有剧情档案】\n{\"act\":2,\"scene\":\"屋里\"}");
    expected += QStringLiteral("\n\n【进度参考】这是玩家的第 7 轮发言，故事现在在第 3 天 09:05。");
    // The three values are the current act, a number set by the story length (3 for medium, 5 for
    // long) and the act after the current one. Act 2 of a medium story gives 2, 3, 3. The
    // constraint follows the progress line without a separator added here.
    expected += text::actFloorStateConstraint().arg(QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("3"));
    expected += QStringLiteral("\n\n") + text::mediumLengthBlock();
    QCOMPARE(text, expected);
    // The name goes to the recorder as typed.
    QVERIFY(text.contains(QStringLiteral("\n玩家：【林深】\n")));
}

void StateRequestTest::systemTextOfAStoryWithoutState_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::newRow("empty") << QJsonObject();
    // A state that holds nothing but the player is shown as empty too.
    QTest::newRow("only the player") << QJsonObject{{"player", QJsonObject{{"gender", "男"}}}};
}

void StateRequestTest::systemTextOfAStoryWithoutState()
{
    QFETCH(QJsonObject, state);
    QVERIFY(stateSystemText(setup(), StoryProgress(), state).contains(QStringLiteral("\n\n【既有剧情档案】\n（空）\n\n【进度参考】")));
}

void StateRequestTest::systemTextConstraint_data()
{
    QTest::addColumn<QString>("length");
    QTest::addColumn<int>("act");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("dead");
    QTest::addColumn<QString>("constraint");

    // The constraints exclude each other: death comes before a finished story, and a finished
    // story before the act floor.
    QTest::newRow("dead and finished: dead only") << QStringLiteral("medium") << 1 << true << true << text::deadStateConstraint();
    QTest::newRow("finished below the floor") << QStringLiteral("medium") << 1 << true << false << text::finishedStateConstraint();
    QTest::newRow("long story in act 1")
        << QStringLiteral("long") << 1 << false << false << text::actFloorStateConstraint().arg(QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("2"));
    // Act 5 is the number that the long story's constraint names; once it is reached, no
    // constraint is added.
    QTest::newRow("long story in act 5") << QStringLiteral("long") << 5 << false << false << QString();
    QTest::newRow("empty length counts as medium")
        << QString() << 2 << false << false << text::actFloorStateConstraint().arg(QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("3"));
}

void StateRequestTest::systemTextConstraint()
{
    QFETCH(QString, length);
    QFETCH(int, act);
    QFETCH(bool, finished);
    QFETCH(bool, dead);
    QFETCH(QString, constraint);

    StoryProgress progress;
    progress.act = act;
    progress.finished = finished;
    progress.dead = dead;
    const QString text = stateSystemText(setup(length), progress, QJsonObject());
    // Day 1 and 19:30 are the defaults of StoryProgress, so a change to them shows up here.
    const QString progressLine = QStringLiteral("故事现在在第 1 天 19:30。");
    // With no constraint the progress line is followed directly by the length block. Matching the
    // joined tail also proves that no second constraint slipped in between.
    const QString expectedTail = progressLine + constraint + QStringLiteral("\n\n") + lengthBlock(length);
    QVERIFY2(text.endsWith(expectedTail), qPrintable(text.right(400)));
}

void StateRequestTest::glassStoryGetsItsStructure()
{
    StorySetup glass = setup();
    glass.preset = QStringLiteral("glass");
    // The structure block has a fixed place, between the last setup line and the state, and the
    // custom preset below must not get it.
    QVERIFY(stateSystemText(glass, StoryProgress(), QJsonObject())
                .contains(QStringLiteral("放不下的事：找妹妹\n\n【本故事既定结构】\n") + glassStructureText()
                          + QStringLiteral("\n\n【既有剧情档案】\n")));
    QVERIFY(!stateSystemText(setup(), StoryProgress(), QJsonObject()).contains(QStringLiteral("【本故事既定结构】")));
}

void StateRequestTest::bodyHasExactlyTheRequestKeys()
{
    // A long story's history list holds only its recent part: the player
    // lines counted are the whole story's, as the progress gives them.
    StoryProgress progress;
    progress.playerLines = 99;
    // These five entries hold two player lines, numbers 2 and 4, so a count of 99 in the prompt
    // can only come from the progress.
    const QList<ChatMessage> entries = history(5);
    const QByteArray body = buildStateRequestBody(setup(), progress, QJsonObject(), entries, QStringLiteral("story-model"));
    // Parsing the body and writing it again gives the same bytes, which shows that it is valid,
    // compact JSON.
    QCOMPARE(body, QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact));

    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // The full key list is compared, so an additional key fails as well as a missing one.
    QCOMPARE(object.keys(), (QStringList{"max_tokens", "messages", "model", "stream", "temperature"}));
    QCOMPARE(object.value("model").toString(), QStringLiteral("story-model"));
    QCOMPARE(object.value("stream"), QJsonValue(false));
    QCOMPARE(object.value("temperature").toDouble(), 0.2);
    QCOMPARE(object.value("max_tokens"), QJsonValue(2000));
    const QJsonArray messages = object.value("messages").toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).toObject().value("role").toString(), QStringLiteral("system"));
    QCOMPARE(messages.at(0).toObject().value("content").toString(), stateSystemText(setup(), progress, QJsonObject()));
    QCOMPARE(messages.at(1).toObject().value("role").toString(), QStringLiteral("user"));
    QCOMPARE(messages.at(1).toObject().value("content").toString(), stateUserText(entries));

    const QJsonObject defaulted =
        QJsonDocument::fromJson(buildStateRequestBody(setup(), progress, QJsonObject(), entries, QString())).object();
    // An empty model name falls back to this default instead of being sent empty.
    QCOMPARE(defaulted.value("model").toString(), QStringLiteral("deepseek-chat"));
}

void StateRequestTest::roundTripThroughTheRelay()
{
    FakeRelay relay;
    QVERIFY(relay.listen());
    relay.setRequiredToken("app-secret");
    relay.enqueueNonStreamed(QStringLiteral("```json\n{\"scene\": \"屋里\", \"act\": 1}\n```"));

    const QByteArray body = buildStateRequestBody(setup(), StoryProgress(), QJsonObject(), history(3), QStringLiteral("m"));
    // Address and token both carry stray blanks that have to be trimmed: the token header is
    // compared exactly further down.
    const QNetworkRequest request = stateRequest(QStringLiteral(" ") + relay.completionsUrl(), QStringLiteral(" app-secret "));
    // The time limit, in milliseconds, is set on the request itself, so it holds for whichever
    // network manager sends it.
    QCOMPARE(request.transferTimeout(), 45000);

    QNetworkAccessManager network;
    QNetworkReply *reply = network.post(request, body);
    // The spy is created before the event loop runs again, so it is in place when the reply
    // finishes.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const QString answer = stateAnswerText(reply->readAll());
    reply->deleteLater();

    // The answer still has its code fence here and already counts as a state answer, but it has to
    // pass cleanJsonText() before QJsonDocument can parse it.
    QVERIFY(isStateAnswer(answer));
    QCOMPARE(QJsonDocument::fromJson(cleanJsonText(answer).toUtf8()).object().value("scene").toString(), QStringLiteral("屋里"));

    const FakeHttpServer::RecordedRequest recorded = relay.lastRequest();
    QCOMPARE(recorded.verb, QByteArray("POST"));
    QCOMPARE(recorded.header("content-type"), QByteArray("application/json"));
    QCOMPARE(recorded.header("x-app-token"), QByteArray("app-secret"));
    // The body asks for an answer that is not streamed, so the headers must not ask for an event
    // stream.
    QVERIFY(!recorded.header("accept").contains("text/event-stream"));
    QCOMPARE(recorded.body, body);
}

void StateRequestTest::requestWithoutTokenSendsNoTokenHeader()
{
    // A token made only of blanks counts as none, and its header is left out rather than sent
    // empty. Nothing is sent in this test; the request is only inspected.
    const QNetworkRequest request = stateRequest(QStringLiteral("http://127.0.0.1:1/v1/chat/completions"), QStringLiteral("  "));
    QVERIFY(!request.hasRawHeader("x-app-token"));
    QVERIFY(!request.hasRawHeader("Accept"));
    QCOMPARE(request.header(QNetworkRequest::ContentTypeHeader).toByteArray(), QByteArray("application/json"));

    QVERIFY(!isStateAnswer(QStringLiteral("没有 JSON")));
    // Valid JSON is not enough: a list is refused because a state has to be an object.
    QVERIFY(!isStateAnswer(QStringLiteral("[1]")));
    QVERIFY(!isStateAnswer(QStringLiteral("   ")));
    // The message content is present but empty, so the text beside the message is used.
    const QByteArray textOnly = R"({"choices":[{"message":{"content":""},"text":"{\"a\":1}"}]})";
    QCOMPARE(stateAnswerText(textOnly), QStringLiteral("{\"a\":1}"));
    const QByteArray noChoices = R"({"choices":[]})";
    QCOMPARE(stateAnswerText(noChoices), QString());
    // A reply that is not JSON gives an empty text, just as one without choices does, so a caller
    // sees both as a missing answer.
    QCOMPARE(stateAnswerText("not json"), QString());
}

void StateRequestTest::retryPauses()
{
    // The argument counts from 0, and the pauses are in milliseconds. Three of them allow three
    // retries after the first try, four attempts with 10.2 seconds of pauses in all.
    QCOMPARE(stateRetryDelayMs(0), 1200);
    QCOMPARE(stateRetryDelayMs(1), 3000);
    QCOMPARE(stateRetryDelayMs(2), 6000);
    // -1 means that no retry is left, so a caller has to check for it before using the value as a
    // delay.
    QCOMPARE(stateRetryDelayMs(3), -1);
}

LOOMERY_TEST_MAIN(StateRequestTest)
#include "tst_staterequest.moc"
