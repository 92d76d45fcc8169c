/*
 * Feeds small JSON fragments to the functions that clean a story-state answer and merge it with
 * the state before it, then compares the results. Raw JSON goes through json(), so a test can
 * write a bare string, object or list as text. Table-driven tests come in pairs: a _data slot
 * fills the rows, and the slot of the same base name runs once for each row. An Undefined value
 * stands for a key the answer did not have, and some tests require it to come back as Undefined.
 * No test leaves state behind for another.
 */
#include "support/testenv.h"

#include "story/turn/statemerge.h"

#include <QJsonDocument>

using namespace turn;

// How one story-state answer is cleaned and merged with the previous state.
class StateMergeTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these private slots in the order declared here. A slot ending in _data is not a
    // test itself but supplies rows to the slot without that ending, so both have to be renamed
    // together.
    void normalizesDossiers();
    void dossierLimitsNeverSplitACharacter();
    void cutFieldsAreTrimmedAfterTheCut();
    void mergesDossiers();
    void keepsTwelveDossiersEarliestFirst();
    void textLists_data();
    void textLists();
    void presentCharacters_data();
    void presentCharacters();
    void mergesWorldTerms();
    void worldTermsWithoutANewListAreNotMerged_data();
    void worldTermsWithoutANewListAreNotMerged();
    void mergesThePlayer();
    void progressText_data();
    void progressText();
    void sideList();
    void actReading_data();
    void actReading();
    void aliveReading_data();
    void aliveReading();
    void keepsBlankValuesFromBefore();
};

namespace {

// QJsonDocument accepts only an object or a list at the top level, so the text is wrapped in
// brackets and element 0 is the value itself. Text that does not parse gives an empty list, whose
// element 0 is Undefined: a typo in a fragment reads as a missing value, not as an error.
QJsonValue json(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return document.array().at(0);
}

// An entry that is no object or lacks the key yields an empty string instead of being skipped, so
// comparing the result also notices stray entries.
QStringList namesOf(const QJsonArray &list, const char *key = "name")
{
    QStringList names;
    for (const QJsonValue &entry : list)
        names.append(entry.toObject().value(QLatin1String(key)).toString());
    return names;
}

}  // namespace

void StateMergeTest::normalizesDossiers()
{
    // The Chinese keys and the alternative key detail have to land on the English field names, for
    // example 身份 on role and detail on profile.
    const QJsonObject chinese = normalizeDossier(
        json(R"({"名字": " 老周 ", "身份": "房东", "性别": "男", "年龄": "二十岁上下，看不太出来，也可能更大",
                 "外貌": "秃顶", "detail": "总在楼下抽烟", "affinity": 150})").toObject());
    QCOMPARE(chinese.value("name").toString(), QStringLiteral("老周"));
    QCOMPARE(chinese.value("role").toString(), QStringLiteral("房东"));
    QCOMPARE(chinese.value("gender").toString(), QStringLiteral("男"));
    // The text has 17 characters, so the limit of 16 drops just the final 大.
    QCOMPARE(chinese.value("age").toString(), QStringLiteral("二十岁上下，看不太出来，也可能更大").left(16));
    QCOMPARE(chinese.value("appearance").toString(), QStringLiteral("秃顶"));
    QCOMPARE(chinese.value("profile").toString(), QStringLiteral("总在楼下抽烟"));
    // A whole number above the range is clamped, 150 to 100, whereas the values in the loop below
    // are dropped.
    QCOMPARE(chinese.value("affinity").toInt(), 100);
    // Every text field is present, empty ones included.
    for (const char *key : {"personality", "voice", "background", "impression", "relation"})
        QCOMPARE(chinese.value(QLatin1String(key)), QJsonValue(QString()));

    // The English key wins; a blank one falls back.
    const QJsonObject mixed = normalizeDossier(
        json(R"({"name": "甲", "role": "  ", "身份": "邻居", "profile": "画家", "detail": "不算", "affinity": 40})").toObject());
    QCOMPARE(mixed.value("role").toString(), QStringLiteral("邻居"));
    QCOMPARE(mixed.value("profile").toString(), QStringLiteral("画家"));
    QCOMPARE(mixed.value("affinity").toInt(), 40);

    // A negative number, a number written as text, a fraction and null all leave the key out. It
    // is absent rather than 0, so "not rated" stays different from a rating of 0.
    for (const char *affinity : {"-3", "\"80\"", "12.5", "null"}) {
        // The value is spliced in as raw JSON, which is why the text case brings its own quotes.
        const QByteArray entry = QByteArray(R"({"name": "乙", "affinity": )") + affinity + "}";
        QVERIFY2(!normalizeDossier(QJsonDocument::fromJson(entry).object()).contains("affinity"), affinity);
    }
    // Neither name key holds more than a blank, so the whole dossier becomes an empty object; a
    // role alone cannot keep it.
    QVERIFY(normalizeDossier(json(R"({"role": "无名的人", "名字": " "})").toObject()).isEmpty());
}

