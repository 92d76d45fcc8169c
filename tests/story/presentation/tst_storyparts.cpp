/*
 * Checks parseStoryParts() against a table of raw replies and the parts expected from them. Qt
 * Test takes the rows from parse_data() and runs parse() once per row; parse() flattens the parsed
 * list with describe() and compares it with the expected string. One comparison thus covers the
 * number and order of the parts as well as their flags, speakers and text.
 */
#include "support/testenv.h"

#include "story/storyparts.h"

// Each part is written as "flags|speaker|text", flags from N (narration),
// E (ending) and D (death), parts joined by " ## ".
namespace {

// An empty list gives an empty string, which is what rows expecting no parts compare with.
// Separators are not escaped, so a row whose text held "|" or " ## " would be ambiguous.
QString describe(const QList<StoryPart> &parts)
{
    QStringList out;
    for (const StoryPart &part : parts) {
        // Flags are added in the fixed order N, E, D, so a part with all three must be written
        // "NED" in the table.
        QString flags;
        if (part.narration)
            flags += QLatin1Char('N');
        if (part.ending)
            flags += QLatin1Char('E');
        if (part.death)
            flags += QLatin1Char('D');
        out.append(flags + QLatin1Char('|') + part.speaker + QLatin1Char('|') + part.text);
    }
    return out.join(QStringLiteral(" ## "));
}

}  // namespace

class TestStoryParts : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the table with its test by the _data suffix, so rename both together.
    void parse_data();
    void parse();
};

