// The chat's pure helpers: file sizes, previews, service times and divider
// texts (under a fixed zone of UTC+8), the recall notice, the emoji list, the
// window's style per theme, writing downloaded media, picture preparation, and
// fitting received pictures to the size they are shown at.

#include "chat/chatemoji.h"
#include "chat/chatformat.h"
#include "chat/chatimage.h"
#include "chat/chatmedia.h"
#include "chat/chatrecall.h"
#include "chat/chatstyle.h"
#include "chat/chatpicturecache.h"
#include "chat/chatpictures.h"
#include "support/testenv.h"
#include "support/urlrecorder.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// The same seed gives the same pixels on each run, so the encoded sizes the tests depend on stay
// put. Random pixels hardly compress, which makes a modest picture a large file. The alpha flag
// chooses only the format: each pixel is written opaque either way, and a caller that wants
// transparency clears part of the picture afterwards.
QImage noise(int width, int height, bool alpha, quint32 seed)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        // Both formats hold one pixel in 32 bits, so a row can be written as width quint32 values.
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

// Trailing bytes after the end of a picture leave it decodable, so a picture
// can be brought to an exact size.
QByteArray paddedTo(QByteArray bytes, qsizetype size)
{
    // Only grows. Bytes already at or over the size come back unchanged, so callers check first
    // that the picture is smaller than the size they ask for.
    if (bytes.size() < size)
        bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

bool isJpeg(const QByteArray &bytes)
{
    // Looks at the two bytes that open a JPEG. This tells a re-encoded picture from a PNG, but
    // does not show that the rest decodes; the tests decode the result separately.
    return bytes.startsWith("\xff\xd8");
}

}  // namespace

class TestChatHelpers : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test takes each private slot as a test, except that a slot ending in _data fills the
    // table for the slot of the same name, which then runs once per row.
    void humanFileSize_data();
    void humanFileSize();
    void preview_data();
    void preview();
    void parseTime_data();
    void parseTime();
    void dividerText_data();
    void dividerText();
    void dividerTextOfTodayAndYesterday();
    void recallTwiceLeavesOneNotice();
    void recallLeavesOtherWidgetsAlone();
    void emojiList();
    void windowStylePerTheme_data();
    void windowStylePerTheme();
    void mediaStaysInsideItsFolder_data();
    void mediaStaysInsideItsFolder();
    void mediaOverwritesAndIgnoresEmptyBytes();
    void pictureSentAsChosen_data();
    void pictureSentAsChosen();
    void transparentPictureBecomesJpegOnWhite();
    void secondAttemptWhenTheFirstIsNotSmaller();
    void neitherAttemptSmallerSendsTheChosenBytes();
    void turnedPictureIsSentUpright();
    void pictureBeyondThePickLimitsIsNotDecoded();
    void receivedPicturesFitTheirPlace_data();
    void receivedPicturesFitTheirPlace();
};

// The rows sit on both sides of each change of unit. KB are rounded to whole numbers, MB and GB
// keep one decimal.
void TestChatHelpers::humanFileSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // A negative count stays in bytes instead of reaching a larger unit.
    QTest::newRow("negative") << qint64(-5) << "-5 B";
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1 KB";
    // 1535 / 1024 is about 1.499 and gives 1; one byte more is exactly 1.5 and gives 2.
    QTest::newRow("1535 rounds down") << qint64(1535) << "1 KB";
    QTest::newRow("1536 rounds up") << qint64(1536) << "2 KB";
    // The unit is chosen from the byte count before rounding: 1048575 is below 1 MB, so it stays
    // in KB although it rounds to 1024. The row for 1073741823 shows the same for MB.
    QTest::newRow("1048575") << qint64(1048575) << "1024 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
    QTest::newRow("100 MiB") << qint64(104857600) << "100.0 MB";
    QTest::newRow("1073741823") << qint64(1073741823) << "1024.0 MB";
    QTest::newRow("1073741824") << qint64(1073741824) << "1.0 GB";
    QTest::newRow("5.5 GiB") << qint64(5905580032) << "5.5 GB";
}

