/*
 * Checks how a name, gender, age, look and seed are turned into one picture of the portrait
 * library, and how that choice is then remembered for a story and put on a label. The early slots
 * call the free functions portraitFor, colorNear and femaleByText directly. The later ones drive a
 * StoryPortraits object, whose two maps differ in content: story portraits hold picture ids,
 * speaker portraits hold full resource paths. Expected values are either fixed ids or recomputed
 * through portraitFor and firstOfGender. Slots that need a StoryPortraits build their own, so no
 * assignment carries over from one slot to another.
 */
#include "support/testenv.h"

#include "standinpictures.h"

#include "story/presentation/portraitlibrary.h"
#include "story/presentation/portraitloading.h"
#include "story/presentation/storyportraits.h"

#include <QCryptographicHash>
#include <QLabel>

namespace {

// Takes the part after the last slash and cuts it at its first dot, so
// ":/assets/portraits/f02.jpg" becomes "f02", the form in which ids are stored and compared.
QString idOf(const QString &path)
{
    return path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
}

// The row the scan meets first: where ties fall with no keywords and no seed.
QString firstOfGender(const QString &name, bool female)
{
    // The bar separates the name from the seed, which is empty here, so an empty name still hashes
    // the single character "|".
    const QByteArray h = QCryptographicHash::hash((name.trimmed() + QStringLiteral("|")).toUtf8(),
                                                  QCryptographicHash::Sha1);
    // The first two hash bytes are read low byte first and reduced to a row. Bytes 10 and 1 give
    // 10 + 256 = 266, and 266 % 20 is row 6.
    const int start = (quint8(h.at(0)) + 256 * quint8(h.at(1))) % 20;
    // The walk wraps round the table, so it meets both genders whatever the start. From row 13, a
    // female search passes 13 to 19 and settles on row 0, while a male search stops at 13 at once.
    for (int i = 0; i < 20; ++i) {
        const int row = (start + i) % 20;
        // Rows 0 to 9 are the female pictures and 10 to 19 the male ones. Reordering the library
        // would break this test and the used-set test below, which relies on the same split.
        if ((row < 10) == female)
            return QString::fromLatin1(kPortraitLibrary[row].id);
    }
    return QString();
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and feeds each slot the rows of
// the one with the same name plus "_data", so the two must be renamed together.
class TestPortraits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matcher_data();
    void matcher();
    void colorsNearTheirAnchors_data();
    void colorsNearTheirAnchors();
    void femaleByText_data();
    void femaleByText();
    void startAndJitter();
    void usedPicturesAreAvoided();
    void storyCharactersKeepDistinctPictures();
    void portraitSources();
    void playerPortrait();
    void storyPortraitLoading();
};

void TestPortraits::initTestCase()
{
    standin::ensurePictures();
}

void TestPortraits::matcher_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("gender");
    QTest::addColumn<QString>("age");
    QTest::addColumn<QString>("look");
    QTest::addColumn<QString>("expected");  // an id, or "f*" / "m*" for any picture of that gender

    QTest::newRow("silver hair and a cloak") << "银铃" << "女" << "" << "一头银发，披着斗篷" << "f02";
    // Neither name nor look says anything about age here, so the age column alone has to lead to
    // m09.
    QTest::newRow("a child is scored as a youth") << "小宝" << "男" << "孩童" << "" << "m09";
    QTest::newRow("an old man") << "老陈" << "男" << "" << "白发苍苍的老人" << "m07";
    // Pairs with the row above: the white hair that leads to m07 for a man must not outweigh the
    // stated gender.
    QTest::newRow("an old woman still gets a woman") << "陈婆" << "女" << "" << "白发苍苍" << "f*";
    QTest::newRow("armour, blond, short hair") << "骑士" << "男" << "青年" << "金色短发，身穿盔甲" << "m04";
    QTest::newRow("twin tails and sailor suit") << "小葵" << "女" << "" << "金色双马尾，水手服" << "f03";
    QTest::newRow("both gender words count as female") << "某人" << "男女" << "" << "" << "f*";
    QTest::newRow("no gender, the look decides") << "某人" << "" << "" << "一个少女" << "f*";
    // One female and one male word tie, and a tie is not enough for female.
    QTest::newRow("no gender, equal counts mean male") << "某人" << "" << "" << "女男" << "m*";
    QTest::newRow("nothing at all") << "" << "" << "" << "" << "m*";
}

