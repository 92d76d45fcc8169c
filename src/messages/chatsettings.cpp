#include "messages/chatsettings.h"

#include <QSettings>

QString chatLocalKey(const QString &kind, int ownId, int peerId)
{
    return QStringLiteral("chat/%1/%2_%3").arg(kind).arg(ownId).arg(peerId);
}

namespace {

QString kindOf(const char *privateKind, bool group)
{
    const QString kind = QLatin1String(privateKind);
    return group ? kind + QLatin1String("Group") : kind;
}

bool idsUsable(int ownId, int peerId)
{
    return ownId > 0 && peerId > 0;
}

bool flag(const char *kind, int ownId, int peerId, bool group)
{
    if (!idsUsable(ownId, peerId))
        return false;
    QSettings settings;
    return settings.value(chatLocalKey(kindOf(kind, group), ownId, peerId), false).toBool();
}

QString text(const char *kind, int ownId, int peerId, bool group)
{
    QSettings settings;
    return settings.value(chatLocalKey(kindOf(kind, group), ownId, peerId)).toString();
}

// Writes the value under the key, or removes the key when `keep` is false.
void writeOrRemove(const char *kind, int ownId, int peerId, bool group, bool keep, const QString &value)
{
    QSettings settings;
    const QString key = chatLocalKey(kindOf(kind, group), ownId, peerId);
    if (keep)
        settings.setValue(key, value);
    else
        settings.remove(key);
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
    if (!idsUsable(ownId, peerId))
        return;
    QSettings settings;
    settings.setValue(chatLocalKey(kindOf("mute", group), ownId, peerId), muted);
}

QString chatDraft(int ownId, int peerId, bool group)
{
    if (!idsUsable(ownId, peerId))
        return QString();
    return text("draft", ownId, peerId, group);
}

void setChatDraft(int ownId, int peerId, bool group, const QString &draft)
{
    if (!idsUsable(ownId, peerId))
        return;
    writeOrRemove("draft", ownId, peerId, group, !draft.trimmed().isEmpty(), draft);
}

QList<ChatFlags> chatFlags(int ownId, const QList<int> &peerIds, bool group)
{
    QList<ChatFlags> flags(peerIds.size());
    QSettings settings;
    const QString pin = kindOf("pin", group);
    const QString mute = kindOf("mute", group);
    const QString draft = kindOf("draft", group);
    for (qsizetype i = 0; i < peerIds.size(); ++i) {
        const int peerId = peerIds.at(i);
        if (!idsUsable(ownId, peerId))
            continue;
        flags[i].pinned = settings.value(chatLocalKey(pin, ownId, peerId), false).toBool();
        flags[i].muted = settings.value(chatLocalKey(mute, ownId, peerId), false).toBool();
        flags[i].draft = settings.value(chatLocalKey(draft, ownId, peerId)).toString();
    }
    return flags;
}

QString chatWallpaperFile(int ownId, int peerId, bool group)
{
    return text("wallpaper", ownId, peerId, group);
}

void setChatWallpaperFile(int ownId, int peerId, bool group, const QString &path)
{
    writeOrRemove("wallpaper", ownId, peerId, group, !path.isEmpty(), path);
}
