// The chat backdrop: the themed gradient, wallpapers read upright, scaled
// down and cover-scaled under their veil, the one kept copy per conversation
// (only of a picture within the limits, kept at the size it is shown), and
// the "↓ 回到最新" button at 90 and 91 pixels from the end.

#include "chat/chatbackdrop.h"
#include "chat/chatfixture.h"
#include "chat/chatpictures.h"
#include "chat/privateconversation.h"
#include "messages/chatsettings.h"
#include "ui/pictures.h"

#include <QDialog>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// A dialog with a scroll area of the given viewport size and content height.
struct Stage
{
    // The dialog is held by value and owns the scroll area and its content through Qt's parent
    // chain, so the raw pointers below own nothing and stay valid as long as the stage does.
    QDialog dialog;
    QScrollArea *area = nullptr;
    QWidget *content = nullptr;
    QWidget *jump = nullptr;
    WallpaperSetter setter;

    // Margins, frame and scroll bars are all removed so that the viewport gets exactly the
    // dialog's size; the tests compare its pixels and positions against that size. The jump button
    // has to exist before the backdrop, which takes it as an argument.
    Stage(const QString &theme, QSize viewport, int contentHeight)
    {
        auto *layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea(&dialog);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        content = new QWidget;
        // A fixed content size gives a known scroll range: the content height less the viewport
        // height, for example 1400 - 400 = 1000.
        content->setFixedSize(viewport.width(), contentHeight);
        area->setWidget(content);
        layout->addWidget(area);
        jump = makeJumpToLatest(area);
        setter = makeChatBackdrop(&dialog, area, theme, jump);
        dialog.resize(viewport);
        dialog.show();
    }

    // Looks the layer up by type among the viewport's descendants on each call; null if there is
    // none.
    ChatWallpaperLayer *layer() const { return area->viewport()->findChild<ChatWallpaperLayer *>(); }
};

// Returns the path on success and an empty string when writing fails. The writer takes the format
// from the suffix. For JPEG the transformation is stored as orientation metadata and the pixels
// stay as they are, which is what the orientation tests need.
QString savePicture(const QString &path, const QImage &image,
                    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QImageWriter writer(path);
    writer.setTransformation(transformation);
    return writer.write(image) ? path : QString();
}

// RGB32 has no alpha, so a colour read back later is not affected by transparency in the picture
// itself.
QImage solid(QSize size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and around each data row, so no row
// sees the picks, settings or copies of the one before. Most tests use the made-up ids 12 and 34
// for the conversation; the last one goes through a real chat window.
class TestChatBackdrop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gradientPerTheme_data();
    void gradientPerTheme();
    void bigPictureScaledToCover();
    void storedOrientationApplied();
    void veilPerTheme_data();
    void veilPerTheme();
    void missingOrUnreadableFileGivesTheGradient();
    void twoPicksLeaveOneCopy();
    void copyNamesAndKinds_data();
    void copyNamesAndKinds();
    void refusedPicksKeepNothing_data();
    void refusedPicksKeepNothing();
    void bigPictureIsKeptAtTheSizeShown();
    void failedCopyKeepsThePrevious();
    void clearingDeletesTheCopy();
    void jumpButtonAtTheThreshold();
    void jumpButtonPlacement();
    void chatWindowPicksAndResets();

private:
    ChatFixture f;
    // Holds the pictures a user would pick. It is separate from the wallpaper folder, so a test
    // can tell the picked file from the program's copy.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestChatBackdrop::init()
{
    f.start();
    m_dir = std::make_unique<QTemporaryDir>();
    // Emptied before the test as well as after it, because several tests compare the folder's
    // whole file list and a run that was cut short could leave copies behind.
    QDir(chatWallpaperFolder()).removeRecursively();
}

void TestChatBackdrop::cleanup()
{
    f.stop();
    m_dir.reset();
    QDir(chatWallpaperFolder()).removeRecursively();
}

void TestChatBackdrop::gradientPerTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("bottom");
    QTest::newRow("mist") << "mist" << "#f7f9fc" << "#f2f5f9";
    QTest::newRow("bookcase") << "bookcase" << "#f0e3cf" << "#f3e9da";
    QTest::newRow("starry") << "starry" << "#1a2244" << "#0b1024";
    QTest::newRow("arcane") << "arcane" << "#271b41" << "#140d24";
}

