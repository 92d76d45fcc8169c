// The moderation queue without a window: reading the service's pending
// answer (counts, fallbacks, entries that are no objects) and the waiting
// avatars' pictures, which come from outside as Base64 text.

#include "community/communityfixture.h"
#include "community/moderationdialog.h"
#include "community/moderationqueue.h"
#include "support/testenv.h"
#include "ui/displaytext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Returns raw picture bytes, not text, so rows can cut or pad them before the Base64 step.
QByteArray png(int width, int height)
{
    return CommunityFixture::picture(width, height);
}

QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

}  // namespace

// Qt Test calls each _data slot before the slot with the same base name, which then runs once per
// row, so the two names have to stay paired.
class TestModerationQueue : public QObject
{
    Q_OBJECT

private slots:
    void readsEntriesAndFallbacks();
    void countsEveryEntryButReadsOnlyObjects();
    void missingArraysReadAsEmpty();
    void avatarPicture_data();
    void avatarPicture();
    void avatarPixmapCoversTheSquare_data();
    void avatarPixmapCoversTheSquare();
};

void TestModerationQueue::readsEntriesAndFallbacks()
{
    // 230 characters are ten more than the reader keeps; the body expected below is 220 of them
    // plus one "…".
    const QString longBody = QString(230, QChar(u'长'));
    // In the raw string, \n stays a JSON escape, and the JSON parser turns it into a real line
    // break. Broken JSON here would give an empty object and fail at the first size check.
    const QJsonObject reply = QJsonDocument::fromJson(QStringLiteral(R"({
        "posts": [
            {"id": 4, "title": "  雨夜  ", "body": "第一行\n\n第二行", "author": "阿丽", "createdAt": "2024-05-01 08:30:00"},
            {"id": 5, "title": "   ", "body": "%1", "author": "阿博"}
        ],
        "comments": [
            {"id": 9, "postTitle": "雨夜", "body": "好看", "author": "<b>x</b>", "createdAt": "2024-05-01T08:30:00Z"},
            {"id": 10, "body": "无题的评论"}
        ],
        "avatars": [{"userId": 7, "nickname": "阿七", "avatarData": "abc"}, {"nickname": "无名"}]
    })").arg(longBody).toUtf8()).object();
    const ModerationQueue queue = readModerationQueue(reply);

    // A failed QCOMPARE leaves the function, so checking the size first keeps the index accesses
    // below within range.
    QCOMPARE(queue.posts.size(), 2);
    QCOMPARE(queue.posts[0].kind, ReviewKind::Post);
    QCOMPARE(queue.posts[0].id, 4);
    QCOMPARE(queue.posts[0].title, QStringLiteral("雨夜"));
    // The entry's time has a space and no zone, the expected one has T and Z. Both must give the
    // same text, so a time without a zone is read as UTC.
    QCOMPARE(queue.posts[0].meta, QStringLiteral("阿丽 · ") + communityTimeText(QStringLiteral("2024-05-01T08:30:00Z")));
    QCOMPARE(queue.posts[0].body, QStringLiteral("第一行 第二行"));
    QCOMPARE(queue.posts[1].title, QStringLiteral("（没有标题）"));
    // Without createdAt the separator stays, with nothing after it.
    QCOMPARE(queue.posts[1].meta, QStringLiteral("阿博 · "));
    QCOMPARE(queue.posts[1].body, QString(220, QChar(u'长')) + QStringLiteral("…"));

    QCOMPARE(queue.comments.size(), 2);
    QCOMPARE(queue.comments[0].kind, ReviewKind::Comment);
    QCOMPARE(queue.comments[0].title, QStringLiteral("雨夜"));
    // The author's markup comes through as literal characters, neither escaped nor stripped.
    QCOMPARE(queue.comments[0].meta, QStringLiteral("<b>x</b> · ") + communityTimeText(QStringLiteral("2024-05-01 08:30:00")));
    QCOMPARE(queue.comments[1].title, QStringLiteral("评论"));

    QCOMPARE(queue.avatars.size(), 2);
    QCOMPARE(queue.avatars[0].userId, 7);
    QCOMPARE(queue.avatars[0].nickname, QStringLiteral("阿七"));
    QCOMPARE(queue.avatars[0].caption, QStringLiteral("用户 #7 · 待审核"));
    QCOMPARE(queue.avatars[0].avatarData, QStringLiteral("abc"));
    // An avatar entry without userId is still listed, with 0 as its id.
    QCOMPARE(queue.avatars[1].userId, 0);
    QCOMPARE(queue.avatars[1].caption, QStringLiteral("用户 #0 · 待审核"));

    QCOMPARE(moderationtext::summary(queue), QStringLiteral("待审核：帖子 2 · 评论 2 · 头像 2"));
    QCOMPARE(reviewKindName(ReviewKind::Post), QStringLiteral("post"));
    QCOMPARE(reviewKindName(ReviewKind::Comment), QStringLiteral("comment"));
    QCOMPARE(reviewKindName(ReviewKind::Avatar), QStringLiteral("avatar"));
}

