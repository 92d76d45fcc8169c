#pragma once

#include "chat/chatconversation.h"

#include <QJsonObject>
#include <QPixmap>

// The forward picker of the chat windows and the private chat's candidates.

using ForwardCandidates = std::function<void(const QList<ForwardTarget> &)>;

// A user object of the service (keys id, nickname, username, hasAvatar,
// avatarVersion) as a candidate: named by its nickname as given, or by its
// user name when the nickname is blank, cut for display.
ForwardTarget forwardUserTarget(const QJsonObject &user);

// The private chat's candidates: the users the own user follows; only when
// that fails or leaves nobody, the partners of the own conversations. The
// own user and ids of 0 or less are never among them; each list is read up
// to its first 2,000 entries.
void collectForwardPeers(ChatWindow &window, ForwardCandidates done);

// The picker's stand-in for someone without a picture: the initials of the
// name in the theme's accent on a disc of its soft accent, 34 logical pixels
// at the given device pixel ratio.
QPixmap forwardInitialsPicture(const QString &name, qreal ratio, const QString &theme);
