/*
 * Picks the two gradient colours of the cover from a story's tags and the theme, then writes them
 * into a style sheet. The tags are searched for the keywords of a fixed colour table, and a hit
 * gives a colour pair. "mist" uses that pair as it is, while other themes blend it with their own
 * colours. Nothing is kept between calls.
 */
#include "story/setup/covertone.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace {

struct ColourGroup
{
    const char16_t *keywords;  // separated by "|"
    const char *first;
    const char *second;
};

// The rows are tried from the top, so tags such as "雪山,海港" take the 海 row although 雪 matches too.
constexpr std::array<ColourGroup, 6> kColourGroups{{
    {u"海|雨|港", "#2e4a68", "#6d8fae"},
    {u"雪|山", "#3a4753", "#8d9ba6"},
    {u"民国|古风|宫", "#46352c", "#8b6a52"},
    {u"科幻|星", "#262d4d", "#5d6a9b"},
    {u"校园|职场|都市", "#39535f", "#7ea1a3"},
    {u"废土|广播", "#3e4535", "#7c8466"},
}};

// One channel of the blend palette × w + pair × (1 − w), rounded to the
// nearest integer with halves away from zero.
int blendChannel(int palette, int pair, double weight)
{
    // Palette 100, pair 46 and weight 0.3 give 30 + 32.2 = 62.2, so 62.
    return int(std::lround(palette * weight + pair * (1.0 - weight)));
}

QString blend(const QColor &pair, const QColor &palette, double weight)
{
    const QColor mixed(blendChannel(palette.red(), pair.red(), weight),
                       blendChannel(palette.green(), pair.green(), weight),
                       blendChannel(palette.blue(), pair.blue(), weight));
    return mixed.name(QColor::HexRgb);
}

}  // namespace

CoverStops coverStopsFor(const QString &tags, const QString &themeId, const QColor &accentDeep,
                         const QColor &accent)
{
    const bool mist = themeId == QLatin1String("mist");
    QColor first;
    QColor second;
    for (const ColourGroup &group : kColourGroups) {
        const QStringList keywords = QString::fromUtf16(group.keywords).split(QLatin1Char('|'));
        for (const QString &k : keywords) {
            if (tags.contains(k, Qt::CaseSensitive)) {
                first = QColor(QLatin1String(group.first));
                second = QColor(QLatin1String(group.second));
                break;
            }
        }
        // The inner break leaves just the keyword loop; a valid first colour is what ends the
        // search over the groups.
        if (first.isValid())
            break;
    }
    if (!first.isValid()) {
        if (mist)
            return {QStringLiteral("#3e5975"), QStringLiteral("#7c96b2")};
        first = accentDeep;
        second = accent;
    }
    if (mist)
        return {first.name(QColor::HexRgb), second.name(QColor::HexRgb)};
    const double weight = themeId == QLatin1String("bookcase") ? 0.3 : 0.58;
    // After a miss both sides of each blend are the same colour, so the theme's pair comes out
    // unchanged whatever the weight.
    return {blend(first, accentDeep, weight), blend(second, accent, weight)};
}

QString coverStyleSheet(const CoverStops &stops)
{
    return QStringLiteral("QWidget#storyCover { border-radius: 10px; background: qlineargradient(x1:0, y1:0, "
                          "x2:1, y2:1, stop:0 %1, stop:1 %2); }")
        .arg(stops.first, stops.second);
}
