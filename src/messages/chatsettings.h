#pragma once

#include <QList>
#include <QString>

// Per-conversation settings kept under "chat/<kind>/<own id>_<peer id>": the
// pin, mute, draft and wallpaper of every private conversation (peer = the
// other user) and every group (peer = the group id). Nothing is cached: every
// call opens the settings store afresh. The readers and the mute and draft
// writers do nothing for an own or other id of 0 or below.

QString chatLocalKey(const QString &kind, int ownId, int peerId);

bool chatPinned(int ownId, int peerId, bool group);
bool chatMuted(int ownId, int peerId, bool group);
// Writes the flag, false included; an unmuted conversation keeps its key.
void setChatMuted(int ownId, int peerId, bool group, bool muted);

// The unsent text of the conversation's input box, exactly as typed.
QString chatDraft(int ownId, int peerId, bool group);
// Stores the text untrimmed; a text that is blank once trimmed removes the key.
void setChatDraft(int ownId, int peerId, bool group, const QString &text);

// The pin, mute and draft of many conversations of one kind at once, in the
// order of the peer ids, read through one opening of the settings store (the
// single readers above open it for every call). Ids as those readers take them.
struct ChatFlags
{
    bool pinned = false;
    bool muted = false;
    QString draft;
};
QList<ChatFlags> chatFlags(int ownId, const QList<int> &peerIds, bool group);

// The conversation's wallpaper copy; empty when it has none. These two take
// the ids as the open conversation gives them, without testing them.
QString chatWallpaperFile(int ownId, int peerId, bool group);
// An empty path removes the key.
void setChatWallpaperFile(int ownId, int peerId, bool group, const QString &path);