void TestPortraits::matcher()
{
    QFETCH(QString, name);
    QFETCH(QString, gender);
    QFETCH(QString, age);
    QFETCH(QString, look);
    QFETCH(QString, expected);

    const QString path = portraitFor(name, gender, age, look, QString());
    QVERIFY(path.startsWith(QStringLiteral(":/assets/portraits/")) && path.endsWith(QStringLiteral(".jpg")));
    const QString id = idOf(path);
    // A starred value checks just the leading letter, since the exact picture then depends on
    // where the scan starts. The other rows name a picture that the keywords must single out.
    if (expected.endsWith(QLatin1Char('*')))
        QVERIFY2(id.startsWith(expected.left(1)), qPrintable(id));
    else
        QCOMPARE(id, expected);
    // The same inputs always give the same picture.
    QCOMPARE(portraitFor(name, gender, age, look, QString()), path);
}

void TestPortraits::colorsNearTheirAnchors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hair");
    QTest::addColumn<QString>("label");

    // Red stands earlier in the text, yet black is expected, so the position within the window
    // does not decide.
    QTest::newRow("red skirt and black hair in the window: table order wins")
        << "穿红裙的她留着黑色长发" << true << "黑";
    QTest::newRow("no hair word: the first colour anywhere") << "一条红裙" << true << "红";
    // Black sits at index 0 and the hair word starts at index 18, after fifteen filler characters
    // and the two of the red colour word. Widening the window to reach that far would turn the
    // answer into black.
    QTest::newRow("a colour far before the hair word is outside the window")
        << QStringLiteral("黑") + QString(15, QChar(0x3002)) + QStringLiteral("红色长发") << true << "红";
    // Silver follows the hair word after thirty filler characters, too far to be near it, so it
    // can be found just by the second look over the whole text.
    QTest::newRow("hair word without a colour near it falls back to the whole text")
        << QStringLiteral("长发") + QString(30, QChar(0x3002)) + QStringLiteral("银") << true << "银";
    QTest::newRow("brown eyes are never read") << "棕色的眼睛" << false << "";
    // The label is the table's own word for the colour, not the word met in the text.
    QTest::newRow("blue eyes") << "一双碧色的眼眸" << false << "蓝";
    QTest::newRow("deep eyes read as black") << "深邃的双眼" << false << "黑";
    QTest::newRow("nothing") << "" << true << "";
}

void TestPortraits::colorsNearTheirAnchors()
{
    QFETCH(QString, text);
    QFETCH(bool, hair);
    QFETCH(QString, label);
    // The anchors and the colour table have to be switched together, because the eye rows expect
    // results that belong to the eye table.
    QCOMPARE(colorNear(text, hair ? kHairAnchors : kEyeAnchors, hair ? kHairColorTable : kEyeTable), label);
}

void TestPortraits::femaleByText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("female");
    // It holds two female words, 少女 itself and the 女 inside it, against no male one.
    QTest::newRow("少女 counts twice") << "少女" << true;
    QTest::newRow("少年") << "少年" << false;
    QTest::newRow("equal counts") << "女男" << false;
    // False holds for a tie as well as for a male lead, so this row does not depend on 男人 also
    // counting for the 男 inside it.
    QTest::newRow("姑娘家 against 男人") << "姑娘家的男人" << false;
    QTest::newRow("女孩") << "她是个女孩" << true;
    // Three against two gives female. Counting each distinct word once would make it one against
    // one, a tie, and the result would be false.
    QTest::newRow("repeated words count each time") << "女女女男男" << true;
    QTest::newRow("empty") << "" << false;
}

void TestPortraits::femaleByText()
{
    QFETCH(QString, text);
    QFETCH(bool, female);
    // The leading colons are required: inside the class the plain name finds this slot, which
    // takes no argument, and the call would not compile.
    QCOMPARE(::femaleByText(text), female);
}

