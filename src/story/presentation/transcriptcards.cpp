/*
 * Builds the transcript's cards as HTML paragraphs from plain values and the story state. Each
 * outside text is escaped exactly once, either when its line is put together or in the closing arg
 * call, so a change must keep track of which strings are already markup. The closing calls pass
 * all their values to a single arg, which fills the markers in one pass; chained calls would also
 * replace a %1 that happens to stand in a player's or story text.
 */
#include "story/presentation/transcriptcards.h"

#include "story/presentation/statereading.h"
#include "ui/textescape.h"

namespace {

// Only the texts are escaped; the separator goes in as it is.
QString escapedJoin(const QStringList &texts, const QString &separator)
{
    QStringList escaped;
    escaped.reserve(texts.size());
    for (const QString &text : texts)
        escaped.append(escapeHtml(text));
    return escaped.join(separator);
}

}  // namespace

QString playerNameOrYou(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("你") : trimmed;
}

QString preludeHtml(const PreludeValues &values)
{
    QString persona = values.persona.trimmed();
    if (persona.isEmpty())
        persona = QStringLiteral("你还没给自己写身份，故事会替你补上。");
    const QString world = values.world.trimmed();
    const QString worldLine =
        world.isEmpty() ? QString() : QStringLiteral("<br><span class=\"note\">%1</span>").arg(htmlText(world));
    QString endLine;
    // The death flag counts only together with finished; a story still running gets no end line.
    if (values.finished)
        endLine = values.dead ? QStringLiteral("<br>这一局已经终止。") : QStringLiteral("<br>这一局已经完卷。");

    // worldLine and endLine are markup already and must not be escaped again; the other values are
    // escaped here.
    return QStringLiteral("<p class=\"prelude\"><b>%1</b><br>%2<br>你是 %3。%4%5<br>"
                          "<span class=\"note\">台词直接说；动作写在（）里。旁白会替你看见周围的一切。</span></p>")
        .arg(escapeHtml(values.title), htmlText(persona), escapeHtml(playerNameOrYou(values.playerName)), worldLine,
             endLine);
}

QString systemNoteHtml(const QString &text)
{
    return QStringLiteral("<p class=\"note\">%1</p>").arg(htmlText(text));
}

QString dayEndHtml(int day, const QJsonObject &state)
{
    const QStringList events = stateTextList(state, QStringLiteral("events"));
    // The summary stays plain text until the closing call escapes it. Events A and B give 今天：A；B.
    const QString summary = events.isEmpty() ? QStringLiteral("今天没有留下什么大事，但有些东西已经悄悄变了。")
                                             : QStringLiteral("今天：") + events.join(QStringLiteral("；"));

    // The chapter's goal comes first, then the main goal, and only without both the fixed
    // sentence.
    QString next = stateText(state, QStringLiteral("chapterGoal"));
    if (next.isEmpty())
        next = stateText(state, QStringLiteral("main"));
    const QString nextLine = next.isEmpty() ? QStringLiteral("接下来：先照顾好眼前的人，别让这一夜白过。")
                                            : QStringLiteral("接下来：") + next;

    const QStringList hints = stateTextList(state, QStringLiteral("hints"));
    // Unlike the summary and the next line, this one holds tags, so its hints are escaped here and
    // the closing call inserts it untouched.
    const QString hintLine =
        hints.isEmpty() ? QString()
                        : QStringLiteral("<br><span class=\"dayend-hint\">可以先做：%1</span>")
                              .arg(escapeHtml(hints.join(QStringLiteral(" · "))));

    return QStringLiteral("<p class=\"dayend\"><span class=\"dayend-title\">第 %1 天结束</span><br>%2<br>%3%4</p>")
        .arg(QString::number(day), escapeHtml(summary), escapeHtml(nextLine), hintLine);
}

// The title, goal and events belong to the act that closes, while the state is read for what
// follows; the chapter named in the last line is therefore whatever the state holds at this call.
QString chapterCardHtml(int act, const QString &title, const QString &goal, const QStringList &events,
                        const QJsonObject &state)
{
    const QString shownTitle = title.trimmed().isEmpty() ? QStringLiteral("第 %1 幕").arg(act) : title.trimmed();

    QStringList lines;
    if (!goal.trimmed().isEmpty())
        lines.append(QStringLiteral("这一幕想解决的：%1").arg(escapeHtml(goal.trimmed())));
    if (events.isEmpty()) {
        lines.append(QStringLiteral("这一幕没有留下能一句话说清的事，但局面已经变了。"));
    } else {
        QStringList kept;
        // Five events start at index 2 and show 2, 3 and 4; two events give max(0, -1) and start
        // at 0. Blank events are dropped after this cut, so earlier ones do not move up to replace
        // them.
        for (qsizetype i = std::max<qsizetype>(0, events.size() - 3); i < events.size(); ++i) {
            const QString event = events.at(i).trimmed();
            if (!event.isEmpty())
                kept.append(event);
        }
        // When the last events are all blank, the card says nothing about events, not even the
        // sentence for an empty list.
        if (!kept.isEmpty())
            lines.append(QStringLiteral("留下的：%1").arg(escapedJoin(kept, QStringLiteral("；"))));
    }

    // There is no fallback to the main goal here, unlike in the day-end card.
    const QString nextGoal = stateText(state, QStringLiteral("chapterGoal"));
    const QString next = nextGoal.isEmpty() ? QStringLiteral("接下来：故事继续往下走。")
                                            : QStringLiteral("接下来：%1").arg(escapeHtml(nextGoal));
    const QString chapter = stateText(state, QStringLiteral("chapter"));
    const QString suffix = chapter.isEmpty() ? QString() : QStringLiteral(" · ") + escapeHtml(chapter);

    return QStringLiteral("<p class=\"chaptercard\"><span class=\"chaptercard-eyebrow\">第 %1 幕 · 收束</span><br>"
                          "<span class=\"chaptercard-title\">%2</span><br>%3<br>"
                          "<span class=\"chaptercard-next\">%4</span><br>"
                          "<span class=\"chaptercard-save\">本幕已自动存档%5</span></p>")
        .arg(QString::number(act), escapeHtml(shownTitle), lines.join(QStringLiteral("<br>")), next, suffix);
}

QString completionCardHtml(const QJsonObject &state, const QString &playerName, int day, bool dead)
{
    QString label = stateText(state, QStringLiteral("chapter"));
    if (label.isEmpty())
        label = QStringLiteral("终章");
    // The two texts number their markers differently: %2 is the player's name here and the day
    // count in the other card, which does not name the player.
    if (dead) {
        return QStringLiteral("<p class=\"ending death\">— 故事在此终止 · %1 —</p>"
                              "<p class=\"dayend-hint\">%2 的这条命走到了这里，共 %3 天。"
                              "故事已归档，不能再继续；点左上角「+ 新故事」可以重新开始。</p>")
            .arg(escapeHtml(label), escapeHtml(playerNameOrYou(playerName)), QString::number(day));
    }
    return QStringLiteral("<p class=\"ending\">— 故事完卷 · %1 —</p>"
                          "<p class=\"dayend-hint\">这一局到这里结束，共 %2 天。"
                          "想重新开始，点左上角「+ 新故事」；想看旧档，到「我」里翻存档。</p>")
        .arg(escapeHtml(label), QString::number(day));
}
