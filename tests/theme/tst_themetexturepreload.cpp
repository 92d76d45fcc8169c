/*
 * Checks that textures decoded ahead of time reach the pixmap cache under the key Qt looks up, and
 * look the same as Qt's own decoding. A preload reads the picture paths and their owners, by
 * object name, out of a style sheet. Each picture stays pending until a widget that owns it is
 * polished, or until finish() hands over the rest. The tests tell a handed-over pixmap from a
 * freshly decoded one by its cacheKey(), so they depend on the cache being empty at the start and
 * on entries being removed at the right moment.
 */
#include "app/mainwindow.h"
#include "support/testenv.h"
#include "theme/themestyle.h"
#include "theme/themetexturepreload.h"
#include "theme/themetextures.h"

#include <QDir>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QSaveFile>

namespace {

QString folder(const QString &name)
{
    const QString path = testenv::rootDir() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

QImage solid(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a worker reading
// the same path meets the old picture or the new one, not half of either. If a step fails, the
// later ones are skipped and an existing file stays as it was.
bool writePicture(const QString &path, const QImage &image)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit();
}

QString rule(const QString &selector, const QString &path)
{
    return selector + QStringLiteral(" { background-image: ") + styleSheetUrl(path) + QStringLiteral("; }\n");
}

// Hash keys and set values come in no fixed order, so lists built from them are sorted before they
// are compared.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The four textures a painted theme's sheet names.
QStringList sheetTextures(const QString &theme)
{
    // Asking for a path also paints the file if it isn't on disk yet, so the four files exist once
    // this returns.
    QStringList paths;
    for (const char *part : {"btn", "btnHover", "card", "bg"})
        paths.append(themeTexturePath(theme, QLatin1String(part)));
    return sorted(paths);
}

// A start page in small: the page background, a card and a primary button.
QImage grabSmallStartPage()
{
    // The object names are what ties these widgets to the sheet: startPage owns the background,
    // storyCard the card texture, and startButton both button textures. Rendering with grab()
    // polishes the widgets without showing a window, so all four pictures are claimed although the
    // hover one isn't drawn.
    QWidget page;
    page.setObjectName(QStringLiteral("startPage"));
    page.resize(520, 360);
    auto *card = new QWidget(&page);
    card->setObjectName(QStringLiteral("storyCard"));
    card->setGeometry(30, 30, 300, 220);
    auto *button = new QPushButton(QStringLiteral("开始"), card);
    button->setObjectName(QStringLiteral("startButton"));
    button->setGeometry(20, 150, 200, 44);
    return page.grab().toImage();
}

}  // namespace

// Decoding the theme textures on worker threads and handing them to the
// pixmap cache: what the style sheet shows must be exactly what Qt's own
// decoding of the files shows, and whatever cannot be handed over is left to Qt.
class TestThemeTexturePreload : public QObject
{
    Q_OBJECT

private slots:
    // A picture left by an earlier test would be found in the cache and hide whether the preload
    // delivered it.
    void init() { QPixmapCache::clear(); }
    void cacheKeyIsTheOneQtLooksUp_data();
    void cacheKeyIsTheOneQtLooksUp();
    void picturesAndTheirOwners_data();
    void picturesAndTheirOwners();
    void themeSheetOwners();
    void handedOverBeforeFirstPolish();
    void pageLooksAsWithQtDecoding();
    void windowClaimsEveryTexture();
    void switchDecodesBeforeThePolish();
    void leavesToQtWhatItCannotHandOver();
    void replacedFileIsNeverShownStale();
};

void TestThemeTexturePreload::cacheKeyIsTheOneQtLooksUp_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<bool>("relative");
    QTest::newRow("texture folder") << "theme-textures" << false;
    QTest::newRow("blanks and Chinese in the folder name") << "我的 文件 (1)" << false;
    QTest::newRow("relative path") << "relative" << true;
}

// If Qt ever files its pictures under another key, this fails: the preload
// then only costs time, since Qt decodes the files itself again.
void TestThemeTexturePreload::cacheKeyIsTheOneQtLooksUp()
{
    QFETCH(QString, folderName);
    QFETCH(bool, relative);
    const QString dir = folder(folderName);
    QVERIFY(writePicture(dir + QStringLiteral("/tex.png"), solid(QSize(40, 30), QColor(10, 120, 200))));
    const QString oldCurrent = QDir::currentPath();
    QString path = dir + QStringLiteral("/tex.png");
    if (relative) {
        // The current directory belongs to the whole process, so it is put back at the end. Qt and
        // pixmapFileCacheKey are both given the bare "tex.png" and must agree on it.
        QDir::setCurrent(dir);
        path = QStringLiteral("tex.png");
    }

    // Qt finds a pixmap filed under the key instead of decoding the file.
    QPixmap marker(8, 8);
    // The file holds a 40 x 30 picture, so getting the key of this 8 x 8 marker back shows that
    // the file wasn't decoded.
    marker.fill(Qt::red);
    QVERIFY(QPixmapCache::insert(pixmapFileCacheKey(path), marker));
    QCOMPARE(QPixmap(path).cacheKey(), marker.cacheKey());

    // And Qt's own decoding files its pixmap under that key.
    QPixmapCache::clear();
    // With the marker cleared away, this load has to read the file, as the size of 40 x 30
    // confirms.
    const QPixmap loaded(path);
    QCOMPARE(loaded.size(), QSize(40, 30));
    QPixmap found;
    QVERIFY(QPixmapCache::find(pixmapFileCacheKey(path), &found));
    QCOMPARE(found.cacheKey(), loaded.cacheKey());

    QDir::setCurrent(oldCurrent);
}

