#pragma once

#include <QString>

namespace platform {

// The program's private temporary folder: "loomery-<uid>" inside the system
// temporary folder, created with mode 0700. Returns an empty string when the
// folder cannot be made safe (it is a symbolic link, belongs to someone else,
// or cannot be created). Transient files (downloads, voice files, update
// files) go here, never into the shared temporary folder itself.
QString privateTempDir();

// A sub-folder of the private temporary folder (created 0700), or empty.
QString privateTempSubdir(const QString &name);

// Reduces a file name that came from outside (a download name, a version
// text, a file name in a message) to a plain base name that cannot leave its
// folder: no separators, no "." or "..", no control characters. Never empty.
QString safeBaseName(const QString &name, const QString &fallback = QStringLiteral("file"));

}  // namespace platform
