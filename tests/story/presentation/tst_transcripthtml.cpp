/*
 * Checks the HTML that transcript functions build for a story: player lines, assistant replies,
 * cards, avatar cells, the state panel and the preview of a reply still streaming. Player lines
 * and replies are compared as exact markup, with the small span helpers or the row builders
 * supplying the expected side. Cards are loaded into a QTextDocument first and judged by the text
 * a reader would see. A separate table feeds markup through the builders to show that it comes out
 * as text. The tests share no mutable state, so they can run in any order.
 */
#include "support/testenv.h"

#include "story/presentation/statepanel.h"
#include "story/presentation/transcriptcards.h"
#include "story/presentation/transcripthtml.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

// The three helpers below spell out the exact spans a player line must contain, so a changed class
// name or attribute order in the builder fails the rows that use them. Arguments go in as they
// are: an expected value holding markup has to be passed already escaped.
QString note(const QString &t) { return QStringLiteral("<span class=\"note\">%1</span>").arg(t); }
QString think(const QString &t) { return QStringLiteral("<span class=\"note-think\">%1</span>").arg(t); }
const QString kSep = QStringLiteral("<span class=\"note-sep\">／</span>");

// The HTML inside the player's bubble.
QString bubbleOf(const QString &row)
{
    // The capture is lazy, yet it has to run past the inner spans of the notes, so the pattern
    // ends with the closing tags of the bubble's own table. A bare </span> would stop at the first
    // note. The dot does not match a line feed, so a raw one left in the bubble yields no match
    // and an empty string.
    static const QRegularExpression re(QStringLiteral("<span class=\"bubble-me\">(.*?)</span></td></tr></table></td>"));
    return re.match(row).captured(1);
}

// Qt's HTML import collapses runs of blanks, and toPlainText() gives a line feed both for <br> and
// between blocks. That is why expected card texts can contain \n although the markup has none
// there.
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// Text that does not parse gives an empty object without any error, so a typo in a row's JSON
// shows up as a card drawn for an empty state.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Stands in for the portrait lookup. The result carries the speaker's name, so an expected row
// also proves which name the reply builder asked for; an empty name gives no portrait.
QString portraitOf(const QString &speaker)
{
    return speaker.isEmpty() ? QString() : QStringLiteral("portrait:") + speaker;
}

}  // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table, and its partner
// then runs once for each row.
class TestTranscriptHtml : public QObject
{
    Q_OBJECT

private slots:
    void playerLine_data();
    void playerLine();
    void playerAvatar();
    void assistantReply_data();
    void assistantReply();
    void initialCell();
    void hostileTextShowsLiterally_data();
    void hostileTextShowsLiterally();
    void cards_data();
    void cards();
    void streamPreviewText_data();
    void streamPreviewText();
};

