// The composer's logic without a window: the picture's encode ladder at the
// size limit, what a post is sent with, the moderation outcome's title, and
// the emoji picker with its insertion into a length-limited input.

#include "community/emojimenu.h"
#include "community/moderationtitles.h"
#include "community/postcomposer.h"
#include "support/testenv.h"
#include "ui/pictures.h"

#include <QBuffer>
#include <QGridLayout>
#include <QImageReader>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QWidgetAction>

namespace {

// A picture whose first `noisyRows` rows are random (they do not compress)
// and the rest one flat colour.
QImage noisyPicture(int width, int height, int noisyRows, QImage::Format format)
{
    // Both callers pass 32-bit formats, which the scan-line cast below depends on: one QRgb must
    // fill exactly one pixel, and a narrower format would make the loop write past the end of a
    // row.
    QImage image(width, height, format);
    image.fill(QColor(0x80, 0x90, 0xa0));
    // The seed is fixed, so equal arguments give equal pictures. A picture with more noisy rows
    // also starts with the same noise as one with fewer, and the search in secondPassNeverEnlarges
    // leans on that.
    QRandomGenerator random(17);
    const bool alpha = image.hasAlphaChannel();
    for (int y = 0; y < qMin(noisyRows, height); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // With an alpha channel the OR sets the top alpha bit, so alpha lies between 0x80 and 0xff
        // and still adds noise. Without one the top byte becomes 0xff, as Format_RGB32 expects.
        for (int x = 0; x < width; ++x)
            line[x] = alpha ? random.generate() | 0x80000000u : random.generate() | 0xff000000u;
    }
    return image;
}

qsizetype encodedSize(const QImage &image, const char *format, int quality)
{
    return encodePicture(image, format, quality).size();
}

// The picture with text entries added so that its encoding is exactly
// `target` bytes; null when that cannot be done (the picture alone is larger).
// JPEG keeps a text in a comment marker and PNG keeps a short text
// uncompressed, so each character of a text adds one byte.
QImage paddedTo(QImage image, const char *format, int quality, qsizetype target)
{
    // A JPEG marker segment has a 16-bit length, so 60000 characters stay inside a single one. The
    // PNG entries are kept short because longer texts may be compressed, and then a character
    // would no longer cost one byte.
    const int chunk = qstrcmp(format, "PNG") == 0 ? 30 : 60000;  // characters per entry
    const qsizetype bare = encodedSize(image, format, quality);
    if (bare == target)
        return image;
    if (bare > target)
        return QImage();
    // Measures the fixed cost of an entry with a one-character text. The key is as long as the
    // keys of the loop below and equals its first one, so the loop overwrites this probe instead
    // of adding to it.
    image.setText(QStringLiteral("k0000"), QStringLiteral("a"));
    const qsizetype perEntry = encodedSize(image, format, quality) - bare - 1;  // without its characters
    const qsizetype missing = target - bare;
    // Rounds up to the fewest entries that can hold the gap. With a fixed cost of 20, a chunk of
    // 30 and 101 bytes missing, (101 + 20 + 30 - 1) / 50 gives 3 entries. They cost 60 bytes,
    // which leaves 41 characters, spread as 14, 14 and 13.
    const qsizetype entries = (missing + perEntry + chunk - 1) / (perEntry + chunk);
    const qsizetype characters = missing - entries * perEntry;
    // Each entry must carry at least one character. A gap smaller than the fixed cost of one entry
    // makes the count negative and ends here too, so a null result can also mean that the picture
    // is only just below the target.
    if (characters < entries)
        return QImage();
    QString last;
    for (qsizetype i = 0; i < entries; ++i) {
        const qsizetype length = characters / entries + (i < characters % entries ? 1 : 0);
        // Padding the number to four digits keeps all keys equally long; otherwise the measured
        // cost per entry would not hold for every entry.
        last = QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0'));
        image.setText(last, QString(length, QLatin1Char('a')));
    }
    // Correct what the estimate missed in the last entry.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The difference is signed: an encoding 3 bytes too long gives -3 and shortens the last
        // text by three characters, one that is too short lengthens it. Encoding again on each
        // round checks the result instead of trusting the arithmetic.
        const qsizetype off = target - encodedSize(image, format, quality);
        if (off == 0)
            return image;
        const qsizetype length = image.text(last).size() + off;
        // Outside this range the entry would vanish or outgrow its chunk, and a character might no
        // longer equal a byte.
        if (length < 1 || length > chunk)
            return QImage();
        image.setText(last, QString(length, QLatin1Char('a')));
    }
    return QImage();
}

