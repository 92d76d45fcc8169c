/*
 * Cleans the values of one story-state answer and merges them into what the previous state held.
 * Nothing is kept between calls: the functions take JSON values and return new ones, apart from
 * keepIfBlank, which edits the answer it is given. Dossiers and world terms pass through a
 * KeyedEntries table that is filled with the previous entries first and the answer's after them,
 * so the people and terms known longest survive the caps. In these merges, as in the player's, a
 * text the answer leaves blank does not erase the older one.
 */
#include "story/turn/statemerge.h"

#include "story/turn/statevalues.h"
#include "story/turn/storyclock.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

struct DossierField
{
    const char *key;
    const char *fallback;
    int maxLength;
};

// Every text field of a dossier in its order, with the key the model may use
// instead and the length it is cut to.
constexpr DossierField kDossierFields[] = {
    {"name", "名字", 24},         {"role", "身份", 24},       {"gender", "性别", 8},
    {"age", "年龄", 16},          {"appearance", "外貌", 200}, {"personality", "性格", 100},
    {"voice", "说话风格", 80},    {"background", "背景", 200}, {"impression", "想法", 100},
    {"profile", "detail", 100},   {"relation", "关系", 24},
};

// A value that is not text counts as missing: with "age": 30 the first key yields nothing, the
// fallback key is tried, and without text there the field becomes an empty string.
QString readWithFallback(const QJsonObject &entry, const DossierField &field)
{
    const QString value = turn::readText(entry.value(QLatin1String(field.key)));
    if (!value.isEmpty())
        return value;
    return turn::readText(entry.value(QString::fromUtf8(field.fallback)));
}

// A list of the value's elements: an array as it is, one object as a list of one.
QJsonArray asList(const QJsonValue &value, bool acceptText)
{
    if (value.isArray())
        return value.toArray();
    if (value.isObject() || (acceptText && !turn::isBlank(value)))
        return QJsonArray{value};
    return QJsonArray();
}

// An ordered table keyed by text: entries keep the order they were first put in.
class KeyedEntries
{
public:
    QJsonObject entry(const QString &key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? QJsonObject() : m_entries.at(*it);
    }

    void put(const QString &key, const QJsonObject &entry)
    {
        const auto it = m_index.constFind(key);
        if (it != m_index.cend()) {
            m_entries[*it] = entry;
        } else {
            // The size before the append is the position the new entry is about to take, so the
            // two lines must keep this order.
            m_index.insert(key, m_entries.size());
            m_entries.append(entry);
        }
    }

    QJsonArray firstEntries(int count) const
    {
        QJsonArray result;
        for (const QJsonObject &entry : m_entries) {
            if (result.size() >= count)
                break;
            result.append(entry);
        }
        return result;
    }

private:
    QList<QJsonObject> m_entries;
    // Positions in m_entries; they stay valid because entries are only replaced in place or
    // appended, never removed or moved.
    QHash<QString, qsizetype> m_index;
};

// The key of a world term: trimmed and cut the way it is stored, so a long
// term merges into its own entry again in later answers.
QString termKey(const QJsonValue &term)
{
    return turn::cutTrimmed(turn::readText(term), 24);
}

}  // namespace

QJsonObject normalizeDossier(const QJsonObject &entry)
{
    // Relies on the name being the first row of kDossierFields.
    const QString name = readWithFallback(entry, kDossierFields[0]);
    if (name.isEmpty())
        return QJsonObject();
    QJsonObject result;
    // All keys are written, as empty strings where the entry has no text, so mergeDossiers has to
    // test for blank values instead of missing keys.
    for (const DossierField &field : kDossierFields)
        result.insert(QLatin1String(field.key), turn::cutTrimmed(readWithFallback(entry, field), field.maxLength));
    // The lower bound of -1 keeps negative numbers apart from a real 0: -5 is clamped to -1 and
    // then left out, while 0 is stored. Numbers above kMaxAffinity are stored as kMaxAffinity;
    // fractions and texts give nothing.
    const std::optional<int> affinity =
        turn::wholeNumberWithin(entry.value(QLatin1String("affinity")), -1, turn::kMaxAffinity);
    if (affinity && *affinity >= 0)
        result.insert(QLatin1String("affinity"), *affinity);
    return result;
}

