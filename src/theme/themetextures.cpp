#include "theme/themetextures.h"

#include "theme/themepainters.h"
#include "theme/themepalette.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSaveFile>
#include <QStandardPaths>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The texture generation: files are never repainted in place, so a changed
// recipe needs a new folder name.
const char kGenerationFolder[] = "theme-textures-v10";

struct Recipe
{
    int width = 0;
    int height = 0;
    int baseSlot = ThemePalette::BG;
    // Intensity per theme, in catalogue order: mist, bookcase, starry, arcane.
    int intensity[4] = {0, 0, 0, 0};
    int starMode = 0;
};

bool recipeFor(const QString &part, Recipe *recipe)
{
    if (part == QLatin1String("btn"))
        *recipe = {256, 140, ThemePalette::ACCENT_DEEP, {46, 72, 22, 66}, 0};
    else if (part == QLatin1String("btnHover"))
        *recipe = {256, 140, ThemePalette::ACCENT, {40, 72, 22, 66}, 0};
    else if (part == QLatin1String("card"))
        *recipe = {1024, 2048, ThemePalette::CARD, {18, 36, 8, 40}, 0};
    else if (part == QLatin1String("bg"))
        *recipe = {2400, 1760, ThemePalette::BG, {26, 55, 80, 92}, 2};
    else if (part == QLatin1String("preview"))
        *recipe = {900, 120, ThemePalette::BG, {44, 70, 56, 74}, 2};
    else
        return false;
    return true;
}

int themeIndex(const QString &key)
{
    if (key == QLatin1String("bookcase"))
        return 1;
    if (key == QLatin1String("starry"))
        return 2;
    if (key == QLatin1String("arcane"))
        return 3;
    return 0;
}

QColor parsedOr(const QString &text, const QColor &fallback)
{
    const QColor colour = QColor::fromString(text);
    return colour.isValid() ? colour : fallback;
}

struct CacheFolder
{
    QString path;
    bool trusted = true;  // false: a shared folder someone else could have planted
};

// Without an application-data location the textures go to a folder of their
// own under the temporary folder. That folder is shared with other users, so it
// is used only when it is a real directory of ours, kept private (0700).
CacheFolder resolveCacheFolder()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!appData.isEmpty())
        return {QDir::fromNativeSeparators(appData) + QLatin1Char('/') + QLatin1String(kGenerationFolder), true};

    const QString root = QDir::fromNativeSeparators(QDir::tempPath()) + QStringLiteral("/Quillhollow");
    CacheFolder folder{root + QLatin1Char('/') + QLatin1String(kGenerationFolder), false};
    const QFile::Permissions privateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFileInfo info(root);
    if (!info.exists() && !info.isSymLink())
        QDir().mkdir(root, privateDir);
    info.refresh();
    if (info.isSymLink() || !info.isDir() || info.ownerId() != uint(::getuid()))
        return folder;
    if (info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                              | QFile::WriteOther | QFile::ExeOther)) {
        if (!QFile::setPermissions(root, privateDir))
            return folder;
    }
    folder.trusted = true;
    return folder;
}

void storeTexture(const QImage &image, const QString &path)
{
    // Written through a temporary file and renamed, so a killed process never
    // leaves a truncated texture that a later run would take as painted.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (image.save(&file, "PNG"))
        file.commit();
    else
        file.cancelWriting();
}

}  // namespace

qint64 themeTextureBytes(const QString &theme)
{
    const bool mist = normalizeThemeId(theme) == QLatin1String("mist");
    qint64 bytes = 0;
    Recipe recipe;
    for (const char *part : {"btn", "btnHover", "card", "bg"}) {
        const QString name = QLatin1String(part);
        if (mist && (name == QLatin1String("card") || name == QLatin1String("bg")))
            continue;
        if (recipeFor(name, &recipe))
            bytes += qint64(recipe.width) * recipe.height * 4;
    }
    if (recipeFor(QStringLiteral("preview"), &recipe))
        bytes += 4 * qint64(recipe.width) * recipe.height * 4;
    return bytes;
}

void keepThemeTexturesDecoded(const QString &theme)
{
#if defined(__GLIBC__)
    // Decoded textures, and the picture of a page's background that a page's
    // fade-in paints in the textured themes, are blocks of megabytes. The C library maps such blocks and
    // unmaps them when they are freed, but once one is freed it raises that
    // size limit to the block's size, so the next ones come from the heap,
    // which does not shrink again: a fade-in would leave its pictures' room
    // behind for good. A fixed limit keeps them mapped.
    static const bool mapped = [] { return mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1; }();
    Q_UNUSED(mapped);
#endif
    // Qt's own cached pictures (icons, style pieces) keep the room they had.
    static const int ownLimitKiB = QPixmapCache::cacheLimit();
    const qint64 needKiB = themeTextureBytes(theme) / 1024;
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(int(ownLimitKiB + needKiB));
}

QString themeTextureFolder()
{
    return resolveCacheFolder().path;
}

QString themeTexturePath(const QString &theme, const QString &part)
{
    static QHash<QString, QString> pathCache;

    const QString key = normalizeThemeId(theme);
    const QString cacheKey = key + QLatin1Char('/') + part;
    const auto cached = pathCache.constFind(cacheKey);
    if (cached != pathCache.constEnd())
        return cached.value();

    const CacheFolder folder = resolveCacheFolder();
    const QString path = folder.path + QLatin1Char('/') + key + QLatin1Char('-') + part + QStringLiteral(".png");
    if (folder.trusted) {
        QDir().mkpath(folder.path);
        if (!QFileInfo::exists(path)) {
            const QImage image = themeMakeTexture(key, part);
            if (!image.isNull())
                storeTexture(image, path);
        }
    }
    pathCache.insert(cacheKey, path);
    return path;
}

QImage themeMakeTexture(const QString &theme, const QString &part)
{
    Recipe recipe;
    if (!recipeFor(part, &recipe))
        return QImage();

    const QString key = normalizeThemeId(theme);
    const ThemePalette &palette = themePalette(key);
    const int index = themeIndex(key);
    const int c = recipe.intensity[index];
    const QColor base = parsedOr(palette[recipe.baseSlot], QColor(40, 50, 70));
    const int w = recipe.width;
    const int h = recipe.height;

    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    switch (index) {
    case 1:
        themePaintWood(painter, w, h, base, c);
        break;
    case 2:
        themePaintStars(painter, w, h, base, c, recipe.starMode);
        break;
    case 3: {
        const QColor accent = QColor::fromString(palette[ThemePalette::ACCENT2]);
        if (part == QLatin1String("card"))
            themePaintRuneCorner(painter, w, h, base, accent, c);
        else if (part == QLatin1String("bg") || part == QLatin1String("preview"))
            themePaintRuneCircle(painter, w, h, base, accent, c);
        else
            themePaintRuneEdge(painter, w, h, base, accent, c);
        break;
    }
    default:
        themePaintPaper(painter, w, h, base, c);
        break;
    }
    painter.end();
    return image;
}