void TestTranscriptHtml::playerLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("bubble");

    QTest::newRow("speech only") << QStringLiteral("我回来了") << QStringLiteral("我回来了");
    // The text before the bracket stays bare speech. Inside, the slash splits the stretch into 挂外套
    // as the action and 她还在 as the thought, and the brackets become notes of their own.
    QTest::newRow("action and thought")
        << QStringLiteral("我回来了（挂外套/她还在）")
        << QStringLiteral("我回来了") + note(QStringLiteral("（")) + note(QStringLiteral("挂外套")) + kSep +
               think(QStringLiteral("她还在")) + note(QStringLiteral("）"));
    // With nothing before the slash there is no action span, and the separator goes too, since it
    // only stands between two parts.
    QTest::newRow("thought only, no separator")
        << QStringLiteral("（/只是想想）")
        << note(QStringLiteral("（")) + think(QStringLiteral("只是想想")) + note(QStringLiteral("）"));
    QTest::newRow("action before an empty thought")
        << QStringLiteral("（点头/）")
        << note(QStringLiteral("（")) + note(QStringLiteral("点头")) + note(QStringLiteral("）"));
    // The first slash of either width splits and later ones belong to the thought: 甲/乙／丙 gives 甲
    // and 乙／丙. The separator drawn is the wide one whichever was typed, as the next row shows from
    // the other side.
    QTest::newRow("ascii slash first splits, the wide one stays")
        << QStringLiteral("（甲/乙／丙）")
        << note(QStringLiteral("（")) + note(QStringLiteral("甲")) + kSep + think(QStringLiteral("乙／丙")) +
               note(QStringLiteral("）"));
    QTest::newRow("wide slash first splits, the ascii one stays")
        << QStringLiteral("（甲／乙/丙）")
        << note(QStringLiteral("（")) + note(QStringLiteral("甲")) + kSep + think(QStringLiteral("乙/丙")) +
               note(QStringLiteral("）"));
    // Blanks around the parts are kept when there is text between them; the next row shows that a
    // stretch made of blanks alone loses them.
    QTest::newRow("action and thought keep their spaces")
        << QStringLiteral("（ 挂外套 / 她还在 ）")
        << note(QStringLiteral("（")) + note(QStringLiteral(" 挂外套 ")) + kSep + think(QStringLiteral(" 她还在 ")) +
               note(QStringLiteral("）"));
    QTest::newRow("blank stretch shows its brackets only")
        << QStringLiteral("（  ）") << note(QStringLiteral("（")) + note(QStringLiteral("）"));
    QTest::newRow("unclosed parenthesis is speech") << QStringLiteral("等等（没说完") << QStringLiteral("等等（没说完");
    // Either width of bracket can close the other, and each is shown as typed, not turned into a
    // matching pair.
    QTest::newRow("wide open, ascii close")
        << QStringLiteral("（混合)") << note(QStringLiteral("（")) + note(QStringLiteral("混合")) + note(QStringLiteral(")"));
    QTest::newRow("ascii open, wide close")
        << QStringLiteral("(mixed）") << note(QStringLiteral("(")) + note(QStringLiteral("mixed")) + note(QStringLiteral("）"));
    QTest::newRow("two stretches with speech around them")
        << QStringLiteral("一（甲）二（乙）三")
        << QStringLiteral("一") + note(QStringLiteral("（")) + note(QStringLiteral("甲")) + note(QStringLiteral("）")) +
               QStringLiteral("二") + note(QStringLiteral("（")) + note(QStringLiteral("乙")) +
               note(QStringLiteral("）")) + QStringLiteral("三");
    // The first closing bracket ends the stretch. The inner opening one is therefore part of the
    // action, 外（内, and what follows, 尾）, is speech with a stray bracket.
    QTest::newRow("stretches do not nest")
        << QStringLiteral("（外（内）尾）")
        << note(QStringLiteral("（")) + note(QStringLiteral("外（内")) + note(QStringLiteral("）")) +
               QStringLiteral("尾）");
    // The slash in </b> is outside the brackets and splits nothing; the one after <i> does.
    // Escaping has to cover speech, action and thought separately, because each ends up in a
    // different place in the markup.
    QTest::newRow("markup is escaped everywhere")
        << QStringLiteral("<b>x</b>（<i>/a&b）")
        << QStringLiteral("&lt;b&gt;x&lt;/b&gt;") + note(QStringLiteral("（")) + note(QStringLiteral("&lt;i&gt;")) +
               kSep + think(QStringLiteral("a&amp;b")) + note(QStringLiteral("）"));
    QTest::newRow("line feeds become breaks, inside stretches too")
        << QStringLiteral("一\n二（甲\n乙）")
        << QStringLiteral("一<br>二") + note(QStringLiteral("（")) + note(QStringLiteral("甲<br>乙")) +
               note(QStringLiteral("）"));
}

// An empty portrait and a false flag select the avatar made of an initial, so no image tag gets
// into these rows. The name is checked apart from the bubble because it stands outside it.
void TestTranscriptHtml::playerLine()
{
    QFETCH(QString, line);
    QFETCH(QString, bubble);
    const QString row = playerLineHtml(QStringLiteral("阿青"), line, QString(), false);
    QCOMPARE(bubbleOf(row), bubble);
    QVERIFY(row.contains(QStringLiteral("<span class=\"me-name\">阿青</span>")));
}

