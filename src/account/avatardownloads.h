#pragma once

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>

// The avatar downloads under way, each with the labels that wait for it, so
// that a user shown in many places at once (the same author on every card of
// a feed) is downloaded once per version.
class AvatarDownloads
{
public:
    struct Waiter
    {
        QPointer<QLabel> label;  // may be deleted before the answer comes
        int size = 0;            // logical pixels, square
        bool hero = false;       // the Me page's big avatar keeps its own style
    };

    // Adds a label that waits for the picture of userId at version. True when
    // no download of that picture runs yet: the caller starts one.
    bool wait(int userId, int version, const Waiter &waiter);

    // The labels that waited for that picture; the download counts as done.
    QList<Waiter> take(int userId, int version);

    // Forgets every download (the signed-in user changed; answers still on
    // their way are dropped by the caller).
    void clear();

    bool isRunning(int userId, int version) const;

private:
    static quint64 key(int userId, int version);
    QHash<quint64, QList<Waiter>> m_waiting;
};