QJsonArray normalizeTextList(const QJsonValue &value)
{
    QJsonArray elements;
    if (value.isArray())
        elements = value.toArray();
    else if (!value.isNull() && !value.isUndefined())
        elements.append(value);

    static const char *const objectKeys[] = {"event", "hint", "text", "content"};
    QJsonArray result;
    for (const QJsonValue &element : elements) {
        QString text = turn::readText(element);
        // An object element yields the first non-blank text among objectKeys, so {"event": "",
        // "hint": "rain"} becomes "rain".
        if (text.isEmpty() && element.isObject()) {
            const QJsonObject object = element.toObject();
            for (const char *key : objectKeys) {
                text = turn::readText(object.value(QLatin1String(key)));
                if (!text.isEmpty())
                    break;
            }
        }
        if (!text.isEmpty())
            result.append(text);
    }
    return result;
}

// Blank here means anything but non-blank text, numbers, lists and objects included, so this fits
// only keys whose value is text.
void keepIfBlank(QJsonObject &answer, const QJsonObject &previous, const QString &key)
{
    if (!turn::isBlank(answer.value(key)))
        return;
    if (previous.contains(key))
        answer.insert(key, previous.value(key));
    else
        answer.remove(key);
}

namespace turn {

QJsonArray readCharacters(const QJsonValue &characters)
{
    QJsonArray result;
    for (const QJsonValue &element : asList(characters, true)) {
        QString name;
        QString detail;
        if (element.isObject()) {
            const QJsonObject object = element.toObject();
            name = readText(object.value(QLatin1String("name")));
            if (name.isEmpty())
                name = readText(object.value(QStringLiteral("姓名")));
            for (const QString &key : {QStringLiteral("detail"), QStringLiteral("description"), QStringLiteral("状态")}) {
                detail = readText(object.value(key));
                if (!detail.isEmpty())
                    break;
            }
        } else {
            name = readText(element);
        }
        if (name.isEmpty())
            continue;
        result.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("detail"), detail}});
    }
    return result;
}

QJsonArray mergeDossiers(const QJsonValue &answerDossiers, const QJsonValue &previousDossiers)
{
    static const char *const mergedKeys[] = {"role",        "gender",     "age",     "appearance", "personality",
                                             "voice",       "background", "impression", "profile",  "relation"};
    KeyedEntries table;
    // Previous entries are normalised again so that their names are trimmed and cut like the
    // answer's; otherwise a long name would not find its own entry.
    for (const QJsonValue &element : previousDossiers.toArray()) {
        const QJsonObject dossier = normalizeDossier(element.toObject());
        if (!dossier.isEmpty())
            table.put(dossier.value(QLatin1String("name")).toString(), dossier);
    }

    for (const QJsonValue &element : asList(answerDossiers, false)) {
        if (!element.isObject())
            continue;
        const QJsonObject fresh = normalizeDossier(element.toObject());
        if (fresh.isEmpty())
            continue;
        const QString name = fresh.value(QLatin1String("name")).toString();
        // Starts from the known entry and overwrites only what the answer fills: role "guard" and
        // age "30" met by role "captain" and a blank age give "captain" and "30". A name that
        // occurs twice in one answer merges the same way.
        QJsonObject merged = table.entry(name);
        merged.insert(QLatin1String("name"), name);
        for (const char *key : mergedKeys) {
            const QJsonValue value = fresh.value(QLatin1String(key));
            if (!isBlank(value))
                merged.insert(QLatin1String(key), value);
        }
        // Affinity is a number, which isBlank would report as blank, so it is tested by presence
        // instead.
        if (fresh.contains(QLatin1String("affinity")))
            merged.insert(QLatin1String("affinity"), fresh.value(QLatin1String("affinity")));
        table.put(name, merged);
    }
    return table.firstEntries(kMaxDossiers);
}

