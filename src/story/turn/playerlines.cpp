/*
 * Splits a typed player line into speech, actions and thoughts and rebuilds it as a labelled block
 * for the model. parsePlayerParens() does the splitting with one pass of the pattern;
 * formatPlayerForModel() gathers its results by kind.
 */
#include "story/turn/playerlines.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QRegularExpression &parenPattern()
{
    // Either kind may open and either may close; no nesting.
    static const QRegularExpression re(QStringLiteral("([（(][^）)]*[）)])"));
    return re;
}

}  // namespace

// Copies the gaps between matches into speech and cuts each match into action and thought. An
// unclosed parenthesis doesn't match and so stays in the speech. In （a（b）c） the match ends at the
// first closing sign: the action is "a（b" and "c）" is speech.
QList<PlayerParen> parsePlayerParens(const QString &line, QString *outside)
{
    QList<PlayerParen> parens;
    QString speech;
    qsizetype last = 0;
    auto it = parenPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        speech += line.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();

        const QString whole = match.captured(0);
        const QString content = whole.mid(1, whole.size() - 2);
        qsizetype slash = -1;
        for (qsizetype i = 0; i < content.size(); ++i) {
            // Only the first slash, half or full width, divides: （a/b/c） gives action "a" and
            // thought "b/c".
            if (content.at(i) == u'/' || content.at(i) == u'／') {
                slash = i;
                break;
            }
        }
        PlayerParen paren;
        if (slash < 0) {
            paren.action = content.trimmed();
        } else {
            paren.action = content.left(slash).trimmed();
            paren.thought = content.mid(slash + 1).trimmed();
        }
        if (!paren.action.isEmpty() || !paren.thought.isEmpty())
            parens.append(paren);
    }
    // The text after the last match, or the whole line when nothing matched.
    speech += line.mid(last);
    if (outside)
        *outside = speech.trimmed();
    return parens;
}

QString formatPlayerForModel(const QString &line)
{
    QString speech;
    const QList<PlayerParen> parens = parsePlayerParens(line, &speech);
    // A line whose parentheses are all empty also goes out as typed, with them still in it.
    if (parens.isEmpty())
        return line;

    QStringList actions;
    QStringList thoughts;
    for (const PlayerParen &paren : parens) {
        if (!paren.action.isEmpty())
            actions.append(paren.action);
        if (!paren.thought.isEmpty())
            thoughts.append(paren.thought);
    }

    QStringList lines;
    lines.append(QStringLiteral("【玩家这一轮】"));
    // Says outright that nothing was spoken, so that a turn of pure action doesn't show an empty
    // quotation.
    if (speech.isEmpty())
        lines.append(QStringLiteral("说出口的话：（没有说话，只有动作）"));
    else
        lines.append(QStringLiteral("说出口的话：「%1」").arg(speech));
    if (!actions.isEmpty())
        lines.append(QStringLiteral("动作：%1").arg(actions.join(u'；')));
    if (!thoughts.isEmpty())
        lines.append(QStringLiteral("心理（没说出口，人物听不见）：%1").arg(thoughts.join(u'；')));
    lines.append(QStringLiteral("以上动作与心理都只属于玩家本人，不是台词；别人不可能听见心理内容。"));
    return lines.join(u'\n');
}