void TestThemeTexturePreload::picturesAndTheirOwners_data()
{
    QTest::addColumn<QString>("sheet");
    // "file: owner owner ...", owners sorted, one entry per picture.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one rule") << rule(QStringLiteral("QWidget#storyCard"), QStringLiteral("/t/a.png"))
                              << QStringList{QStringLiteral("/t/a.png: storyCard")};
    // States and sub-controls don't count towards the owner: "#start:hover" gives start and
    // "#tabs::pane" gives tabs.
    QTest::newRow("selector list with states and sub-controls")
        << rule(QStringLiteral("QPushButton#send, QPushButton#start:hover,\nQTabWidget#tabs::pane"),
                QStringLiteral("/t/b.png"))
        << QStringList{QStringLiteral("/t/b.png: send start tabs")};
    // The widget that shows the picture is the last one in the chain, so page owns nothing here. A
    // last part without an object name gives "*", which stands for every widget.
    QTest::newRow("descendant selectors give it to the last part")
        << rule(QStringLiteral("QWidget#page QLabel#title"), QStringLiteral("/t/c.png"))
               + rule(QStringLiteral("QWidget#page > QLabel"), QStringLiteral("/t/d.png"))
        << QStringList{QStringLiteral("/t/c.png: title"), QStringLiteral("/t/d.png: *")};
    QTest::newRow("a class alone matches every widget")
        << rule(QStringLiteral("QDialog"), QStringLiteral("/t/e.png")) << QStringList{QStringLiteral("/t/e.png: *")};
    // The path has to survive both ways, escaped by styleSheetUrl when the rule is built and
    // unescaped when the sheet is read.
    QTest::newRow("quotes and backslashes in the path")
        << rule(QStringLiteral("QWidget#x"), QStringLiteral("/t/say \"hi\"\\f (1).png"))
        << QStringList{QStringLiteral("/t/say \"hi\"\\f (1).png: x")};
    // The second rule has another declaration before the picture and one after it, and its owner
    // joins the same entry instead of replacing the first.
    QTest::newRow("one picture in two rules")
        << rule(QStringLiteral("QWidget#one"), QStringLiteral("/t/f.png"))
               + QStringLiteral("QWidget#two { color: red; background-image: url(\"/t/f.png\"); "
                                "background-repeat: no-repeat; }")
        << QStringList{QStringLiteral("/t/f.png: one two")};
    QTest::newRow("comments and rules without pictures")
        << QStringLiteral("/* QWidget#gone { background-image: url(\"/t/no.png\"); } */\n"
                          "QWidget#plain { color: #102030; }\nQWidget#none { background-image: none; }\n")
        << QStringList{};
}

void TestThemeTexturePreload::picturesAndTheirOwners()
{
    QFETCH(QString, sheet);
    QFETCH(QStringList, expected);
    // Each hash entry is flattened to one "path: owner owner" string, so a sheet without pictures
    // gives an empty list.
    const QHash<QString, QSet<QString>> owners = styleSheetPictureOwners(sheet);
    QStringList got;
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it)
        got.append(it.key() + QStringLiteral(": ") + sorted(it.value().values()).join(QLatin1Char(' ')));
    QCOMPARE(sorted(got), expected);
}

void TestThemeTexturePreload::themeSheetOwners()
{
    const QHash<QString, QSet<QString>> owners = styleSheetPictureOwners(themeTextureQss(QStringLiteral("starry")));
    QCOMPARE(sorted(owners.keys()), sheetTextures(QStringLiteral("starry")));
    const QSet<QString> pages{QStringLiteral("startPage"), QStringLiteral("gamePage"), QStringLiteral("stack"),
                              QStringLiteral("startContent")};
    // Background owners are compared as a whole set, so a page added to or taken from that rule
    // must be changed here too. Cards and buttons are only checked for some names and may gain
    // others freely.
    QCOMPARE(owners.value(themeTexturePath(QStringLiteral("starry"), QStringLiteral("bg"))), pages);
    const QSet<QString> cards = owners.value(themeTexturePath(QStringLiteral("starry"), QStringLiteral("card")));
    for (const char *name : {"storyCard", "authCard", "loadCard", "communityDialogContent"})
        QVERIFY2(cards.contains(QLatin1String(name)), name);
    for (const char *part : {"btn", "btnHover"}) {
        const QSet<QString> buttons = owners.value(themeTexturePath(QStringLiteral("starry"), QLatin1String(part)));
        QVERIFY(buttons.contains(QStringLiteral("startButton")));
        QVERIFY(buttons.contains(QStringLiteral("sendButton")));
    }
}

