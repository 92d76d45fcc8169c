// A saved story as novel prose, and the limits and texts of sharing it,
// without a window.

#include "community/noveltext.h"
#include "community/storysharing.h"
#include "support/testenv.h"

class TestNovelText : public QObject
{
    Q_OBJECT

private slots:
    void playerLine_data();
    void playerLine();
    void narratorReply_data();
    void narratorReply();
    void normalized_data();
    void normalized();
    void fullText();
    void storyRows_data();
    void storyRows();
    void bodyLimits_data();
    void bodyLimits();
    void statusAndTitle();
};

// Text outside parentheses is speech and gets the player's name and quotes; a remark in
// parentheses becomes a paragraph of its own without either.
void TestNovelText::playerLine_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("paragraphs");
    // The examples, for the player 林.
    QTest::newRow("speech, a remark, speech")
        << "你好（看向窗外）  我们走吧" << QStringList{"林：“你好”", "（看向窗外）", "林：“我们走吧”"};
    QTest::newRow("already quoted") << "“别走。”" << QStringList{"林：“别走。”"};
    // Quotes in the middle of a line suppress the outer pair, so only the name is added.
    QTest::newRow("a quotation inside") << "他说“好”就走了" << QStringList{"林：他说“好”就走了"};
    QTest::newRow("ASCII remark comes out full-width") << "(点头)" << QStringList{"（点头）"};
    QTest::newRow("empty corner quotes give nothing") << "「」" << QStringList{};
    // Unlike the empty quotes above, an empty remark that leaves no piece at all makes the whole
    // line count as speech.
    QTest::newRow("an empty remark falls back to the whole line") << "（）" << QStringList{"林：“（）”"};
    // Further cases.
    QTest::newRow("one paragraph per non-empty line")
        << "第一句\n\n  第二句  \n" << QStringList{"林：“第一句”", "林：“第二句”"};
    // Here 好 remains as a piece, so the blank remark is dropped without the fallback.
    QTest::newRow("a remark of spaces adds no piece") << "（   ）好" << QStringList{"林：“好”"};
    // Four ASCII spaces become one while both full-width spaces survive. QString::simplified()
    // would shrink those as well, so it cannot do this job.
    QTest::newRow("runs of ASCII spaces shrink, full-width spaces stay")
        << "走    吧　　走" << QStringList{"林：“走 吧　　走”"};
    QTest::newRow("ASCII double quotes") << "\"走\"" << QStringList{"林：“走”"};
    QTest::newRow("corner quotes") << "「走」" << QStringList{"林：“走”"};
    QTest::newRow("quotes of only spaces") << "“  ”" << QStringList{};
    // A single character cannot be both the opening and the closing quote, so it is kept as text
    // and wrapped.
    QTest::newRow("one quote character alone is kept") << "“" << QStringList{"林：““”"};
    // The innermost pair is the remark: (b) turns full-width, while "(a" and "c)" stay speech with
    // their ASCII parentheses.
    QTest::newRow("ASCII parentheses with one inside")
        << "(a(b)c)" << QStringList{"林：“(a”", "（b）", "林：“c)”"};
    QTest::newRow("a remark between lines") << "等等\n（回头）\n你是谁" << QStringList{"林：“等等”", "（回头）", "林：“你是谁”"};
}

void TestNovelText::playerLine()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, paragraphs);
    // The pieces are checked directly first, then by way of a "user" message. An empty list joins
    // to an empty string, so rows without paragraphs expect no text there.
    QCOMPARE(novelPlayerPieces(normalizedNovelText(stored), QStringLiteral("林")), paragraphs);
    // As a stored message, the paragraphs are one block.
    QCOMPARE(novelFullText({{QStringLiteral("user"), stored}}, QStringLiteral("林")),
             paragraphs.join(QStringLiteral("\n\n")));
}

