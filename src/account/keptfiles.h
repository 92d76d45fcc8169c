#pragma once

#include <QByteArray>
#include <QString>

// Files the program keeps for later runs in the per-user application-data
// folder (the own avatar, the local profile background).

// The full path of `name` in that folder, which is created when missing;
// empty when the platform has no such folder.
QString keptFilePath(const QString &name);

// Writes the bytes to the path through a temporary file that replaces the
// old one only when everything was written, so a killed process never leaves
// a cut-off file for the next run. False when nothing was replaced.
bool saveFileAtomically(const QString &path, const QByteArray &bytes);
