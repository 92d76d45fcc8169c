#pragma once

#include "services/storyrecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// Reads a completed narrator reply before it is shown and finds the first of
// three faults that break the story: the narrator speaking for the player, a
// known character speaking although absent, a big time jump told in a single
// phrase. The fault found is sent back once with a hidden director note.

namespace turn {

// The issue text of the first fault, or an empty text. Without present
// characters in the state nothing is tested. playerName is the set-up name
// as typed.
QString continuityIssue(const QString &reply, const QJsonObject &state, const QString &playerName);

// The user text of the re-ask: the line reformatted for the model, wrapped
// with the re-ask director note around the issue.
QString continuityRetryText(const QString &line, const QString &issue);

}  // namespace turn
