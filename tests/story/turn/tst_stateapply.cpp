/*
 * Checks how a state answer from the model is merged into the running story. Most tests build a
 * context with live(), pass it with an answer to applyStateText(), and look at both the merged
 * state and the facts reported beside it: act, progress, stalled turns, end mark and the card of a
 * closed act. The context carries what the answer may not overrule, such as an end already reached
 * or the player's gender. With persist off the same function restores a stored state, and the
 * rules of a live turn give way to what was stored. The last tests cover the helpers that pick a
 * speaker and mark or reopen a story.
 */
#include "support/testenv.h"

#include "story/turn/stateapply.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace turn;

// Applying a story state: the act only grows, one step at a time and only
// once the act is well on its way; progress only grows within an act; an
// ending before enough acts opens the next act; a death always ends.
class StateApplyTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesWhatIsNotAnObject_data();
    void refusesWhatIsNotAnObject();
    void decidesTheAct_data();
    void decidesTheAct();
    void progressOnlyGrowsAndDrivesTheStalledCounter_data();
    void progressOnlyGrowsAndDrivesTheStalledCounter();
    void actChangeStartsAFreshActAndClosesTheOldOne();
    void earlyEndingOpensTheNextAct();
    void endingAfterEnoughActs();
    void deathEndsTheStory();
    void deadStaysDead();
    void restoresAStoredState();
    void restoresAStoredEndingWhateverTheAct();
    void keepsAndCleansValues();
    void speaker();
    void endAndRewindStates();
};

namespace {

// Text that is not a JSON object gives an empty object, so a typing slip in a test's JSON shows up
// as missing values and not as a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A story in act 1 whose progress of 65 is already past the 60 needed to open the next act. The
// events and the chapter values are what the act's closing card is built from.
const char *kPrevious = R"({
    "scene": "出租屋", "mood": "安静", "main": "留住她", "chapter": "第一幕 · 湿鞋印", "chapterGoal": "弄清她从哪来",
    "stakes": "被赶出去", "recap": "她跟你回了家。", "progress": 65, "act": 1, "affinity": 30,
    "events": ["她跟你回了家", "她洗了碗"], "hints": ["问她名字"],
    "player": {"name": "林深", "gender": "男"}, "length": "medium"
})";

// The context of a running turn. Persist keeps its default here, and the restoring tests switch it
// off. The medium length means that an ending needs act 3.
StateApplyContext live(const QJsonObject &previous, int act = 1)
{
    StateApplyContext context;
    context.previous = previous;
    context.act = act;
    context.storyLength = QStringLiteral("medium");
    context.setupGender = QStringLiteral("男");
    return context;
}

}  // namespace

void StateApplyTest::refusesWhatIsNotAnObject_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("blank") << QStringLiteral("  \n");
    QTest::newRow("prose") << QStringLiteral("好的，我来更新状态。");
    QTest::newRow("an array") << QStringLiteral("[1, 2]");
    QTest::newRow("broken object") << QStringLiteral("{\"scene\": ");
}

void StateApplyTest::refusesWhatIsNotAnObject()
{
    QFETCH(QString, text);
    StateApplyContext context = live(json(kPrevious), 2);
    context.stalledTurns = 4;
    const StateApplication result = applyStateText(text, context);
    QVERIFY(!result.ok);
    // A refused answer leaves the stalled count as it was: it is neither a turn without progress
    // nor a reason to start again from 0.
    QCOMPARE(result.stalledTurns, 4);
}