void TestChatHelpers::humanFileSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The leading :: is needed because the test method has the same name and would otherwise hide
    // the function being tested.
    QCOMPARE(::humanFileSize(bytes), text);
}

void TestChatHelpers::preview_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("no kind") << QJsonObject{{"body", "你好"}} << "你好";
    QTest::newRow("text") << QJsonObject{{"kind", "text"}, {"body", "<b>x</b>"}} << "<b>x</b>";
    // Without a file name the label stands alone and keeps its trailing blank.
    QTest::newRow("file without name") << QJsonObject{{"kind", "file"}} << "[文件] ";
    // For a file the name is shown and the body ignored; only text and unknown kinds show their
    // body.
    QTest::newRow("file") << QJsonObject{{"kind", "file"}, {"fileName", "报告.pdf"}, {"body", "x"}} << "[文件] 报告.pdf";
    QTest::newRow("image") << QJsonObject{{"kind", "image"}, {"body", "ignored"}} << "[图片]";
    QTest::newRow("video") << QJsonObject{{"kind", "video"}} << "[视频]";
    QTest::newRow("voice") << QJsonObject{{"kind", "voice"}} << "[语音]";
    QTest::newRow("unknown, empty body") << QJsonObject{{"kind", "poll"}} << "";
    QTest::newRow("unknown with body") << QJsonObject{{"kind", "poll"}, {"body", "投票"}} << "投票";
}

void TestChatHelpers::preview()
{
    QFETCH(QJsonObject, message);
    QFETCH(QString, text);
    QCOMPARE(chatMessagePreview(message), text);
}

void TestChatHelpers::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("local");  // "yyyy-MM-dd HH:mm:ss.zzz" in UTC+8; empty: invalid
    QTest::newRow("ISO without zone is UTC") << "2024-03-01T09:05:00" << "2024-03-01 17:05:00.000";
    QTest::newRow("blank between date and time") << "2024-03-01 09:05:00" << "2024-03-01 17:05:00.000";
    QTest::newRow("surrounding blanks") << "  2024-03-01 09:05:00 \n" << "2024-03-01 17:05:00.000";
    QTest::newRow("Z") << "2024-03-01T09:05:00Z" << "2024-03-01 17:05:00.000";
    // An explicit offset overrides the UTC assumption. +08:00 is the test's own zone, so the clock
    // time does not move.
    QTest::newRow("explicit +08:00 kept") << "2024-03-01T09:05:00+08:00" << "2024-03-01 09:05:00.000";
    // 09:05 at -05:00 is 14:05 UTC, which is 22:05 in UTC+8.
    QTest::newRow("explicit -05:00") << "2024-03-01T09:05:00-05:00" << "2024-03-01 22:05:00.000";
    QTest::newRow("fraction") << "2024-03-01T09:05:00.250" << "2024-03-01 17:05:00.250";
    // 16:30 UTC plus eight hours is 00:30 of the next day. As 2024 is a leap year, the day after
    // 29 February is 1 March.
    QTest::newRow("crosses midnight") << "2024-02-29 16:30:00" << "2024-03-01 00:30:00.000";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks") << "   " << "";
    QTest::newRow("garbage") << "昨天下午" << "";
    QTest::newRow("impossible date") << "2024-02-30 10:00:00" << "";
}

void TestChatHelpers::parseTime()
{
    QFETCH(QString, text);
    QFETCH(QString, local);
    const QDateTime time = chatParseTime(text);
    // An empty expectation means the text must be refused; there is then no time to compare.
    if (local.isEmpty()) {
        QVERIFY(!time.isValid());
        return;
    }
    QVERIFY(time.isValid());
    // The result has to be converted to local time, not merely name the right instant: toString
    // prints in the value's own zone, and a UTC value would read eight hours early.
    QCOMPARE(time.timeSpec(), Qt::LocalTime);
    QCOMPARE(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), local);
}

