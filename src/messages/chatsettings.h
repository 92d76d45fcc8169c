#pragma once

#include <QString>

// Per-conversation settings kept under "chat/<kind>/<own id>_<peer id>".

QString chatLocalKey(const QString &kind, int ownId, int peerId);

bool chatPinned(int ownId, int peerId, bool group);
bool chatMuted(int ownId, int peerId, bool group);
void setChatMuted(int ownId, int peerId, bool group, bool muted);

// The unsent text of the conversation's input, exactly as typed; a text that
// is blank after trimming removes the stored draft.
QString chatDraft(int ownId, int peerId, bool group);
void setChatDraft(int ownId, int peerId, bool group, const QString &text);

// The absolute path of the conversation's wallpaper copy; an empty path
// removes it.
QString chatWallpaperFile(int ownId, int peerId, bool group);
void setChatWallpaperFile(int ownId, int peerId, bool group, const QString &path);