void TestNovelText::narratorReply_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("paragraphs");
    QTest::newRow("a character's quoted line") << "【阿青】“你来了。”" << QStringList{"阿青：“你来了。”"};
    // A name in 【】 starts speech by that character, and 【旁白】 switches back to narration, which has
    // no name or quotes.
    QTest::newRow("narration, then speech")
        << "夜里下雨。\n\n【阿青】你来了\n【旁白】她笑了。" << QStringList{"夜里下雨。", "阿青：“你来了”", "她笑了。"};
    QTest::newRow("narration keeps its line breaks") << "雨停了。\n街灯亮了。" << QStringList{"雨停了。\n街灯亮了。"};
    // The label after the dot, 远行, is dropped; the marker is the same for every ending.
    QTest::newRow("an ending") << "【结局 · 远行】他们走了。" << QStringList{"—— 结局 ——", "他们走了。"};
    QTest::newRow("a death") << "【死亡】你倒在雨里。" << QStringList{"—— 终 ——", "你倒在雨里。"};
    // The marker depends on text in its own part; the narration that follows does not count for
    // it.
    QTest::newRow("an ending without text adds no marker")
        << "【结局】\n【旁白】雨停了。" << QStringList{"雨停了。"};
    // A line break inside speech becomes a space, whereas narration keeps it and a player's
    // message splits into paragraphs there.
    QTest::newRow("speech over several lines is one line of the part")
        << "【阿青】别走\n等我" << QStringList{"阿青：“别走 等我”"};
    QTest::newRow("nothing") << "  \n " << QStringList{};
}

void TestNovelText::narratorReply()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, paragraphs);
    QCOMPARE(novelNarratorPieces(normalizedNovelText(stored)), paragraphs);
    QCOMPARE(novelFullText({{QStringLiteral("assistant"), stored}}, QStringLiteral("林")),
             paragraphs.join(QStringLiteral("\n\n")));
}

void TestNovelText::normalized_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    // \r\n must count as one break. Replacing a lone \r first would turn it into two and add a
    // blank line.
    QTest::newRow("line breaks of every kind") << "一\r\n二\r三\n四" << "一\n二\n三\n四";
    QTest::newRow("trimmed, inner blank lines and spaces kept") << "\r\n  a  b\r\n\r\nc  \r" << "a  b\n\nc";
    QTest::newRow("empty") << " \r\n " << "";
}

void TestNovelText::normalized()
{
    QFETCH(QString, text);
    // QTEST fetches the expected value from the named column itself, so that column has no QFETCH.
    QTEST(normalizedNovelText(text), "normalized");
}

void TestNovelText::fullText()
{
    // Roles match exactly, so "system" and "User" are skipped. The blank message and the empty
    // quotes add no paragraph and no extra blank line either.
    const QList<Message> story{
        {QStringLiteral("assistant"), QStringLiteral("门开了。\r\n【阿青】进来")},
        {QStringLiteral("user"), QStringLiteral("（点头）好")},
        {QStringLiteral("system"), QStringLiteral("不算")},
        {QStringLiteral("User"), QStringLiteral("大小写不对")},
        {QStringLiteral("user"), QStringLiteral("   ")},
        {QStringLiteral("user"), QStringLiteral("「」")},
        {QStringLiteral("assistant"), QStringLiteral("【结局】天亮了。")},
    };
    // The spaces around the player's name are trimmed, and paragraphs of different messages are
    // joined by the same blank line as those within one.
    QCOMPARE(novelFullText(story, QStringLiteral(" 林 ")),
             QStringLiteral("门开了。\n\n阿青：“进来”\n\n（点头）\n\n林：“好”\n\n—— 结局 ——\n\n天亮了。"));
    // A blank player name speaks as "你".
    QCOMPARE(novelFullText({{QStringLiteral("user"), QStringLiteral("走")}}, QStringLiteral("  ")),
             QStringLiteral("你：“走”"));
    // Nothing of the known roles: no text at all.
    QCOMPARE(novelFullText({{QStringLiteral("system"), QStringLiteral("x")}, {QStringLiteral("user"), QString()}},
                           QStringLiteral("林")),
             QString());
}