QJsonValue mergePlayer(const QJsonValue &answerPlayer, const QJsonValue &previousPlayer, const QString &setupGender)
{
    if (!answerPlayer.isObject())
        return answerPlayer;
    static const char *const keys[] = {"name", "gender", "age", "appearance", "personality", "status"};
    const QJsonObject answer = answerPlayer.toObject();
    // Previous keys outside the list survive untouched, while answer keys outside it are ignored.
    QJsonObject merged = previousPlayer.toObject();
    for (const char *key : keys) {
        const QString value = readText(answer.value(QLatin1String(key)));
        if (!value.isEmpty())
            merged.insert(QLatin1String(key), cutTrimmed(value, 200));
    }
    if (!setupGender.trimmed().isEmpty())
        merged.insert(QLatin1String("gender"), setupGender);
    return merged;
}

QJsonValue mergeWorldTerms(const QJsonValue &answerTerms, const QJsonValue &previousTerms)
{
    if (!answerTerms.isArray() || answerTerms.toArray().isEmpty())
        return answerTerms;

    KeyedEntries table;
    for (const QJsonValue &element : previousTerms.toArray()) {
        const QJsonObject entry = element.toObject();
        const QString key = termKey(entry.value(QLatin1String("term")));
        if (!key.isEmpty())
            table.put(key, entry);
    }
    for (const QJsonValue &element : answerTerms.toArray()) {
        const QJsonObject fresh = element.toObject();
        const QString key = termKey(fresh.value(QLatin1String("term")));
        if (key.isEmpty())
            continue;
        QJsonObject merged = table.entry(key);
        // Stores the cut term, so the text in the state and its lookup key are the same next time.
        merged.insert(QLatin1String("term"), key);
        const QString desc = readText(fresh.value(QLatin1String("desc")));
        if (!desc.isEmpty())
            merged.insert(QLatin1String("desc"), cutTrimmed(desc, 200));
        table.put(key, merged);
    }
    return table.firstEntries(kMaxWorldTerms);
}

QJsonValue readProgressText(const QJsonValue &progress)
{
    if (!progress.isString())
        return progress;
    // Collects the digits in order, so "45%" gives 45. The conversion fails on an empty text and
    // beyond the int range, which then gives 0.
    QString digits;
    for (const QChar c : progress.toString()) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? value : 0;
}

QJsonValue readSide(const QJsonValue &side)
{
    if (!side.isArray())
        return side;
    QStringList parts;
    for (const QJsonValue &element : side.toArray()) {
        const QString text = readText(element);
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(u'；');
}

// An empty result means the answer named no act, which is different from 0: 2.5 and -3 both give
// 0, and null gives nothing.
std::optional<int> readAct(const QJsonValue &act)
{
    if (act.isDouble())
        return wholeNumberWithin(act, 0, kMaxAct).value_or(0);
    if (act.isString())
        return std::clamp(parseChineseNumber(act.toString()), 0, kMaxAct);
    return std::nullopt;
}

bool readAlive(const QJsonValue &alive, const QJsonValue &status)
{
    // Alive is the default, so null, a missing value or a list does not kill the player.
    bool result = true;
    if (alive.isBool()) {
        result = alive.toBool();
    } else if (alive.isDouble()) {
        const double number = alive.toDouble();
        // A fraction counts as 0, as in readAct, so 0 and 0.5 read as dead and 1 as alive.
        result = std::floor(number) == number && number != 0;
    } else if (alive.isString()) {
        const QString text = alive.toString().trimmed().toLower();
        result = !(text == QLatin1String("false") || text == QLatin1String("dead") || text == QLatin1String("0")
                   || text.contains(QStringLiteral("死亡")) || text.contains(QStringLiteral("已死")));
    }
    // The status can only turn the result to dead: alive true with status "Dead" gives false, but
    // no status revives a player whom alive declares dead.
    const QString state = readText(status).toLower();
    if (state.contains(QLatin1String("dead")) || state.contains(QStringLiteral("死亡")))
        result = false;
    return result;
}

}  // namespace turn
