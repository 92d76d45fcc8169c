#pragma once

#include <QJsonObject>
#include <QString>

// How the service's answer to a moderated submission (a post, a shared story,
// a comment) is read: refused at once, or on its way with a title that says
// how it is being reviewed.

// The title of the box that reports a submission's outcome, from its
// "moderation" value, else from its "status"; a value that is missing or no
// text counts as empty.
QString moderationDialogTitle(const QJsonObject &reply);

// The service refused the submission ("status" is "rejected"); the reason
// arrives later as a notice in the inbox.
bool moderationRejected(const QJsonObject &reply);

// The trimmed "message" of the answer, or fallback when it has none.
QString moderationMessage(const QJsonObject &reply, const QString &fallback);

// What a submit button reads while its submission waits for the service.
QString moderationWaitingText();
