#pragma once

#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QSet>

// The avatar downloads under way, each with the labels that wait for it, so
// that a user shown in many places at once (the same author on every card of
// a feed) is downloaded once per version; and the pictures whose download
// failed or did not decode, so that they are not asked for again on every
// refresh of a list (a new version is asked for afresh).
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

    // Remembers that the picture of userId at version could not be had.
    void markFailed(int userId, int version);
    bool hasFailed(int userId, int version) const;

    // Forgets every download and every failure (the signed-in user changed;
    // answers still on their way are dropped by the caller).
    void clear();

    bool isRunning(int userId, int version) const;

private:
    static quint64 key(int userId, int version);
    QHash<quint64, QList<Waiter>> m_waiting;
    QSet<quint64> m_failed;
};
