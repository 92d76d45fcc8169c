/*
 * Turns free Chinese text about a character into labels and scores the stock rows against them to
 * pick a picture. portraitFor gets its labels through matchLook and colorNear, settles the gender
 * from the gender text or else by counting words, then scans the rows from a hashed starting point
 * and keeps the best score. Nothing is stored between calls, so equal arguments give the same
 * path, and a caller that wants distinct pictures has to pass the ids already taken. Labels and
 * rows meet by exact text: a label earns points only where a row holds the identical string.
 */
#include "story/presentation/portraitlibrary.h"

#include <QCryptographicHash>

// The scan in portraitFor repeats the size 20 as a literal, so the row count must change in both
// places. Each gender needs at least one row, because the gender filter has no fallback of its
// own.
const PortraitEntry kPortraitLibrary[20] = {
    {"f01", "女", "少年", "黑", "长", "红", "和服", "白"},
    {"f02", "女", "少年", "银", "长", "蓝", "裙", "白"},
    {"f03", "女", "少年", "金", "双马尾", "蓝", "水手服", "白"},
    {"f04", "女", "青年", "棕", "长", "棕", "裙", "白"},
    {"f05", "女", "少年", "粉", "短", "紫", "卫衣", "白"},
    {"f06", "女", "青年", "紫", "长", "金", "长袍", "白"},
    {"f07", "女", "少年", "蓝", "短", "红", "大衣", "白"},
    {"f08", "女", "青年", "金", "长", "绿", "铠甲", "小麦"},
    {"f09", "女", "青年", "黑", "马尾", "黑", "斗篷", "白"},
    {"f10", "女", "中年", "灰", "长", "灰", "长袍", "白"},
    {"m01", "男", "青年", "黑", "短", "蓝", "大衣", "白"},
    {"m02", "男", "青年", "黑", "短", "棕", "衬衫", "白"},
    {"m03", "男", "青年", "银", "长", "红", "长袍", "白"},
    {"m04", "男", "青年", "金", "短", "蓝", "铠甲", "白"},
    {"m05", "男", "青年", "棕", "短", "绿", "大衣", "小麦"},
    {"m06", "男", "青年", "黑", "马尾", "黑", "斗篷", "白"},
    {"m07", "男", "老者", "白", "短", "金", "长袍", "白"},
    {"m08", "男", "青年", "红", "短", "金", "铠甲", "古铜"},
    {"m09", "男", "少年", "蓝", "短", "紫", "校服", "白"},
    {"m10", "男", "中年", "黑", "短", "灰", "长袍", "小麦"},
};

// Order is priority: a text with both 老者 and 少年 is read as 老者, because its row is tested first.
const LookTable kAgeTable = {
    {"老者|老人|年迈|苍老|老妇|老翁|白发苍苍", "老者"},
    {"孩童|小孩|幼童|儿童", "孩童"},
    {"中年", "中年"},
    {"少年", "少年"},
    {"青年|成年", "青年"},
};

const LookTable kHairColorTable = {
    {"银|雪|霜", "银"}, {"白", "白"},       {"黑|乌|墨", "黑"}, {"金|黄", "金"},
    {"红|绯|赤|朱", "红"}, {"棕|褐|栗|咖", "棕"}, {"蓝", "蓝"},     {"粉", "粉"},
    {"紫", "紫"},       {"绿", "绿"},       {"灰", "灰"},
};

// 双马尾 has to stand before 马尾, which it contains; the other way round, twin tails would be labelled
// as a single tail.
const LookTable kHairStyleTable = {
    {"双马尾", "双马尾"}, {"马尾", "马尾"},           {"麻花辫|发辫|辫子", "辫"},
    {"卷发|波浪|卷曲", "卷"}, {"短发|齐耳|寸头", "短"}, {"长发|及腰", "长"},
};

const LookTable kEyeTable = {
    {"蓝|碧", "蓝"}, {"红|绯|赤|朱", "红"}, {"金|琥珀", "金"}, {"紫", "紫"},
    {"绿", "绿"},   {"灰", "灰"},         {"黑|深", "黑"},
};