void TestModerationQueue::countsEveryEntryButReadsOnlyObjects()
{
    // Posts hold a number, an object and a string: three are counted, one is read. The only
    // comment is a JSON null, which counts as one and yields no entry.
    const QJsonObject reply{{QStringLiteral("posts"), QJsonArray{1, QJsonObject{{QStringLiteral("id"), 3}}, "x"}},
                            {QStringLiteral("comments"), QJsonArray{QJsonValue()}},
                            {QStringLiteral("avatars"), QJsonArray{}}};
    const ModerationQueue queue = readModerationQueue(reply);
    QCOMPARE(queue.postCount, 3);
    QCOMPARE(queue.commentCount, 1);
    QCOMPARE(queue.avatarCount, 0);
    QCOMPARE(queue.posts.size(), 1);
    QCOMPARE(queue.posts[0].id, 3);
    QVERIFY(queue.comments.isEmpty());
    QVERIFY(!queue.isEmpty());
    // The summary uses the counts 3 and 1, not the list sizes 1 and 0.
    QCOMPARE(moderationtext::summary(queue), QStringLiteral("待审核：帖子 3 · 评论 1 · 头像 0"));
}

void TestModerationQueue::missingArraysReadAsEmpty()
{
    // "posts" is a string instead of an array and the other two keys are absent; both cases read
    // as zero entries.
    const ModerationQueue queue = readModerationQueue(QJsonObject{{QStringLiteral("posts"), QStringLiteral("nope")}});
    QVERIFY(queue.isEmpty());
    QCOMPARE(moderationtext::summary(queue), QStringLiteral("待审核：帖子 0 · 评论 0 · 头像 0"));
    QCOMPARE(moderationtext::emptyQueue(), QStringLiteral("没有待审核的内容，社区很干净。"));
}

void TestModerationQueue::avatarPicture_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QSize>("size");  // invalid: no picture

    QTest::newRow("a picture") << base64(png(40, 30)) << QSize(40, 30);
    // Breaks inside the Base64 text must not stop the decoding.
    QTest::newRow("with line breaks") << QString::fromLatin1(png(40, 30).toBase64()).insert(20, u'\n')
                                      << QSize(40, 30);
    QTest::newRow("empty") << QString() << QSize();
    QTest::newRow("not Base64") << QStringLiteral("这不是图片!!") << QSize();
    QTest::newRow("Base64 of text") << base64("hello, this is no picture") << QSize();
    // The first 60 bytes start like a real picture and then run out; a partly decoded image must
    // not count as one.
    QTest::newRow("cut short") << base64(png(200, 200).left(60)) << QSize();
    // 5000 × 8 is 40,000 pixels, no more than 200 × 200, so it is the length of the side that
    // rules this one out.
    QTest::newRow("too many pixels on a side") << base64(png(5000, 8)) << QSize();
    // A real picture with a megabytes-long tail is no avatar the program sent.
    QByteArray padded = png(16, 16);
    // The padding alone is as long as the limit, so the picture's own bytes push the total over
    // it.
    padded.append(QByteArray(kReviewAvatarMaxBytes, '\0'));
    QTest::newRow("over the byte limit") << base64(padded) << QSize();
    // Four Base64 characters carry three bytes, so twice the limit in characters decodes to one
    // and a half times the limit.
    QTest::newRow("huge text") << QString(int(kReviewAvatarMaxBytes * 2), QLatin1Char('A')) << QSize();
}

void TestModerationQueue::avatarPicture()
{
    QFETCH(QString, data);
    QFETCH(QSize, size);
    const QImage picture = reviewAvatarPicture(data);
    // A default QSize is -1 × -1 and therefore invalid, which marks the rows that expect no
    // picture. For them the null image must also give a null pixmap, not an empty square.
    if (!size.isValid()) {
        QVERIFY(picture.isNull());
        QVERIFY(reviewAvatarPixmap(picture, 1.0).isNull());
        return;
    }
    QCOMPARE(picture.size(), size);
}

void TestModerationQueue::avatarPixmapCoversTheSquare_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");

    // The overflow is cut off, not drawn outside the square: a 4096 × 1
    // strip must not become a picture 4096 times as wide as the square.
    QTest::newRow("wide") << QSize(300, 100) << 1.0 << QSize(72, 72);
    // To cover a side of 72, 50 × 100 grows to 72 × 144, and the extra height is cut off.
    QTest::newRow("tall") << QSize(50, 100) << 1.0 << QSize(72, 72);
    // The square is 72 logical pixels, so ratio 2 needs 144 device pixels; a picture smaller than
    // that is scaled up.
    QTest::newRow("small square, ratio 2") << QSize(20, 20) << 2.0 << QSize(144, 144);
    QTest::newRow("a 4096 × 1 strip, ratio 2") << QSize(4096, 1) << 2.0 << QSize(144, 144);
}

void TestModerationQueue::avatarPixmapCoversTheSquare()
{
    QFETCH(QSize, picture);
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    QImage image(picture, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QPixmap shown = reviewAvatarPixmap(image, ratio);
    // QPixmap::size() counts device pixels, so the ratio needs its own check. The plain red fill
    // means that the choice of the part cut out is not tested.
    QCOMPARE(shown.size(), pixels);
    QCOMPARE(shown.devicePixelRatio(), ratio);
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
LOOMERY_TEST_MAIN(TestModerationQueue)
#include "tst_moderationqueue.moc"