void TestChatHelpers::dividerText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("divider");
    // Now is 2024-06-15 12:00 in UTC+8 (04:00 UTC).
    QTest::newRow("today") << "2024-06-15 01:05:00" << "09:05";
    // 16:30 UTC on the 14th is 00:30 on the 15th in UTC+8. The day is judged by the local
    // calendar, so this counts as today.
    QTest::newRow("today, just after local midnight") << "2024-06-14 16:30:00" << "00:30";
    QTest::newRow("yesterday") << "2024-06-14 01:05:00" << "昨天 09:05";
    // 23:59 UTC on the 13th is 07:59 on the 14th locally, one local day before now, though the UTC
    // dates of message and now are two apart.
    QTest::newRow("yesterday late, UTC still the day before") << "2024-06-13 23:59:00" << "昨天 07:59";
    QTest::newRow("two days ago") << "2024-06-13 01:05:00" << "6月13日 09:05";
    // The year is left out by distance, not by calendar year: 16 June 2023 is 365 days before now
    // and goes without it, while 14 June 2023, at 367 days, shows it.
    QTest::newRow("within the year") << "2023-06-16 01:05:00" << "6月16日 09:05";
    QTest::newRow("a year and a day ago") << "2023-06-14 01:05:00" << "2023年6月14日 09:05";
    QTest::newRow("earlier this year") << "2024-01-02 01:05:00" << "1月2日 09:05";
    QTest::newRow("late last year") << "2023-12-31 01:05:00" << "12月31日 09:05";
    // A date after today is neither today nor yesterday and gets the full form, even within the
    // same year.
    QTest::newRow("ahead of today") << "2024-06-16 01:05:00" << "2024年6月16日 09:05";
    QTest::newRow("unreadable") << "soon" << "";
    QTest::newRow("empty") << "" << "";
}

void TestChatHelpers::dividerText()
{
    QFETCH(QString, text);
    QFETCH(QString, divider);
    // A fixed now keeps the expected texts independent of the day the test runs. Local time here
    // is UTC+8 because main sets the zone.
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0), Qt::LocalTime);
    QCOMPARE(chatTimeDividerText(text, now), divider);
}

void TestChatHelpers::dividerTextOfTodayAndYesterday()
{
    // Today at 09:05 local and yesterday at 09:05 local, written in UTC.
    const QDateTime todayLocal(QDate::currentDate(), QTime(9, 5), Qt::LocalTime);
    const QString today = todayLocal.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // ISODate on a UTC time ends in Z, whereas today's text has a blank and no zone. Both
    // spellings must lead to the same local day.
    const QString yesterday = todayLocal.addDays(-1).toUTC().toString(Qt::ISODate);
    // No now is passed, so this is the form that measures against the real current day.
    QCOMPARE(chatTimeDividerText(today), QStringLiteral("09:05"));
    QCOMPARE(chatTimeDividerText(yesterday), QStringLiteral("昨天 09:05"));
}