void StateMergeTest::dossierLimitsNeverSplitACharacter()
{
    // 23 letters and an emoji: the 24-unit limit falls inside the emoji.
    const QString name = QString(23, u'a') + QStringLiteral("😀");
    const QJsonObject dossier = normalizeDossier(QJsonObject{{QStringLiteral("name"), name}});
    // The emoji takes two UTF-16 units, which makes the name 25 units long. A plain cut at 24
    // would keep half of the pair, so the cut moves back to 23.
    QCOMPARE(dossier.value("name").toString(), QString(23, u'a'));
}

void StateMergeTest::cutFieldsAreTrimmedAfterTheCut()
{
    // Cut at 24 units the name ends in blanks; stored trimmed, it reads back
    // as the same name, so the dossier merges into itself on every reopening.
    const QString name = QStringLiteral("店主") + QString(22, u' ') + QStringLiteral("长工");
    // Two characters, 22 blanks and two more characters make 26 units. The first 24 are 店主 and the
    // blanks, so only 店主 is left after trimming.
    const QJsonObject once = normalizeDossier(QJsonObject{{"name", name}, {"role", QString(30, u'甲') + "  "}});
    QCOMPARE(once.value("name").toString(), QStringLiteral("店主"));
    // A second pass has to return the dossier unchanged, empty text fields included.
    QCOMPARE(normalizeDossier(once), once);
    const QJsonArray merged = turn::mergeDossiers(QJsonArray{QJsonObject{{"name", name}}}, QJsonArray{once});
    // The answer brings the uncut name and the stored list the cut one. Two entries here would
    // mean that names were compared before they were cut.
    QCOMPARE(merged.size(), 1);

    const QString term = QStringLiteral("黑沼") + QString(22, u' ') + QStringLiteral("三号");
    const QJsonValue terms = turn::mergeWorldTerms(QJsonArray{QJsonObject{{"term", term}}}, QJsonArray());
    // The term adds up the same way: 2 + 22 units fill the limit of 24, 三号 falls away and the
    // blanks are trimmed.
    QCOMPARE(terms.toArray().first().toObject().value("term").toString(), QStringLiteral("黑沼"));
    // The limit of 200 keeps the 199 characters and one of the three blanks; the trim then removes
    // that blank.
    const QJsonValue player = turn::mergePlayer(QJsonObject{{"status", QString(199, u'忙') + "   x"}}, QJsonObject(), QString());
    QCOMPARE(player.toObject().value("status").toString(), QString(199, u'忙'));
}

