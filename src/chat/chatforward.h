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

class ChatWindow;
class QDialog;
class QVBoxLayout;

// The answer of a forward's send: an information box with the success text,
// or a warning with the service's error, over the window; nothing once the
// window is gone.
JsonCallback forwardResultReport(ChatWindow *window, const QString &title, const QString &success);

// The row under a forward dialog's list: a stretch, "取消" (rejects) and the
// accepting button, named "commPrimary".
void addDialogButtons(QDialog *dialog, QVBoxLayout *layout, const QString &acceptText);
