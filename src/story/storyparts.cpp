/*
 * Turns a narrator reply into a list of typed parts, reading it line by line. A tag line closes
 * the part in hand and opens a new one, whose flags and speaker come from the tag; other lines
 * extend the open part. Parts pass through flushPart on their way into the list, at the next tag
 * or at the end of the reply, so a part without text is dropped there.
 */
#include "story/storyparts.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

bool startsWithAny(const QString &text, std::initializer_list<const char16_t *> words)
{
    for (const char16_t *word : words) {
        if (text.startsWith(QStringView(word)))
            return true;
    }
    return false;
}

// Finishes the current part: kept only when its trimmed text is not empty.
void flushPart(StoryPart &part, QList<StoryPart> &parts)
{
    part.text = part.text.trimmed();
    if (!part.text.isEmpty())
        parts.append(part);
}

}  // namespace

QList<StoryPart> parseStoryParts(const QString &reply)
{
    // A tag is a name of 1 to 24 characters in corner brackets at the start of
    // a line. Unicode properties make \s cover every kind of white space, so a
    // tag indented with an ideographic space (U+3000) is still a tag.
    static const QRegularExpression markerRe(QStringLiteral("^\\s*【([^】]{1,24})】\\s*(.*)$"),
                                             QRegularExpression::UseUnicodePropertiesOption);

    QList<StoryPart> parts;
    StoryPart current;
    bool begun = false;

    const QStringList lines = reply.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = markerRe.match(line);
        if (!match.hasMatch()) {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty()) {
                // A run of blank lines adds one line break at most, and blank lines before the
                // first text add none.
                if (begun && !current.text.isEmpty() && !current.text.endsWith(QLatin1Char('\n')))
                    current.text += QLatin1Char('\n');
                continue;
            }
            // Text before the first tag has no named speaker, so it opens a narration part.
            if (!begun) {
                current = StoryPart();
                current.narration = true;
                current.speaker = QStringLiteral("旁白");
                current.text = trimmed;
                begun = true;
                continue;
            }
            // Narration keeps its line breaks while speech is joined into running text with
            // spaces. The test for an existing break keeps a blank line from doubling it.
            if (!current.text.isEmpty()) {
                if (!current.narration)
                    current.text += QLatin1Char(' ');
                else if (!current.text.endsWith(QLatin1Char('\n')))
                    current.text += QLatin1Char('\n');
            }
            current.text += trimmed;
            continue;
        }

        if (begun)
            flushPart(current, parts);
        current = StoryPart();

        const QString tag = match.captured(1).trimmed();
        current.narration = (tag == QStringLiteral("旁白") || tag == QStringLiteral("场景"));
        // Only the beginning of the tag is compared, and death is tested before ending: "死亡结局" is
        // a death. A death also counts as an ending, and both replace the tag with a fixed
        // speaker.
        if (startsWithAny(tag, {u"死亡", u"身死", u"殒命", u"陨命"})) {
            current.death = true;
            current.ending = true;
            current.narration = true;
            current.speaker = QStringLiteral("终");
        } else if (startsWithAny(tag, {u"结局", u"终局", u"尾声"})) {
            current.ending = true;
            current.narration = true;
            current.speaker = QStringLiteral("结局");
        } else {
            current.speaker = tag;
        }

        QString rest = match.captured(2).trimmed();
        // A colon of either width after the tag is dropped, so "【林晚】：你好" yields the text "你好".
        if (rest.startsWith(QStringLiteral("：")) || rest.startsWith(QLatin1Char(':')))
            rest = rest.mid(1).trimmed();
        // With a bare tag the text stays empty and the following lines fill it.
        if (!rest.isEmpty())
            current.text = rest;
        begun = true;
    }

    if (begun)
        flushPart(current, parts);
    return parts;
}