void TestChatBackdrop::gradientPerTheme()
{
    QFETCH(QString, theme);
    QFETCH(QString, top);
    QFETCH(QString, bottom);
    Stage stage(theme, QSize(300, 400), 100);
    // An empty path means no wallpaper and selects the theme's gradient.
    stage.setter(QString());
    QCOMPARE(stage.area->viewport()->styleSheet(),
             QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); "
                            "border-radius:14px;")
                 .arg(top, bottom));
    QVERIFY(stage.layer()->isHidden());
    const QImage shot = stage.area->viewport()->grab().toImage();
    // Row 3 of 400 is under one percent of the way down, so the colour is still the top one within
    // the tolerance of 2: for starry, blue falls from 68 to 36 over the full height, about 0.24 by
    // here. The middle column keeps clear of the rounded corners.
    const QColor painted = shot.pixelColor(150, 3);
    const QColor wanted(top);
    QVERIFY2(qAbs(painted.red() - wanted.red()) <= 2 && qAbs(painted.green() - wanted.green()) <= 2
                 && qAbs(painted.blue() - wanted.blue()) <= 2,
             qPrintable(painted.name()));
}

void TestChatBackdrop::bigPictureScaledToCover()
{
    Stage stage(QStringLiteral("mist"), QSize(300, 400), 100);
    const QString path = savePicture(m_dir->filePath(QStringLiteral("big.png")), solid(QSize(4000, 3000), Qt::darkGreen));
    stage.setter(path);
    ChatWallpaperLayer *layer = stage.layer();
    // The longer side is brought down to 2400, a factor of 0.6, and the other side follows: 3000 ×
    // 0.6 = 1800.
    QCOMPARE(layer->source.size(), QSize(2400, 1800));
    QVERIFY(!layer->isHidden());
    QCOMPARE(layer->size(), stage.area->viewport()->size());
    // Covering 300 × 400 with a 4:3 picture: the height fits, the width overflows.
    QCOMPARE(layer->scaled.height(), 400);
    // 400 × 4 / 3 is 533.33, cut to 533.
    QCOMPARE(layer->scaled.width(), 533);
    QCOMPARE(stage.area->viewport()->styleSheet(), QStringLiteral("background: transparent;"));

    // A resize cover-scales again.
    stage.dialog.resize(600, 200);
    // The resize reaches the layer through events, so the check runs the event loop until the size
    // has arrived.
    QTRY_COMPARE(layer->size(), QSize(600, 200));
    // Now the width decides: 600 × 3 / 4 = 450, more than the 200 needed. Fitting the height
    // instead would give a width of only 267 and leave part of the viewport bare.
    QCOMPARE(layer->scaled.size(), QSize(600, 450));
}

void TestChatBackdrop::storedOrientationApplied()
{
    // Landscape pixels that the file says to show turned by 90 degrees.
    QImage image = solid(QSize(400, 200), Qt::white);
    image.setPixelColor(0, 0, Qt::red);
    const QString path = savePicture(m_dir->filePath(QStringLiteral("phone.jpg")), image,
                                     QImageIOHandler::TransformationRotate90);
    QVERIFY(!path.isEmpty());
    Stage stage(QStringLiteral("mist"), QSize(300, 400), 100);
    stage.setter(path);
    // Width and height are swapped because the stored turn is applied on reading; a reader that
    // ignored it would give 400 × 200. Both sides are far below the limit, so no scaling is
    // involved.
    QCOMPARE(stage.layer()->source.size(), QSize(200, 400));
}

void TestChatBackdrop::veilPerTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("expected");
    // Red under white at alpha 132, or under rgb(10, 8, 20) at alpha 128.
    QTest::newRow("mist") << "mist" << QColor(255, 132, 132);
    QTest::newRow("bookcase") << "bookcase" << QColor(255, 132, 132);
    // Worked out for the dark veil: red is 10 × 128/255 + 255 × 127/255, about 132; green is 8 ×
    // 128/255, about 4; blue is 20 × 128/255, about 10. Under the light veil red stays 255 and the
    // other two rise from 0 to 132.
    QTest::newRow("starry") << "starry" << QColor(132, 4, 10);
    QTest::newRow("arcane") << "arcane" << QColor(132, 4, 10);
}

