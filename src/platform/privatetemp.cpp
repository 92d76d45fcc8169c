#include "platform/privatetemp.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A suffix longer than this is part of the name, not a file type.
constexpr int kMaxKeptSuffixBytes = 32;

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
    // Cut first, then look at how the name begins: whatever the cut leaves
    // must not start with a dot (hidden, "..") or a colon (":" makes a path a
    // Qt resource path).
    clean = fitFileNameBytes(clean.trimmed(), kMaxFileNameBytes).trimmed();
    qsizetype lead = 0;
    while (lead < clean.size()
           && (clean.at(lead) == QLatin1Char('.') || clean.at(lead) == QLatin1Char(':') || clean.at(lead).isSpace()))
        ++lead;
    clean.remove(0, lead);
    return clean.isEmpty() ? fallback : clean;
}

QString fitFileNameBytes(const QString &name, int maxBytes)
{
    if (name.toUtf8().size() <= maxBytes)
        return name;
    // The suffix (".png") stays when it is short; the cut takes the end of
    // the stem, so a name made of a prefix and an outside name keeps its
    // prefix.
    QString stem = name;
    QString suffix;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString tail = name.mid(dot);
        if (tail.toUtf8().size() <= kMaxKeptSuffixBytes) {
            stem = name.left(dot);
            suffix = tail;
        }
    }
    const int room = std::max(0, maxBytes - int(suffix.toUtf8().size()));
    // Whole characters only (a surrogate pair or an accented letter with its
    // marks is never split), as many as fit the room in UTF-8.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    qsizetype keep = 0;
    int bytes = 0;
    qsizetype from = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        const int size = int(QStringView(stem).mid(from, next - from).toUtf8().size());
        if (bytes + size > room)
            break;
        bytes += size;
        keep = next;
        from = next;
    }
    return stem.left(keep).trimmed() + suffix;
}

}  // namespace platform