void TestChatHelpers::recallTwiceLeavesOneNotice()
{
    QWidget column;
    auto *columnLayout = new QVBoxLayout(&column);
    auto *row = new QWidget(&column);
    auto *layout = new QHBoxLayout(row);
    // Four different margins, so that a reset or swapped margin shows in the comparison at the
    // end.
    layout->setContentsMargins(3, 4, 5, 6);
    auto *avatar = new QLabel(QStringLiteral("A"), row);
    auto *bubbles = new QVBoxLayout;
    auto *bubble = new QLabel(QStringLiteral("hello"), row);
    auto *mark = new QLabel(QStringLiteral("未读"), row);
    bubbles->addWidget(bubble);
    // The bubble and the mark sit in a nested layout, so clearing only the row's direct layout
    // items would leave them behind.
    bubbles->addWidget(mark);
    layout->addWidget(avatar);
    layout->addLayout(bubbles);
    layout->addStretch(1);
    columnLayout->addWidget(row);
    // Fixes both the minimum and the maximum height at 80, which the recall has to undo so that
    // the row can shrink to its notice.
    row->setFixedHeight(80);

    markRowRecalled(row, QStringLiteral("对方撤回了一条消息"));
    // Called again before the event loop runs, so widgets replaced by the first call may still be
    // waiting for deletion. The second text must win, and only one notice may remain.
    markRowRecalled(row, QStringLiteral("<b>阿丽</b> 撤回了一条消息"));
    // Retries while events are processed, because widgets removed with deleteLater remain children
    // of the row until then. Direct children include those placed through the nested layout, since
    // the row is their parent.
    QTRY_COMPARE(row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    auto *tip = row->findChild<QLabel *>(QStringLiteral("chatRecallTip"));
    QVERIFY(tip);
    QCOMPARE(tip->text(), QStringLiteral("<b>阿丽</b> 撤回了一条消息"));
    // The name in the notice is outside text. As plain text, its <b> is shown as typed and not
    // read as markup.
    QCOMPARE(tip->textFormat(), Qt::PlainText);
    QCOMPARE(layout->count(), 3);  // stretch, notice, stretch
    QVERIFY(layout->itemAt(0)->spacerItem());
    QCOMPARE(layout->itemAt(1)->widget(), tip);
    QVERIFY(layout->itemAt(2)->spacerItem());
    QCOMPARE(layout->contentsMargins(), QMargins(3, 4, 5, 6));
    // 0 and 16777215 are a widget's default height limits, so both ends of the fixed height are
    // gone.
    QCOMPARE(row->minimumHeight(), 0);
    QCOMPARE(row->maximumHeight(), 16777215);
}

void TestChatHelpers::recallLeavesOtherWidgetsAlone()
{
    // A null row must be accepted without effect.
    markRowRecalled(nullptr, QStringLiteral("x"));
    QWidget row;
    // Message rows use a horizontal layout; a widget with a vertical one is not such a row and
    // must keep its contents.
    auto *layout = new QVBoxLayout(&row);
    auto *label = new QLabel(QStringLiteral("kept"), &row);
    layout->addWidget(label);
    markRowRecalled(&row, QStringLiteral("x"));
    // Carries out pending deleteLater calls now; otherwise a label wrongly marked for deletion
    // would still be counted below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(row.findChildren<QLabel *>().size(), 1);
    QCOMPARE(layout->count(), 1);
}

void TestChatHelpers::emojiList()
{
    const QStringList &list = chatEmojiList();
    QCOMPARE(list.size(), 30);
    QCOMPARE(list.first(), QStringLiteral("😀"));
    // The heart is a basic-plane character followed by a variation selector: two units, but no
    // surrogate pair.
    QCOMPARE(list.at(16), QString::fromUtf16(u"\u2764\uFE0F"));
    QCOMPARE(list.last(), QString::fromUtf16(u"\u2728"));
    for (int i = 0; i < list.size(); ++i) {
        // Entries 16 and 29 are the two outside the surrogate range, checked by value above. The
        // other 28 must each be exactly one surrogate pair.
        if (i == 16 || i == 29)
            continue;
        QCOMPARE(list[i].size(), 2);
        QVERIFY2(list[i].at(0).isHighSurrogate(), qPrintable(list[i]));
    }
    // A set drops duplicates, so a size of 30 proves that the entries all differ.
    QCOMPARE(QSet<QString>(list.cbegin(), list.cend()).size(), 30);
}

void TestChatHelpers::windowStylePerTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("handle");
    QTest::addColumn<QString>("pillGround");
    QTest::newRow("mist") << "mist" << "rgba(40,60,90,0.22)" << "rgba(255,255,255,0.78)";
    QTest::newRow("bookcase") << "bookcase" << "rgba(40,60,90,0.22)" << "rgba(255,255,255,0.78)";
    QTest::newRow("starry") << "starry" << "rgba(255,255,255,0.26)" << "rgba(0,0,0,0.32)";
    QTest::newRow("arcane") << "arcane" << "rgba(255,255,255,0.26)" << "rgba(0,0,0,0.32)";
    // An id that is not known falls back to the colours of mist, so the window still gets a
    // complete style.
    QTest::newRow("unknown id reads as mist") << "neon" << "rgba(40,60,90,0.22)" << "rgba(255,255,255,0.78)";
}