void TestChatBackdrop::veilPerTheme()
{
    QFETCH(QString, theme);
    QFETCH(QColor, expected);
    Stage stage(theme, QSize(300, 400), 100);
    stage.setter(savePicture(m_dir->filePath(QStringLiteral("red.png")), solid(QSize(50, 50), Qt::red)));
    QCOMPARE(stage.layer()->dark, theme == QLatin1String("starry") || theme == QLatin1String("arcane"));
    // The layer is rendered by itself onto a transparent image, so the sampled colour comes from
    // the picture and its veil and not from the widgets around it.
    QImage shot(stage.layer()->size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    stage.layer()->render(&shot);
    const QColor centre = shot.pixelColor(150, 200);
    QVERIFY2(qAbs(centre.red() - expected.red()) <= 2 && qAbs(centre.green() - expected.green()) <= 2
                 && qAbs(centre.blue() - expected.blue()) <= 2,
             qPrintable(centre.name()));
    // The corners are cut round.
    QVERIFY(!stage.layer()->mask().contains(QPoint(0, 0)));
    // The middle of the top edge still belongs to the mask, so only the corners are cut and the
    // layer is not inset.
    QVERIFY(stage.layer()->mask().contains(QPoint(150, 0)));
}

void TestChatBackdrop::missingOrUnreadableFileGivesTheGradient()
{
    Stage stage(QStringLiteral("starry"), QSize(300, 400), 100);
    const QString gradient = chatBackdropGradient(QStringLiteral("starry"));
    // A good wallpaper is shown first. Without it the later checks would pass on the initial state
    // and prove nothing about falling back.
    stage.setter(savePicture(m_dir->filePath(QStringLiteral("ok.png")), solid(QSize(50, 50), Qt::red)));
    QVERIFY(!stage.layer()->isHidden());

    stage.setter(m_dir->filePath(QStringLiteral("deleted.png")));
    QCOMPARE(stage.area->viewport()->styleSheet(), gradient);
    QVERIFY(stage.layer()->isHidden());
    // The scaled pixmap is dropped too, so the picture shown before is not kept behind the hidden
    // layer.
    QVERIFY(stage.layer()->scaled.isNull());

    QFile text(m_dir->filePath(QStringLiteral("words.png")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    stage.setter(text.fileName());
    QCOMPARE(stage.area->viewport()->styleSheet(), gradient);
    QVERIFY(stage.layer()->isHidden());
}

void TestChatBackdrop::twoPicksLeaveOneCopy()
{
    const QString picked = savePicture(m_dir->filePath(QStringLiteral("sea.JPG")), solid(QSize(80, 60), Qt::blue));
    // The fixture answers the file dialog from this list, one entry per pick. After both are used
    // up, a further pick behaves like a cancelled dialog, which the third call below relies on.
    f.files = {picked, picked};
    QString error;
    const QString first = pickChatWallpaper(nullptr, 12, 34, false, &error);
    // The two copies must have different names, and these end in a number; the short wait keeps
    // the picks from falling in the same millisecond.
    QTest::qWait(2);
    const QString second = pickChatWallpaper(nullptr, 12, 34, false, &error);
    QVERIFY(error.isEmpty());
    QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
    QCOMPARE(f.seen.first().title, QStringLiteral("选择聊天壁纸"));
    QCOMPARE(f.seen.first().text, QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp)"));
    // The exact list shows both that the first copy was deleted and that no other file was left
    // beside the second.
    QCOMPARE(QDir(chatWallpaperFolder()).entryList(QDir::Files), QStringList{QFileInfo(second).fileName()});
    QCOMPARE(chatWallpaperFile(12, 34, false), second);
    QVERIFY(QFile::exists(picked));

    // Cancelling changes nothing and reports nothing.
    QCOMPARE(pickChatWallpaper(nullptr, 12, 34, false, &error), QString());
    QVERIFY(error.isEmpty());
    QCOMPARE(chatWallpaperFile(12, 34, false), second);

    // A stored path that is not one of the program's copies is never deleted,
    // neither by the next pick nor by clearing.
    setChatWallpaperFile(12, 34, false, picked);
    f.files = {picked};
    const QString third = pickChatWallpaper(nullptr, 12, 34, false, &error);
    QVERIFY(!third.isEmpty());
    QVERIFY(QFile::exists(picked));
    // The pick above replaced the stored path with its own copy, so the foreign path is stored
    // again for clearing to meet it.
    setChatWallpaperFile(12, 34, false, picked);
    clearChatWallpaper(12, 34, false);
    QVERIFY(QFile::exists(picked));
    QCOMPARE(chatWallpaperFile(12, 34, false), QString());
}

void TestChatBackdrop::copyNamesAndKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("group");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("kind");
    QTest::newRow("private, upper-case suffix") << "Sea.JPG" << false << "^chat_u_12_34_\\d+\\.jpg$" << "wallpaper";
    QTest::newRow("no suffix") << "picture" << false << "^chat_u_12_34_\\d+\\.png$" << "wallpaper";
    QTest::newRow("group") << "room.webp" << true << "^chat_g_12_34_\\d+\\.webp$" << "wallpaperGroup";
}

void TestChatBackdrop::copyNamesAndKinds()
{
    QFETCH(QString, name);
    QFETCH(bool, group);
    QFETCH(QString, pattern);
    QFETCH(QString, kind);
    // Saved as PNG whatever the name says: the picture is read by its bytes.
    QImage image = solid(QSize(30, 20), Qt::magenta);
    const QString picked = m_dir->filePath(name);
    // The format is given explicitly because it could not be derived from a name without a suffix,
    // and would be JPEG for "Sea.JPG".
    QVERIFY(image.save(picked, "PNG"));
    f.files = {picked};
    QString error;
    QImage shown;
    const QString copy = pickChatWallpaper(nullptr, 12, 34, group, &error, &shown);
    // The copy's suffix follows the picked name in lower case, with png when there is none, and
    // not the actual format. PNG bytes picked as "Sea.JPG" are therefore kept as a .jpg file. The
    // letter u or g tells private from group.
    QVERIFY2(QRegularExpression(pattern).match(QFileInfo(copy).fileName()).hasMatch(), qPrintable(copy));
    QVERIFY(QFileInfo(copy).isAbsolute());
    QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(chatWallpaperFolder()).absoluteFilePath());
    // Private and group conversations use different kinds in the settings key, so the same pair of
    // ids can hold a wallpaper in each.
    QCOMPARE(QSettings().value(chatLocalKey(kind, 12, 34)).toString(), copy);
    // A picture within the shown size is kept byte for byte.
    QFile original(picked), kept(copy);
    QVERIFY(original.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), original.readAll());
    QCOMPARE(shown.size(), QSize(30, 20));
}

