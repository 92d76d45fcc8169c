#pragma once

#include <QString>

// Per-conversation settings kept under "chat/<kind>/<own id>_<peer id>".

QString chatLocalKey(const QString &kind, int ownId, int peerId);

bool chatPinned(int ownId, int peerId, bool group);
bool chatMuted(int ownId, int peerId, bool group);
void setChatMuted(int ownId, int peerId, bool group, bool muted);
