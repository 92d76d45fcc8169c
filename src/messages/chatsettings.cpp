#include "messages/chatsettings.h"

#include <QSettings>

QString chatLocalKey(const QString &kind, int ownId, int peerId)
{
    return QStringLiteral("chat/%1/%2_%3").arg(kind).arg(ownId).arg(peerId);
}

namespace {

bool flag(const QString &kind, int ownId, int peerId)
{
    if (ownId <= 0 || peerId <= 0)
        return false;
    QSettings settings;
    return settings.value(chatLocalKey(kind, ownId, peerId), false).toBool();
}

}  // namespace

bool chatPinned(int ownId, int peerId, bool group)
{
    return flag(group ? QStringLiteral("pinGroup") : QStringLiteral("pin"), ownId, peerId);
}

bool chatMuted(int ownId, int peerId, bool group)
{
    return flag(group ? QStringLiteral("muteGroup") : QStringLiteral("mute"), ownId, peerId);
}

void setChatMuted(int ownId, int peerId, bool group, bool muted)
{
    if (ownId <= 0 || peerId <= 0)
        return;
    QSettings settings;
    settings.setValue(chatLocalKey(group ? QStringLiteral("muteGroup") : QStringLiteral("mute"), ownId, peerId), muted);
}

QString chatDraft(int ownId, int peerId, bool group)
{
    if (ownId <= 0 || peerId <= 0)
        return QString();
    QSettings settings;
    return settings.value(chatLocalKey(group ? QStringLiteral("draftGroup") : QStringLiteral("draft"), ownId, peerId))
        .toString();
}

void setChatDraft(int ownId, int peerId, bool group, const QString &text)
{
    if (ownId <= 0 || peerId <= 0)
        return;
    QSettings settings;
    const QString key = chatLocalKey(group ? QStringLiteral("draftGroup") : QStringLiteral("draft"), ownId, peerId);
    if (text.trimmed().isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, text);
}

QString chatWallpaperFile(int ownId, int peerId, bool group)
{
    QSettings settings;
    return settings
        .value(chatLocalKey(group ? QStringLiteral("wallpaperGroup") : QStringLiteral("wallpaper"), ownId, peerId))
        .toString();
}

void setChatWallpaperFile(int ownId, int peerId, bool group, const QString &path)
{
    QSettings settings;
    const QString key = chatLocalKey(group ? QStringLiteral("wallpaperGroup") : QStringLiteral("wallpaper"), ownId, peerId);
    if (path.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, path);
}