void StateMergeTest::mergesDossiers()
{
    const QJsonValue previous = json(R"([
        {"name": "玻璃", "role": "室友", "impression": "她在怕什么", "relation": "戒备", "affinity": 20},
        {"name": "老周", "role": "房东"},
        {"name": "阿珍", "role": "店员"}
    ])");
    // One answer covers several cases: 老周 and 阿珍 are not mentioned, the impression of 玻璃 is blank,
    // and 小林 is new and appears twice.
    const QJsonArray merged = mergeDossiers(json(R"([
        {"name": "玻璃", "impression": "  ", "relation": "依赖", "affinity": 35},
        {"name": "小林", "role": "快递员", "voice": ""},
        {"name": "小林", "voice": "很快"}
    ])"), previous);

    // People already known keep their places, whether mentioned or not, and the newcomer goes
    // behind them.
    QCOMPARE(namesOf(merged), (QStringList{QStringLiteral("玻璃"), QStringLiteral("老周"), QStringLiteral("阿珍"),
                                          QStringLiteral("小林")}));
    // Fields merge one by one. The role missing from the answer and the blank impression keep
    // their earlier text, while relation and affinity take the new values, 20 becoming 35.
    const QJsonObject glass = merged.at(0).toObject();
    QCOMPARE(glass.value("role").toString(), QStringLiteral("室友"));
    QCOMPARE(glass.value("impression").toString(), QStringLiteral("她在怕什么"));
    QCOMPARE(glass.value("relation").toString(), QStringLiteral("依赖"));
    QCOMPARE(glass.value("affinity").toInt(), 35);

    // The second entry of the same name merges into the first.
    const QJsonObject courier = merged.at(3).toObject();
    // The second entry has no role and must not erase the first one's; the first one's empty voice
    // must not block the second's.
    QCOMPARE(courier.value("role").toString(), QStringLiteral("快递员"));
    QCOMPARE(courier.value("voice").toString(), QStringLiteral("很快"));
    // Neither entry rated 小林, and the merge does not make up a default.
    QVERIFY(!courier.contains("affinity"));

    // A single object counts as a list of one; anything else adds nobody.
    QCOMPARE(mergeDossiers(json(R"({"name": "新人"})"), previous).size(), 4);
    // A bare string is not taken for a name here, unlike in readCharacters(), where one string
    // makes one character.
    QCOMPARE(mergeDossiers(json(R"("新人")"), previous).size(), 3);
    QCOMPARE(mergeDossiers(QJsonValue(), QJsonValue()).size(), 0);
}

void StateMergeTest::keepsTwelveDossiersEarliestFirst()
{
    QJsonArray previous;
    for (int i = 0; i < 10; ++i)
        previous.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("旧%1").arg(i)}});
    QJsonArray answer;
    for (int i = 0; i < 4; ++i)
        answer.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("新%1").arg(i)}});

    // Ten earlier and four new dossiers make 14. The limit of 12 cuts from the end, so 旧0 to 旧9
    // stay, followed by 新0 and 新1, while 新2 and 新3 are lost.
    const QJsonArray merged = mergeDossiers(answer, previous);
    QCOMPARE(merged.size(), 12);
    QCOMPARE(merged.at(0).toObject().value("name").toString(), QStringLiteral("旧0"));
    QCOMPARE(merged.at(11).toObject().value("name").toString(), QStringLiteral("新1"));
}

void StateMergeTest::textLists_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one string") << json(R"("  门被撬开了 ")") << QStringList{QStringLiteral("门被撬开了")};
    // Inside a list, an empty string and a number are skipped; the number is not turned into text.
    QTest::newRow("object, blank and number")
        << json(R"([{"event": " 她回来了 "}, "", 7])") << QStringList{QStringLiteral("她回来了")};
    // The keys have a fixed rank and the first that is not blank wins. The blank hint falls
    // through to text, and event beats content although QJsonObject, which sorts its keys, would
    // list content first.
    QTest::newRow("object keys in order")
        << json(R"([{"hint": " ", "text": "敲门"}, {"content": "等", "event": "先问"}])")
        << QStringList{QStringLiteral("敲门"), QStringLiteral("先问")};
    QTest::newRow("single object") << json(R"({"hint": "开灯"})") << QStringList{QStringLiteral("开灯")};
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QStringList();
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringList();
    QTest::newRow("a number alone") << QJsonValue(3) << QStringList();
}

void StateMergeTest::textLists()
{
    QFETCH(QJsonValue, value);
    QFETCH(QStringList, expected);
    QStringList texts;
    for (const QJsonValue &entry : normalizeTextList(value)) {
        // toString() gives an empty string for every other type, so the type is checked before the
        // text is.
        QVERIFY(entry.isString());
        texts.append(entry.toString());
    }
    QCOMPARE(texts, expected);
}

