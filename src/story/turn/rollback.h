#pragma once

#include "services/storyrecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The undo record of the last player turn as it is kept in the settings
// under "game/rollback/<session id>", so that a reopened story can still be
// rewound. Each send overwrites it; a rewind removes it.
struct RollbackSnapshot
{
    QJsonObject state;      // the story state before the line
    int act = 1;
    int day = 1;
    int clock = 1170;       // minutes of the day
    int stalled = 0;
    bool finished = false;
    bool dead = false;
    QString user;           // the player line exactly as stored in the history
    qint64 turn = 0;        // history entries before the line: the line's index

    // "game/rollback/%1" for a session id.
    static QString settingsKey(int sessionId);

    // The compact JSON text that is stored.
    QString toSettingsValue() const;
    // A stored text read back; nothing when it is not a snapshot. The numbers
    // come back within their ranges and the state is read the way a reopened
    // story's state is.
    static std::optional<RollbackSnapshot> fromSettingsValue(const QString &value);

    // True when the snapshot belongs to the history's last player line: that
    // line is at index turn and equals user. The list may begin after the
    // story's first entries: `earlierEntries` of them come before it.
    bool matches(const QList<ChatMessage> &history, int earlierEntries = 0) const;

    // Settings access (the store is opened afresh for each call). Nothing is
    // written or removed for a session id below 0.
    void store(int sessionId) const;
    static std::optional<RollbackSnapshot> load(int sessionId);
    static void remove(int sessionId);
};