void TestPortraits::startAndJitter()
{
    // With no keyword and no seed every picture of the gender scores alike, so
    // the scan's start (from the SHA-1 of the trimmed name) decides.
    for (const QString &name : {QStringLiteral("李雷"), QStringLiteral("  韩梅梅 "), QString(), QStringLiteral("Ada")}) {
        // The padded name shows that trimming happens before hashing, and the null name that an
        // empty one still yields a picture.
        QCOMPARE(idOf(portraitFor(name, QStringLiteral("女"), {}, {}, {})), firstOfGender(name, true));
        QCOMPARE(idOf(portraitFor(name, QStringLiteral("男"), {}, {}, {})), firstOfGender(name, false));
        // A seed of spaces is no seed.
        QCOMPARE(portraitFor(name, QStringLiteral("女"), {}, {}, QStringLiteral("  ")),
                 portraitFor(name, QStringLiteral("女"), {}, {}, {}));
    }

    // A seed moves the start and adds a jitter: across stories the same
    // character gets different pictures, and each story keeps its own.
    QSet<QString> seen;
    // Twenty seeds share ten female pictures, so repeats are certain. The check after the loop
    // asks for at least four different ones, which leaves room for collisions.
    for (int seed = 1; seed <= 20; ++seed) {
        const QString path = portraitFor(QStringLiteral("阿青"), QStringLiteral("女"), {}, {}, QString::number(seed));
        QCOMPARE(portraitFor(QStringLiteral("阿青"), QStringLiteral("女"), {}, {}, QString::number(seed)), path);
        QVERIFY(idOf(path).startsWith(QLatin1Char('f')));
        seen.insert(path);
    }
    QVERIFY(seen.size() > 3);
}

void TestPortraits::usedPicturesAreAvoided()
{
    const QString look = QStringLiteral("一头银发，披着斗篷");
    QSet<QString> used{QStringLiteral("f02")};
    // These are the inputs of the first matcher row, which gives f02. With that id taken, the next
    // best match is f09. The set holds bare ids, so a full path in it would not match.
    QCOMPARE(idOf(portraitFor(QStringLiteral("银铃"), QStringLiteral("女"), {}, look, {}, &used)), QStringLiteral("f09"));

    // With every female picture in use, the choice is the one made without a used set.
    QSet<QString> allFemale;
    // Fills the set from the ten female rows, leaving the male ones free. The result must still be
    // a woman, so gender outranks being unused.
    for (int i = 0; i < 10; ++i)
        allFemale.insert(QString::fromLatin1(kPortraitLibrary[i].id));
    QCOMPARE(portraitFor(QStringLiteral("银铃"), QStringLiteral("女"), {}, look, QStringLiteral("7"), &allFemale),
             portraitFor(QStringLiteral("银铃"), QStringLiteral("女"), {}, look, QStringLiteral("7")));
}

void TestPortraits::storyCharactersKeepDistinctPictures()
{
    StoryPortraits portraits;
    QSet<QString> ids;
    QString first;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("姑娘%1").arg(i);
        // All ten ask for the same silver hair and would compete for the same picture if earlier
        // assignments were not taken into account.
        const QString path = portraits.storyPortraitUrl(name, name, QStringLiteral("女"), {}, QStringLiteral("银发"), {});
        if (i == 0)
            first = path;
        QVERIFY(idOf(path).startsWith(QLatin1Char('f')));
        ids.insert(idOf(path));
    }
    QCOMPARE(ids.size(), 10);  // every female picture, once each
    // With the ten female pictures handed out, the next woman shares one of them instead of
    // getting a man's picture or none.
    const QString eleventh = portraits.storyPortraitUrl(QStringLiteral("第十一"), QStringLiteral("第十一"),
                                                        QStringLiteral("女"), {}, {}, {});
    QVERIFY(ids.contains(idOf(eleventh)));

    // A character keeps its picture whatever its texts say later.
    QCOMPARE(portraits.storyPortraitUrl(QStringLiteral("姑娘0"), QStringLiteral("姑娘0"), QStringLiteral("女"),
                                        QStringLiteral("老者"), QStringLiteral("金发，铠甲"), QStringLiteral("9")),
             first);
    // A blank key falls back to the trimmed name.
    StoryPortraits other;
    const QString byName = other.storyPortraitUrl(QStringLiteral("  "), QStringLiteral(" 阿青 "), QStringLiteral("女"), {}, {}, {});
    QCOMPARE(other.storyPortraits().value(QStringLiteral("阿青")), idOf(byName));

    portraits.clearSpeakers();
    // Ten girls plus the eleventh character make 11. Asking again for 姑娘0 added no entry, and
    // clearing the speakers leaves the story's assignments alone; clearSession is what drops them.
    QCOMPARE(portraits.storyPortraits().size(), 11);
    portraits.clearSession();
    QVERIFY(portraits.storyPortraits().isEmpty());
}