void TestChatBackdrop::refusedPicksKeepNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size");  // > 0: a sparse file of this size instead
    // A small PNG whose header claims 20000 × 20000 pixels.
    const QByteArray huge = pngClaiming(QSize(20000, 20000));
    QTest::newRow("no picture") << "words.png" << QByteArray("any bytes: not a picture") << qint64(0);
    QTest::newRow("too many pixels") << "huge.png" << huge << qint64(0);
    // One byte over the limit, the smallest size that has to be refused.
    QTest::newRow("over the size limit") << "big.png" << QByteArray() << kPickedPictureMaxBytes + 1;
    QTest::newRow("empty") << "empty.png" << QByteArray() << qint64(0);
}

void TestChatBackdrop::refusedPicksKeepNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    // The conversation's wallpaper before the refused pick stays.
    f.files = {savePicture(m_dir->filePath(QStringLiteral("kept.png")), solid(QSize(8, 8), Qt::red))};
    QString error;
    const QString kept = pickChatWallpaper(nullptr, 12, 34, false, &error);
    QVERIFY(!kept.isEmpty());

    const QString picked = m_dir->filePath(name);
    QFile file(picked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Nothing was written for this row, so the resize alone makes the length; the limit can be
    // tested without writing the data out.
    if (size > 0)
        QVERIFY(file.resize(size));
    file.close();
    f.files = {picked};
    // A marker image of a size no pick would produce: if it is still 4 × 4 afterwards, the refused
    // pick did not touch the output argument.
    QImage shown(4, 4, QImage::Format_RGB32);
    QCOMPARE(pickChatWallpaper(nullptr, 12, 34, false, &error, &shown), QString());
    QCOMPARE(error, QStringLiteral("壁纸没有保存成功，换一张图片试试。"));
    QCOMPARE(shown.size(), QSize(4, 4));
    QCOMPARE(chatWallpaperFile(12, 34, false), kept);
    QCOMPARE(QDir(chatWallpaperFolder()).entryList(QDir::Files), QStringList{QFileInfo(kept).fileName()});
    // Nor does the backdrop show such a file.
    Stage stage(QStringLiteral("mist"), QSize(300, 400), 100);
    // The setter is given the file directly, without a pick, so this covers the checks made when a
    // picture is read for display.
    stage.setter(picked);
    QVERIFY(stage.layer()->isHidden());
}

