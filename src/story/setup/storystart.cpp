/*
 * Works out the values a story starts or resumes with: clock, player age, persona text, first
 * state and the tidied set-up record. The functions share only constant tables and the age label,
 * and each returns a new value, so they need no call order. For the age, startAgeFor reads and
 * personaWithAge writes the same kind of persona line, both recognising it through isAgeLine.
 */
#include "story/setup/storystart.h"

#include "story/setup/storybackdrop.h"
#include "story/setup/storypresets.h"
#include "story/turn/statevalues.h"

#include <QHash>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <array>

namespace {

struct ClockHint
{
    const char16_t *keywords;  // separated by "|"
    int clock;
};

// Tried in this order; the first row with any keyword in the text wins.
constexpr std::array<ClockHint, 7> kClockHints{{
    {u"深夜|午夜|凌晨|夜市|酒吧|酒馆|夜店|月色|月光|夜晚|晚上", 1260},
    {u"黄昏|傍晚|夕阳|落日", 1050},
    {u"清晨|早晨|黎明|拂晓|晨光", 390},
    {u"校园|学校|教室|上课|早读|大学|高中|初中|书院", 480},
    {u"公司|办公|上班|写字楼|工位|会议|事务所", 570},
    {u"医院|病房|诊所|药房", 600},
    {u"车站|列车|火车|旅途|旅店|客栈|码头", 1080},
}};

// The size must stay four, because initialClockFor picks an index by masking a hash with 3.
constexpr std::array<int, 4> kFallbackClocks{480, 600, 840, 1170};

const QString kAgeLabel = QStringLiteral("年龄：");

bool isAgeLine(const QString &line)
{
    return line.trimmed().startsWith(kAgeLabel);
}

}  // namespace

int initialClockFor(const QString &playerName, const QString &persona, const QString &world)
{
    // The spaces keep a keyword from forming across the seam between two fields. A keyword inside
    // the player name counts as well.
    const QString text = playerName + QLatin1Char(' ') + persona + QLatin1Char(' ') + world;
    // Row order decides between several hits: a world of "深夜的医院" gives 1260 from the night row and
    // never reaches the hospital row's 600.
    for (const ClockHint &hint : kClockHints) {
        const QStringList keywords = QString::fromUtf16(hint.keywords).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        for (const QString &k : keywords) {
            if (text.contains(k, Qt::CaseSensitive))
                return hint.clock;
        }
    }
    // The fixed seed 0 keeps Qt's per-process hash seed out, so the clock does not change from run
    // to run. A hash with low bits 10 picks index 2, which is 840 or 14:00.
    const size_t hash = qHash(QStringView(playerName), 0);
    return kFallbackClocks[hash & 3u];
}

QString drawAge(const RandomBelow &below)
{
    return QString::number(18 + below(28));
}

QString startAgeFor(const QString &ageField, const QString &persona, const RandomBelow &below)
{
    const QString typed = ageField.trimmed();
    if (!typed.isEmpty())
        return typed;
    const QStringList lines = persona.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // A label with nothing after it does not end the search: "年龄：" followed by a later "年龄：30"
        // still gives 30.
        if (isAgeLine(line)) {
            const QString stated = line.trimmed().mid(kAgeLabel.size()).trimmed();
            if (!stated.isEmpty())
                return stated;
        }
    }
    return drawAge(below);
}

QString personaWithAge(const QString &persona, const QString &age)
{
    const QString ageLine = kAgeLabel + age;
    if (persona.isEmpty())
        return ageLine;
    QStringList lines = persona.split(QLatin1Char('\n'));
    bool replaced = false;
    // The index moves on only when a line stays. After removeAt the next line sits at i, so
    // advancing there would skip it.
    for (qsizetype i = 0; i < lines.size();) {
        if (!isAgeLine(lines.at(i))) {
            ++i;
            continue;
        }
        if (!replaced) {
            lines[i] = ageLine;
            replaced = true;
            ++i;
        } else {
            lines.removeAt(i);
        }
    }
    if (!replaced)
        lines.append(ageLine);
    return lines.join(QLatin1Char('\n'));
}

QJsonObject initialStoryState(const QString &gender)
{
    QJsonObject player;
    player.insert(QStringLiteral("gender"), gender);
    QJsonObject state;
    state.insert(QStringLiteral("player"), player);
    return state;
}

int reopenedClock(int storedClock)
{
    return storedClock >= 0 && storedClock <= 1439 ? storedClock : kDefaultStoryClock;
}

int reopenedDay(int storedDay)
{
    return std::clamp(storedDay, turn::kMinDay, turn::kMaxDay);
}

SessionInfo reopenedSetup(const SessionInfo &stored)
{
    SessionInfo s = stored;
    s.profile = stored.profile.trimmed();
    s.preset = stored.preset.trimmed();
    const QString glass = QString::fromLatin1(kPresetGlass);
    // Tested after trimming, so a preset of white space alone also counts as the older glass
    // story.
    if (s.preset.isEmpty()) {
        s.preset = glass;
        const Content::PresetTexts texts = Content::glassPreset();
        if (s.persona.trimmed().isEmpty())
            s.persona = texts.persona;
        if (s.world.trimmed().isEmpty())
            s.world = texts.world;
        if (s.goal.trimmed().isEmpty())
            s.goal = texts.goal;
        if (s.speaker.trimmed().isEmpty())
            s.speaker = Content::glassSpeaker();
        if (s.title.trimmed().isEmpty())
            s.title = Content::glassStoryTitle();
    }
    // Runs for every preset, since a record already marked as glass skips the block above and may
    // still lack a speaker.
    s.speaker = s.speaker.trimmed();
    if (s.speaker.isEmpty() && s.preset == glass)
        s.speaker = Content::glassSpeaker();
    s.title = s.title.trimmed();
    if (s.title.isEmpty())
        s.title = s.preset == glass ? Content::glassStoryTitle() : storyTitleFor(s.persona, s.world);
    return s;
}