// Covers the order of choice for the player's picture: a portrait source that is not empty, then
// the player's own avatar when the flag is set, then a coloured cell with the first character of
// the name.
void TestTranscriptHtml::playerAvatar()
{
    const QString portrait = QStringLiteral("<img src=\"portrait:__player__\" width=\"46\" height=\"46\">");
    const QString own = QStringLiteral("<img src=\"avatar://me\" width=\"46\" height=\"46\">");

    // The story's portrait wins over a registered own avatar.
    const QString withBoth = playerLineHtml(QStringLiteral("阿青"), QStringLiteral("嗯"),
                                            QStringLiteral("portrait:__player__"), true);
    QVERIFY(withBoth.contains(portrait));
    QVERIFY(!withBoth.contains(own));

    const QString ownOnly = playerLineHtml(QStringLiteral("阿青"), QStringLiteral("嗯"), QString(), true);
    QVERIFY(ownOnly.contains(own));

    const QString initials = playerLineHtml(QStringLiteral("阿青"), QStringLiteral("嗯"), QString(), false);
    QVERIFY(!initials.contains(QStringLiteral("<img")));
    // The initial's cell measures 44 by 44 where the images measure 46 by 46, so the size also
    // tells which of the two was drawn.
    QVERIFY(initials.contains(QStringLiteral("width=\"44\" height=\"44\"")));
    QVERIFY(initials.contains(QStringLiteral(">阿</span>")));
}

void TestTranscriptHtml::assistantReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("mainSpeaker");
    QTest::addColumn<QString>("expected");

    // Blank text gives no markup at all, not an empty bubble, even with a main speaker to give it
    // to.
    QTest::newRow("blank reply") << QStringLiteral("  \n\t\n") << QStringLiteral("李雷") << QString();
    QTest::newRow("tag lines without text") << QStringLiteral("【李雷】\n【韩梅梅】") << QString() << QString();
    // A reply without any tag belongs whole to the main speaker. It is trimmed at both ends and
    // its line feed becomes a break, unlike the tagged replies below, where a single line feed
    // inside speech becomes a space.
    QTest::newRow("no tag, main speaker set")
        << QStringLiteral(" 你来了。\n坐吧。 ") << QStringLiteral("李雷")
        << bubbleRow(QStringLiteral("李雷"), QStringLiteral("你来了。<br>坐吧。"), QStringLiteral("portrait:李雷"));
    // A main speaker made of blanks counts as none, so the untagged text falls to narration.
    QTest::newRow("no tag, no main speaker")
        << QStringLiteral("雨停了。") << QStringLiteral("  ") << narrRow(QStringLiteral("雨停了。"));
    // A tag in the middle of a line does not open a speech, but its presence is enough to keep the
    // reply from going whole to the main speaker. The sentence comes out as narration with the tag
    // still in it.
    QTest::newRow("tag inside a line goes through the parser")
        << QStringLiteral("他喊了一声【李雷】，没人应。") << QStringLiteral("李雷")
        << narrRow(QStringLiteral("他喊了一声【李雷】，没人应。"));
    // The fence marks go both on lines of their own and at the end of a line of speech; what they
    // enclose is kept and read for tags.
    QTest::newRow("code fences are removed")
        << QStringLiteral("```\n【李雷】嗯```\n```") << QString()
        << bubbleRow(QStringLiteral("李雷"), QStringLiteral("嗯"), QStringLiteral("portrait:李雷"));
    QTest::newRow("narration then speech")
        << QStringLiteral("门开了。\n【李雷】你好\n还好吗") << QString()
        << narrRow(QStringLiteral("门开了。")) +
               bubbleRow(QStringLiteral("李雷"), QStringLiteral("你好 还好吗"), QStringLiteral("portrait:李雷"));
    // Only the part before the dot becomes the heading: 结局·归来 shows 结局, and 归来 is not drawn. A
    // death tag in the next row gets the heading 终 and sets the last argument of endingRow.
    QTest::newRow("ending") << QStringLiteral("【结局·归来】灯亮了") << QString()
                            << endingRow(QStringLiteral("结局"), QStringLiteral("灯亮了"), false);
    QTest::newRow("death") << QStringLiteral("【死亡】你倒下了") << QString()
                           << endingRow(QStringLiteral("终"), QStringLiteral("你倒下了"), true);
    // A tag holding only blanks still opens a speech, and the name is filled in from the main
    // speaker, portrait included.
    QTest::newRow("tag of spaces speaks as the main speaker")
        << QStringLiteral("【  】你好") << QStringLiteral("韩梅梅")
        << bubbleRow(QStringLiteral("韩梅梅"), QStringLiteral("你好"), QStringLiteral("portrait:韩梅梅"));
    // A blank line between two lines of speech becomes a break and then a space, <br> followed by
    // d, where a single line feed would give the space alone.
    QTest::newRow("line feeds and markup in speech")
        << QStringLiteral("【李雷】a<b & c>\n\nd") << QString()
        << bubbleRow(QStringLiteral("李雷"), QStringLiteral("a&lt;b &amp; c&gt;<br> d"), QStringLiteral("portrait:李雷"));
}