void TestChatHelpers::windowStylePerTheme()
{
    QFETCH(QString, theme);
    QFETCH(QString, handle);
    QFETCH(QString, pillGround);
    const ChatColours colours = ChatColours::forTheme(theme);
    const QString sheet = chatWindowStyleSheet(colours);
    QVERIFY2(sheet.contains(QStringLiteral("QScrollBar::handle:vertical { background:%1;").arg(handle)),
             qPrintable(sheet));
    QVERIFY(sheet.contains(QStringLiteral("QScrollBar::handle:vertical:hover { background:%1; }").arg(colours.accent)));
    QVERIFY(sheet.contains(QStringLiteral("stop:0 %1, stop:1 %2); color:%3;")
                               .arg(colours.accent, colours.accentDeep, colours.onAccent)));
    // A percent sign left in the sheet would be a placeholder that was never filled in.
    QVERIFY2(!sheet.contains(QLatin1Char('%')), qPrintable(sheet));
    QVERIFY(chatPillStyle(colours).contains(QStringLiteral("background:%1;").arg(pillGround)));
    QVERIFY(chatPillStyle(colours).contains(QStringLiteral("color:%1;").arg(colours.sub)));
}

void TestChatHelpers::mediaStaysInsideItsFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "video_1.mp4" << "video_1.mp4";
    // Only the part after the last separator is kept: the name splits into "file_1_..", ".." and
    // "escape.txt".
    QTest::newRow("parent folders") << "file_1_../../escape.txt" << "escape.txt";
    QTest::newRow("absolute") << "/etc/passwd" << "passwd";
    // Backslashes count as separators too, even where the file system would allow them in a name.
    QTest::newRow("backslashes") << "file_2_..\\..\\evil.bat" << "evil.bat";
    // Nothing usable remains of this name, so the fixed name "file" takes its place, as it does
    // for an empty name.
    QTest::newRow("dot dot") << ".." << "file";
    // The leading dot is dropped, so the stored file is not a hidden one.
    QTest::newRow("hidden") << ".bashrc" << "bashrc";
    QTest::newRow("empty") << "" << "file";
}

void TestChatHelpers::mediaStaysInsideItsFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    // Has to exist before the call so that the request to open the file is recorded.
    UrlRecorder recorder;
    const QString path = openMediaBytes(QByteArray("media bytes"), name);

    const QString folder = chatMediaFolder();
    QVERIFY(!folder.isEmpty());
    QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("liwan_media"));
    // The last folder name is fixed, so the folder must not lie directly in /tmp, where other
    // users of the machine could have one of the same name.
    QVERIFY(!folder.startsWith(QStringLiteral("/tmp/liwan_media")));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask strips the file type bits from st_mode. What remains must give access to the owner
    // alone.
    QCOMPARE(int(st.st_mode & 0777), 0700);

    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QCOMPARE(QFileInfo(path).fileName(), stored);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("media bytes"));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
}

void TestChatHelpers::mediaOverwritesAndIgnoresEmptyBytes()
{
    UrlRecorder recorder;
    // The first content is the longer one on purpose: if the second write did not truncate the
    // file, the old tail would follow "short".
    const QString first = openMediaBytes(QByteArray("a much longer first version"), QStringLiteral("same.bin"));
    const QString second = openMediaBytes(QByteArray("short"), QStringLiteral("same.bin"));
    const QString none = openMediaBytes(QByteArray(), QStringLiteral("empty.bin"));
    QCOMPARE(second, first);
    QFile file(second);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("short"));
    QVERIFY(none.isEmpty());
    QVERIFY(!QFile::exists(QDir(chatMediaFolder()).filePath(QStringLiteral("empty.bin"))));
    // Two opens for three calls: overwriting opens the file again, empty bytes open nothing.
    QCOMPARE(recorder.opened.size(), 2);
}

