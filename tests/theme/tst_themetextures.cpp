/*
 * Checks where theme textures are stored, when they are painted and how a path is answered once it
 * is known. The first request for a theme and part looks on disk and paints the file if it is
 * absent; later requests get the remembered path without another look. Both the folder and that
 * memory are shared by all the tests here, so the order of the tests and their choice of pairs
 * matter.
 */
#include "support/testenv.h"
#include "theme/themestyle.h"
#include "theme/themetextures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

// The path cache lives for the whole process, so every case below asks for
// theme/part pairs of its own.
class TestThemeTextures : public QObject
{
    Q_OBJECT

private slots:
    // Has to stay first. It expects bookcase-card.png to be alone in the folder, and the tests
    // after it add files there; Qt Test runs the slots in the order they are declared.
    void fileNamesAndFolder();
    void unknownThemeUsesMistFile();
    void diskIsLookedUpOncePerRun();
    void existingFileIsUsedAsItIs();
    void mistNeverPaintsCardOrBackground();
    void otherThemesPaintTheirFourParts();
    void unwritableFolderStillGivesPath();

private:
    // Worked out anew on each call, so it follows a changed HOME. The folder name is spelled out
    // here and must change together with the one themeTextureFolder() uses.
    static QString expectedFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
               + QStringLiteral("/theme-textures-v10");
    }
    static QStringList filesIn(const QString &folder, const QString &pattern)
    {
        // Hidden files are listed too, so a temporary file with a leading dot would also be
        // noticed.
        QStringList names = QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }
};

void TestThemeTextures::fileNamesAndFolder()
{
    QCOMPARE(themeTextureFolder(), expectedFolder());
    QVERIFY(themeTextureFolder().startsWith(QDir::homePath()));

    const QString path = themeTexturePath(QStringLiteral("bookcase"), QStringLiteral("card"));
    QCOMPARE(path, expectedFolder() + QStringLiteral("/bookcase-card.png"));
    QVERIFY(QFileInfo(path).isAbsolute());

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(1024, 2048));
    QVERIFY(image.hasAlphaChannel());
    // What was stored is what the painter made.
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             themeMakeTexture(QStringLiteral("bookcase"), QStringLiteral("card")));

    // Written through a temporary file: nothing but the picture is left behind.
    QCOMPARE(filesIn(expectedFolder(), QStringLiteral("*")), QStringList{QStringLiteral("bookcase-card.png")});
}

void TestThemeTextures::unknownThemeUsesMistFile()
{
    for (const QString &theme : {QStringLiteral("Starry"), QStringLiteral(" arcane"), QString()}) {
        QCOMPARE(themeTexturePath(theme, QStringLiteral("btnHover")),
                 expectedFolder() + QStringLiteral("/mist-btnHover.png"));
    }
    QCOMPARE(QImage(expectedFolder() + QStringLiteral("/mist-btnHover.png")).size(), QSize(256, 140));
}

void TestThemeTextures::diskIsLookedUpOncePerRun()
{
    const QString path = themeTexturePath(QStringLiteral("starry"), QStringLiteral("preview"));
    QVERIFY(QFile::exists(path));
    // The removal also keeps the preview out of the "starry-*" listing in
    // otherThemesPaintTheirFourParts.
    QVERIFY(QFile::remove(path));

    // The second call answers from memory: the deleted file is not painted again.
    QCOMPARE(themeTexturePath(QStringLiteral("starry"), QStringLiteral("preview")), path);
    QVERIFY(!QFile::exists(path));
}

void TestThemeTextures::existingFileIsUsedAsItIs()
{
    QDir().mkpath(expectedFolder());
    const QString path = expectedFolder() + QStringLiteral("/arcane-btn.png");
    const QByteArray corrupt("not a picture at all");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(corrupt);
    }
    // This must be the first request for arcane-btn in the run, or the answer would come from
    // memory. Only the presence of the file counts: its contents are neither checked nor painted
    // over.
    QCOMPARE(themeTexturePath(QStringLiteral("arcane"), QStringLiteral("btn")), path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), corrupt);
}

void TestThemeTextures::mistNeverPaintsCardOrBackground()
{
    // Composing the sheet is what paints the files it names, so it has to come before the folder
    // is listed.
    const QString sheet = composeAppStyleSheet(QStringLiteral("mist"));
    const QStringList mistFiles = filesIn(expectedFolder(), QStringLiteral("mist-*"));
    QCOMPARE(mistFiles, (QStringList{QStringLiteral("mist-btn.png"), QStringLiteral("mist-btnHover.png")}));
    QVERIFY(sheet.contains(expectedFolder() + QStringLiteral("/mist-btn.png")));
    QVERIFY(!sheet.contains(QStringLiteral("mist-card")));
    QVERIFY(!sheet.contains(QStringLiteral("mist-bg")));
}

void TestThemeTextures::otherThemesPaintTheirFourParts()
{
    const QString sheet = composeAppStyleSheet(QStringLiteral("starry"));
    QCOMPARE(filesIn(expectedFolder(), QStringLiteral("starry-*")),
             (QStringList{QStringLiteral("starry-bg.png"), QStringLiteral("starry-btn.png"),
                          QStringLiteral("starry-btnHover.png"), QStringLiteral("starry-card.png")}));
    for (const char *part : {"btn", "btnHover", "card", "bg"}) {
        const QString path = expectedFolder() + QStringLiteral("/starry-%1.png").arg(QLatin1String(part));
        QVERIFY2(sheet.contains(QStringLiteral("url(\"%1\")").arg(path)), part);
    }
    QCOMPARE(QImage(expectedFolder() + QStringLiteral("/starry-bg.png")).size(), QSize(2400, 1760));
}

void TestThemeTextures::unwritableFolderStillGivesPath()
{
    // A plain file where the data folder should be: nothing can be stored.
    const QString home = testenv::rootDir() + QStringLiteral("/blocked-home");
    const QByteArray oldHome = qgetenv("HOME");
    // In test mode QStandardPaths puts data under .qttest/share in the home folder, followed by
    // the organisation and application names. A file called Loomery then stands where a folder is
    // needed, so the texture folder inside it can't be created.
    QDir().mkpath(home + QStringLiteral("/.qttest/share/Quillhollow"));
    {
        QFile blocker(home + QStringLiteral("/.qttest/share/Quillhollow/Loomery"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    qputenv("HOME", home.toLocal8Bit());
    // Taken while HOME still points to the blocked home, as the texture path is. HOME is restored
    // before the comparisons, so a failing one can't leave it changed.
    const QString folder = expectedFolder();
    const QString path = themeTexturePath(QStringLiteral("bookcase"), QStringLiteral("btnHover"));
    qputenv("HOME", oldHome);

    QCOMPARE(path, folder + QStringLiteral("/bookcase-btnHover.png"));
    QVERIFY(!QFile::exists(path));
    // Cached as it is for the rest of the run.
    QCOMPARE(themeTexturePath(QStringLiteral("bookcase"), QStringLiteral("btnHover")), path);
}

LOOMERY_TEST_MAIN(TestThemeTextures)
#include "tst_themetextures.moc"
