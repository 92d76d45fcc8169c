#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// Plain value records that carry the local store's data and the model history
// across the program.

// One saved story.
struct SessionInfo
{
    int id = 0;
    QString title;
    QString profile;
    QString preset;
    QString speaker;
    QString persona;
    QString world;
    QString goal;
    QString stateJson;
    int clock = 1170;
    int day = 1;
    bool pin = false;
    QString createdAt;
    QString updatedAt;
};

// One stored transcript entry.
struct Message
{
    QString role;
    QString content;
    qint64 id = 0;  // its row in the store; 0 when it was not read from there
};

// One entry of the model history: role "user" or "assistant".
struct ChatMessage
{
    QString role;
    QString content;
};

// The current owner's play statistics.
struct PlayerStats
{
    int stories = 0;
    int turns = 0;
    QString lastPlayed;  // YYYY-MM-DD, empty when there is no story
};

Q_DECLARE_METATYPE(SessionInfo)