void TestChatBackdrop::bigPictureIsKeptAtTheSizeShown()
{
    // A photograph of 4000 × 3000 turned upright by its stored orientation.
    QImage image = solid(QSize(4000, 3000), Qt::white);
    // The block is large so that it outlasts scaling and JPEG blur. Turned by 90 degrees and
    // reduced by 0.6, it covers 180 × 180 pixels at the top right, x from 1620 to 1799, well
    // around the point sampled below.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            image.setPixelColor(x, y, Qt::blue);
    const QString picked = savePicture(m_dir->filePath(QStringLiteral("phone.jpg")), image,
                                       QImageIOHandler::TransformationRotate90);
    QVERIFY(!picked.isEmpty());
    f.files = {picked};
    QString error;
    QImage shown;
    const QString copy = pickChatWallpaper(nullptr, 12, 34, false, &error, &shown);
    QVERIFY2(!copy.isEmpty(), qPrintable(error));
    // 4000 × 3000 turned is 3000 × 4000, and 0.6 of that is 1800 × 2400. The limit applies to the
    // longer side, here the height.
    QCOMPARE(shown.size(), QSize(1800, 2400));
    QVERIFY(copy.endsWith(QStringLiteral(".jpg")));
    // The copy holds the picture as shown: upright, reduced, and read back
    // the same.
    QVERIFY(QFileInfo(copy).size() < QFileInfo(picked).size());
    QImageReader reader(copy);
    // With orientation applied on reading, a copy that had turned pixels and still carried the old
    // orientation would be turned twice and come out as 2400 × 1800.
    reader.setAutoTransform(true);
    const QImage read = reader.read();
    QCOMPARE(read.size(), QSize(1800, 2400));
    QCOMPARE(chatWallpaperPicture(copy).size(), QSize(1800, 2400));
    // The blue corner turned to the top right.
    QVERIFY(read.pixelColor(1790, 10).blue() > 200 && read.pixelColor(1790, 10).red() < 60);
    // The opposite corner is still white, which rules out a turn in the other direction or a
    // mirrored picture that put blue here.
    QVERIFY(read.pixelColor(10, 10).red() > 200);
}

void TestChatBackdrop::failedCopyKeepsThePrevious()
{
    const QString picked = savePicture(m_dir->filePath(QStringLiteral("a.png")), solid(QSize(8, 8), Qt::red));
    f.files = {picked};
    QString error;
    const QString kept = pickChatWallpaper(nullptr, 12, 34, false, &error);
    QVERIFY(!kept.isEmpty());
    // This file never existed, so the pick fails on reading its source. The previous copy may be
    // deleted only once a new one is in place; otherwise the conversation would lose its wallpaper
    // here.
    f.files = {m_dir->filePath(QStringLiteral("vanished.png"))};
    QCOMPARE(pickChatWallpaper(nullptr, 12, 34, false, &error), QString());
    QCOMPARE(error, QStringLiteral("壁纸没有保存成功，换一张图片试试。"));
    QCOMPARE(chatWallpaperFile(12, 34, false), kept);
    QVERIFY(QFile::exists(kept));
}

void TestChatBackdrop::clearingDeletesTheCopy()
{
    f.files = {savePicture(m_dir->filePath(QStringLiteral("a.png")), solid(QSize(8, 8), Qt::red))};
    QString error;
    const QString copy = pickChatWallpaper(nullptr, 12, 34, false, &error);
    clearChatWallpaper(12, 34, false);
    QVERIFY(!QFile::exists(copy));
    QVERIFY(chatWallpaperFile(12, 34, false).isEmpty());
    clearChatWallpaper(12, 34, false);  // nothing stored: nothing happens
}