const LookTable kClothingTable = {
    {"水手服", "水手服"}, {"校服", "校服"}, {"西装|礼服", "西装"},
    {"盔甲|甲胄", "铠甲"}, {"斗篷|披风", "斗篷"}, {"和服", "和服"},
    {"长袍|袍", "长袍"}, {"风衣|大衣|外套|夹克|皮衣", "大衣"}, {"裙", "裙"},
    {"衬衫", "衬衫"},     {"卫衣|连帽", "卫衣"},
};

// A bare 白 is left out on purpose of matching: 白发 describes hair and must earn no skin point.
const LookTable kSkinTable = {
    {"白皙|白净|雪白|苍白", "白"},
    {"古铜|黝黑|深色皮肤", "古铜"},
    {"小麦", "小麦"},
};

const QStringList kHairAnchors = {
    QStringLiteral("头发"), QStringLiteral("长发"), QStringLiteral("短发"), QStringLiteral("发丝"),
    QStringLiteral("秀发"), QStringLiteral("马尾"), QStringLiteral("发色"), QStringLiteral("银发"),
    QStringLiteral("白发"), QStringLiteral("黑发"), QStringLiteral("金发"),
};

const QStringList kEyeAnchors = {
    QStringLiteral("眼睛"), QStringLiteral("双眼"), QStringLiteral("眼眸"), QStringLiteral("瞳"),
};

namespace {

const QStringList kFemaleWords = {
    QStringLiteral("少女"), QStringLiteral("姑娘"), QStringLiteral("女子"), QStringLiteral("女人"),
    QStringLiteral("女孩"), QStringLiteral("女性"), QStringLiteral("小姐"), QStringLiteral("夫人"),
    QStringLiteral("妇人"), QStringLiteral("姐姐"), QStringLiteral("妹妹"), QStringLiteral("姑娘家"),
    QStringLiteral("女"),
};

// 少年 counts as male here although the age table uses it for both genders.
const QStringList kMaleWords = {
    QStringLiteral("少年"), QStringLiteral("男子"), QStringLiteral("男孩"), QStringLiteral("男人"),
    QStringLiteral("男性"), QStringLiteral("先生"), QStringLiteral("哥哥"), QStringLiteral("弟弟"),
    QStringLiteral("汉子"), QStringLiteral("老者"), QStringLiteral("男"),
};

// Does one of the entry's non-empty alternatives occur in the text?
bool entryMatches(const QString &text, const char *alternatives)
{
    const QStringList pieces = QString::fromUtf8(alternatives).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        if (text.contains(piece))
            return true;
    }
    return false;
}

// Counts each word separately, so nested words add up: 少女 scores 2 in the female list, once for 少女
// and once for 女. Words must not be empty, or the search would never move forward.
int countWords(const QString &text, const QStringList &words)
{
    int total = 0;
    for (const QString &word : words) {
        qsizetype at = text.indexOf(word);
        while (at >= 0) {
            ++total;
            at = text.indexOf(word, at + word.size());
        }
    }
    return total;
}

QByteArray sha1(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
}

// The empty check keeps a feature the text never mentioned from matching anything.
bool labelIs(const QString &label, const char *field)
{
    return !label.isEmpty() && label == QString::fromUtf8(field);
}

// Scores age from 5 for an equal label down to -6 when just one side is 老者. The near matches run
// one way: a 青年 character may take a 少年 row for 1 point, but a 少年 character gets 0 for a 青年 row.
// An unknown age gives every row 1, so it does not affect the ranking.
int ageScore(const QString &ageLabel, const QString &rowAge)
{
    const QString elder = QStringLiteral("老者");
    if (ageLabel.isEmpty())
        return 1;
    if (ageLabel == rowAge)
        return 5;
    if (ageLabel == QStringLiteral("青年") && rowAge == QStringLiteral("少年"))
        return 1;
    if (ageLabel == QStringLiteral("中年") && rowAge == QStringLiteral("青年"))
        return 1;
    if (ageLabel == elder || rowAge == elder)
        return -6;
    return 0;
}

}  // namespace

QString portraitResourcePath(const QString &id)
{
    return QStringLiteral(":/assets/portraits/%1.jpg").arg(id);
}

QString matchLook(const QString &text, const LookTable &table)
{
    for (const auto &[alternatives, label] : table) {
        if (entryMatches(text, alternatives))
            return QString::fromUtf8(label);
    }
    return QString();
}

