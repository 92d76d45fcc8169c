/*
 * Reads the prompt texts from Qt resources, each on first use, and keeps them in function-local
 * statics for the rest of the run. Later calls hand out the kept string, so a text is read and
 * decoded once.
 */
#include "story/turn/narratortexts.h"

#include <QFile>

namespace turn {

namespace {

QString loadText(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // A failed open gives an empty string, which the calling function's static then keeps for the
    // whole run.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

QString narratorBaseText()
{
    static const QString text = loadText(":/story/turn/texts/narrator_base.txt");
    return text;
}

QString storyGrowthText()
{
    static const QString text = loadText(":/story/turn/texts/story_growth.txt");
    return text;
}

QString glassCharacterText()
{
    static const QString text = loadText(":/story/turn/texts/glass_character.txt");
    return text;
}

QString glassStructureText()
{
    static const QString text = loadText(":/story/turn/texts/glass_structure.txt");
    return text;
}

QString glassActingTemplate()
{
    static const QString text = loadText(":/story/turn/texts/glass_acting.txt");
    return text;
}

QString glassActingText(const QString &playerName)
{
    // arg() fills the template's %1 in a copy, so the kept template stays reusable for another
    // name.
    return glassActingTemplate().arg(playerName);
}

QString statePromptText()
{
    static const QString text = loadText(":/story/turn/texts/state_prompt.txt");
    return text;
}

}  // namespace turn
