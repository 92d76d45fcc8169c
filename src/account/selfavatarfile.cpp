#include "account/selfavatarfile.h"

#include <QDir>
#include <QStandardPaths>

QString selfAvatarCachePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return QString();
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("self-avatar.png"));
}