QImage decoded(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QBuffer buffer;
    // The data has to be set before open(), because QBuffer refuses setData() while it is open.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is asked for before read() consumes the buffer, since the reader works it out
    // from the bytes at the current position. It is detected from the content, not from a name.
    if (format)
        *format = reader.format();
    return reader.read();
}

// The expected result of the second pass for pictures larger than 1200 pixels. For 1600 × 1067 the
// factor is 0.75, and the height of 800.25 becomes 800. scaled() would also enlarge a smaller
// picture, so secondPassNeverEnlarges compares with the unscaled picture instead.
QImage shrunk(const QImage &image)
{
    return image.scaled(1200, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// Qt Test runs every private slot as a test, except that a slot ending in _data fills the table
// for the test of the same name, which then runs once per row. The tests share no members; each
// builds its own pictures and widgets.
class TestPostComposer : public QObject
{
    Q_OBJECT

private slots:
    void ladderAtTheLimit_data();
    void ladderAtTheLimit();
    void formatFollowsTheAlphaChannel();
    void secondPassNeverEnlarges();
    void tooLargeOrNothing();
    void composedPostDefaults_data();
    void composedPostDefaults();
    void moderationTitle_data();
    void moderationTitle();
    void moderationAnswer();
    void emojiMenuGrid();
    void emojiMenuClick();
    void emojiInsertion_data();
    void emojiInsertion();
};

void TestPostComposer::ladderAtTheLimit_data()
{
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("bytes");  // of the first encoding
    QTest::newRow("JPEG of exactly 921,600 bytes is kept") << false << 921600;
    QTest::newRow("JPEG of 921,601 bytes is shrunk") << false << 921601;
    QTest::newRow("PNG of exactly 921,600 bytes is kept") << true << 921600;
    QTest::newRow("PNG of 921,601 bytes is shrunk") << true << 921601;
}

void TestPostComposer::ladderAtTheLimit()
{
    QFETCH(bool, alpha);
    QFETCH(int, bytes);
    // The rows spell out the sizes as numbers, so a changed constant has to stop the test here:
    // the rows would no longer lie on either side of the limit.
    QCOMPARE(kPostPictureMaxBytes, 921600);
    const char *format = alpha ? "PNG" : "JPEG";
    const int quality = alpha ? -1 : 82;
    // Pictures of the crop's largest size whose first encoding lies just
    // under the limit before the padding.
    const QImage base = alpha ? noisyPicture(1600, 1067, 140, QImage::Format_ARGB32)
                              : noisyPicture(1600, 1067, 720, QImage::Format_RGB32);
    // For the PNG, 140 noisy rows of 1600 pixels at four bytes are 896,000 raw bytes, which leaves
    // the padding a gap to fill below 921,600. Changing the size or the row counts can push the
    // bare picture over the limit.
    const QImage picture = paddedTo(base, format, quality, bytes);
    QVERIFY2(!picture.isNull(), "the unpadded picture is already above the size");
    // Proves the padding hit the size to the byte; without this the two rows per format might not
    // differ at the boundary at all.
    QCOMPARE(encodedSize(picture, format, quality), qsizetype(bytes));

    const QByteArray sent = postPictureBytes(picture);
    QVERIFY(!sent.isEmpty());
    QVERIFY(sent.size() <= kPostPictureMaxBytes);
    QByteArray sentFormat;
    const QImage sentImage = decoded(sent, &sentFormat);
    QCOMPARE(sentFormat, alpha ? QByteArray("png") : QByteArray("jpeg"));
    if (bytes <= kPostPictureMaxBytes) {
        QCOMPARE(sent, encodePicture(picture, format, quality));
        QCOMPARE(sentImage.size(), QSize(1600, 1067));
    } else {
        // The expectation starts from the padded picture, so whatever scaling does with its texts
        // happens on both sides of the comparison alike.
        QCOMPARE(sent, encodePicture(shrunk(picture), format, alpha ? -1 : 72));
        QCOMPARE(sentImage.size(), QSize(1200, 800));
    }
}

void TestPostComposer::formatFollowsTheAlphaChannel()
{
    // Opaque in every pixel, but the image has an alpha channel.
    QImage opaque(300, 200, QImage::Format_ARGB32);
    opaque.fill(QColor(10, 200, 30));
    QByteArray format;
    decoded(postPictureBytes(opaque), &format);
    QCOMPARE(format, QByteArray("png"));

    QImage plain(300, 200, QImage::Format_RGB32);
    plain.fill(QColor(10, 200, 30));
    // Comparing all the bytes pins both the format and the quality of the first step, since this
    // small picture never needs the second.
    QCOMPARE(postPictureBytes(plain), encodePicture(plain, "JPEG", 82));
}

void TestPostComposer::secondPassNeverEnlarges()
{
    // A picture that already fits 1200 × 1200 and is too large only at
    // quality 82: the second pass keeps its size and lowers the quality.
    QImage picture;
    // Binary search for the fewest noisy rows that exceed the limit at quality 82, assuming the
    // size grows with the rows. The first try is 575 rows: if that is too large the search goes on
    // in 0 to 575, otherwise from 576. The upper bound of 1150 is never tried itself.
    int low = 0, high = 1150;
    while (low < high) {
        const int rows = (low + high) / 2;
        const QImage candidate = noisyPicture(1150, 1150, rows, QImage::Format_RGB32);
        if (encodedSize(candidate, "JPEG", 82) > kPostPictureMaxBytes) {
            picture = candidate;
            // The row count stays inside the range because it may be the answer; picture always
            // holds the smallest candidate found above the limit so far.
            high = rows;
        } else {
            low = rows + 1;
        }
    }
    QVERIFY2(!picture.isNull(), "no noise picture of 1150 × 1150 is above the limit at quality 82");
    // A precondition of the case: if the picture did not fit at quality 72 either, the ladder
    // would have nothing to return and the comparison below would say nothing about scaling.
    QVERIFY(encodedSize(picture, "JPEG", 72) <= kPostPictureMaxBytes);
    const QByteArray sent = postPictureBytes(picture);
    QCOMPARE(sent, encodePicture(picture, "JPEG", 72));
    QCOMPARE(decoded(sent).size(), QSize(1150, 1150));
}

void TestPostComposer::tooLargeOrNothing()
{
    // Noise with an alpha channel stays far above the limit at 1200 pixels.
    QVERIFY(postPictureBytes(noisyPicture(1600, 1067, 1067, QImage::Format_ARGB32)).isEmpty());
    // An empty array stands for both a picture that cannot be made small enough and no picture at
    // all, so the result alone does not tell them apart.
    QVERIFY(postPictureBytes(QImage()).isEmpty());
}

void TestPostComposer::composedPostDefaults_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("sentTitle");
    QTest::addColumn<QString>("sentBody");
    QTest::addColumn<QString>("sentTag");
    QTest::newRow("blank title and tag")
        << "   " << "正文" << " \t " << "随手写的一段" << "正文" << "随笔";
    QTest::newRow("trimmed, inner line breaks kept")
        << "  雨夜  " << "\n  第一行\n\n第二行  \n" << " 悬疑 " << "雨夜" << "第一行\n\n第二行" << "悬疑";
    // Only the title and the tag have a default; a blank body is trimmed to nothing and left for
    // the caller to notice.
    QTest::newRow("blank body stays blank") << "题" << " \n " << "" << "题" << "" << "随笔";
}

void TestPostComposer::composedPostDefaults()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, tag);
    const ComposedPost post = composedPost(title, body, tag);
    QTEST(post.title, "sentTitle");
    QTEST(post.body, "sentBody");
    QTEST(post.tag, "sentTag");
}