void TestStoryParts::parse_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected");

    // U+4E00 is one QChar, so these names sit on either side of the length limit: 24 still makes a
    // speaker, 25 leaves the brackets in the text.
    const QString tag24 = QString(24, QChar(0x4e00));
    const QString tag25 = QString(25, QChar(0x4e00));

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blank lines only") << QStringLiteral("\n  \n\t\n\u3000") << QString();
    QTest::newRow("text before the first tag is narration")
        << QStringLiteral("雨停了。\n【李雷】走吧。") << QStringLiteral("N|旁白|雨停了。 ## |李雷|走吧。");
    QTest::newRow("tag followed by a tag gives nothing for the first")
        << QStringLiteral("【李雷】\n【韩梅梅】你好") << QStringLiteral("|韩梅梅|你好");
    // The colon after the second tag is dropped first, which leaves that part empty too.
    QTest::newRow("tag lines without text give nothing") << QStringLiteral("【李雷】\n【韩梅梅】：") << QString();
    QTest::newRow("full-width colon") << QStringLiteral("【李雷】：你好") << QStringLiteral("|李雷|你好");
    QTest::newRow("ascii colon with spaces") << QStringLiteral("【李雷】 :  你好") << QStringLiteral("|李雷|你好");
    QTest::newRow("only one colon is dropped") << QStringLiteral("【李雷】：：你好") << QStringLiteral("|李雷|：你好");
    QTest::newRow("tag of 24 characters") << QStringLiteral("【%1】嗯").arg(tag24) << QStringLiteral("|%1|嗯").arg(tag24);
    QTest::newRow("tag of 25 characters is text")
        << QStringLiteral("【%1】嗯").arg(tag25) << QStringLiteral("N|旁白|【%1】嗯").arg(tag25);
    QTest::newRow("unclosed bracket is text of the current part")
        << QStringLiteral("【李雷】你好\n【韩梅梅 在吗") << QStringLiteral("|李雷|你好 【韩梅梅 在吗");
    QTest::newRow("spaces around and inside the brackets")
        << QStringLiteral("  【 李雷 】  你好  ") << QStringLiteral("|李雷|你好");
    QTest::newRow("ideographic space before the tag")
        << QStringLiteral("\u3000【李雷】你好") << QStringLiteral("|李雷|你好");
    QTest::newRow("two ideographic spaces and one after the tag")
        << QStringLiteral("\u3000\u3000【李雷】\u3000你好") << QStringLiteral("|李雷|你好");
    QTest::newRow("no-break space before the tag")
        << QStringLiteral("\u00a0【李雷】你好") << QStringLiteral("|李雷|你好");
    QTest::newRow("em space and tab before the tag")
        << QStringLiteral("\u2003\t【李雷】你好") << QStringLiteral("|李雷|你好");
    QTest::newRow("indented tag after narration starts a new part")
        << QStringLiteral("夜深了。\n\u3000【李雷】睡吧") << QStringLiteral("N|旁白|夜深了。 ## |李雷|睡吧");
    QTest::newRow("narration lines joined by line feeds")
        << QStringLiteral("一\n二\n三") << QStringLiteral("N|旁白|一\n二\n三");
    QTest::newRow("speech lines joined by spaces")
        << QStringLiteral("【李雷】一\n二\n三") << QStringLiteral("|李雷|一 二 三");
    QTest::newRow("blank lines in narration collapse into one line feed")
        << QStringLiteral("一\n\n\n\n二") << QStringLiteral("N|旁白|一\n二");
    // The blank line adds the line feed, then the next line is joined with the usual space of
    // speech, giving "一\n 二".
    QTest::newRow("blank line in speech leaves a line feed and a space")
        << QStringLiteral("【李雷】一\n\n二") << QStringLiteral("|李雷|一\n 二");
    QTest::newRow("trailing blank lines are trimmed")
        << QStringLiteral("【李雷】一\n\n\n") << QStringLiteral("|李雷|一");
    // The speaker becomes the fixed 结局; the chapter name is not kept.
    QTest::newRow("ending with a chapter name")
        << QStringLiteral("【结局·重逢】他们又见面了") << QStringLiteral("NE|结局|他们又见面了");
    QTest::newRow("ending words 终局 and 尾声")
        << QStringLiteral("【终局】甲\n【尾声】乙") << QStringLiteral("NE|结局|甲 ## NE|结局|乙");
    QTest::newRow("death") << QStringLiteral("【死亡】你倒下了") << QStringLiteral("NED|终|你倒下了");
    // 殒命于此 shows that a death word counts even with more characters after it in the tag.
    QTest::newRow("death words 身死 殒命 陨命")
        << QStringLiteral("【身死】甲\n【殒命于此】乙\n【陨命】丙")
        << QStringLiteral("NED|终|甲 ## NED|终|乙 ## NED|终|丙");
    QTest::newRow("narration tags keep their names")
        << QStringLiteral("【旁白】夜深了\n【场景】街口") << QStringLiteral("N|旁白|夜深了 ## N|场景|街口");
    // Joining follows the narration flag, not the absence of a tag.
    QTest::newRow("narrator tag lines join by line feeds")
        << QStringLiteral("【旁白】夜深了\n风很冷") << QStringLiteral("N|旁白|夜深了\n风很冷");
    QTest::newRow("tag in the middle of a line is text")
        << QStringLiteral("他说【李雷】来了") << QStringLiteral("N|旁白|他说【李雷】来了");
    // The name trims to nothing, yet the tag still opens a speech part, not narration.
    QTest::newRow("tag of spaces gives an empty speaker")
        << QStringLiteral("【  】你好") << QStringLiteral("||你好");
    // The line holding only a carriage return counts as blank and is trimmed from the end.
    QTest::newRow("carriage returns of CRLF replies")
        << QStringLiteral("【李雷】你好\r\n继续\r\n\r\n") << QStringLiteral("|李雷|你好 继续");
}

void TestStoryParts::parse()
{
    // The names fetched must match the columns added in parse_data().
    QFETCH(QString, reply);
    QFETCH(QString, expected);
    QCOMPARE(describe(parseStoryParts(reply)), expected);
}

LOOMERY_TEST_MAIN(TestStoryParts)
#include "tst_storyparts.moc"