void TestChatBackdrop::jumpButtonAtTheThreshold()
{
    Stage stage(QStringLiteral("mist"), QSize(300, 400), 1400);
    QScrollBar *bar = stage.area->verticalScrollBar();
    // 1400 of content less 400 of viewport. The range is set during layout, so the test waits for
    // it before moving the bar.
    QTRY_COMPARE(bar->maximum(), 1000);
    bar->setValue(bar->maximum());
    QVERIFY(stage.jump->isHidden());
    bar->setValue(bar->maximum() - 90);
    QVERIFY(stage.jump->isHidden());
    // The limit is inclusive on the hidden side: at 910 of 1000 the distance is 90 and the button
    // stays hidden, at 909 it is 91 and the button appears.
    bar->setValue(bar->maximum() - 91);
    QVERIFY(!stage.jump->isHidden());
    QTest::mouseClick(static_cast<QPushButton *>(stage.jump), Qt::LeftButton);
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(stage.jump->isHidden());

    // Content that needs no scrolling keeps it hidden.
    bar->setValue(0);
    QVERIFY(!stage.jump->isHidden());
    stage.content->setFixedHeight(100);
    QTRY_COMPARE(bar->maximum(), 0);
    QVERIFY(stage.jump->isHidden());
}

void TestChatBackdrop::jumpButtonPlacement()
{
    Stage stage(QStringLiteral("mist"), QSize(300, 400), 100);
    auto *jump = static_cast<QPushButton *>(stage.jump);
    QCOMPARE(jump->text(), QStringLiteral("↓ 回到最新"));
    QCOMPARE(jump->focusPolicy(), Qt::NoFocus);
    // The button sits 18 pixels from the right edge and 14 from the bottom. It is placed even
    // while hidden, as here, where 100 pixels of content need no scrolling.
    QTRY_COMPARE(jump->pos(), QPoint(300 - jump->width() - 18, 400 - jump->height() - 14));
    stage.area->setFixedSize(40, 30);
    QTRY_COMPARE(stage.area->viewport()->size(), QSize(40, 30));
    // In 40 × 30 the margins would put the button at negative coordinates, so the position stops
    // at 8 in both directions and its top left corner stays inside.
    QTRY_COMPARE(jump->pos(), QPoint(8, 8));
}

void TestChatBackdrop::chatWindowPicksAndResets()
{
    const QString stored = savePicture(m_dir->filePath(QStringLiteral("old.png")), solid(QSize(60, 60), Qt::yellow));
    // Stored before the window opens, because the window has to pick it up while it is being
    // built.
    setChatWallpaperFile(f.alice, f.bob, false, stored);
    ChatWindow *chat = f.openChat();
    QVERIFY(chat);
    // The same layer object is kept through all later changes, so one lookup serves the whole
    // test.
    auto *layer = chat->scrollArea->viewport()->findChild<ChatWallpaperLayer *>();
    QVERIFY(!layer->isHidden());

    f.files = {savePicture(m_dir->filePath(QStringLiteral("new.png")), solid(QSize(60, 60), Qt::cyan))};
    // The menu answer and the file have to be queued before the click: the menu and the dialog
    // both run inside it, and the results are checked straight after.
    f.menuChoices = {QStringLiteral("设置聊天壁纸…")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    const QString copy = chatWallpaperFile(f.alice, f.bob, false);
    QVERIFY(copy.startsWith(chatWallpaperFolder()));
    // The source is the picture before scaling and veil, and PNG loses nothing, so the colour can
    // be compared exactly.
    QCOMPARE(layer->source.toImage().pixelColor(5, 5), QColor(Qt::cyan));

    f.files = {m_dir->filePath(QStringLiteral("vanished.png"))};
    f.menuChoices = {QStringLiteral("设置聊天壁纸…")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QCOMPARE(f.boxes(modal::Kind::Warning, QStringLiteral("聊天壁纸"), QStringLiteral("壁纸没有保存成功，换一张图片试试。")), 1);
    // After the warning the window goes on showing the wallpaper it had.
    QVERIFY(!layer->isHidden());

    f.menuChoices = {QStringLiteral("恢复默认壁纸")};
    QTest::mouseClick(chat->moreButton, Qt::LeftButton);
    QVERIFY(layer->isHidden());
    // Resetting removes the copy made by the successful pick as well as hiding the layer.
    QVERIFY(!QFile::exists(copy));
    QCOMPARE(chat->scrollArea->viewport()->styleSheet(), chatBackdropGradient(f.window->m_theme));
}

LOOMERY_TEST_MAIN(TestChatBackdrop)

#include "tst_chatbackdrop.moc"