void StateMergeTest::presentCharacters_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("expected");  // compact JSON of the result
    // QJsonObject writes its keys sorted, so detail stands before name in the expected text. The
    // detail key is present even when nothing was given for it.
    QTest::newRow("one string") << json(R"(" 玻璃 ")") << QStringLiteral(R"([{"detail":"","name":"玻璃"}])");
    // The Chinese status is used only where no English key gives a text: 老周 gets 抽烟 from it, while
    // for 阿珍 the description wins.
    QTest::newRow("fallback keys")
        << json(R"([{"姓名": "老周", "状态": "抽烟"}, {"name": "阿珍", "description": " 擦桌子 ", "状态": "不算"}])")
        << QStringLiteral(R"([{"detail":"抽烟","name":"老周"},{"detail":"擦桌子","name":"阿珍"}])");
    // A character needs a name. A detail alone, a blank string, a number and a nested list each
    // add nobody.
    QTest::newRow("nameless, blank and numbers dropped")
        << json(R"([{"detail": "路人"}, "  ", 5, ["x"]])") << QStringLiteral("[]");
    QTest::newRow("single object") << json(R"({"name": "甲"})") << QStringLiteral(R"([{"detail":"","name":"甲"}])");
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("[]");
}

void StateMergeTest::presentCharacters()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, expected);
    // Comparing the whole serialized list also catches extra keys and values of the wrong type,
    // which a look at single fields would miss.
    QCOMPARE(QString::fromUtf8(QJsonDocument(readCharacters(value)).toJson(QJsonDocument::Compact)), expected);
}

void StateMergeTest::mergesWorldTerms()
{
    const QString longTerm = QStringLiteral("黑沼三号地下第七层封存区的旧编号档案室与其附属的通风管道系统");
    // The term has to be longer than the limit of 24, or the cut checked below would not take
    // place.
    QCOMPARE(longTerm.size(), 30);
    const QJsonArray previous{
        QJsonObject{{"term", "黑沼三号"}, {"desc", "废弃的矿井"}, {"seen", true}},
        QJsonObject{{"term", "  "}, {"desc", "无名"}},
    };
    const QJsonArray first = mergeWorldTerms(
        QJsonArray{QJsonObject{{"term", " 黑沼三号 "}, {"desc", " "}}, QJsonObject{{"term", longTerm}, {"desc", "锁着"}},
                   QJsonValue("not an object")},
        previous).toArray();
    // The nameless earlier entry and the string in the answer are dropped, and " 黑沼三号 " meets the
    // earlier 黑沼三号 once trimmed, which leaves two terms.
    QCOMPARE(namesOf(first, "term"), (QStringList{QStringLiteral("黑沼三号"), longTerm.left(24)}));
    // A blank description keeps the old one and the entry keeps its other keys.
    QCOMPARE(first.at(0).toObject().value("desc").toString(), QStringLiteral("废弃的矿井"));
    QVERIFY(first.at(0).toObject().value("seen").toBool());

    // A later answer with the same long term updates the same entry.
    const QJsonArray second =
        mergeWorldTerms(QJsonArray{QJsonObject{{"term", longTerm}, {"desc", "门开了"}}}, first).toArray();
    // The stored term has 24 units and the answer brings all 30, so the term must be cut before
    // the lookup. Otherwise each later answer would add the same term again.
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.at(1).toObject().value("desc").toString(), QStringLiteral("门开了"));

    QJsonArray many;
    for (int i = 0; i < 45; ++i)
        many.append(QJsonObject{{"term", QStringLiteral("词%1").arg(i)}});
    // The 45 new terms and the one usable earlier term make 46, which the limit cuts to 40.
    QCOMPARE(mergeWorldTerms(many, previous).toArray().size(), 40);
}

void StateMergeTest::worldTermsWithoutANewListAreNotMerged_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::newRow("empty list") << QJsonValue(QJsonArray());
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    // A single object is not treated as a list of one here, unlike in mergeDossiers().
    QTest::newRow("an object") << json(R"({"term": "黑沼三号"})");
}

void StateMergeTest::worldTermsWithoutANewListAreNotMerged()
{
    QFETCH(QJsonValue, answer);
    const QJsonArray previous{QJsonObject{{"term", "黑沼三号"}, {"desc", "废弃的矿井"}}};
    // The answer comes back exactly as given, Undefined included, and the earlier terms are not
    // filled in. A caller that wants to keep them has to do so itself.
    QCOMPARE(mergeWorldTerms(answer, previous), answer);
}