void TestChatHelpers::pictureSentAsChosen_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("unchanged");
    const QByteArray png = encodedPicture(noise(500, 500, false, 7), "PNG");
    // Padding cannot shrink a picture, so the plain PNG must be under the limit for the boundary
    // rows to have their exact sizes.
    QVERIFY(png.size() < 921600);
    // The limit is inclusive: 921600 bytes go out as they are, and one byte more leads to
    // re-encoding.
    QTest::newRow("921600-byte PNG kept") << paddedTo(png, 921600) << "png" << true;
    QTest::newRow("921601-byte PNG re-encoded") << paddedTo(png, 921601) << "png" << false;
    QTest::newRow("small PNG kept") << png << "png" << true;
    // The bytes are a PNG; the suffix alone decides that the picture is left as it is, whatever
    // its size.
    QTest::newRow("5 MB GIF kept") << paddedTo(png, 5 * 1024 * 1024) << "gif" << true;
    // The suffix is compared with case, so "GIF" gets no exception and the padded PNG is
    // re-encoded.
    QTest::newRow("large picture named .GIF is not a GIF here")
        << paddedTo(png, 5 * 1024 * 1024) << "GIF" << false;
    // Over the limit, but not decodable, so there is nothing to re-encode and the chosen bytes are
    // sent.
    QTest::newRow("undecodable kept") << QByteArray(2 * 1024 * 1024, 'x') << "png" << true;
}

void TestChatHelpers::pictureSentAsChosen()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, suffix);
    QFETCH(bool, unchanged);
    const QByteArray out = prepareChatImage(data, suffix);
    if (unchanged) {
        QVERIFY(out == data);
        return;
    }
    QVERIFY(isJpeg(out));
    QVERIFY(out.size() < data.size());
    // 500 pixels are within the side limit, so re-encoding changes the format and not the
    // dimensions.
    QCOMPARE(QImage::fromData(out).size(), QSize(500, 500));
}

void TestChatHelpers::transparentPictureBecomesJpegOnWhite()
{
    // Left half noise, right half fully transparent; longer side 2000.
    QImage image = noise(2000, 1000, true, 11);
    {
        // The inner block ends the painter before the image is encoded.
        QPainter painter(&image);
        // Source mode replaces the pixels. The default mode would blend a transparent colour over
        // the noise and leave it as it was.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(1000, 0, 1000, 1000), Qt::transparent);
    }
    const QByteArray png = encodedPicture(image, "PNG");
    QVERIFY(png.size() > 921600);
    const QByteArray out = prepareChatImage(png, QStringLiteral("png"));
    QVERIFY(isJpeg(out));
    const QImage back = QImage::fromData(out);
    // The longer side goes from 2000 to 1600, and the same factor of 0.8 takes 1000 to 800.
    QCOMPARE(back.size(), QSize(1600, 800));
    // After scaling, the transparent half starts at x = 800, so 1400 is far from the noise. The
    // margin below 255 allows for JPEG loss.
    const QColor right = back.pixelColor(1400, 400);
    QVERIFY2(right.red() > 245 && right.green() > 245 && right.blue() > 245, qPrintable(right.name()));
}