void TestPortraits::portraitSources()
{
    StoryPortraits portraits;
    QCOMPARE(portraits.portraitSrc(QStringLiteral("玻璃")), QStringLiteral("qrc:/assets/glass.png"));
    QCOMPARE(portraits.portraitSrc(QStringLiteral("  ")), QString());

    portraits.recordSpeakerPortrait(QStringLiteral("Mary Ann/李"), QStringLiteral(":/assets/portraits/f01.jpg"));
    // A recorded speaker is addressed by name through the "portrait:" scheme, percent-encoded as
    // UTF-8: the space becomes %20, the slash %2F and 李 the three bytes E6 9D 8E. An unencoded
    // slash would read as a path separator.
    QCOMPARE(portraits.portraitSrc(QStringLiteral("Mary Ann/李")), QStringLiteral("portrait:Mary%20Ann%2F%E6%9D%8E"));
    // Lookups use the name as it stands.
    QVERIFY(portraits.portraitSrc(QStringLiteral(" Mary Ann/李")).startsWith(QStringLiteral("qrc:/assets/portraits/")));

    // An unassigned speaker gets a picture guessed from the name alone, the same in every story.
    QVERIFY(nameLooksFemale(QStringLiteral("王姐")));
    QVERIFY(nameLooksFemale(QStringLiteral("她")));
    QVERIFY(!nameLooksFemale(QStringLiteral("王五")));
    // The name doubles as the look and the seed stays empty, which makes the guess independent of
    // the story. Putting "qrc" before a path that starts with a colon gives the URL.
    QCOMPARE(portraits.portraitSrc(QStringLiteral("王姐")),
             QStringLiteral("qrc") + portraitFor(QStringLiteral("王姐"), QStringLiteral("女"), {}, QStringLiteral("王姐"), {}));
    QVERIFY(portraits.portraitSrc(QStringLiteral("王五")).startsWith(QStringLiteral("qrc:/assets/portraits/m")));
    QCOMPARE(StoryPortraits().portraitSrc(QStringLiteral("王五")), portraits.portraitSrc(QStringLiteral("王五")));

    portraits.clearSpeakers();
    // Once the record is gone, the same name drops back to a guessed library picture.
    QVERIFY(portraits.portraitSrc(QStringLiteral("Mary Ann/李")).startsWith(QStringLiteral("qrc:")));
}

void TestPortraits::playerPortrait()
{
    StoryPortraits portraits;
    // The blank name, the padded occupation and the negative session id are deliberate: the
    // comparison below expects the substitute name, the trimmed occupation as the look, and the id
    // as seed text.
    portraits.preparePlayerPortrait(QStringLiteral("  "), QStringLiteral("女"), QStringLiteral(" 邮差 "), -1);
    QCOMPARE(portraits.playerPortrait(), QStringLiteral("portrait:__player__"));
    const QString chosen = portraits.speakerPortraits().value(kPlayerPortraitKey);
    // Matched for "你", seeded with the session id "-1".
    QCOMPARE(chosen, portraitFor(QStringLiteral("你"), QStringLiteral("女"), {}, QStringLiteral("邮差"), QStringLiteral("-1")));
    QCOMPARE(portraits.storyPortraits().value(kPlayerPortraitKey), idOf(chosen));

    // Chosen once per session.
    portraits.preparePlayerPortrait(QStringLiteral("阿青"), QStringLiteral("男"), QStringLiteral("侠客"), 5);
    QCOMPARE(portraits.speakerPortraits().value(kPlayerPortraitKey), chosen);

    portraits.clearSession();
    QVERIFY(portraits.playerPortrait().isEmpty());
    QVERIFY(portraits.speakerPortraits().isEmpty());

    // A fixed picture for the player wins.
    StoryPortraits fixed;
    fixed.setFixedPortraits({{kPlayerPortraitKey, QStringLiteral(":/assets/glass.png")}});
    fixed.preparePlayerPortrait(QStringLiteral("阿青"), QStringLiteral("女"), {}, 3);
    // A fixed picture is handed out as a direct qrc URL instead of the "portrait:" form, though it
    // is still recorded among the speakers.
    QCOMPARE(fixed.playerPortrait(), QStringLiteral("qrc:/assets/glass.png"));
    QCOMPARE(fixed.speakerPortraits().value(kPlayerPortraitKey), QStringLiteral(":/assets/glass.png"));
}

