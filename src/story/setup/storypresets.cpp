/*
 * Holds the fixed texts of the glass story and reduces any length text to one of three known keys.
 */
#include "story/setup/storypresets.h"

QString normalizeStoryLength(const QString &key)
{
    // Trimmed and lower-cased first, so " Long " gives "long", while "tiny" gives "medium".
    const QString k = key.trimmed().toLower();
    if (k == QLatin1String(kLengthShort) || k == QLatin1String(kLengthMedium) || k == QLatin1String(kLengthLong))
        return k;
    return QString::fromLatin1(kLengthMedium);
}

namespace Content {

PresetTexts glassPreset()
{
    return {
        QStringLiteral("二十多岁，新沪的小职员。炒过股，亏了，借的钱还没还完，不敢回家面对父母。曾经也热血过，如今只剩疲惫。"),
        QStringLiteral("新沪，一间朝北的破旧出租屋。每天下班回来，屋里只有一扇窗，和一个被你带回来的少女——玻璃。"),
        QStringLiteral("你怕她哪天真的走了，也怕自己配不上她的信任。你想让她过上正常人的日子，而不是一直躲在这间屋子里。"),
    };
}

QString glassSpeaker()
{
    return QStringLiteral("玻璃");
}

QString glassStoryTitle()
{
    return QStringLiteral("玻璃 · 出租屋");
}

QString glassCoverTitle()
{
    return QStringLiteral("玻璃 · 两个人的出租屋");
}

}  // namespace Content
