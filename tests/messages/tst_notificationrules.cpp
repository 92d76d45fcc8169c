// The rules behind the inbox's notifications, without a window: which poll
// answer announces what, the banner's texts and width, when the banner and
// the sound are used, the badge's text, the toast's text, size, place and
// when it is raised, and the dropping of late answers.

#include "messages/notificationrules.h"
#include "messages/unreadtracker.h"
#include "support/testenv.h"

#include <QJsonArray>

namespace {

// "1=3, 2=1*": entries (or table rows) of id = unread count; "*" marks an
// entry whose last message is the own user's.
QList<UnreadEntry> entries(const QString &text)
{
    QList<UnreadEntry> out;
    for (QString part : text.split(u',', Qt::SkipEmptyParts)) {
        part = part.trimmed();
        UnreadEntry entry;
        entry.fromMe = part.endsWith(u'*');
        if (entry.fromMe)
            part.chop(1);
        const QStringList pair = part.split(u'=');
        entry.id = pair.value(0).toInt();
        entry.unread = pair.value(1).toInt();
        out.append(entry);
    }
    return out;
}

QHash<int, int> table(const QString &text)
{
    QHash<int, int> out;
    for (const UnreadEntry &entry : entries(text))
        out.insert(entry.id, entry.unread);
    return out;
}

}  // namespace

class TestNotificationRules : public QObject
{
    Q_OBJECT

private slots:
    void unreadAnswer_data();
    void unreadAnswer();
    void unreadSequences();
    void mutedIsAskedOnlyAboutRisesUntilOneIsChosen();
    void hugeAnswer();
    void pollAnswersAreReadUpToTheirBound();
    void tableOfMovingIdsStaysBounded();
    void bannerTexts_data();
    void bannerTexts();
    void bannerWidth_data();
    void bannerWidth();
    void announceWay_data();
    void announceWay();
    void badge_data();
    void badge();
    void toastSizeAndPlace_data();
    void toastSizeAndPlace();
    void toastDecision_data();
    void toastDecision();
    void answerOrderDropsLateAnswers();
};

void TestNotificationRules::unreadAnswer_data()
{
    QTest::addColumn<bool>("primed");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("muted");
    QTest::addColumn<int>("announced");
    QTest::addColumn<QString>("after");

    QTest::newRow("first answer only records") << false << "" << "1=3, 2=1" << QList<int>{} << -1 << "1=3, 2=1";
    QTest::newRow("first answer, empty") << false << "" << "" << QList<int>{} << -1 << "";
    QTest::newRow("a rise") << true << "1=1" << "1=2" << QList<int>{} << 0 << "1=2";
    QTest::newRow("first listing counts from 0") << true << "" << "5=2" << QList<int>{} << 0 << "5=2";
    QTest::newRow("same count") << true << "1=2" << "1=2" << QList<int>{} << -1 << "1=2";
    QTest::newRow("a fall") << true << "1=3" << "1=0" << QList<int>{} << -1 << "1=0";
    QTest::newRow("two rose: the first") << true << "1=0, 2=0" << "2=1, 1=4" << QList<int>{} << 0 << "1=4, 2=1";
    QTest::newRow("first is own: the second") << true << "" << "1=1*, 2=1" << QList<int>{} << 1 << "1=1, 2=1";
    QTest::newRow("first muted: the second") << true << "" << "1=1, 2=1" << QList<int>{1} << 1 << "1=1, 2=1";
    QTest::newRow("rise after a still one") << true << "1=2, 2=0" << "1=2, 2=1" << QList<int>{} << 1
                                            << "1=2, 2=1";
    QTest::newRow("all muted or own") << true << "" << "1=1*, 2=3" << QList<int>{2} << -1 << "1=1, 2=3";
    QTest::newRow("negative counts as 0") << true << "1=2" << "1=-4" << QList<int>{} << -1 << "1=0";
    QTest::newRow("negative is no rise") << true << "1=0" << "1=-1" << QList<int>{} << -1 << "1=0";
    QTest::newRow("ids not above 0 skipped") << true << "" << "0=5, -3=1" << QList<int>{} << -1 << "";
    QTest::newRow("a skipped id keeps the index") << true << "" << "0=5, 7=1" << QList<int>{} << 1 << "7=1";
    QTest::newRow("missing entries keep theirs") << true << "1=2, 2=4" << "1=2" << QList<int>{} << -1
                                                 << "1=2, 2=4";
}

void TestNotificationRules::unreadAnswer()
{
    QFETCH(bool, primed);
    QFETCH(QString, before);
    QFETCH(QString, answer);
    QFETCH(QList<int>, muted);
    QFETCH(int, announced);
    QFETCH(QString, after);

    QHash<int, int> counts = table(before);
    bool isPrimed = primed;
    UnreadTable tracker{counts, isPrimed};
    QCOMPARE(tracker.record(entries(answer), [&](int id) { return muted.contains(id); }), announced);
    QCOMPARE(counts, table(after));
    QVERIFY(isPrimed);
}

