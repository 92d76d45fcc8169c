#include "messages/chatsettings.h"

#include <QSettings>

QString chatLocalKey(const QString &kind, int ownId, int peerId)
{
    return QStringLiteral("chat/%1/%2_%3").arg(kind).arg(ownId).arg(peerId);
}

namespace {

// The key of a value: its private kind, or that kind + "Group" for a group.
QString keyOf(const char *kind, int ownId, int peerId, bool group)
{
    const QString name = QLatin1String(kind);
    return chatLocalKey(group ? name + QStringLiteral("Group") : name, ownId, peerId);
}

bool flag(const char *kind, int ownId, int peerId, bool group)
{
    if (ownId <= 0 || peerId <= 0)
        return false;
    QSettings settings;
    return settings.value(keyOf(kind, ownId, peerId, group), false).toBool();
}

}  // namespace

bool chatPinned(int ownId, int peerId, bool group)
{
    return flag("pin", ownId, peerId, group);
}

bool chatMuted(int ownId, int peerId, bool group)
{
    return flag("mute", ownId, peerId, group);
}

void setChatMuted(int ownId, int peerId, bool group, bool muted)
{
    if (ownId <= 0 || peerId <= 0)
        return;
    QSettings settings;
    settings.setValue(keyOf("mute", ownId, peerId, group), muted);
}

QString chatDraft(int ownId, int peerId, bool group)
{
    if (ownId <= 0 || peerId <= 0)
        return QString();
    QSettings settings;
    return settings.value(keyOf("draft", ownId, peerId, group)).toString();
}

void setChatDraft(int ownId, int peerId, bool group, const QString &text)
{
    if (ownId <= 0 || peerId <= 0)
        return;
    QSettings settings;
    const QString key = keyOf("draft", ownId, peerId, group);
    if (text.trimmed().isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, text);
}

QString chatWallpaperFile(int ownId, int peerId, bool group)
{
    QSettings settings;
    return settings.value(keyOf("wallpaper", ownId, peerId, group)).toString();
}

void setChatWallpaperFile(int ownId, int peerId, bool group, const QString &path)
{
    QSettings settings;
    const QString key = keyOf("wallpaper", ownId, peerId, group);
    if (path.isEmpty())
        settings.remove(key);
    else
        settings.setValue(key, path);
}