void TestChatHelpers::secondAttemptWhenTheFirstIsNotSmaller()
{
    // A JPEG of a noisy picture of 1500 pixels (within the first attempt's
    // side, above the second's), padded to the size of its 1600/85 encoding:
    // the first attempt is not smaller, the 1280/75 one is and goes out.
    const QByteArray base = encodedPicture(noise(1500, 1500, false, 5), "JPEG", 40);
    const QImage decoded = QImage::fromData(base);
    // Encoded from the decoded JPEG, not from the noise, because those are the pixels
    // prepareChatImage works on. The result is later compared byte for byte, so size, scaling mode
    // and quality must match too.
    const QByteArray first = encodedPicture(decoded, "JPEG", 85);
    const QByteArray second =
        encodedPicture(decoded.scaled(1280, 1280, Qt::KeepAspectRatio, Qt::SmoothTransformation), "JPEG", 75);
    // These three conditions set the case up: the base can be padded up to the first encoding, the
    // input is over the limit, and the second encoding is really smaller.
    QVERIFY(base.size() < first.size());
    QVERIFY(first.size() > 921600);
    QVERIFY(second.size() < first.size());
    // An attempt has to be strictly smaller than the input. Padded to exactly the first encoding's
    // size, the input makes that attempt fail on equality.
    const QByteArray out = prepareChatImage(paddedTo(base, first.size()), QStringLiteral("jpg"));
    QVERIFY(out == second);
    QCOMPARE(QImage::fromData(out).size(), QSize(1280, 1280));
}

void TestChatHelpers::neitherAttemptSmallerSendsTheChosenBytes()
{
    // A 1280-pixel picture is encoded unscaled by both attempts; padded to
    // the size of the 1280/75 encoding, neither comes out smaller.
    const QByteArray base = encodedPicture(noise(1280, 1280, false, 5), "JPEG", 55);
    const QByteArray second = encodedPicture(QImage::fromData(base), "JPEG", 75);
    QVERIFY(base.size() < second.size());
    QVERIFY(second.size() > 921600);
    // The input equals the 75 encoding in size, so that attempt is not smaller, and the 85
    // encoding of the same pixels is larger still.
    const QByteArray input = paddedTo(base, second.size());
    QVERIFY(prepareChatImage(input, QStringLiteral("jpg")) == input);
}

void TestChatHelpers::turnedPictureIsSentUpright()
{
    // A camera picture stored sideways with an orientation mark: the JPEG
    // sent in its place has no mark, so the turn must be in its pixels.
    QByteArray stored;
    QBuffer buffer(&stored);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        QSKIP("this Qt writes no orientation into JPEG files");
    // Stores the turn as metadata and leaves the pixels at 1200 x 400; a reader that applies it
    // sees 400 x 1200.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    // Full quality keeps the file above the limit, which the check below confirms; a smaller file
    // would be sent untouched.
    writer.setQuality(100);
    QVERIFY(writer.write(noise(1200, 400, false, 11)));
    buffer.close();
    QVERIFY(stored.size() > 921600);
    const QByteArray out = prepareChatImage(stored, QStringLiteral("jpg"));
    QVERIFY(isJpeg(out));
    QVERIFY(out.size() < stored.size());
    // Width and height have changed places, so the turn was applied before encoding.
    QCOMPARE(QImage::fromData(out).size(), QSize(400, 1200));
}

void TestChatHelpers::pictureBeyondThePickLimitsIsNotDecoded()
{
    // A small file whose header claims 20000 x 20000 pixels: it is sent as
    // it came rather than decoded (and refused later by whoever shows it).
    const QByteArray input = paddedTo(pngClaiming(QSize(20000, 20000)), 1024 * 1024);
    QVERIFY(prepareChatImage(input, QStringLiteral("png")) == input);
}

