#pragma once

#include <QList>
#include <QString>

// One part of a narrator reply: narration, a named character's speech, an
// ending or the player's death.
struct StoryPart
{
    bool narration = false;
    bool ending = false;
    bool death = false;
    QString speaker;
    QString text;
};

// Splits a reply at its tag lines (a name between 【 and 】 at the start of a line).
QList<StoryPart> parseStoryParts(const QString &reply);
