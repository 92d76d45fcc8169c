/*
 * Cleans typed player names and draws a name when one is needed. Cleaning filters characters
 * first, then collapses white space, and cuts to length last. Drawing takes its randomness from
 * the function passed in and picks either the fixed name or one from the built-in pool.
 */
#include "story/setup/playername.h"

#include "ui/displaytext.h"

namespace {

bool isBannedNameChar(QChar c)
{
    static const QString banned = QStringLiteral("【】「」『』[]<>{}《》\n\r\t");
    // Tabs and line breaks are dropped here, before white space is collapsed, so "A", tab, "B"
    // becomes "AB" and not "A B".
    return banned.contains(c) || c.category() == QChar::Other_Control;
}

}  // namespace

QString sanitizeName(const QString &text, int maxLength)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isBannedNameChar(c))
            kept.append(c);
    }
    // simplified() collapses every Unicode white-space run (U+3000 included).
    const QString result = kept.simplified();
    // Dropped characters and extra blanks don't use up the limit, as the cut comes last. A
    // negative maxLength turns the cut off.
    return maxLength >= 0 ? cutText(result, maxLength) : result;
}

namespace Content {

QList<QString> namePool()
{
    return {
        QStringLiteral("沈默"), QStringLiteral("江迟"), QStringLiteral("林一"), QStringLiteral("陈屿"),
        QStringLiteral("周叙"), QStringLiteral("许照"), QStringLiteral("顾南"), QStringLiteral("宋野"),
        QStringLiteral("陆言"), QStringLiteral("程野"), QStringLiteral("季川"), QStringLiteral("方迟"),
        QStringLiteral("沈砚"), QStringLiteral("江照"), QStringLiteral("林深"), QStringLiteral("陈默"),
        QStringLiteral("周沉"), QStringLiteral("许辞"), QStringLiteral("顾言"), QStringLiteral("宋知"),
        QStringLiteral("陆迟"), QStringLiteral("程一"), QStringLiteral("季白"), QStringLiteral("方圆"),
        QStringLiteral("谢寻"), QStringLiteral("温书"), QStringLiteral("叶迟"), QStringLiteral("裴照"),
        QStringLiteral("苏木"), QStringLiteral("韩叙"), QStringLiteral("白屿"), QStringLiteral("黎川"),
        QStringLiteral("顾清"), QStringLiteral("沈岸"), QStringLiteral("江宿"), QStringLiteral("林峭"),
    };
}

}  // namespace Content

QString drawPlayerName(const RandomBelow &below)
{
    const QString fixed = QString::fromUtf16(kFixedPlayerName);
    // Draws 0 to 29 give the fixed name, the other 70 go on to the pool. That takes a second draw,
    // so a call uses one or two random numbers.
    if (below(100) < 30)
        return fixed;
    const QList<QString> names = Content::namePool();
    if (names.isEmpty())
        return fixed;
    // With 36 names the index runs from 0 to 35, and each name comes up in about 1.9 % of all
    // calls (70 / 36).
    return names.at(below(int(names.size())));
}