void StateMergeTest::mergesThePlayer()
{
    const QJsonValue previous = json(R"({"name": "林深", "gender": "男", "appearance": "高个子", "extra": 1})");
    // The last argument is the gender from the setup. It overrides the model, so the 女 in this
    // answer has to come out as 男.
    const QJsonObject merged = mergePlayer(
        json(R"({"gender": "女", "appearance": "  ", "status": " 淋湿了 ", "age": 30})"), previous, QStringLiteral("男")).toObject();
    QCOMPARE(merged.value("gender").toString(), QStringLiteral("男"));
    QCOMPARE(merged.value("appearance").toString(), QStringLiteral("高个子"));
    QCOMPARE(merged.value("status").toString(), QStringLiteral("淋湿了"));
    QCOMPARE(merged.value("name").toString(), QStringLiteral("林深"));
    QCOMPARE(merged.value("extra").toInt(), 1);
    // The numeric age from the answer is dropped, whereas the numeric extra of the earlier state
    // was carried over untouched.
    QVERIFY(!merged.contains("age"));

    // Without a set-up gender the model's stands; values are cut to 200.
    const QJsonObject free = mergePlayer(QJsonObject{{"gender", "女"}, {"appearance", QString(250, u'高')}},
                                         QJsonValue(), QStringLiteral(" ")).toObject();
    // A setup gender made of blanks counts as not set.
    QCOMPARE(free.value("gender").toString(), QStringLiteral("女"));
    QCOMPARE(free.value("appearance").toString().size(), 200);

    // An answer that is no object is returned as it is, with neither the earlier player nor the
    // setup gender merged in.
    QCOMPARE(mergePlayer(QJsonValue("玩家"), previous, QStringLiteral("男")), QJsonValue("玩家"));
}

void StateMergeTest::progressText_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QJsonValue>("expected");
    QTest::newRow("percent") << QJsonValue("70%") << QJsonValue(70);
    // The digits of the whole text are joined before they are read: 7 and 0 make 70 although a
    // word stands between them.
    QTest::newRow("digits among words") << QJsonValue("约 7 成 0") << QJsonValue(70);
    // The text holds no digit, which gives 0. readAct() differs here, since it does read Chinese
    // numerals.
    QTest::newRow("Chinese numerals") << QJsonValue("七十") << QJsonValue(0);
    // Eleven nines do not fit a 32-bit int; the result is 0, not the largest possible value.
    QTest::newRow("too large") << QJsonValue("99999999999") << QJsonValue(0);
    // Only text is converted, so a number keeps its fraction and is not rounded.
    QTest::newRow("a number stays") << QJsonValue(42.5) << QJsonValue(42.5);
    QTest::newRow("missing stays") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined);
}

void StateMergeTest::progressText()
{
    QFETCH(QJsonValue, value);
    QFETCH(QJsonValue, expected);
    QCOMPARE(readProgressText(value), expected);
}

void StateMergeTest::sideList()
{
    // List entries are trimmed, blank ones dropped and the rest joined with a full-width
    // semicolon.
    QCOMPARE(readSide(json(R"([" 找钥匙 ", " ", "还钱"])")), QJsonValue(QStringLiteral("找钥匙；还钱")));
    // Text that is already a string keeps even its outer blanks; trimming applies to list entries
    // only.
    QCOMPARE(readSide(QJsonValue(" 原样 ")), QJsonValue(" 原样 "));
    QCOMPARE(readSide(QJsonValue(QJsonValue::Undefined)), QJsonValue(QJsonValue::Undefined));
}

