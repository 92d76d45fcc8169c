#pragma once

// Stand-in until the community display helpers land: the same declarations
// they bring. Delete this file (and its .cpp) at that merge.

#include <QString>

class QVBoxLayout;

// A service time (ISO 8601, or "yyyy-MM-dd HH:mm:ss" taken as UTC) as local
// "yyyy-MM-dd HH:mm"; an unreadable text comes back trimmed.
QString communityTimeText(const QString &stamp);

// Empties a layout: every item taken out, its widget deleted later.
void clearWidgets(QVBoxLayout *layout);