void TestPostComposer::moderationTitle_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("title");
    QTest::newRow("approved") << QJsonObject{{"moderation", "approved"}} << "AI 审核通过";
    QTest::newRow("uncertain") << QJsonObject{{"moderation", "uncertain"}} << "AI 审核中 · 已转人工";
    QTest::newRow("unavailable") << QJsonObject{{"moderation", "unavailable"}} << "AI 审核不可用 · 已转人工";
    QTest::newRow("manual") << QJsonObject{{"moderation", "manual"}} << "已转人工审核";
    QTest::newRow("moderation goes before status")
        << QJsonObject{{"moderation", "manual"}, {"status", "approved"}} << "已转人工审核";
    QTest::newRow("no moderation, status approved") << QJsonObject{{"status", "approved"}} << "AI 审核通过";
    QTest::newRow("unknown moderation, status approved")
        << QJsonObject{{"moderation", "later"}, {"status", "approved"}} << "AI 审核通过";
    QTest::newRow("neither") << QJsonObject{} << "已提交审核";
    QTest::newRow("pending") << QJsonObject{{"status", "pending"}} << "已提交审核";
    // Neither value matches in another case, so both are passed over and the neutral title
    // remains.
    QTest::newRow("case counts") << QJsonObject{{"moderation", "Approved"}, {"status", "APPROVED"}} << "已提交审核";
    QTest::newRow("moderation that is no text")
        << QJsonObject{{"moderation", 1}, {"status", "approved"}} << "AI 审核通过";
    QTest::newRow("status that is no text") << QJsonObject{{"status", true}} << "已提交审核";
}