QString colorNear(const QString &text, const QStringList &anchors, const LookTable &table)
{
    qsizetype first = -1;
    for (const QString &anchor : anchors) {
        const qsizetype at = text.indexOf(anchor);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    if (first >= 0) {
        // The window reaches 12 characters before the anchor and 16 from its start onward; near
        // the start of the text it begins at 0 and still spans 28. Inside it the table order
        // decides, not the distance to the anchor.
        const QString window = text.mid(std::max<qsizetype>(0, first - 12), 28);
        const QString found = matchLook(window, table);
        if (!found.isEmpty())
            return found;
    }
    return matchLook(text, table);
}

bool femaleByText(const QString &text)
{
    // A tie, including a text with no gender words, counts as male. 少年和少女 gives 2 female against 1
    // male, so it is female.
    return countWords(text, kFemaleWords) > countWords(text, kMaleWords);
}

QString portraitFor(const QString &name, const QString &gender, const QString &age, const QString &look,
                    const QString &seed, const QSet<QString> *used)
{
    // The space keeps a keyword from forming across the joint of the two texts. Both are searched
    // together, so 老者 in the look overrides 青年 in the age.
    QString ageLabel = matchLook(age + QLatin1Char(' ') + look, kAgeTable);
    // No row is labelled 孩童, so children are matched as the youngest age the library has.
    if (ageLabel == QStringLiteral("孩童"))
        ageLabel = QStringLiteral("少年");
    const QString hairColor = colorNear(look, kHairAnchors, kHairColorTable);
    const QString hairStyle = matchLook(look, kHairStyleTable);
    const QString eyes = colorNear(look, kEyeAnchors, kEyeTable);
    const QString clothing = matchLook(look, kClothingTable);
    const QString skin = matchLook(look, kSkinTable);

    bool female = false;
    if (gender.contains(QStringLiteral("女")))
        female = true;
    else if (gender.contains(QStringLiteral("男")))
        female = false;
    else
        female = femaleByText(look);

    const QString trimmedSeed = seed.trimmed();
    const QString key = name.trimmed() + QLatin1Char('|') + trimmedSeed;
    const QByteArray digest = sha1(key);
    // The name and seed choose where the scan starts, which spreads equally fitting characters
    // over different pictures. Digest bytes 10 and 1 give 10 + 256 = 266, and 266 % 20 starts at
    // row 6.
    const int start = (quint8(digest.at(0)) + 256 * quint8(digest.at(1))) % 20;

    int best = -1;
    int bestScore = -1000000;
    for (int i = 0; i < 20; ++i) {
        const int row = (start + i) % 20;
        const PortraitEntry &entry = kPortraitLibrary[row];
        const QString id = QString::fromLatin1(entry.id);
        if (used && used->contains(id))
            continue;
        const QString rowGender = QString::fromUtf8(entry.gender);
        if ((rowGender == QStringLiteral("女") && !female) || (rowGender == QStringLiteral("男") && female))
            continue;

        // For a male 青年 with the look 银发红瞳，长袍 and no seed, m03 earns 5 for age, 6 for hair colour,
        // 1 for eyes and 3 for clothing, 15 in all; the next best rows reach 5.
        int score = ageScore(ageLabel, QString::fromUtf8(entry.age));
        if (labelIs(hairColor, entry.hairColor))
            score += 6;
        if (labelIs(hairStyle, entry.hairStyle))
            score += 3;
        if (labelIs(eyes, entry.eyes))
            score += 1;
        if (labelIs(clothing, entry.clothing))
            score += 3;
        if (labelIs(skin, entry.skin))
            score += 1;
        // The seed adds 0 to 3 points per row, enough to reorder close matches but not to outweigh
        // a hair colour match alone.
        if (!trimmedSeed.isEmpty())
            score += quint8(sha1(key + QLatin1Char('|') + id).at(0)) % 4;

        // The strict comparison leaves a tie with the row met first, counted from the hashed
        // start.
        if (score > bestScore) {
            bestScore = score;
            best = row;
        }
    }

    // With `used` given, this means every row of the gender is taken, so the search runs once more
    // without it and a picture repeats. That second call passes no set and cannot recurse again.
    if (best < 0) {
        if (used)
            return portraitFor(name, gender, age, look, seed, nullptr);
        best = start;
    }
    return portraitResourcePath(QString::fromLatin1(kPortraitLibrary[best].id));
}
