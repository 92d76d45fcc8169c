/*
 * Scripts the relay, types and sends the player's lines in the real window, and compares what the
 * window shows, keeps and stores. The opening uses the first state, so reply n goes with state n +
 * 1. Both answers of a turn are queued before it is sent, and the fixture must be idle again
 * before the next turn starts. The closing checks then walk from the transcript through the locked
 * input row to the stored messages and session row.
 */
#include "support/testenv.h"
#include "turnwindow.h"

#include "story/turn/turntexts.h"

using namespace turnwindow;

// One short story played from its opening to its ending through the game
// page, against a relay that answers every narrator request and every
// story-state request from a script.
class StoryPlayWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void shortStoryFromOpeningToEnding();

private:
    Fixture f;
};

void StoryPlayWindowTest::init()
{
    QVERIFY(f.start());
}

void StoryPlayWindowTest::cleanup()
{
    f.stop();
}

namespace {

// Starts from the relay's default state and overwrites the named fields, so an empty list gives
// the default unchanged and each script entry lists only what differs.
QJsonObject stateWith(std::initializer_list<QPair<QString, QJsonValue>> changes)
{
    QJsonObject state = parse(FakeRelay::defaultStateContent());
    for (const auto &change : changes)
        state.insert(change.first, change.second);
    return state;
}

}  // namespace