// The new act is at most one above the old, never below it, and rises only if the previous state
// had reached progress 60.
void StateApplyTest::decidesTheAct_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<int>("act");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("newAct");

    // The answer asks for act 3 from act 1; progress 60 is just enough, and the step is cut to act
    // 2.
    QTest::newRow("jump capped at one, progress 60")
        << QStringLiteral(R"({"scene": "屋里", "progress": 60})") << 1 << QStringLiteral(R"({"act": 3})") << 2;
    // One point below the threshold, the same request changes nothing.
    QTest::newRow("progress 59 holds the act")
        << QStringLiteral(R"({"scene": "屋里", "progress": 59})") << 1 << QStringLiteral(R"({"act": 3})") << 1;
    QTest::newRow("never back") << QStringLiteral(R"({"scene": "屋里", "progress": 90})") << 2
                                << QStringLiteral(R"({"act": 1})") << 2;
    QTest::newRow("Chinese numeral") << QStringLiteral(R"({"scene": "屋里", "progress": 80})") << 1
                                     << QStringLiteral(R"({"act": "第二幕"})") << 2;
    QTest::newRow("no act given") << QStringLiteral(R"({"scene": "屋里", "progress": 80})") << 2
                                  << QStringLiteral(R"({"scene": "街上"})") << 2;
    // An empty previous state has no progress to count, so the request for act 4 leaves the story
    // in act 1.
    QTest::newRow("empty previous state") << QStringLiteral("{}") << 1 << QStringLiteral(R"({"act": 4})") << 1;
    // The threshold looks at the previous state and not at the answer, so the 90 given here does
    // not open act 2.
    QTest::newRow("fresh story holding only the player")
        << QStringLiteral(R"({"player": {"gender": "男"}})") << 1 << QStringLiteral(R"({"act": 2, "progress": 90})") << 1;
}

void StateApplyTest::decidesTheAct()
{
    QFETCH(QString, previous);
    QFETCH(int, act);
    QFETCH(QString, answer);
    QFETCH(int, newAct);

    // The temporary from toUtf8() lives until the end of the full expression, and json() makes its
    // own copy of the text, so the pointer stays valid as long as it is used.
    const StateApplication result = applyStateText(answer, live(json(previous.toUtf8().constData()), act));
    QVERIFY(result.ok);
    QCOMPARE(result.act, newAct);
    QCOMPARE(result.state.value("act").toInt(), newAct);
    QCOMPARE(result.actAdvanced, newAct > act);
}

void StateApplyTest::progressOnlyGrowsAndDrivesTheStalledCounter_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("stalled");  // from 3 before

    const QString fifty = QStringLiteral(R"({"scene": "屋里", "progress": 50})");
    // The higher value is kept, 50 against 30. As progress did not grow, the stalled count goes
    // from 3 to 4.
    QTest::newRow("lower answer keeps 50, stalls") << fifty << QStringLiteral(R"({"progress": 30})") << 50 << 4;
    QTest::newRow("growth resets the counter") << fifty << QStringLiteral(R"({"progress": 55})") << 55 << 0;
    // 130 is cut to 100, which is still growth over 50, so the counter returns to 0.
    QTest::newRow("capped at 100") << fifty << QStringLiteral(R"({"progress": 130})") << 100 << 0;
    QTest::newRow("text progress") << fifty << QStringLiteral(R"({"progress": "60%"})") << 60 << 0;
    // An answer that leaves progress out counts as a stalled turn, just like one that gives a
    // lower value.
    QTest::newRow("no progress keeps the old") << fifty << QStringLiteral(R"({"scene": "街上"})") << 50 << 4;
    // There is no earlier progress to compare with, so an answer of 0 leaves the counter at 3: it
    // neither counts as a stall nor resets it.
    QTest::newRow("first answer of a fresh story does not stall")
        << QStringLiteral(R"({"player": {"gender": "男"}})") << QStringLiteral(R"({"progress": 0})") << 0 << 3;
}

void StateApplyTest::progressOnlyGrowsAndDrivesTheStalledCounter()
{
    QFETCH(QString, previous);
    QFETCH(QString, answer);
    QFETCH(int, progress);
    QFETCH(int, stalled);

    StateApplyContext context = live(json(previous.toUtf8().constData()));
    context.stalledTurns = 3;
    const StateApplication result = applyStateText(answer, context);
    QCOMPARE(result.progress, progress);
    QCOMPARE(result.state.value("progress").toInt(), progress);
    QCOMPARE(result.stalledTurns, stalled);
}

