/*
 * Builds the panel as a list of HTML paragraphs from the story's JSON state and the window's own
 * values, then joins them into one string. Until the state holds a scene, a main goal or a
 * chapter, a placeholder chosen by how the story stands is returned instead of the sections. After
 * that, most sections appear only when their text is present, in a fixed order. Text from the
 * state is escaped where it is placed into a paragraph, since the helpers insert what they are
 * given unchanged.
 */
#include "story/presentation/statepanel.h"

#include "story/presentation/statereading.h"
#include "ui/textescape.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// The title goes in unescaped, so it has to be a fixed literal and not story text.
QString section(const char16_t *title)
{
    return QStringLiteral("<p class=\"sec\">%1</p>").arg(QStringView(title));
}

// Expects `html` to be escaped already. Both values are filled in by one arg call, so a "%1"
// inside story text stays as written instead of being taken for a placeholder.
QString paragraph(const char *cls, const QString &html)
{
    return QStringLiteral("<p class=\"%1\">%2</p>").arg(QLatin1String(cls), html);
}

// A missing key, a value of another type or an empty array adds nothing, so no heading is left
// without a list.
void appendBullets(QStringList &out, const char16_t *title, const QJsonObject &state, const QString &key)
{
    const QJsonValue value = state.value(key);
    if (!value.isArray() || value.toArray().isEmpty())
        return;
    out.append(section(title));
    for (const QString &text : stateTextList(state, key))
        out.append(paragraph("detail", QStringLiteral("· ") + htmlText(text)));
}

}  // namespace

