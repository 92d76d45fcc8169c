/*
 * Turns story text into HTML strings built from tables and classed spans. A model reply enters
 * through assistantReplyRows, which either wraps it whole or has parseStoryParts cut it, then
 * hands each part to the narration, ending or bubble builder. A player's line is instead cut by a
 * regular expression into speech and bracketed actions. The row builders insert body HTML as it is
 * given, so escaping has to happen before they are called. No state is kept between calls beyond
 * constants and compiled expressions.
 */
#include "story/presentation/transcripthtml.h"

#include "story/presentation/storyportraits.h"
#include "story/storyparts.h"
#include "ui/textescape.h"

#include <QHash>
#include <QRegularExpression>

namespace {

QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // A character outside the basic plane, such as an emoji, takes two UTF-16 units; cutting after
    // one would leave half a surrogate pair.
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

QString noteSpan(const QString &text)
{
    return QStringLiteral("<span class=\"note\">%1</span>").arg(escapeHtml(text));
}

QString thoughtSpan(const QString &text)
{
    return QStringLiteral("<span class=\"note-think\">%1</span>").arg(escapeHtml(text));
}

// One parenthesised stretch of a player line: brackets, the action and, after
// the first slash of either width, the thought.
QString actionHtml(const QString &stretch)
{
    // The caller's pattern guarantees a bracket at both ends, so the stretch has at least two
    // characters and inner may be empty. "(wave/hope)" gives inner "wave/hope", split 4, action
    // "wave" and thought "hope".
    const QString open = stretch.left(1);
    const QString close = stretch.right(1);
    const QString inner = stretch.mid(1, stretch.size() - 2);

    const qsizetype ascii = inner.indexOf(QLatin1Char('/'));
    const qsizetype wide = inner.indexOf(QStringLiteral("／"));
    qsizetype split = -1;
    // A missing slash is -1 and would win std::min, so the minimum is taken only when both widths
    // occur. Later slashes stay in the thought.
    if (ascii >= 0 && wide >= 0)
        split = std::min(ascii, wide);
    else
        split = ascii >= 0 ? ascii : wide;

    const QString action = split < 0 ? inner : inner.left(split);
    const QString thought = split < 0 ? QString() : inner.mid(split + 1);
    // Trimming only decides whether a side counts as present; the text is drawn with its spaces.
    const bool hasAction = !action.trimmed().isEmpty();
    const bool hasThought = !thought.trimmed().isEmpty();

    QString html = noteSpan(open);
    if (hasAction)
        html += noteSpan(action);
    if (hasThought) {
        // The separator needs a text on both sides: "(/hope)" shows the thought alone within its
        // brackets. It is drawn wide whichever slash was typed.
        if (hasAction)
            html += QStringLiteral("<span class=\"note-sep\">／</span>");
        html += thoughtSpan(thought);
    }
    html += noteSpan(close);
    return html;
}

}  // namespace

QString narrRow(const QString &bodyHtml)
{
    return QStringLiteral("<p align=\"center\" class=\"narr\">%1</p>").arg(bodyHtml);
}

QString endingRow(const QString &label, const QString &bodyHtml, bool death)
{
    // The three values go through one arg() call, which substitutes in a single pass, so a "%1"
    // inside the label or body stays plain text.
    return QStringLiteral("<p align=\"center\" class=\"narr\"><span class=\"narr-label\">%1</span><br>"
                          "<span class=\"%2\">%3</span></p>")
        .arg(escapeHtml(label),
             death ? QStringLiteral("ending death") : QStringLiteral("ending"),
             bodyHtml);
}

QString avatarCell(const QString &name, const QString &portraitSource)
{
    if (!portraitSource.isEmpty())
        return QStringLiteral("<img src=\"%1\" width=\"46\" height=\"46\">").arg(portraitSource);

    static const char *const colors[] = {"#8a7f9c", "#7d8f6a", "#c98a5e", "#6f8fa3", "#b98b8b"};
    // The explicit seed keeps the colour independent of the random per-process seed that QHash
    // uses. The unsigned value makes the remainder a valid index from 0 to 4.
    const quint32 hash = quint32(qHash(name, 0));
    return QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr>"
                          "<td width=\"44\" height=\"44\" bgcolor=\"%1\" align=\"center\" valign=\"middle\">"
                          "<span style=\"color:#ffffff;\">%2</span></td></tr></table>")
        .arg(QLatin1String(colors[hash % 5]), escapeHtml(firstCharacter(name)));
}

namespace {

// Where a speech row's bubble text begins and what follows it.
const QString kBubbleTextOpen = QStringLiteral("<span class=\"bubble-npc\">");
// Closes the text span, the bubble table and the row table opened in bubbleRow.
// onlyBubbleTextDiffers recognises a speech row by both markers, so they must change together with
// that layout.
const QString kBubbleTextClose = QStringLiteral("</span></td></tr></table></td></tr></table>");

}  // namespace

QString bubbleRow(const QString &name, const QString &bodyHtml, const QString &portraitSource)
{
    // The body is appended rather than passed to arg(), which leaves the two markers directly
    // around it.
    return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr>"
                          "<td width=\"54\" valign=\"top\">%1</td>"
                          "<td valign=\"top\"><span class=\"speaker\">%2</span><br>"
                          "<table cellspacing=\"0\" cellpadding=\"9\" border=\"0\" class=\"npc-bubble\"><tr><td>")
               .arg(avatarCell(name, portraitSource), escapeHtml(name))
           + kBubbleTextOpen + bodyHtml + kBubbleTextClose;
}

