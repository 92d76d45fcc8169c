/*
 * Tracks downloads by a combined user and version key, whose mere presence in m_waiting means that
 * a download is running.
 */
#include "account/avatardownloads.h"

quint64 AvatarDownloads::key(int userId, int version)
{
    // User 1 at version 2 gives 0x100000002. Without the quint32 cast, a negative version would
    // sign-extend over the user's half.
    return (quint64(quint32(userId)) << 32) | quint32(version);
}

bool AvatarDownloads::wait(int userId, int version, const Waiter &waiter)
{
    const quint64 k = key(userId, version);
    // Tested before the next line, because operator[] inserts the key.
    const bool start = !m_waiting.contains(k);
    m_waiting[k].append(waiter);
    return start;
}

QList<AvatarDownloads::Waiter> AvatarDownloads::take(int userId, int version)
{
    return m_waiting.take(key(userId, version));
}

void AvatarDownloads::markFailed(int userId, int version)
{
    m_failed.insert(key(userId, version));
}

bool AvatarDownloads::hasFailed(int userId, int version) const
{
    return m_failed.contains(key(userId, version));
}

void AvatarDownloads::clear()
{
    m_waiting.clear();
    m_failed.clear();
}

bool AvatarDownloads::isRunning(int userId, int version) const
{
    return m_waiting.contains(key(userId, version));
}