void StateMergeTest::actReading_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("act");  // -1: no act given
    QTest::newRow("number") << QJsonValue(3) << 3;
    // A fraction is neither rounded nor treated as absent: it gives act 0, as a negative number
    // does.
    QTest::newRow("fraction") << QJsonValue(2.5) << 0;
    QTest::newRow("第三幕") << QJsonValue("第三幕") << 3;
    QTest::newRow("三") << QJsonValue("三") << 3;
    QTest::newRow("digit text") << QJsonValue("3") << 3;
    // A flag is neither a number nor text and counts as no act given.
    QTest::newRow("a flag") << QJsonValue(true) << -1;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << -1;
    QTest::newRow("int max") << QJsonValue(2147483647) << 99;
    QTest::newRow("int max as text") << QJsonValue("2147483647") << 99;
    // No int can hold 1e38, and converting such a double to int is undefined in C++, so the cap of
    // 99 has to be applied before the conversion.
    QTest::newRow("1e38") << QJsonValue(1e38) << 99;
    QTest::newRow("negative") << QJsonValue(-5) << 0;
}

void StateMergeTest::actReading()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, act);
    // -1 is free to stand for an empty result because negative input is expected to give 0.
    QCOMPARE(readAct(value).value_or(-1), act);
}

void StateMergeTest::aliveReading_data()
{
    QTest::addColumn<QJsonValue>("alive");
    QTest::addColumn<QJsonValue>("status");
    QTest::addColumn<bool>("expected");
    const QJsonValue none(QJsonValue::Undefined);
    QTest::newRow("true") << QJsonValue(true) << none << true;
    QTest::newRow("false") << QJsonValue(false) << none << false;
    QTest::newRow("number 1") << QJsonValue(1) << none << true;
    QTest::newRow("number 0") << QJsonValue(0) << none << false;
    // The number is not merely tested for being nonzero: 0.5 reads as dead.
    QTest::newRow("fraction") << QJsonValue(0.5) << none << false;
    // English words are compared without regard to case or outer blanks.
    QTest::newRow("text false") << QJsonValue(" FALSE ") << none << false;
    QTest::newRow("text dead") << QJsonValue("Dead") << none << false;
    QTest::newRow("text 0") << QJsonValue("0") << none << false;
    // 死亡 is searched for inside the text, so words around it do not hide it.
    QTest::newRow("text with 死亡") << QJsonValue("已经死亡了") << none << false;
    QTest::newRow("text with 已死") << QJsonValue("已死") << none << false;
    // Text that names no death leaves the player alive, and so do a missing value and null below.
    // An answer that omits the field therefore kills nobody.
    QTest::newRow("any other word") << QJsonValue("活着") << none << true;
    QTest::newRow("missing") << none << none << true;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << none << true;
    // The status is a second source: a word for death in it wins over alive being true, and also
    // counts when alive is missing.
    QTest::newRow("status DEAD overrides") << QJsonValue(true) << QJsonValue(" DEAD ") << false;
    QTest::newRow("status 死亡 overrides") << none << QJsonValue("死亡") << false;
    QTest::newRow("status active") << QJsonValue(true) << QJsonValue("active") << true;
}

void StateMergeTest::aliveReading()
{
    QFETCH(QJsonValue, alive);
    QFETCH(QJsonValue, status);
    QFETCH(bool, expected);
    QCOMPARE(readAlive(alive, status), expected);
}

void StateMergeTest::keepsBlankValuesFromBefore()
{
    const QJsonObject previous{{"scene", " 屋里 "}, {"mood", QJsonArray{1}}};
    QJsonObject answer{{"scene", "  "}, {"mood", 5}, {"main", QJsonValue::Null}, {"chapter", " 新的 "}};
    // keepIfBlank() changes the answer in place. The four keys stand for blank text, a number
    // where a list was before, null with nothing earlier, and real text.
    for (const char *key : {"scene", "mood", "main", "chapter"})
        keepIfBlank(answer, previous, QLatin1String(key));
    // The earlier value is put back as it was, outer blanks included.
    QCOMPARE(answer.value("scene"), QJsonValue(" 屋里 "));
    // The number 5 does not count as a usable value here, so the earlier list replaces it.
    QCOMPARE(answer.value("mood"), QJsonValue(QJsonArray{1}));
    // The earlier state has no main to fall back on, so the key is removed instead of staying
    // null.
    QVERIFY(!answer.contains("main"));
    QCOMPARE(answer.value("chapter"), QJsonValue(" 新的 "));
}

// A Q_OBJECT class defined in a .cpp file needs its moc output included below the class, hence the
// include at the very end.
LOOMERY_TEST_MAIN(StateMergeTest)
#include "tst_statemerge.moc"