void TestTranscriptHtml::assistantReply()
{
    QFETCH(QString, reply);
    QFETCH(QString, mainSpeaker);
    QFETCH(QString, expected);
    QCOMPARE(assistantReplyHtml(reply, mainSpeaker, portraitOf), expected);
}

// Covers the cell drawn when there is no picture, and the switch to an image once a source is
// given.
void TestTranscriptHtml::initialCell()
{
    const QString cell = avatarCell(QStringLiteral("wang"), QString());
    QVERIFY(cell.contains(QStringLiteral("width=\"44\" height=\"44\"")));
    // The first character as it stands, in white.
    QVERIFY(cell.contains(QStringLiteral("<span style=\"color:#ffffff;\">w</span>")));
    static const QRegularExpression colorRe(QStringLiteral("bgcolor=\"(#[0-9a-f]{6})\""));
    const QString color = colorRe.match(cell).captured(1);
    // A cell without a colour in the expected form captures an empty string, which is not in the
    // list and fails here too.
    QVERIFY(QStringList({"#8a7f9c", "#7d8f6a", "#c98a5e", "#6f8fa3", "#b98b8b"}).contains(color));
    // The colour has to depend on the name alone, so that a speaker keeps it from one row to the
    // next.
    QCOMPARE(avatarCell(QStringLiteral("wang"), QString()), cell);

    // The colours spread over names.
    QSet<QString> seen;
    // Ten names over five colours must share some, so the check only asks for more than one. It
    // fails if the name stops having an influence on the choice.
    for (const char *name : {"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"})
        seen.insert(colorRe.match(avatarCell(QString::fromUtf8(name), QString())).captured(1));
    QVERIFY(seen.size() > 1);

    // An empty name has no first character to take; the cell is still drawn, with an empty span.
    QVERIFY(avatarCell(QString(), QString()).contains(QStringLiteral("<span style=\"color:#ffffff;\"></span>")));
    QCOMPARE(avatarCell(QStringLiteral("x"), QStringLiteral("qrc:/a.png")),
             QStringLiteral("<img src=\"qrc:/a.png\" width=\"46\" height=\"46\">"));
}

// Puts the same markup into the text that the builders accept. Passed through unescaped it would
// be read as a bold x, which the test can tell from the literal text.
void TestTranscriptHtml::hostileTextShowsLiterally_data()
{
    QTest::addColumn<QString>("html");
    const QString x = QStringLiteral("<b>x</b>");
    // One state serves several cards. It fills lists, plain fields and a nested character, so the
    // markup reaches a card whichever of these it reads; a new text field belongs here as well.
    const QJsonObject hostileState{
        {"events", QJsonArray{x}}, {"hints", QJsonArray{x}}, {"chapterGoal", x}, {"chapter", x},
        {"scene", x}, {"mood", x}, {"main", x}, {"side", x}, {"stakes", x}, {"dailyTask", x},
        {"characters", QJsonArray{QJsonObject{{"name", x}, {"detail", x}}}},
    };

    QTest::newRow("narration") << assistantReplyHtml(x, QString(), portraitOf);
    QTest::newRow("speech") << assistantReplyHtml(QStringLiteral("【李雷】") + x, QString(), portraitOf);
    // The markup is in the tag this time, so it is the speaker's name, not the speech, that has to
    // be escaped.
    QTest::newRow("speaker name") << assistantReplyHtml(QStringLiteral("【<b>x</b>】嗯"), QString(), {});
    QTest::newRow("ending") << assistantReplyHtml(QStringLiteral("【结局】") + x, QString(), portraitOf);
    QTest::newRow("player line") << playerLineHtml(x, x, QString(), false);
    QTest::newRow("prelude") << preludeHtml({x, x, x, x, false, false});
    QTest::newRow("system note") << systemNoteHtml(x);
    QTest::newRow("day end") << dayEndHtml(2, hostileState);
    QTest::newRow("chapter card") << chapterCardHtml(1, x, x, {x}, hostileState);
    QTest::newRow("completion") << completionCardHtml(hostileState, x, 3, true);
    QTest::newRow("state panel") << statePanelHtml(hostileState, StatePanelValues{2, x, x, 1, x});
}

