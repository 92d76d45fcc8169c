// Post pictures: decoded through the guarded decoder of pictures from the
// service, drawn for their place, and kept by post, so that a feed refresh
// neither downloads nor decodes them again; a picture that is none is not
// asked for again either, while a failed download is.

#include "community/communityfixture.h"
#include "community/communitytexts.h"
#include "community/postpictures.h"

namespace {

QSize halfSize(const QSize &picture)
{
    return picture / 2;
}

int pictureRequests(const CommunityFixture &f, int postId)
{
    return f.requestsTo("GET", QStringLiteral("/api/posts/%1/image").arg(postId));
}

}  // namespace

class TestPostPictures : public QObject
{
    Q_OBJECT

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void drawing_data();
    void drawing();
    void keptPicturesAreBoundedInBytes();
    void refreshShowsKeptPictures();

private:
    CommunityFixture f;
};

void TestPostPictures::drawing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("pixels");  // empty: no picture

    QTest::newRow("fitted") << CommunityFixture::picture(900, 300) << 1.0 << QSize(600, 200);
    QTest::newRow("fitted at ratio 2") << CommunityFixture::picture(900, 300) << 2.0 << QSize(1200, 400);
    QTest::newRow("small: as it is") << CommunityFixture::picture(300, 200) << 1.0 << QSize(300, 200);
    // 5600 × 5600 in a hundred kilobytes: more than a side the decoder takes.
    QTest::newRow("5600² PNG") << CommunityFixture::picture(5600, 5600) << 1.0 << QSize();
    QTest::newRow("not a picture") << QByteArray("<html>502</html>") << 1.0 << QSize();
    QTest::newRow("empty") << QByteArray() << 1.0 << QSize();
}

void TestPostPictures::drawing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, ratio);
    QFETCH(QSize, pixels);
    const QPixmap drawn = drawPostPicture(bytes, &communitytext::postViewPictureSize, ratio);
    QCOMPARE(drawn.isNull(), pixels.isEmpty());
    if (pixels.isEmpty())
        return;
    QCOMPARE(drawn.size(), pixels);
    QCOMPARE(drawn.devicePixelRatio(), ratio);
}

void TestPostPictures::keptPicturesAreBoundedInBytes()
{
    PostPictures kept;
    QPixmap found;
    QVERIFY(!kept.find(1, &halfSize, 1.0, &found));

    // Sixteen megabytes each: only the last few fit the bound.
    QPixmap big(2048, 2048);
    big.fill(Qt::red);
    const int count = 20;
    for (int post = 1; post <= count; ++post)
        kept.keep(post, &halfSize, 1.0, big);
    QVERIFY(!kept.find(1, &halfSize, 1.0, &found));
    QVERIFY(kept.find(count, &halfSize, 1.0, &found));
    QCOMPARE(found.size(), QSize(2048, 2048));
    int held = 0;
    for (int post = 1; post <= count; ++post)
        held += kept.find(post, &halfSize, 1.0, nullptr) ? 1 : 0;
    QVERIFY(held * qint64(2048) * 2048 * 4 <= PostPictures::kMaxKeptBytes);

    // Another place or another ratio is another drawing; "none" is kept too.
    QVERIFY(!kept.find(count, &communitytext::postViewPictureSize, 1.0, nullptr));
    QVERIFY(!kept.find(count, &halfSize, 2.0, nullptr));
    kept.keep(7, &halfSize, 2.0, QPixmap());
    QVERIFY(kept.find(7, &halfSize, 2.0, &found));
    QVERIFY(found.isNull());
}

void TestPostPictures::refreshShowsKeptPictures()
{
    const int alice = f.service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int wide = f.service->addPost(alice, QStringLiteral("宽图"), QStringLiteral("正文"), QStringLiteral("post"),
                                        {}, CommunityFixture::picture(880, 280));
    const int huge = f.service->addPost(alice, QStringLiteral("巨图"), QStringLiteral("正文"), QStringLiteral("post"),
                                        {}, CommunityFixture::picture(5600, 5600));
    const int broken = f.service->addPost(alice, QStringLiteral("坏图"), QStringLiteral("正文"),
                                          QStringLiteral("post"), {}, QByteArray("not a picture at all"));
    const int flaky = f.service->addPost(alice, QStringLiteral("一时没了"), QStringLiteral("正文"),
                                         QStringLiteral("post"), {}, CommunityFixture::picture(50, 50));
    f.service->scriptOnce("GET", QStringLiteral("/api/posts/%1/image").arg(flaky),
                          CommunityFixture::refused(503, QStringLiteral("忙")));
    MainWindow &w = f.signIn(alice);
    QLabel *first = CommunityFixture::label(f.card(QStringLiteral("宽图")), "commPostImage");
    QTRY_VERIFY(!first->pixmap().isNull());
    for (const QString &title : {QStringLiteral("巨图"), QStringLiteral("坏图"), QStringLiteral("一时没了")})
        QTRY_VERIFY(CommunityFixture::label(f.card(title), "commPostImage")->isHidden());
    QTRY_VERIFY(w.m_network->findChildren<QNetworkReply *>().isEmpty());

    for (int refresh = 0; refresh < 3; ++refresh) {
        w.refreshCommunityFeed();
        f.waitForFeed();
        // The kept picture is there at once, at the size it had.
        QLabel *shown = CommunityFixture::label(f.card(QStringLiteral("宽图")), "commPostImage");
        QVERIFY(!shown->pixmap().isNull());
        QCOMPARE(shown->pixmap().size(), QSize(220, 70));
        QVERIFY(shown->text().isEmpty());
        QVERIFY(CommunityFixture::label(f.card(QStringLiteral("巨图")), "commPostImage")->isHidden());
        QVERIFY(CommunityFixture::label(f.card(QStringLiteral("坏图")), "commPostImage")->isHidden());
        // The failed download is tried again, and then kept.
        QTRY_VERIFY(!CommunityFixture::label(f.card(QStringLiteral("一时没了")), "commPostImage")->pixmap().isNull());
        QTRY_VERIFY(w.m_network->findChildren<QNetworkReply *>().isEmpty());
    }
    QCOMPARE(pictureRequests(f, wide), 1);
    QCOMPARE(pictureRequests(f, huge), 1);
    QCOMPARE(pictureRequests(f, broken), 1);
    QCOMPARE(pictureRequests(f, flaky), 2);
}

LOOMERY_TEST_MAIN(TestPostPictures)
#include "tst_postpictures.moc"
