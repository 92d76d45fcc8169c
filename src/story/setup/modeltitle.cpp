/*
 * Builds the two prompts that ask a model for a book title, reduces its answer to a bare title,
 * and supplies the texts for the title button and its hint. The functions keep no state between
 * calls and send nothing themselves. An empty user text or an empty cleaned title is the sign that
 * there is nothing to send or to use.
 */
#include "story/setup/modeltitle.h"

#include "ui/displaytext.h"

namespace {

constexpr int kMaxModelTitleLength = 20;

}  // namespace

QString titleRequestSystemPrompt()
{
    return QStringLiteral("你是中文小说起名助手。根据人物、世界和核心事件，取一个克制、有画面感的中文书名。"
                          "要求：只输出一个书名，4 到 12 个字；不要书名号、引号、解释或标点结尾；"
                          "不要用“故事”“传说”这类空泛词。");
}

QString titleRequestUserText(const QString &persona, const QString &world, const QString &goal)
{
    const QString p = persona.trimmed();
    const QString w = world.trimmed();
    const QString g = goal.trimmed();
    // Tested before anything is appended, because the closing request alone would make the text
    // non-empty.
    if (p.isEmpty() && w.isEmpty() && g.isEmpty())
        return {};
    QString text;
    if (!p.isEmpty())
        text += QStringLiteral("人物：") + p + QLatin1Char('\n');
    if (!w.isEmpty())
        text += QStringLiteral("世界：") + w + QLatin1Char('\n');
    if (!g.isEmpty())
        text += QStringLiteral("放不下的事：") + g + QLatin1Char('\n');
    text += QStringLiteral("请给这个故事起一个书名。");
    return text;
}

QString cleanModelTitle(const QString &answer)
{
    QString t = answer.trimmed();
    // The trim above comes first, so an answer that opens with blank lines still yields its first
    // written line.
    const qsizetype lineEnd = t.indexOf(QLatin1Char('\n'));
    if (lineEnd >= 0)
        t = t.left(lineEnd).trimmed();
    const QString lead = QStringLiteral("书名：");
    if (t.startsWith(lead))
        t = t.mid(lead.size()).trimmed();
    static const QString marks = QStringLiteral("《》「」“”‘’\"");
    QString bare;
    bare.reserve(t.size());
    for (const QChar c : t) {
        // Marks go wherever they stand, not just at the ends: "书名：《雨夜》。" has lost its lead by now
        // and becomes "雨夜。", which the loop below shortens to "雨夜".
        if (!marks.contains(c))
            bare.append(c);
    }
    t = bare.trimmed();
    while (t.endsWith(QStringLiteral("。")) || t.endsWith(QStringLiteral("，")))
        t.chop(1);
    return cutText(t, kMaxModelTitleLength);
}

namespace TitleTexts {

QString buttonIdle()
{
    return QStringLiteral("AI 起名");
}

QString buttonWaiting()
{
    return QStringLiteral("起名中…");
}

QString hintIdle()
{
    return QStringLiteral("可以自己命名；也可以让 AI 读完设定后起一个。");
}

QString hintWaiting()
{
    return QStringLiteral("AI 正在读你的设定，起一个不太俗的名字…");
}

QString hintNothingToRead()
{
    return QStringLiteral("先写一点人物或世界，AI 才有东西可读。");
}

QString hintDone()
{
    return QStringLiteral("AI 起好了，可以直接用，也可以自己改。");
}

QString hintEmptyAnswer()
{
    return QStringLiteral("AI 没给出名字，先按设定起了一个，你可以改。");
}

QString hintFailed(const QString &reason)
{
    return QStringLiteral("AI 这次没接上（%1），先按设定起了一个，你也可以直接改。").arg(reason);
}

QString noRelayReason()
{
    return QStringLiteral("还没有配置模型接口");
}

}  // namespace TitleTexts