void TestNovelText::storyRows_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("player");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("text");
    QTest::newRow("title and player") << " 雨夜港 " << " 林 " << "雨夜港" << "雨夜港  ·  林";
    QTest::newRow("no player") << "雨夜港" << "  " << "雨夜港" << "雨夜港";
    QTest::newRow("no title") << "  " << "林" << "未命名的故事" << "未命名的故事  ·  林";
}

void TestNovelText::storyRows()
{
    QFETCH(QString, title);
    QFETCH(QString, player);
    SessionInfo session;
    session.id = 42;
    session.title = title;
    session.profile = player;
    const StoryShareRow row = storyShareRow(session);
    QCOMPARE(row.sessionId, 42);
    // playerName keeps the profile as stored, spaces included; only the shown text is trimmed.
    QCOMPARE(row.playerName, player);
    QTEST(row.title, "shownTitle");
    QTEST(row.text, "text");
}

void TestNovelText::bodyLimits_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("excerpt");
    QTest::addColumn<QString>("problem");
    const QString tooLong = QStringLiteral("这篇故事有 60001 字，超过一次能分享的 6 万字，请分成几篇再发。");
    QTest::newRow("empty") << "" << false << "这个故事还没有正文，换一个吧。";
    // The empty check comes before the excerpt minimum, so an empty excerpt is not called too
    // short.
    QTest::newRow("empty excerpt") << "" << true << "这个故事还没有正文，换一个吧。";
    QTest::newRow("excerpt of 19") << QString(19, u'字') << true << "节选太短了，至少挑 20 个字。";
    QTest::newRow("excerpt of 20") << QString(20, u'字') << true << "";
    // The minimum of 20 applies to excerpts only.
    QTest::newRow("whole text of 19") << QString(19, u'字') << false << "";
    // Length is counted in UTF-16 units: each emoji takes two, so ten just reach 20. Counting code
    // points would give 10 and refuse them.
    QTest::newRow("ten emoji are 20") << QString::fromUcs4(U"\U0001F600").repeated(10) << true << "";
    // 60,000 itself is still allowed, for whole texts and excerpts alike; one more gives the
    // message that names the actual length.
    QTest::newRow("body of 60,000") << QString(60000, u'字') << false << "";
    QTest::newRow("body of 60,001") << QString(60001, u'字') << false << tooLong;
    QTest::newRow("excerpt of 60,000") << QString(60000, u'字') << true << "";
    QTest::newRow("excerpt of 60,001") << QString(60001, u'字') << true << tooLong;
}

void TestNovelText::bodyLimits()
{
    QFETCH(QString, body);
    QFETCH(bool, excerpt);
    QTEST(shareBodyProblem(body, excerpt), "problem");
}

void TestNovelText::statusAndTitle()
{
    // With no story chosen, the excerpt flag and the count of 5 have no effect on the text.
    QCOMPARE(shareStatusText(false, true, 5), QStringLiteral("先选一个故事。"));
    QCOMPARE(shareStatusText(true, true, 37),
             QStringLiteral("正在分享节选：37 字（上限 6 万字）。选中一段后点「只保留选中」可以截得更干净。"));
    QCOMPARE(shareStatusText(true, false, 0), QStringLiteral("这篇会分享全文：约 0 字，台词会自动加引号。"));
    QCOMPARE(shareTitle(QStringLiteral("雨夜港"), false), QStringLiteral("雨夜港"));
    QCOMPARE(shareTitle(QStringLiteral("雨夜港"), true), QStringLiteral("雨夜港（节选）"));
    // The fallback title is put in first, so the excerpt suffix follows it too.
    QCOMPARE(shareTitle(QStringLiteral("  "), true), QStringLiteral("未命名的故事（节选）"));
}

LOOMERY_TEST_MAIN(TestNovelText)
#include "tst_noveltext.moc"
