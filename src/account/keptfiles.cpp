/*
 * Finds the place for files kept between runs and replaces them whole.
 */
#include "account/keptfiles.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

QString keptFilePath(const QString &name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return QString();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

bool saveFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // write() returns -1 on error, or fewer bytes than asked; either way the temporary file is
    // dropped and the old one stays.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