void TestPostComposer::moderationTitle()
{
    QFETCH(QJsonObject, reply);
    QTEST(moderationDialogTitle(reply), "title");
}

void TestPostComposer::moderationAnswer()
{
    QVERIFY(moderationRejected({{"status", "rejected"}}));
    QVERIFY(!moderationRejected({{"status", "Rejected"}}));
    // Rejection is read from the status alone; the same word under moderation does not count.
    QVERIFY(!moderationRejected({{"moderation", "rejected"}}));
    QCOMPARE(moderationMessage({{"message", "  好的  "}}, QStringLiteral("默认")), QStringLiteral("好的"));
    QCOMPARE(moderationMessage({{"message", "   "}}, QStringLiteral("默认")), QStringLiteral("默认"));
    QCOMPARE(moderationMessage({{"message", 5}}, QStringLiteral("默认")), QStringLiteral("默认"));
}

void TestPostComposer::emojiMenuGrid()
{
    // The anchor is the menu's parent, so the menu is destroyed with it at the end of the test and
    // needs no delete.
    QWidget anchor;
    QMenu *menu = makeEmojiMenu(&anchor, nullptr);
    QCOMPARE(menu->parentWidget(), &anchor);
    QCOMPARE(menu->actions().size(), 1);
    auto *action = qobject_cast<QWidgetAction *>(menu->actions().first());
    QVERIFY(action);
    QWidget *content = action->defaultWidget();
    QCOMPARE(content->styleSheet(), QStringLiteral("background:transparent;"));
    auto *grid = qobject_cast<QGridLayout *>(content->layout());
    QVERIFY(grid);
    QCOMPARE(grid->contentsMargins(), QMargins(6, 6, 6, 6));
    QCOMPARE(grid->spacing(), 2);

    const QStringList emoji = emojiChoices();
    QCOMPARE(emoji.size(), 30);
    QCOMPARE(emoji.first(), QString::fromUcs4(U"\U0001F600"));
    QCOMPARE(emoji.at(16), QString::fromUcs4(U"\u2764\uFE0F"));
    QCOMPARE(emoji.last(), QString::fromUcs4(U"\u2728"));
    QCOMPARE(grid->count(), 30);
    // The program's sheet gives every widget its text font; the emoji keep theirs.
    qApp->setStyleSheet(QStringLiteral("QWidget { font-family: \"Microsoft YaHei\"; font-size: 14px; }"));
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open. The
    // sizes and fonts are read only once it is visible, when the style sheet and the layout have
    // been applied.
    menu->popup(QPoint(0, 0));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(grid->rowCount(), 4);
    QCOMPARE(grid->columnCount(), 8);
    for (int i = 0; i < emoji.size(); ++i) {
        // Entries fill the grid row by row: index 16 sits at row 2, column 0, and the last index,
        // 29, at row 3, column 5.
        auto *button = qobject_cast<QPushButton *>(grid->itemAtPosition(i / 8, i % 8)->widget());
        QVERIFY(button);
        QCOMPARE(button->text(), emoji.at(i));
        QCOMPARE(button->size(), QSize(34, 30));
        QVERIFY(button->isFlat());
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button->font().family(), QStringLiteral("Segoe UI Emoji"));
        QCOMPARE(button->font().pixelSize(), 20);
    }
    menu->close();
    // The sheet belongs to the whole application and would otherwise reach the widgets of the
    // tests that follow.
    qApp->setStyleSheet(QString());
    // The last row holds six.
    QVERIFY(grid->itemAtPosition(3, 5));
    QVERIFY(!grid->itemAtPosition(3, 6));
    // Without a callback a click only closes the menu.
    menu->popup(QPoint(0, 0));
    qobject_cast<QPushButton *>(grid->itemAtPosition(0, 0)->widget())->click();
    QTRY_VERIFY(!menu->isVisible());
}