void StateApplyTest::actChangeStartsAFreshActAndClosesTheOldOne()
{
    StateApplyContext context = live(json(kPrevious), 1);
    context.stalledTurns = 5;
    // The answer comes inside a Markdown code fence, which must not keep the object from being
    // read. The old progress of 65 allows the step to act 2.
    const StateApplication result = applyStateText(QStringLiteral(R"(```json
        {"act": 2, "progress": 40, "chapter": "第二幕 · 房租", "chapterGoal": " ", "recap": "",
         "events": ["她洗了碗", "房东来敲门", "  "], "scene": ""}
        ```)"), context);
    QVERIFY(result.ok);
    QCOMPARE(result.act, 2);
    QVERIFY(result.actAdvanced && result.actClosed && !result.ended);
    // The answer's 40 is dropped: a new act starts from 0, and the stalled count of 5 is cleared
    // with it.
    QCOMPARE(result.progress, 0);
    QCOMPARE(result.stalledTurns, 0);
    QCOMPARE(result.state.value("chapter").toString(), QStringLiteral("第二幕 · 房租"));
    // The new act's blank values are not filled from the old act.
    QCOMPARE(result.state.value("chapterGoal").toString(), QStringLiteral(" "));
    // The answer has no stakes, and those of the old act must not be carried into the new one.
    QVERIFY(!result.state.contains("stakes"));
    QCOMPARE(result.state.value("recap").toString(), QString());
    // Values that do not belong to an act are kept.
    QCOMPARE(result.state.value("scene").toString(), QStringLiteral("出租屋"));

    // The card describes the act that has just closed, so number, chapter and goal come from the
    // previous state and not from the answer.
    QCOMPARE(result.cardAct, 1);
    QCOMPARE(result.cardChapter, QStringLiteral("第一幕 · 湿鞋印"));
    QCOMPARE(result.cardGoal, QStringLiteral("弄清她从哪来"));
    // The answer's events are added to the old ones. 她洗了碗 is in both and appears once, the blank
    // entry is dropped, and 房东来敲门 is last.
    QCOMPARE(result.cardEvents,
             (QStringList{QStringLiteral("她跟你回了家"), QStringLiteral("她洗了碗"), QStringLiteral("房东来敲门")}));
    QCOMPARE(result.endMark, EndMark::None);
}

// A medium story may not end in act 1. The claimed ending is turned into the opening of act 2, and
// the story stays active.
void StateApplyTest::earlyEndingOpensTheNextAct()
{
    const StateApplication result = applyStateText(
        QStringLiteral(R"({"finished": true, "progress": 100, "chapter": "终章", "chapterGoal": "告别", "stakes": "失去她"})"),
        live(json(kPrevious), 1));
    QCOMPARE(result.act, 2);
    QVERIFY(result.actAdvanced && !result.ended);
    // The chapter values in this answer were meant for an ending, so they are discarded along with
    // it, and the old act's values are not put in their place.
    for (const char *key : {"chapter", "chapterGoal", "stakes"})
        QVERIFY2(!result.state.contains(QLatin1String(key)), key);
    // The answer's 100 does not survive the change of act.
    QCOMPARE(result.state.value("progress").toInt(), 0);
    QCOMPARE(result.state.value("finished"), QJsonValue(false));
    QCOMPARE(result.state.value("status").toString(), QStringLiteral("active"));
    QCOMPARE(result.cardAct, 1);
    QCOMPARE(result.endMark, EndMark::None);
}

void StateApplyTest::endingAfterEnoughActs()
{
    QJsonObject previous = json(kPrevious);
    previous.insert("act", 3);
    const StateApplication result = applyStateText(QStringLiteral(R"({"finished": true, "act": 3})"), live(previous, 3));
    // An ending closes the current act without opening another, so actClosed is set while
    // actAdvanced is not.
    QVERIFY(result.ended && !result.actAdvanced && result.actClosed);
    QCOMPARE(result.state.value("finished"), QJsonValue(true));
    QCOMPARE(result.state.value("status").toString(), QStringLiteral("finished"));
    // The answer gives no progress and the old value was 65; the ending itself raises it to 100.
    QCOMPARE(result.progress, 100);
    QCOMPARE(result.endMark, EndMark::Finished);

    // A story that is already finished is not marked a second time, but stays ended.
    StateApplyContext finished = live(previous, 3);
    // The context says the story is over, and that outweighs an answer claiming it is not finished
    // and stands at progress 10.
    finished.storyFinished = true;
    const StateApplication again = applyStateText(QStringLiteral(R"({"finished": false, "progress": 10})"), finished);
    QVERIFY(again.ended);
    QCOMPARE(again.progress, 100);
    // The mark signals a new ending. Repeating it would announce the same end twice.
    QCOMPARE(again.endMark, EndMark::None);
}

void StateApplyTest::deathEndsTheStory()
{
    // The answer contradicts itself, not alive but not finished. Death decides, even in act 1
    // where an ordinary ending would be turned down.
    const StateApplication result =
        applyStateText(QStringLiteral(R"({"alive": false, "finished": false})"), live(json(kPrevious), 1));
    QVERIFY(result.ended && !result.alive);
    QCOMPARE(result.act, 1);
    QCOMPARE(result.state.value("finished"), QJsonValue(true));
    QCOMPARE(result.state.value("alive"), QJsonValue(false));
    QCOMPARE(result.state.value("status").toString(), QStringLiteral("dead"));
    QCOMPARE(result.progress, 100);
    QCOMPARE(result.endMark, EndMark::Dead);
}

void StateApplyTest::deadStaysDead()
{
    StateApplyContext context = live(json(kPrevious), 1);
    context.storyDead = true;
    context.storyFinished = true;
    const StateApplication result = applyStateText(QStringLiteral(R"({"alive": true, "status": "active"})"), context);
    // Once the context reports a death, an answer cannot revive the player.
    QCOMPARE(result.state.value("alive"), QJsonValue(false));
    QCOMPARE(result.state.value("status").toString(), QStringLiteral("dead"));
    // Unlike a repeated ending, which gives no mark, a story already dead is marked as dead again.
    QCOMPARE(result.endMark, EndMark::Dead);
}

void StateApplyTest::restoresAStoredState()
{
    StateApplyContext context;
    context.storyLength = QStringLiteral("long");
    context.setupGender = QStringLiteral("男");
    // With persist off the answer is a stored state being loaded, not a new turn of the story.
    context.persist = false;
    context.stalledTurns = 2;
    const StateApplication result = applyStateText(
        QStringLiteral(R"({"act": 5, "progress": 40, "chapter": "第五幕", "player": {"gender": " 女 "}, "events": ["a"]})"),
        context);
    QVERIFY(result.ok);
    // Act 5 is taken over as stored although there is no previous state; the limit of one step per
    // turn is not applied here.
    QCOMPARE(result.act, 5);
    QCOMPARE(result.progress, 40);
    QVERIFY(!result.actAdvanced && !result.ended);
    // Loading is not a turn, so the stalled count neither grows nor resets, and no card or end
    // mark is produced.
    QCOMPARE(result.stalledTurns, 2);
    QCOMPARE(result.endMark, EndMark::None);
    QVERIFY(result.cardChapter.isEmpty() && result.cardEvents.isEmpty());
    // The stored gender is reported without its spaces, and it replaces the 男 of the context in
    // the state.
    QCOMPARE(result.restoredGender, QStringLiteral("女"));
    // The stored gender is the set-up gender of the restored story.
    QCOMPARE(result.state.value("player").toObject().value("gender").toString(), QStringLiteral("女"));

    // On a live turn the answer's gender is not reported, so the model cannot change what was
    // chosen at set-up.
    context.persist = true;
    QVERIFY(applyStateText(QStringLiteral(R"({"player": {"gender": "女"}})"), context).restoredGender.isEmpty());
}

// A live long story could not end before act 5, but a stored ending is accepted in act 1 because
// it was decided earlier.
void StateApplyTest::restoresAStoredEndingWhateverTheAct()
{
    StateApplyContext context;
    context.storyLength = QStringLiteral("long");
    context.persist = false;
    const StateApplication finished = applyStateText(QStringLiteral(R"({"act": 1, "finished": true, "progress": 30})"), context);
    QVERIFY(finished.ended && finished.alive);
    QCOMPARE(finished.progress, 100);
    QCOMPARE(finished.act, 1);
    // The story counts as ended, but there is no mark, since nothing ended just now.
    QCOMPARE(finished.endMark, EndMark::None);

    const StateApplication dead = applyStateText(QStringLiteral(R"({"act": 0, "alive": false, "finished": true})"), context);
    QVERIFY(dead.ended && !dead.alive);
    // The stored act 0 is raised to 1, the lowest act.
    QCOMPARE(dead.act, 1);
    // With both finished and not alive stored, the status says dead.
    QCOMPARE(dead.state.value("status").toString(), QStringLiteral("dead"));
}

void StateApplyTest::keepsAndCleansValues()
{
    // One answer covers many kinds of value: blank, null, empty list, wrong type, too long, out of
    // range and unknown. The 320 characters fill the recap between its outer spaces.
    const StateApplication result = applyStateText(
        QStringLiteral(R"({"scene": "  ", "mood": "紧张", "main": null, "recap": "  %1  ", "events": [], "hints": "",
                          "dailyTask": " 擦窗台 ", "dailyTaskDone": true, "affinity": 140, "custom": {"x": 1},
                          "player": {"gender": "女", "status": "困"}, "side": ["找钥匙", "还钱"]})")
            .arg(QString(320, u'事')),
        live(json(kPrevious), 1));
    const QJsonObject &state = result.state;
    // A blank scene, a null main goal and a missing chapter all keep the previous value; a filled
    // one such as mood replaces it.
    QCOMPARE(state.value("scene").toString(), QStringLiteral("出租屋"));
    QCOMPARE(state.value("mood").toString(), QStringLiteral("紧张"));
    QCOMPARE(state.value("main").toString(), QStringLiteral("留住她"));
    QCOMPARE(state.value("chapter").toString(), QStringLiteral("第一幕 · 湿鞋印"));
    // The recap is trimmed and then cut from 320 characters to 300.
    QCOMPARE(state.value("recap").toString(), QString(300, u'事'));
    // An empty list of events and an empty text for hints do not wipe out the earlier lists.
    QCOMPARE(state.value("events"), json(kPrevious).value("events"));
    QCOMPARE(state.value("hints"), json(kPrevious).value("hints"));
    QCOMPARE(state.value("dailyTask").toString(), QStringLiteral("擦窗台"));
    QCOMPARE(state.value("dailyTaskDone"), QJsonValue(true));
    QCOMPARE(state.value("affinity").toInt(), 100);
    // A key the story does not know is passed through unchanged.
    QCOMPARE(state.value("custom").toObject().value("x").toInt(), 1);
    // The answer says 女, but the gender from set-up stays. The name is not in the answer and is
    // kept from the previous player.
    QCOMPARE(state.value("player").toObject().value("gender").toString(), QStringLiteral("男"));
    QCOMPARE(state.value("player").toObject().value("name").toString(), QStringLiteral("林深"));
    // A list given where text is expected is joined with ；.
    QCOMPARE(state.value("side").toString(), QStringLiteral("找钥匙；还钱"));
    QCOMPARE(state.value("length").toString(), QStringLiteral("medium"));
    // Neither the answer nor the previous state has these two lists, yet both exist afterwards, so
    // readers can rely on finding arrays.
    QVERIFY(state.value("dossiers").isArray() && state.value("characters").isArray());

    // A blank recap keeps the old one; no daily task means not done; the
    // affinity falls back to the previous one.
    const QJsonObject second =
        applyStateText(QStringLiteral(R"({"recap": " ", "dailyTaskDone": true, "affinity": "很高"})"), live(json(kPrevious), 1))
            .state;
    QCOMPARE(second.value("recap").toString(), QStringLiteral("她跟你回了家。"));
    QCOMPARE(second.value("dailyTask").toString(), QString());
    // The answer sets the done flag but names no task, and a task that does not exist cannot be
    // done.
    QCOMPARE(second.value("dailyTaskDone"), QJsonValue(false));
    // 很高 is not a number, so the previous 30 stays.
    QCOMPARE(second.value("affinity").toInt(), 30);

    // A new day clears the done flag; the same day leaves it.
    QJsonObject done{{"dailyTaskDone", true}};
    // The arguments are the day before and the day after. From 2 to 2 keeps the flag, from 2 to 3
    // clears it, and the state is changed in place.
    noteNewDay(done, 2, 2);
    QCOMPARE(done.value("dailyTaskDone"), QJsonValue(true));
    noteNewDay(done, 2, 3);
    QCOMPARE(done.value("dailyTaskDone"), QJsonValue(false));
}

void StateApplyTest::speaker()
{
    const QJsonObject state = json(R"({"characters": [{"name": " "}, {"name": " 老周 "}, {"name": "阿珍"}]})");
    // For glass the name is fixed, whoever the state lists.
    QCOMPARE(speakerFromState(state, QStringLiteral("glass"), QStringLiteral("x")), QStringLiteral("玻璃"));
    // The blank first name is skipped, and the next is returned without its spaces.
    QCOMPARE(speakerFromState(state, QStringLiteral("custom"), QStringLiteral("x")), QStringLiteral("老周"));
    // With no character to choose from, the fallback name passed by the caller is used.
    QCOMPARE(speakerFromState(json(R"({"characters": []})"), QStringLiteral("blank"), QStringLiteral("阿珍")),
             QStringLiteral("阿珍"));
}

void StateApplyTest::endAndRewindStates()
{
    const QJsonObject state = json(R"({"scene": "屋里", "progress": 30, "alive": true, "status": "active"})");
    // The second argument tells whether the player is dead. With false the story is finished and
    // alive; with true, further down, the status becomes dead.
    const QJsonObject finished = markedFinishedState(state, false);
    QCOMPARE(finished.value("finished"), QJsonValue(true));
    QCOMPARE(finished.value("progress").toInt(), 100);
    QCOMPARE(finished.value("alive"), QJsonValue(true));
    QCOMPARE(finished.value("status").toString(), QStringLiteral("finished"));
    QVERIFY(stateSaysFinished(finished));

    // Applied to a state already marked as finished, death replaces the status and clears alive.
    const QJsonObject dead = markedDeadState(finished);
    QCOMPARE(dead.value("alive"), QJsonValue(false));
    QCOMPARE(dead.value("status").toString(), QStringLiteral("dead"));
    QCOMPARE(markedFinishedState(state, true).value("status").toString(), QStringLiteral("dead"));

    // Reopening undoes either kind of end: the finished key goes, alive and status are reset, and
    // story values such as the scene remain.
    const QJsonObject reopened = reopenedState(dead);
    QVERIFY(!reopened.contains("finished"));
    QCOMPARE(reopened.value("alive"), QJsonValue(true));
    QCOMPARE(reopened.value("status").toString(), QStringLiteral("active"));
    QCOMPARE(reopened.value("scene").toString(), QStringLiteral("屋里"));
    // The text true is not accepted as the boolean, so a mistyped value does not end a story.
    QVERIFY(!stateSaysFinished(QJsonObject{{"finished", "true"}}));
}

LOOMERY_TEST_MAIN(StateApplyTest)
#include "tst_stateapply.moc"