void TestNotificationRules::unreadSequences()
{
    QHash<int, int> counts;
    bool primed = false;
    UnreadTable tracker{counts, primed};
    bool muted = false;
    auto record = [&](const QString &answer) { return tracker.record(entries(answer), [&](int) { return muted; }); };

    // Read elsewhere in between: 3 -> 0 -> 1 announces the 1 again.
    QCOMPARE(record("1=0"), -1);
    QCOMPARE(record("1=3"), 0);
    QCOMPARE(record("1=0"), -1);
    QCOMPARE(record("1=1"), 0);

    // A muted rise is recorded, so unmuting does not announce it later.
    muted = true;
    QCOMPARE(record("1=4"), -1);
    muted = false;
    QCOMPARE(record("1=4"), -1);
    QCOMPARE(record("1=5"), 0);

    // A change of account: the next answer only records again.
    tracker.reset();
    QVERIFY(!primed);
    QVERIFY(counts.isEmpty());
    QCOMPARE(record("1=9, 2=1"), -1);
    QCOMPARE(record("1=9, 2=2"), 1);
}

void TestNotificationRules::mutedIsAskedOnlyAboutRisesUntilOneIsChosen()
{
    QHash<int, int> counts = table("1=1, 2=0, 3=0, 4=0");
    bool primed = true;
    QList<int> asked;
    const int chosen = UnreadTable{counts, primed}.record(entries("1=1, 2=1, 3=1, 4=1"), [&](int id) {
        asked.append(id);
        return id == 2;
    });
    QCOMPARE(chosen, 2);
    QCOMPARE(asked, (QList<int>{2, 3}));
    QCOMPARE(counts, table("1=1, 2=1, 3=1, 4=1"));

    // Before the first answer nothing is asked at all.
    counts.clear();
    primed = false;
    asked.clear();
    const auto note = [&](int id) {
        asked.append(id);
        return false;
    };
    QCOMPARE((UnreadTable{counts, primed}.record(entries("1=1, 2=1"), note)), -1);
    QVERIFY(asked.isEmpty());
}

void TestNotificationRules::hugeAnswer()
{
    QList<UnreadEntry> answer;
    for (int id = 1; id <= 100000; ++id)
        answer.append({id, id % 7, false});
    QHash<int, int> counts;
    bool primed = false;
    UnreadTable tracker{counts, primed};
    QCOMPARE(tracker.record(answer, {}), -1);
    QCOMPARE(counts.size(), 100000);
    answer[99998].unread += 1;
    QCOMPARE(tracker.record(answer, {}), 99998);
}

void TestNotificationRules::pollAnswersAreReadUpToTheirBound()
{
    QJsonArray list;
    for (int i = 1; i <= 100000; ++i)
        list.append(QJsonObject{{"id", i}});
    list.insert(1, QStringLiteral("no object"));
    const QList<QJsonObject> read = pollAnswerEntries(QJsonObject{{"groups", list}}, QStringLiteral("groups"));
    QCOMPARE(read.size(), kMaxPollEntries);
    QCOMPARE(read.first().value("id").toInt(), 1);
    QVERIFY(read.at(1).isEmpty());  // an element that is no object reads as an empty one
    QCOMPARE(read.last().value("id").toInt(), kMaxPollEntries - 1);
    QVERIFY(pollAnswerEntries(QJsonObject{{"groups", "很多"}}, QStringLiteral("groups")).isEmpty());
    QVERIFY(pollAnswerEntries(QJsonObject{}, QStringLiteral("groups")).isEmpty());
}

void TestNotificationRules::tableOfMovingIdsStaysBounded()
{
    // Every answer names a thousand ids never seen before.
    QHash<int, int> counts;
    bool primed = false;
    UnreadTable tracker{counts, primed};
    for (int round = 0; round < 20; ++round) {
        QList<UnreadEntry> answer;
        for (int i = 1; i <= kMaxPollEntries; ++i)
            answer.append({round * kMaxPollEntries + i, 1, false});
        tracker.record(answer, {});
        QVERIFY(counts.size() <= UnreadTable::kMaxRememberedIds);
        QCOMPARE(counts.value(round * kMaxPollEntries + 1), 1);
    }
    // Below the bound nothing is forgotten: an entry missing from one
    // answer keeps its count.
    counts.clear();
    primed = false;
    tracker.record(entries("1=3, 2=1"), {});
    tracker.record(entries("2=1"), {});
    QCOMPARE(counts, table("1=3, 2=1"));
}

void TestNotificationRules::bannerTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownBody");

    QTest::newRow("private") << "阿博" << "在吗" << false << "阿博 发来消息" << "在吗";
    QTest::newRow("group") << "读书会" << "周末见" << true << "读书会 有新消息" << "周末见";
    QTest::newRow("private, no name, no body") << "" << "" << false << "新消息" << "发来一条新消息";
    QTest::newRow("group, no name, no body") << "" << "" << true << "群聊有新消息" << "群里来新消息了";
    QTest::newRow("markup stays text") << "<b>x</b>" << "<i>y</i>" << false << "<b>x</b> 发来消息" << "<i>y</i>";
}