bool onlyBubbleTextDiffers(const QString &row, const QString &other)
{
    // The text is escaped, so the last opening marker is the bubble's own.
    const qsizetype a = row.lastIndexOf(kBubbleTextOpen);
    const qsizetype b = other.lastIndexOf(kBubbleTextOpen);
    // Narration and ending rows lack the marker and give -1. Unequal offsets already mean that the
    // avatar or name differs, so the prefixes need comparing only when the offsets match.
    if (a < 0 || a != b || !row.endsWith(kBubbleTextClose) || !other.endsWith(kBubbleTextClose))
        return false;
    // The prefix holds the avatar and the name. The bubble texts are not compared, so two
    // identical speech rows also give true.
    return QStringView(row).left(a) == QStringView(other).left(b);
}

QString playerLineHtml(const QString &name, const QString &line, const QString &playerPortrait,
                       bool selfAvatarReady)
{
    // Bracket widths may be mixed, and a stretch ends at the first closing bracket: in "(a(b)c)"
    // the match is "(a(b)" and "c)" remains speech. An unclosed bracket is speech too.
    static const QRegularExpression stretchRe(QStringLiteral("([（(][^）)]*[）)])"));

    QString built;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = stretchRe.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Speech since the previous match comes first. For "Hi (wave) there" the match covers 3 to
        // 9, so "Hi " is added, then the action, and from becomes 9 for the rest.
        built += escapeHtml(line.mid(from, match.capturedStart(1) - from));
        built += actionHtml(match.captured(1));
        from = match.capturedEnd(1);
    }
    built += escapeHtml(line.mid(from));
    // Done after escaping, or the break tags themselves would be escaped. It covers line breaks
    // inside actions as well, since the pattern lets a stretch span lines.
    built.replace(QLatin1Char('\n'), QStringLiteral("<br>"));

    QString avatarSource = playerPortrait;
    if (avatarSource.isEmpty() && selfAvatarReady)
        avatarSource = kSelfAvatarSource;

    return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\"><tr>"
                          "<td valign=\"top\" align=\"right\"><span class=\"me-name\">%1</span><br>"
                          "<table cellspacing=\"0\" cellpadding=\"9\" border=\"0\" class=\"me-bubble\"><tr><td>"
                          "<span class=\"bubble-me\">%2</span></td></tr></table></td>"
                          "<td width=\"54\" valign=\"top\" align=\"right\">%3</td></tr></table>")
        .arg(escapeHtml(name), built, avatarCell(name, avatarSource));
}

QStringList assistantReplyRows(const QString &reply, const QString &mainSpeaker,
                               const PortraitSource &portraitSource)
{
    if (reply.trimmed().isEmpty())
        return {};

    // This pattern only decides whether the reply is tagged at all; parseStoryParts does the
    // cutting. Brackets holding more than 24 characters do not count as a tag here.
    static const QRegularExpression tagRe(QStringLiteral("【[^】]{1,24}】"));
    QString text = reply;
    // Only the fence marks go; the text between them stays.
    text.remove(QStringLiteral("```"));

    const auto sourceOf = [&portraitSource](const QString &speaker) {
        // Calling an empty std::function throws, so a missing callback is treated as having no
        // portrait.
        return portraitSource ? portraitSource(speaker) : QString();
    };

    if (!tagRe.match(text).hasMatch()) {
        const QString body = htmlText(text.trimmed());
        // A reply made only of code fences passes the blank check above and can still come out
        // empty here.
        if (body.isEmpty())
            return {};
        if (!mainSpeaker.trimmed().isEmpty())
            return {bubbleRow(mainSpeaker, body, sourceOf(mainSpeaker))};
        return {narrRow(body)};
    }

    QStringList rows;
    const QList<StoryPart> parts = parseStoryParts(text);
    for (const StoryPart &part : parts) {
        const QString body = htmlText(part.text);
        // The ending flag counts only together with narration; the speaker field then serves as
        // the label, with a fixed one when it is empty.
        if (part.narration && part.ending) {
            const QString label = part.speaker.isEmpty() ? QStringLiteral("结局") : part.speaker;
            rows.append(endingRow(label, body, part.death));
        } else if (part.narration) {
            rows.append(narrRow(body));
        } else {
            QString name = part.speaker.trimmed();
            // A speech part without a name goes to the main speaker, and the portrait is looked up
            // under that final name.
            if (name.isEmpty())
                name = mainSpeaker;
            rows.append(bubbleRow(name, body, sourceOf(name)));
        }
    }
    return rows;
}

QString assistantReplyHtml(const QString &reply, const QString &mainSpeaker, const PortraitSource &portraitSource)
{
    return assistantReplyRows(reply, mainSpeaker, portraitSource).join(QString());
}

QString streamPreviewText(const QString &streamText)
{
    // Only the last opening bracket matters: "【A】hi【B" is cut at 5 and shows "【A】hi". The hidden
    // text returns once the closing bracket arrives.
    const qsizetype open = streamText.lastIndexOf(QStringLiteral("【"));
    if (open >= 0 && streamText.indexOf(QStringLiteral("】"), open) < 0)
        return streamText.left(open);
    return streamText;
}