void StoryPlayWindowTest::shortStoryFromOpeningToEnding()
{
    MainWindow &w = *f.window;
    const int id = f.newStory(QStringLiteral("short"));

    const QString opening = QStringLiteral("【旁白】\n雨夜，旧书店还亮着灯。\n【林晚】\n要进来躲雨吗？");
    // The first line carries bracketed text. The store must hold it whole, while the transcript is
    // searched only for the part after the slash.
    const QStringList lines{QStringLiteral("好（收起伞/她认得我吗）"), QStringLiteral("我在找一个朋友"),
                            QStringLiteral("我们去信上写的地方")};
    const QStringList replies{
        QStringLiteral("【旁白】\n她给你倒了杯热茶。\n【林晚】\n你在找人？"),
        QStringLiteral("【旁白】\n她从柜台下拿出一封信。\n【林晚】\n他留下了这个。"),
        QStringLiteral("【旁白】\n码头的灯一盏盏灭了。\n【结局】\n你终于知道他去了哪里。"),
    };
    // The third entry moves to act 2 on day 2, which triggers the end-of-day line and the act
    // card. The last one sets finished but no progress of its own, so the 100 expected at the end
    // has to come from finishing.
    const QList<QJsonObject> states{
        stateWith({}),
        stateWith({{QStringLiteral("time"), QStringLiteral("20:30")},
                   {QStringLiteral("progress"), 70},
                   {QStringLiteral("events"), QJsonArray{QStringLiteral("喝了热茶")}}}),
        stateWith({{QStringLiteral("act"), 2},
                   {QStringLiteral("day"), 2},
                   {QStringLiteral("time"), QStringLiteral("07:10")},
                   {QStringLiteral("progress"), 5},
                   {QStringLiteral("chapter"), QStringLiteral("第二幕 · 旧信")},
                   {QStringLiteral("chapterGoal"), QStringLiteral("读懂那封信")},
                   {QStringLiteral("events"), QJsonArray{QStringLiteral("拿到旧信")}}}),
        stateWith({{QStringLiteral("act"), 2},
                   {QStringLiteral("day"), 2},
                   {QStringLiteral("time"), QStringLiteral("07:40")},
                   {QStringLiteral("chapter"), QStringLiteral("第二幕 · 旧信")},
                   {QStringLiteral("finished"), true}}),
    };

    // The opening, behind the world gate until the first state arrives.
    f.relay->enqueue(streamed(opening, 20));
    f.relay->enqueue(stateAnswer(text(states.at(0)), 150));
    w.generateOpening();
    QVERIFY(w.m_loadOverlay->isVisible());
    QTRY_VERIFY(!w.m_busy);
    // At this point the opening has been received but its state has not: the window is no longer
    // busy, yet the world is still pending. waitIdle lets the state arrive, and only then may the
    // overlay be gone.
    QVERIFY(w.m_worldPending);
    QVERIFY(f.waitIdle());
    QVERIFY(!w.m_worldPending);
    QVERIFY(!w.m_loadOverlay->isVisible());
    QCOMPARE(w.m_speaker, QStringLiteral("林晚"));

    // Three turns, each followed by its state.
    for (int turn = 0; turn < 3; ++turn) {
        f.relay->enqueue(streamed(replies.at(turn), 10));
        f.relay->enqueue(stateAnswer(text(states.at(turn + 1))));
        // The button has to be usable again after the previous state, or the click below would do
        // nothing and later checks would fail for a less obvious reason.
        QVERIFY2(w.m_sendButton->isEnabled(), qPrintable(QString::number(turn)));
        w.m_inputEdit->insertPlainText(lines.at(turn));
        // The middle turn goes out by Return in the input, the others by the button.
        if (turn == 1)
            QTest::keyClick(w.m_inputEdit, Qt::Key_Return);
        else
            QTest::mouseClick(w.m_sendButton, Qt::LeftButton);
        // Busy must be set while the key press or click is handled, before any answer can arrive;
        // this is what blocks a second send.
        QVERIFY(w.m_busy);
        QVERIFY(f.waitIdle());
        if (turn == 0) {
            QCOMPARE(w.m_act, 1);
            QCOMPARE(w.m_clock, 20 * 60 + 30);
        }
        if (turn == 1) {
            QCOMPARE(w.m_act, 2);
            QCOMPARE(w.m_day, 2);
            // The state answer said 5, but the turn that enters a new act starts its progress at
            // 0.
            QCOMPARE(w.m_storyState.value(QStringLiteral("progress")).toInt(), 0);
        }
    }
    // One opening and three turns make four requests of each kind, so nothing was asked twice.
    QCOMPARE(f.narratorRequests().size(), 4);
    QCOMPARE(f.stateRequests().size(), 4);

    // The transcript: each reply once, the day's end before the act's card,
    // the ending last.
    const QString transcript = f.transcript();
    QStringList order{QStringLiteral("雨夜，旧书店还亮着灯。"), QStringLiteral("她认得我吗"),
                      QStringLiteral("她给你倒了杯热茶。"), lines.at(1), QStringLiteral("她从柜台下拿出一封信。"),
                      QStringLiteral("第 1 天结束"), QStringLiteral("第 1 幕 · 收束"), lines.at(2),
                      QStringLiteral("码头的灯一盏盏灭了。"), QStringLiteral("— 故事完卷")};
    // Each search starts where the last piece ended, so a piece in the wrong place is not found.
    // The count of one catches text that was drawn twice.
    qsizetype at = 0;
    for (const QString &piece : order) {
        const qsizetype found = transcript.indexOf(piece, at);
        QVERIFY2(found >= 0, qPrintable(piece));
        QCOMPARE(transcript.count(piece), 1);
        at = found + piece.size();
    }
    QVERIFY(transcript.contains(QStringLiteral("第一幕 · 雨夜")));  // the card keeps the old act's title

    // The input row of a finished story.
    QVERIFY(w.m_storyFinished);
    QVERIFY(!w.m_inputEdit->isEnabled());
    QVERIFY(!w.m_sendButton->isEnabled());
    QCOMPARE(w.m_sendButton->text(), turn::text::finishedSendText());

    // The store holds every message as played and the final state.
    const QList<Message> stored = f.stored();
    // One opening plus three pairs of line and reply make seven. Turn n has its line at 2n + 1 and
    // its reply at 2n + 2, so the last reply is at index 6.
    QCOMPARE(stored.size(), 7);
    QCOMPARE(stored.size(), w.m_history.size());
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(stored.at(i).role, w.m_history.at(i).role);
        QCOMPARE(stored.at(i).content, w.m_history.at(i).content);
    }
    QCOMPARE(stored.at(0).content, opening);
    QCOMPARE(stored.at(1).content, lines.at(0));
    QCOMPARE(stored.at(6).content, replies.at(2));
    SessionInfo row;
    QVERIFY(w.m_db.loadSession(id, row));
    const QJsonObject finalState = parse(row.stateJson);
    // The whole object is compared, so a field that is changed in memory but not saved fails here
    // even if no line below names it.
    QCOMPARE(finalState, w.m_storyState);
    QCOMPARE(finalState.value(QStringLiteral("finished")).toBool(), true);
    QCOMPARE(finalState.value(QStringLiteral("status")).toString(), QStringLiteral("finished"));
    QCOMPARE(finalState.value(QStringLiteral("act")).toInt(), 2);
    QCOMPARE(finalState.value(QStringLiteral("progress")).toInt(), 100);
    QCOMPARE(finalState.value(QStringLiteral("chapter")).toString(), QStringLiteral("第二幕 · 旧信"));
    QCOMPARE(row.day, 2);
    // 07:40 from the last state is 460 minutes; the row keeps day and clock in fields of their own
    // beside the state JSON.
    QCOMPARE(row.clock, 7 * 60 + 40);
}

LOOMERY_TEST_MAIN(StoryPlayWindowTest)
#include "tst_storyplay_window.moc"