void TestChatHelpers::receivedPicturesFitTheirPlace_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("fit");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");  // invalid: no picture
    // The modes travel through the test table as int and are turned back into PictureFit in the
    // test.
    const int cover = int(PictureFit::Cover), fit = int(PictureFit::Fit), within = int(PictureFit::Within);
    // A chat bubble's square, the merged-forward viewer's box and its
    // enlarged view, for an ordinary picture and the extreme shapes.
    QTest::newRow("ordinary, bubble") << QSize(900, 300) << cover << QSize(172, 172) << QSize(172, 172);
    QTest::newRow("4 x 4096, bubble") << QSize(4, 4096) << cover << QSize(172, 172) << QSize(172, 172);
    QTest::newRow("4096 x 1, bubble") << QSize(4096, 1) << cover << QSize(172, 172) << QSize(172, 172);
    // Cover fills the whole target even when the picture has to be enlarged for it.
    QTest::newRow("small, bubble at ratio 2") << QSize(40, 30) << cover << QSize(344, 344) << QSize(344, 344);
    // The tighter of the two factors counts: 360 / 900 = 0.4 against 320 / 300, so 300 becomes
    // 120.
    QTest::newRow("ordinary, box") << QSize(900, 300) << fit << QSize(360, 320) << QSize(360, 120);
    // Fit enlarges as well: the factor is 3, limited by the width.
    QTest::newRow("small, box, enlarged") << QSize(120, 60) << fit << QSize(360, 320) << QSize(360, 180);
    // 1 x 360 / 4096 would round to nothing; the height is held at one pixel so that the picture
    // does not vanish.
    QTest::newRow("4096 x 1, box") << QSize(4096, 1) << fit << QSize(360, 320) << QSize(360, 1);
    QTest::newRow("ordinary, enlarged view") << QSize(1800, 1000) << within << QSize(900, 720) << QSize(900, 500);
    // Within only shrinks, so a picture smaller than the target keeps its size.
    QTest::newRow("small, enlarged view as it is") << QSize(120, 60) << within << QSize(900, 720) << QSize(120, 60);
    // One pixel over the accepted side of 4096 is enough for no picture at all, however small the
    // other side is.
    QTest::newRow("over the decoder's side") << QSize(4097, 8) << cover << QSize(172, 172) << QSize();
}

void TestChatHelpers::receivedPicturesFitTheirPlace()
{
    QFETCH(QSize, picture);
    QFETCH(int, fit);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);
    // The middle shows under cover: a red centre on a blue picture.
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The middle half in each direction. The lower bound of 1 matters for the 4096 x 1 picture,
    // where half the height would be 0 and nothing would be painted.
    const QRect middle(picture.width() / 4, picture.height() / 4, std::max(1, picture.width() / 2),
                       std::max(1, picture.height() / 2));
    // The temporary painter ends with this statement, so the image is complete when it is encoded
    // next.
    QPainter(&image).fillRect(middle, Qt::red);
    const FittedPicture fitted = fitServicePicture(encodedPicture(image, "PNG"), target, PictureFit(fit));
    if (!expected.isValid()) {
        QVERIFY(fitted.image.isNull());
        // A refused picture reports no original size either, so callers cannot lay out a place for
        // it.
        QVERIFY(!fitted.original.isValid());
        return;
    }
    QCOMPARE(fitted.image.size(), expected);
    // The size before fitting is passed along unchanged, whatever the target was.
    QCOMPARE(fitted.original, picture);
    // Cover crops what does not fit, and it must crop evenly so that the centre stays in view. The
    // threshold leaves room for blending while scaling.
    if (PictureFit(fit) == PictureFit::Cover)
        QCOMPARE(fitted.image.pixelColor(expected.width() / 2, expected.height() / 2).red() > 200, true);
    // Bytes that are no picture give none.
    QVERIFY(fitServicePicture(QByteArray("not a picture"), target, PictureFit(fit)).image.isNull());
}

int main(int argc, char **argv)
{
    // POSIX zone strings count westward, so CST-8 lies eight hours ahead of UTC. It is set before
    // anything else in the process so that no local time is worked out in the machine's own zone.
    qputenv("TZ", "CST-8");
    // Runs before the application object exists, so that what it prepares is in place when Qt
    // starts.
    testenv::prepareProcess();
    // A full QApplication is needed because the recall tests create widgets.
    QApplication app(argc, argv);
    TestChatHelpers tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_chathelpers.moc"

