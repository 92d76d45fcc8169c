#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The transcript's blocks around the story's lines: the opening card, system
// notes, the day-end, chapter and completion cards. Texts are escaped; the
// story-state values are read from the state object at the time of the call.

struct PreludeValues
{
    QString title;       // the story's title
    QString persona;     // who the player is
    QString playerName;
    QString world;
    bool finished = false;
    bool dead = false;
};

// The player's name as the transcript shows it: trimmed, "你" when blank.
QString playerNameOrYou(const QString &name);

// The opening card of a story.
QString preludeHtml(const PreludeValues &values);

// A grey note, line feeds kept.
QString systemNoteHtml(const QString &text);

// The card that closes story day `day`: what happened, what comes next and the
// hints of the current state.
QString dayEndHtml(int day, const QJsonObject &state);

// The card that closes act `act`: its title (or "第 N 幕"), its goal, the last
// three of its events, and what the current state says comes next.
QString chapterCardHtml(int act, const QString &title, const QString &goal, const QStringList &events,
                        const QJsonObject &state);

// The card that ends a finished story, or one that ended with the player's death.
QString completionCardHtml(const QJsonObject &state, const QString &playerName, int day, bool dead);