void TestThemeTexturePreload::handedOverBeforeFirstPolish()
{
    const QString theme = QStringLiteral("starry");
    const QStringList paths = sheetTextures(theme);
    const QString card = themeTexturePath(theme, QStringLiteral("card"));
    const QString background = themeTexturePath(theme, QStringLiteral("bg"));

    // The order of main(): the preload, then the sheet (which makes room).
    ThemeTexturePreload preload(themeTextureQss(theme));
    // The room matters: a starry background of 2400 x 1760 pixels at four bytes each takes
    // 16,896,000 bytes, more than the 10240 KB that QPixmapCache holds by default. Without a
    // higher limit it couldn't be kept in the cache.
    installThemeStyle(nullptr, theme);
    QCOMPARE(sorted(preload.pendingFiles()), paths);

    // A card's polish takes the card texture, and only that.
    QWidget widget;
    widget.setObjectName(QStringLiteral("storyCard"));
    // Polishing is what triggers the handover, and it needs no visible window. The background has
    // other owners, so it stays pending.
    widget.ensurePolished();
    QVERIFY(preload.handedOver().contains(card));
    QVERIFY(!preload.pendingFiles().contains(card));
    QVERIFY(preload.pendingFiles().contains(background));
    QCOMPARE(QPixmap(card).cacheKey(), preload.handedOver().value(card));

    preload.finish();
    QVERIFY(preload.pendingFiles().isEmpty());
    QCOMPARE(sorted(preload.handedOver().keys()), paths);

    for (const QString &path : paths) {
        // ours comes out of the cache and stays alive after its entry is removed below. The next
        // load of the path must then decode the file, and the differing keys prove that two
        // separate pictures are being compared.
        const QPixmap ours(path);
        QCOMPARE(ours.cacheKey(), preload.handedOver().value(path));
        // Against what Qt makes of the file itself.
        QPixmapCache::remove(pixmapFileCacheKey(path));
        const QPixmap qts(path);
        QVERIFY(qts.cacheKey() != ours.cacheKey());
        QCOMPARE(ours.size(), qts.size());
        QCOMPARE(ours.depth(), qts.depth());
        QCOMPARE(ours.hasAlphaChannel(), qts.hasAlphaChannel());
        QCOMPARE(ours.toImage().format(), qts.toImage().format());
        QVERIFY2(ours.toImage() == qts.toImage(), qPrintable(path));
    }
}

void TestThemeTexturePreload::pageLooksAsWithQtDecoding()
{
    const QString theme = QStringLiteral("starry");
    const QString background = themeTexturePath(theme, QStringLiteral("bg"));
    QImage withPreload;
    // Kept outside the block because the preload, with its record of keys, is gone when the second
    // picture is taken.
    qint64 handedBackground = 0;
    {
        ThemeTexturePreload preload(themeTextureQss(theme));
        installThemeStyle(nullptr, theme);
        withPreload = grabSmallStartPage();
        QCOMPARE(preload.handedOver().size(), 4);
        handedBackground = preload.handedOver().value(background);
    }
    QPixmapCache::clear();  // Qt decodes the files
    const QImage withQt = grabSmallStartPage();
    // Shows that the second picture really came from the files. Had the preload's pixmap still
    // been cached, the comparison below would have matched it with itself.
    QVERIFY(QPixmap(background).cacheKey() != handedBackground);
    QCOMPARE(withPreload.size(), QSize(520, 360));
    QVERIFY(withPreload == withQt);
}

void TestThemeTexturePreload::windowClaimsEveryTexture()
{
    const QString theme = QStringLiteral("starry");
    // Stored before the window is built, so the window comes up in the theme whose textures are
    // being preloaded.
    QSettings().setValue(QStringLiteral("ui/theme"), theme);
    ThemeTexturePreload preload(themeTextureQss(theme));
    installThemeStyle(nullptr, theme);
    MainWindow window;
    window.resize(1180, 820);
    window.show();
    // Shown, every widget is polished: each texture went to the widget that
    // first needed it, and the sheet found it decoded.
    QVERIFY(preload.pendingFiles().isEmpty());
    // An equal key means the texture was neither decoded a second time nor pushed out of the cache
    // while the window was built.
    for (const QString &path : sheetTextures(theme))
        QCOMPARE(QPixmap(path).cacheKey(), preload.handedOver().value(path));
    preload.finish();
    testenv::clearSettings();
}