void TestNotificationRules::bannerTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, body);
    QFETCH(bool, group);
    QFETCH(QString, title);
    QFETCH(QString, shownBody);
    QCOMPARE(chatBannerTitle(name, group), title);
    QCOMPARE(chatBannerBody(body, group), shownBody);
}

void TestNotificationRules::bannerWidth_data()
{
    QTest::addColumn<int>("reference");
    QTest::addColumn<int>("width");
    QTest::newRow("wide window") << 600 << 430;
    QTest::newRow("just at the cap") << 478 << 430;
    QTest::newRow("in between") << 400 << 352;
    QTest::newRow("just at the floor") << 288 << 240;
    QTest::newRow("narrow window") << 260 << 240;
    QTest::newRow("no width") << 0 << 240;
}

void TestNotificationRules::bannerWidth()
{
    QFETCH(int, reference);
    QFETCH(int, width);
    QCOMPARE(chatBannerWidth(reference), width);
}

void TestNotificationRules::announceWay_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("modal");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<bool>("sound");
    QTest::newRow("window in front") << true << false << false << true << false;
    QTest::newRow("a modal dialog in front") << false << true << false << true << true;
    QTest::newRow("another program in front") << false << false << false << false << true;
    QTest::newRow("minimised") << false << false << true << false << true;
}

void TestNotificationRules::announceWay()
{
    QFETCH(bool, active);
    QFETCH(bool, modal);
    QFETCH(bool, minimized);
    const AnnounceWay way = ::announceWay(active, modal, minimized);
    QTEST(way.banner, "banner");
    QTEST(way.sound, "sound");
}

void TestNotificationRules::badge_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("2 + 3 + 1") << 6 << "消息 · 6" << "6 条未读（私聊、群聊 + 审核通知）";
    QTest::newRow("one") << 1 << "消息 · 1" << "1 条未读（私聊、群聊 + 审核通知）";
    QTest::newRow("none") << 0 << "消息" << "私聊、群聊和审核通知";
}

void TestNotificationRules::badge()
{
    QFETCH(int, total);
    const MessageBadge look = messageBadge(total);
    QTEST(look.text, "text");
    QTEST(look.toolTip, "toolTip");
}

void TestNotificationRules::toastSizeAndPlace_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("toast");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QPoint>("place");
    QTest::newRow("1120 x 760") << QSize(1120, 760) << QSize(400, 44) << 420 << QPoint(688, 656 - 44);
    QTest::newRow("medium") << QSize(400, 300) << QSize(300, 60) << 320 << QPoint(68, 136);
    QTest::newRow("tiny window") << QSize(200, 100) << QSize(160, 80) << 160 << QPoint(16, 16);
}

void TestNotificationRules::toastSizeAndPlace()
{
    QFETCH(QSize, window);
    QFETCH(QSize, toast);
    QFETCH(int, maxWidth);
    QFETCH(QPoint, place);
    QCOMPARE(notifyToastMaxWidth(window.width()), maxWidth);
    QCOMPARE(notifyToastPosition(window, toast), place);
}

void TestNotificationRules::toastDecision_data()
{
    QTest::addColumn<int>("seen");
    QTest::addColumn<int>("notify");
    QTest::addColumn<bool>("pageInFront");
    QTest::addColumn<bool>("raised");
    QTest::newRow("first answer only records") << -1 << 2 << false << false;
    QTest::newRow("a rise") << 2 << 3 << false << true;
    QTest::newRow("from none") << 0 << 1 << false << true;
    QTest::newRow("the same again") << 3 << 3 << false << false;
    QTest::newRow("a fall") << 3 << 1 << false << false;
    QTest::newRow("messages page in front") << 2 << 3 << true << false;
}

void TestNotificationRules::toastDecision()
{
    QFETCH(int, seen);
    QFETCH(int, notify);
    QFETCH(bool, pageInFront);
    QTEST(raisesNotifyToast(seen, notify, pageInFront), "raised");
    QCOMPARE(notifyToastText(notify), QStringLiteral("有 %1 条审核结果，点这里查看").arg(notify));
}

void TestNotificationRules::answerOrderDropsLateAnswers()
{
    AnswerOrder order;
    const int first = order.next();
    const int second = order.next();
    QVERIFY(order.take(second));
    QVERIFY(!order.take(first));   // older than the one taken
    QVERIFY(!order.take(second));  // the same answer twice
    const int third = order.next();
    order.forgetPending();         // e.g. the account changed
    QVERIFY(!order.take(third));
    QVERIFY(order.take(order.next()));
}

LOOMERY_TEST_MAIN(TestNotificationRules)
#include "tst_notificationrules.moc"
