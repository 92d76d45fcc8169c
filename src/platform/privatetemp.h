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

// The longest file name Linux file systems take, in bytes of its UTF-8 form.
inline constexpr int kMaxFileNameBytes = 255;

// Reduces a file name that came from outside (a download name, a version
// text, a file name in a message) to a plain base name that cannot leave its
// folder: no separators, no "." or "..", no control characters, no leading
// dot or colon, and at most kMaxFileNameBytes bytes (cut by fitFileNameBytes).
// Never empty. A name made of a prefix and a name already reduced by it may be
// reduced again: the cut keeps the prefix and the suffix.
QString safeBaseName(const QString &name, const QString &fallback = QStringLiteral("file"));

// The name cut to at most maxBytes bytes of UTF-8: the end of its stem goes,
// a short suffix (".png") stays, and no character is split. A name that fits
// is returned as it is.
QString fitFileNameBytes(const QString &name, int maxBytes);

}  // namespace platform