QString statePanelHtml(const QJsonObject &state, const StatePanelValues &values)
{
    QStringList out;
    // Added before the early return below, so the notice tops the placeholder as well as the full
    // panel.
    if (values.stateInFlight)
        out.append(QStringLiteral("<p class=\"pending\">旁白正在把这一轮收进故事里……</p>"));

    const QString scene = stateText(state, QStringLiteral("scene"));
    const QString mood = stateText(state, QStringLiteral("mood"));
    const QString chapter = stateText(state, QStringLiteral("chapter"));
    const QString chapterGoal = stateText(state, QStringLiteral("chapterGoal"));
    const QString stakes = stateText(state, QStringLiteral("stakes"));
    const QString mainGoal = stateText(state, QStringLiteral("main"));
    const QString side = stateText(state, QStringLiteral("side"));
    const QString dailyTask = stateText(state, QStringLiteral("dailyTask"));
    // toInt falls back to its default for anything but a whole number: a progress of 42.5 or "42"
    // reads as 0.
    const int progress = state.value(QStringLiteral("progress")).toInt(0);
    // The window's act stands in when the state carries none.
    const int act = state.value(QStringLiteral("act")).toInt(values.act);
    const bool taskDone = state.value(QStringLiteral("dailyTaskDone")).toBool(false);
    const int affinity = state.value(QStringLiteral("affinity")).toInt(0);

    // Only these three texts decide whether there is something to show; a state with just a mood
    // or a side thread still gets the placeholder. The ended cases are tested before the failed
    // one, so a finished story never invites the player to try again.
    if (scene.isEmpty() && mainGoal.isEmpty() && chapter.isEmpty()) {
        if (values.finished && values.dead) {
            out.append(QStringLiteral("<p class=\"val\">故事在这里终止。</p>"
                                      "<p class=\"dim\">这一局不能再继续；点左上角「+ 新故事」可以重新开始。</p>"));
        } else if (values.finished) {
            out.append(QStringLiteral("<p class=\"val\">这一局已经完卷。</p>"
                                      "<p class=\"dim\">想重新开始，点左上角「+ 新故事」；想看旧档，到「我」里翻存档。</p>"));
        } else if (values.stateFailed) {
            out.append(QStringLiteral("<p class=\"pending\">旁白这一轮没接上。<br><br>"
                                      "你接着行动或说话，会再试一次；人物档案也会在那时补上。</p>"));
        } else {
            out.append(QStringLiteral("<p class=\"pending\">故事刚刚开始。<br><br>旁白和人物说几句之后，这里会显示：<br>"
                                      "此刻的场景、在场的人、长期目标、这一幕的大事件，以及故事走到了哪里。</p>"));
        }
        return out.join(QString());
    }

    // The day is turned into a string so that all three values fit one arg call and none is
    // searched for placeholders.
    out.append(QStringLiteral("<p class=\"sec\">第 %1 天 · %2 %3</p>")
                   .arg(QString::number(values.day), escapeHtml(values.period), escapeHtml(values.clock)));

    // Progress alone is enough to open this block: with no chapter name, act 2 and progress 30 it
    // reads 第 2 幕 and 30 / 100. A named chapter is shown even at 0.
    if (!chapter.isEmpty() || progress >= 1) {
        const QString title = chapter.isEmpty() ? QStringLiteral("第 %1 幕").arg(act) : chapter;
        out.append(paragraph("val", escapeHtml(title)));
        out.append(QStringLiteral("<p class=\"progress\">本幕进度 %1 / 100</p>").arg(progress));
        if (!chapterGoal.isEmpty())
            out.append(paragraph("detail", htmlText(chapterGoal)));
    }
    // The mood belongs to the scene and is not shown without one.
    if (!scene.isEmpty()) {
        out.append(section(u"此刻"));
        out.append(paragraph("val", htmlText(scene)));
        if (!mood.isEmpty())
            out.append(paragraph("dim", escapeHtml(mood)));
    }
    if (!mainGoal.isEmpty()) {
        out.append(section(u"长期目标"));
        out.append(paragraph("val", htmlText(mainGoal)));
    }
    if (!side.isEmpty()) {
        out.append(section(u"正在长出来的支线"));
        out.append(paragraph("detail", htmlText(side)));
    }
    if (!stakes.isEmpty()) {
        out.append(section(u"这一幕的代价 / 风险"));
        out.append(paragraph("detail", htmlText(stakes)));
    }
    if (!dailyTask.isEmpty()) {
        out.append(section(u"今天的小事"));
        // The tick is put in front of the escaped text, and an unfinished task gets no mark.
        out.append(paragraph("detail", (taskDone ? QStringLiteral("✓ ") : QString()) + htmlText(dailyTask)));
    }
    // Unlike its neighbours this section has no condition, so a state without an affinity shows 0
    // / 100.
    out.append(section(u"好感"));
    out.append(QStringLiteral("<p class=\"detail\">%1 / 100</p>").arg(affinity));

    const QJsonValue characters = state.value(QStringLiteral("characters"));
    if (characters.isArray() && !characters.toArray().isEmpty()) {
        out.append(section(u"在场"));
        for (const QJsonValue &element : characters.toArray()) {
            const QJsonObject person = element.toObject();
            const QString name = stateText(person, QStringLiteral("name"));
            // An entry without a name is skipped along with its detail, which would otherwise seem
            // to belong to the person above.
            if (name.isEmpty())
                continue;
            out.append(paragraph("name", escapeHtml(name)));
            const QString detail = stateText(person, QStringLiteral("detail"));
            if (!detail.isEmpty())
                out.append(paragraph("detail", htmlText(detail)));
        }
    }
    appendBullets(out, u"可以先做", state, QStringLiteral("hints"));
    appendBullets(out, u"刚刚发生", state, QStringLiteral("events"));

    // This goal comes from the window's values, not from the state, and one made of spaces alone
    // counts as none.
    const QString goal = values.goal.trimmed();
    if (!goal.isEmpty()) {
        out.append(section(u"你放不下的事"));
        out.append(paragraph("detail", htmlText(goal)));
    }
    // A finished story that has state keeps its full panel and gets the ending as a last line,
    // where the placeholder above would have told it alone.
    if (values.finished) {
        out.append(values.dead ? QStringLiteral("<p class=\"progress\">故事在此终止</p>")
                               : QStringLiteral("<p class=\"progress\">故事已经完卷</p>"));
    }
    return out.join(QString());
}