// Two checks are needed. Finding the literal text proves that at least one field was escaped, but
// a card with several fields could still pass one through; the walk over the fragments catches
// that one.
void TestTranscriptHtml::hostileTextShowsLiterally()
{
    QFETCH(QString, html);
    QTextDocument document;
    document.setHtml(html);
    QVERIFY2(document.toPlainText().contains(QStringLiteral("<b>x</b>")), qPrintable(document.toPlainText()));
    // Nothing but the prelude's own title is bold.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of text in one format. Markup that was obeyed leaves a fragment
        // holding just x in bold, while escaped text stays part of a longer run and never equals
        // x.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.text() == QStringLiteral("x"))
                QVERIFY(fragment.charFormat().fontWeight() < QFont::Bold);
        }
    }
}

// Texts in the second column must appear in the card and those in the third must not. The third
// matters where a card chooses between two wordings or leaves out a line.
void TestTranscriptHtml::cards_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QStringList>("shows");
    QTest::addColumn<QStringList>("hides");

    // Blank fields count as missing: the persona gets a stock sentence and the player's name
    // becomes 你. With both flags false there is no closing line about the story being over.
    QTest::newRow("prelude with blank persona, no world")
        << preludeHtml({QStringLiteral("雨夜"), QStringLiteral("   "), QString(), QStringLiteral("  "), false, false})
        << QStringList{"雨夜", "你还没给自己写身份，故事会替你补上。",
                       "你是 你。\n台词直接说；动作写在（）里。旁白会替你看见周围的一切。"}
        << QStringList{"这一局已经"};
    // The last two fields decide the closing line: true and true reads 终止, true and false in the
    // next row reads 完卷. The name is trimmed before it goes into the sentence.
    QTest::newRow("prelude with world, ended by death")
        << preludeHtml({QStringLiteral("雨夜"), QStringLiteral("我是邮差"), QStringLiteral(" 阿青 "),
                        QStringLiteral("小镇\n海边"), true, true})
        << QStringList{"我是邮差", "你是 阿青。", "小镇\n海边", "这一局已经终止。"} << QStringList{"完卷"};
    QTest::newRow("prelude of a finished story")
        << preludeHtml({QStringLiteral("雨夜"), QStringLiteral("我"), QString(), QString(), true, false})
        << QStringList{"这一局已经完卷。"} << QStringList{"终止"};
    QTest::newRow("day end of an empty state")
        << dayEndHtml(3, QJsonObject())
        << QStringList{"第 3 天结束", "今天没有留下什么大事，但有些东西已经悄悄变了。",
                       "接下来：先照顾好眼前的人，别让这一夜白过。"}
        << QStringList{"可以先做"};
    // List entries are trimmed, and blank ones and the number 5 are dropped, which leaves 见了面；吵了架.
    // The chapter goal holds only blanks, so it counts as missing and the main goal takes its
    // place.
    QTest::newRow("day end falls back to the main goal")
        << dayEndHtml(1, json(R"({"events":[" 见了面 ", "", 5, "吵了架"], "chapterGoal":"  ", "main":"找到她",
                                  "hints":["去码头", " ", "问老板"]})"))
        << QStringList{"今天：见了面；吵了架", "接下来：找到她", "可以先做：去码头 · 问老板"} << QStringList{};
    // Of five events the last three remain, with 四 trimmed. The hidden texts include the joining
    // mark, so they look for the dropped events as list entries and not for the bare characters.
    QTest::newRow("chapter card keeps the last three events")
        << chapterCardHtml(2, QStringLiteral("雨季"), QStringLiteral("找到信"),
                           {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral(" 四 "),
                            QStringLiteral("五")},
                           json(R"({"chapterGoal":"去北方", "chapter":"远行"})"))
        << QStringList{"第 2 幕 · 收束", "雨季", "这一幕想解决的：找到信", "留下的：三；四；五", "接下来：去北方",
                       "本幕已自动存档 · 远行"}
        << QStringList{"一；", "二；"};
    // Events that are all blank give neither the list nor the sentence about nothing being left;
    // that sentence needs a list with no entries, as in the next row. The \n after 第 4 幕 tells the
    // number used as a title from the heading, where more text follows on the line.
    QTest::newRow("chapter card with blank events and no title")
        << chapterCardHtml(4, QString(), QString(), {QStringLiteral(" "), QString()}, QJsonObject())
        << QStringList{"第 4 幕 · 收束", "第 4 幕\n", "接下来：故事继续往下走。", "本幕已自动存档"}
        << QStringList{"留下的", "这一幕没有留下", "这一幕想解决的", "本幕已自动存档 ·"};
    QTest::newRow("chapter card without events")
        << chapterCardHtml(1, QStringLiteral("开端"), QString(), {}, QJsonObject())
        << QStringList{"这一幕没有留下能一句话说清的事，但局面已经变了。"} << QStringList{"留下的"};
    // A blank name becomes 你 in the sentence for a death. The sentence for a finished story does
    // not name the player, so the next row expects the given name to be absent.
    QTest::newRow("completion after death names the player")
        << completionCardHtml(json(R"({"chapter":"雪夜"})"), QStringLiteral(" "), 7, true)
        << QStringList{"— 故事在此终止 · 雪夜 —", "你 的这条命走到了这里，共 7 天。"} << QStringList{"完卷"};
    QTest::newRow("finished story without a chapter")
        << completionCardHtml(QJsonObject(), QStringLiteral("阿青"), 12, false)
        << QStringList{"— 故事完卷 · 终章 —", "这一局到这里结束，共 12 天。"} << QStringList{"阿青"};
    QTest::newRow("system note keeps line feeds")
        << systemNoteHtml(QStringLiteral("连接断了\n再试")) << QStringList{"连接断了\n再试"} << QStringList{};
}

