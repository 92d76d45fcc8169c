#pragma once

#include "chat/chatconversation.h"

#include <QByteArray>
#include <QString>

// Sending something again to a forward target: a group through the group
// endpoints, a user through the private ones.
void sendForwardText(CommunityClient &client, const ForwardTarget &target, const QString &text, JsonCallback done);
void sendForwardMedia(CommunityClient &client, const ForwardTarget &target, const QByteArray &bytes,
                      const QString &kind, int durationMs, JsonCallback done);
void sendForwardFile(CommunityClient &client, const ForwardTarget &target, const QString &fileName,
                     const QByteArray &bytes, JsonCallback done);

// The notice for a message that was recalled before it could be forwarded.
QString recalledForwardText();
