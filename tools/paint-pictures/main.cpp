// Paints the pictures the program compiles in and writes them below a
// resource folder, where resources.qrc lists them:
//
//   paint-pictures RESOURCE_DIR [--sheet SHEET.png]
//
// RESOURCE_DIR/assets/portraits/f01.jpg … m10.jpg   the twenty stock portraits
// RESOURCE_DIR/assets/glass.png                      the glass preset's girl
// RESOURCE_DIR/assets/icons/app-icon-N.png           the window icon sizes
// RESOURCE_DIR/assets/icons/auth-icon-256.png        the sign-in page's emblem
//
// The painting has no randomness of its own, so running the tool again gives
// the same pictures. --sheet also writes a contact sheet of every portrait,
// full size and cut to the small circles the story transcript shows.
#include "iconpainter.h"
#include "portraitlooks.h"
#include "portraitpainter.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <cstdio>

namespace {

constexpr int kPortraitSize = 512;
constexpr int kJpegQuality = 88;

// Returns false if the folder, the file or the encoding fails. QSaveFile writes to a temporary
// file and replaces the target only in commit, so a failed run leaves the earlier picture whole.
// The format is passed in and not taken from the file name; a quality of -1 leaves the encoder's
// default.
bool writeImage(const QImage &image, const QString &path, const char *format, int quality)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Stretches the source over the whole square, so a source that is not square would be distorted.
// What lies outside the circle stays transparent and lets the sheet's grey show through.
QImage circleCut(const QImage &source, int size)
{
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, size, size));
    p.setClipPath(circle);
    p.drawImage(QRectF(0, 0, size, size), source);
    return out;
}

QImage contactSheet(const QList<QImage> &portraits)
{
    const int cell = 256, cols = 7;
    // Rounds up, so a part-filled last row still gets its height: 21 portraits in 7 columns give
    // (21 + 6) / 7 = 3 rows, and a sheet of 1792 by 948 pixels.
    const int rows = int((portraits.size() + cols - 1) / cols);
    const int small = 92, tiny = 48;
    const int height = rows * cell + small + tiny + 40;
    QImage sheet(cols * cell, height, QImage::Format_RGB32);
    sheet.fill(QColor(245, 245, 245));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < portraits.size(); ++i)
        p.drawImage(QRectF((i % cols) * cell, (i / cols) * cell, cell, cell), portraits[i]);
    const int y0 = rows * cell + 10;
    for (int i = 0; i < portraits.size(); ++i) {
        const QImage scaled = portraits[i].scaled(small, small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The strip divides the sheet's width by the number of portraits, about 85 pixels a step
        // for 21. The tiny circle below is moved 20 pixels right, which puts it roughly under the
        // middle of the 92-pixel one.
        p.drawImage(QPointF(4 + i * (cols * cell - 8) / double(portraits.size()), y0), circleCut(scaled, small));
        const QImage smaller = portraits[i].scaled(tiny, tiny, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QPointF(4 + i * (cols * cell - 8) / double(portraits.size()) + 20, y0 + small + 10), circleCut(smaller, tiny));
    }
    return sheet;
}

// Returns the exit code, so main can report and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "paint-pictures: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed.
    // Offscreen lets the tool run without a display; a platform already set in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString sheetPath;
    const int sheetAt = int(args.indexOf(QStringLiteral("--sheet")));
    // The option and its value are taken out together, leaving the folder as the one argument.
    // With "out --sheet" no value follows, both words stay, and the count check below prints the
    // usage.
    if (sheetAt >= 0 && sheetAt + 1 < args.size()) {
        sheetPath = args[sheetAt + 1];
        args.remove(sheetAt, 2);
    }
    if (args.size() != 1)
        return fail(QStringLiteral("usage: paint-pictures RESOURCE_DIR [--sheet SHEET.png]"));
    const QDir root(args[0]);
    const QString assets = root.filePath(QStringLiteral("assets"));

    // Kept for the contact sheet, in painting order with the glass portrait last.
    QList<QImage> painted;
    for (const pictures::PortraitLook &look : pictures::stockPortraits()) {
        const QImage image = pictures::paintPortrait(look, kPortraitSize);
        const QString path = assets + QStringLiteral("/portraits/") + look.id + QStringLiteral(".jpg");
        // The first failure ends the run; pictures already written stay.
        if (!writeImage(image, path, "jpeg", kJpegQuality))
            return fail(QStringLiteral("cannot write ") + path);
        painted.append(image);
    }
    const QImage glass = pictures::paintPortrait(pictures::glassPortrait(), kPortraitSize);
    if (!writeImage(glass, assets + QStringLiteral("/glass.png"), "png", -1))
        return fail(QStringLiteral("cannot write glass.png"));
    painted.append(glass);

    for (const int size : pictures::appIconSizes()) {
        const QString path = assets + QStringLiteral("/icons/app-icon-%1.png").arg(size);
        if (!writeImage(pictures::paintAppIcon(size), path, "png", -1))
            return fail(QStringLiteral("cannot write ") + path);
    }
    if (!writeImage(pictures::paintAuthIcon(256), assets + QStringLiteral("/icons/auth-icon-256.png"), "png", -1))
        return fail(QStringLiteral("cannot write auth-icon-256.png"));

    // The sheet is composed only when a path was given. That path is used as typed, not placed
    // below the resource folder.
    if (!sheetPath.isEmpty() && !writeImage(contactSheet(painted), sheetPath, "png", -1))
        return fail(QStringLiteral("cannot write ") + sheetPath);
    return 0;
}