// The messages carry the whole text of the card, so a failed row can be read without drawing it
// again.
void TestTranscriptHtml::cards()
{
    QFETCH(QString, html);
    QFETCH(QStringList, shows);
    QFETCH(QStringList, hides);
    const QString text = plainText(html);
    for (const QString &expected : shows)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in: ") + text));
    for (const QString &unexpected : hides)
        QVERIFY2(!text.contains(unexpected), qPrintable(unexpected + QStringLiteral(" found in: ") + text));
}

// While a reply streams in, its end may stop inside a tag. The preview cuts from the last opening
// mark if it has no closing one, and leaves the text before it alone, the line feed included.
void TestTranscriptHtml::streamPreviewText_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no tag") << QStringLiteral("雨停了") << QStringLiteral("雨停了");
    QTest::newRow("half-written tag is cut") << QStringLiteral("雨停了\n【李") << QStringLiteral("雨停了\n");
    QTest::newRow("closed tag stays") << QStringLiteral("雨停了\n【李雷】") << QStringLiteral("雨停了\n【李雷】");
    // The first tag is closed and stays; only the second, 【韩, is cut.
    QTest::newRow("only the last tag counts")
        << QStringLiteral("【李雷】好\n【韩") << QStringLiteral("【李雷】好\n");
    QTest::newRow("only the start of a first tag") << QStringLiteral("【韩梅") << QString();
}

void TestTranscriptHtml::streamPreviewText()
{
    QFETCH(QString, stream);
    QFETCH(QString, shown);
    // The leading :: is needed: inside the class the bare name means the test slot, which hides
    // the free function.
    QCOMPARE(::streamPreviewText(stream), shown);
}

LOOMERY_TEST_MAIN(TestTranscriptHtml)
#include "tst_transcripthtml.moc"
