#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QString>

// The attachment icon of the "+" menu and the file cards: a folder (file
// true) or a picture (file false), 32 × 32.
QIcon makeAttachIcon(bool file);
// The same drawn in another ink, for grounds the usual grey-blue would vanish on.
QIcon makeAttachIcon(bool file, const QColor &ink);

// The folder downloaded chat media are written to: "liwan_media" inside the
// program's private temporary folder, created when missing. Empty when it
// cannot be made.
QString chatMediaFolder();

// Writes downloaded media into the media folder under the given name (reduced
// to a plain file name first, so it never leaves the folder; an existing file
// of that name is overwritten) and hands the file to the desktop's handler for
// its type. Returns the file's path, or an empty string when nothing was
// written (empty bytes, no folder, a file that cannot be opened).
QString openMediaBytes(const QByteArray &bytes, const QString &name);
