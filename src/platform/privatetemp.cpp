#include "platform/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Creates the folder with mode 0700 when missing and checks that it is ours:
// a real directory (not a link), owned by this user, not open to others.
bool ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (::mkdir(native.constData(), 0700) != 0)
            return false;
        if (::lstat(native.constData(), &st) != 0)
            return false;
    }
    if (!S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

}  // namespace

QString privateTempDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (base.isEmpty())
        return QString();
    const QString path = QDir(base).filePath(QStringLiteral("loomery-%1").arg(::geteuid()));
    return ensurePrivateFolder(path) ? path : QString();
}

QString privateTempSubdir(const QString &name)
{
    const QString root = privateTempDir();
    if (root.isEmpty())
        return QString();
    const QString path = QDir(root).filePath(safeBaseName(name, QStringLiteral("tmp")));
    return ensurePrivateFolder(path) ? path : QString();
}

QString safeBaseName(const QString &name, const QString &fallback)
{
    QString base = name;
    const int cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    clean.reserve(base.size());
    for (const QChar ch : base) {
        if (ch.category() == QChar::Other_Control || ch == QChar(0))
            continue;
        clean.append(ch);
    }
    clean = clean.trimmed();
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    if (clean.size() > 200)
        clean = clean.right(200);
    return clean.isEmpty() ? fallback : clean;
}

}  // namespace platform