void TestPostComposer::emojiMenuClick()
{
    QWidget anchor;
    QStringList inserted;
    QMenu *menu = makeEmojiMenu(&anchor, [&](const QString &e) { inserted << e; });
    menu->popup(QPoint(0, 0));
    QTRY_VERIFY(menu->isVisible());
    auto *content = qobject_cast<QWidgetAction *>(menu->actions().first())->defaultWidget();
    const QList<QPushButton *> buttons = content->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 30);
    for (QPushButton *b : buttons) {
        if (b->text() == emojiChoices().at(16))
            b->click();
    }
    // One click must report exactly one emoji, with both of its code units intact.
    QCOMPARE(inserted, QStringList{emojiChoices().at(16)});
    QTRY_VERIFY(!menu->isVisible());

    // The menu sits on the anchor's upper edge.
    anchor.move(300, 400);
    anchor.resize(34, 34);
    anchor.show();
    // mapToGlobal() gives a dependable position only after the window system has placed the
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(&anchor));
    QCOMPARE(emojiMenuPosition(&anchor, menu),
             anchor.mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height()));
}

void TestPostComposer::emojiInsertion_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectFrom");  // -1: the cursor at the end, nothing selected
    QTest::addColumn<int>("selectLength");
    QTest::addColumn<QString>("emoji");
    QTest::addColumn<QString>("after");
    // Both emoji take two UTF-16 units, the smile as a surrogate pair and the heart with its
    // variation selector, and the input's length limit counts such units. Hence 298 + 2 fits into
    // 300 and 299 + 2 does not.
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString heart = QString::fromUcs4(U"\u2764\uFE0F");
    QTest::newRow("fits") << "你好" << -1 << 0 << smile << "你好" + smile;
    QTest::newRow("replaces the selection") << "你好吗" << 1 << 1 << heart << "你" + heart + "吗";
    QTest::newRow("up to the limit") << QString(298, 'a') << -1 << 0 << smile << QString(298, 'a') + smile;
    // Half an emoji would leave a broken character in the text.
    QTest::newRow("one unit short: left out") << QString(299, 'a') << -1 << 0 << smile << QString(299, 'a');
    // Replacing one unit by two would give 301, so the text must stay whole, including the
    // selected character. With two selected, the next row ends at exactly 300.
    QTest::newRow("a full input with one selected: left out")
        << QString(300, 'a') << 0 << 1 << heart << QString(300, 'a');
    QTest::newRow("a full input with two selected") << QString(300, 'a') << 0 << 2 << heart
                                                    << heart + QString(298, 'a');
}

void TestPostComposer::emojiInsertion()
{
    QFETCH(QString, before);
    QFETCH(int, selectFrom);
    QFETCH(int, selectLength);
    QFETCH(QString, emoji);
    QFETCH(QString, after);
    QLineEdit input;
    input.setMaxLength(300);
    input.setText(before);
    // setText() leaves the cursor at the end, which is the state the rows with -1 need, so nothing
    // is done for them.
    if (selectFrom >= 0)
        input.setSelection(selectFrom, selectLength);
    insertEmoji(&input, emoji);
    QCOMPARE(input.text(), after);
    QVERIFY(input.text().size() <= 300);
}

LOOMERY_TEST_MAIN(TestPostComposer)
#include "tst_postcomposer.moc"