void TestPortraits::storyPortraitLoading()
{
    StoryPortraits portraits;
    QLabel label;
    label.setText(QStringLiteral("AQ"));
    const QString f01 = QStringLiteral(":/assets/portraits/f01.jpg");
    const QString f02 = QStringLiteral(":/assets/portraits/f02.jpg");

    // The player's card records under the player key, whatever the name.
    QVERIFY(showStoryPortrait(portraits, QStringLiteral("阿青|女|邮差"), f01, &label, 48, true));
    QVERIFY(!label.pixmap().isNull());
    QVERIFY(label.text().isEmpty());
    QCOMPARE(portraits.speakerPortraits().value(kPlayerPortraitKey), f01);
    QCOMPARE(portraits.playerPortrait(), QStringLiteral("portrait:__player__"));
    // The same picture again asks for nothing; another one does.
    QVERIFY(!showStoryPortrait(portraits, QStringLiteral("阿青|女|邮差"), f01, &label, 48, true));
    QVERIFY(showStoryPortrait(portraits, QStringLiteral("阿青|女|邮差"), f02, &label, 48, true));

    // The picture is read at twice the size it is shown, not whole, and
    // reads as the whole one scaled down.
    const QImage whole(f01);
    // Guards the next check: a source no wider than 96 could not show that the picture was read at
    // a reduced size.
    QVERIFY(whole.width() > 96);
    const QImage read = portraitPicture(f01, 48, 1.0).toImage();
    // The size of 48 doubled at a device ratio of 1.0 gives 96, measured on the shorter side, so
    // the longer side may exceed it.
    QCOMPARE(std::min(read.width(), read.height()), 96);
    // Scaling to exactly the same size lets one coordinate point at the same spot in both
    // pictures.
    const QImage scaled = whole.scaled(read.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QPoint &at : {QPoint(48, 48), QPoint(20, 70), QPoint(75, 30)}) {
        const QColor a = read.pixelColor(at);
        const QColor b = scaled.pixelColor(at);
        // The three channel differences are added and must stay under 40, as two ways of shrinking
        // need not agree exactly. Being off by 10 in each channel gives 30 and passes.
        QVERIFY2(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40,
                 qPrintable(QStringLiteral("%1 vs %2").arg(a.name(), b.name())));
    }
    QVERIFY(portraitPicture(QStringLiteral(":/assets/portraits/none.jpg"), 48, 1.0).isNull());

    // A character without a name shows the picture but records nothing.
    QLabel nameless;
    // The part before the first bar is empty. False here means nothing was recorded, although the
    // label does get its picture.
    QVERIFY(!showStoryPortrait(portraits, QStringLiteral("|女|"), f01, &nameless, 48, false));
    QVERIFY(!nameless.pixmap().isNull());
    QCOMPARE(portraits.speakerPortraits().size(), 1);

    // Nothing happens for a missing label, an empty key or source, a picture
    // that does not load, or a path outside the compiled-in pictures.
    QLabel untouched;
    untouched.setText(QStringLiteral("李"));
    QVERIFY(!showStoryPortrait(portraits, QStringLiteral("李雷"), f01, nullptr, 48, false));
    QVERIFY(!showStoryPortrait(portraits, QStringLiteral("  "), f01, &untouched, 48, false));
    QVERIFY(!showStoryPortrait(portraits, QStringLiteral("李雷"), QStringLiteral(" "), &untouched, 48, false));
    QVERIFY(!showStoryPortrait(portraits, QStringLiteral("李雷"), QStringLiteral(":/assets/portraits/none.jpg"),
                               &untouched, 48, false));
    QTemporaryDir dir;
    QImage onDisk(10, 10, QImage::Format_RGB32);
    onDisk.fill(Qt::red);
    onDisk.save(dir.filePath(QStringLiteral("x.png")));
    QVERIFY(!showStoryPortrait(portraits, QStringLiteral("李雷"), dir.filePath(QStringLiteral("x.png")), &untouched,
                               48, false));
    // False alone does not prove a refusal, since it is also returned for a repeated or nameless
    // picture that is shown. The label's text, its pixmap and the speaker map are therefore
    // checked too.
    QCOMPARE(untouched.text(), QStringLiteral("李"));
    QVERIFY(untouched.pixmap().isNull());
    QVERIFY(!portraits.speakerPortraits().contains(QStringLiteral("李雷")));
}

// The moc output is included below because a Q_OBJECT class defined in a .cpp file needs its
// generated code in the same translation unit.
LOOMERY_TEST_MAIN(TestPortraits)
#include "tst_portraits.moc"