void TestThemeTexturePreload::switchDecodesBeforeThePolish()
{
    // A switch with no widget to polish: whatever is in the cache afterwards
    // was decoded by the switch itself, before the sheet was set.
    installThemeStyle(nullptr, QStringLiteral("mist"));
    const QStringList paths = sheetTextures(QStringLiteral("arcane"));
    for (const QString &path : paths)
        QVERIFY(!QPixmapCache::find(pixmapFileCacheKey(path), nullptr));
    QCOMPARE(applyAppTheme(QStringLiteral("arcane")), QStringLiteral("arcane"));
    for (const QString &path : paths) {
        QPixmap cached;
        QVERIFY2(QPixmapCache::find(pixmapFileCacheKey(path), &cached), qPrintable(path));
        QCOMPARE(cached.cacheKey(), QPixmap(path).cacheKey());
        // QImage reads the file without going through the pixmap cache, which makes it an
        // independent reference. It is converted first because images of different formats don't
        // compare equal.
        QVERIFY(cached.toImage() == QImage(path).convertToFormat(cached.toImage().format()));
    }
    testenv::clearSettings();
}

void TestThemeTexturePreload::leavesToQtWhatItCannotHandOver()
{
    const QString dir = folder(QStringLiteral("fallbacks"));
    const QString missing = dir + QStringLiteral("/missing.png");
    const QString corrupt = dir + QStringLiteral("/corrupt.png");
    const QString anyOwner = dir + QStringLiteral("/any.png");
    const QString late = dir + QStringLiteral("/late.png");
    {
        QFile file(corrupt);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    QVERIFY(writePicture(anyOwner, solid(QSize(16, 16), QColor(0, 0, 0, 120))));
    QVERIFY(writePicture(late, solid(QSize(24, 12), QColor(200, 40, 40))));

    ThemeTexturePreload preload(rule(QStringLiteral("QWidget#a"), missing) + rule(QStringLiteral("QWidget#b"), corrupt)
                                + rule(QStringLiteral("QLabel"), anyOwner) + rule(QStringLiteral("QWidget#late"), late));
    // A missing file is left out from the start, while a corrupt one stays pending, since its
    // contents show only when it is decoded.
    QCOMPARE(sorted(preload.pendingFiles()), sorted({corrupt, anyOwner, late}));

    // A picture a class alone asks for goes at the first polish of all.
    QWidget unnamed;
    unnamed.ensurePolished();
    QCOMPARE(sorted(preload.pendingFiles()), sorted({corrupt, late}));
    QVERIFY(preload.handedOver().contains(anyOwner));

    preload.finish();
    // finish() tries the two that are left, but only late.png can be decoded and is recorded as
    // handed over.
    QCOMPARE(sorted(preload.handedOver().keys()), sorted({anyOwner, late}));
    QPixmap cached;
    // Nothing is filed for the corrupt picture, not even a null pixmap, so Qt makes its own
    // attempt and fails in its own way.
    QVERIFY(!QPixmapCache::find(pixmapFileCacheKey(corrupt), &cached));
    QVERIFY(QPixmap(corrupt).isNull());

    // A picture with transparency keeps it, as Qt keeps it.
    const QPixmap ours(anyOwner);
    QCOMPARE(ours.cacheKey(), preload.handedOver().value(anyOwner));
    QVERIFY(ours.hasAlphaChannel());
    QPixmapCache::remove(pixmapFileCacheKey(anyOwner));
    QCOMPARE(ours.toImage(), QPixmap(anyOwner).toImage());
}

void TestThemeTexturePreload::replacedFileIsNeverShownStale()
{
    const QString path = folder(QStringLiteral("replaced")) + QStringLiteral("/tex.png");
    QVERIFY(writePicture(path, solid(QSize(64, 64), QColor(220, 30, 30))));
    ThemeTexturePreload preload(rule(QStringLiteral("QWidget#x"), path));
    // Replaced while (or after) the worker reads it: another size, another key.
    QImage replacement(300, 200, QImage::Format_ARGB32);
    for (int y = 0; y < replacement.height(); ++y) {
        for (int x = 0; x < replacement.width(); ++x)
            replacement.setPixel(x, y, qRgb(x % 256, (x * y) % 256, y % 256));
    }
    QVERIFY(writePicture(path, replacement));
    preload.finish();
    // An opaque PNG may load in a format without alpha, so it is brought to the format of
    // replacement before the pixels are compared.
    QCOMPARE(QPixmap(path).toImage().convertToFormat(QImage::Format_ARGB32), replacement);
}

LOOMERY_TEST_MAIN(TestThemeTexturePreload)
#include "tst_themetexturepreload.moc"
