#include "support/testenv.h"

#include "standinpictures.h"
#include "transcriptrender.h"

#include "story/presentation/storyportraits.h"
#include "story/presentation/transcriptcards.h"
#include "story/presentation/transcriptdocument.h"
#include "story/presentation/transcripthtml.h"
#include "theme/themestyle.h"
#include "ui/avatars.h"

#include <QJsonObject>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

#include <memory>

namespace {

// A transcript view with its document helper, the story's history and its
// portraits, wired the way the game page wires them.
struct Transcript
{
    Transcript()
    {
        view.resize(660, 700);
        doc.setView(&view);
        doc.setResourceRegistrar([this](QTextDocument *document) {
            registerSelfAvatar(document, selfAvatar);
            portraits.registerResources(document);
        });
        TranscriptDocument::Drawing drawing;
        drawing.styleSheet = [this] { return styleSheet; };
        drawing.prelude = [] { return prelude(); };
        drawing.playerLine = [this](const QString &text) { return line(text); };
        drawing.assistantReply = [this](const QString &text) { return reply(text); };
        drawing.completion = [this] { return completion; };
        doc.setStory(&history, drawing);
    }

    static QString prelude()
    {
        return preludeHtml({QStringLiteral("雨夜"), QStringLiteral("邮差"), QStringLiteral("阿青"), {}, false, false});
    }

    QString reply(const QString &text) const
    {
        return assistantReplyHtml(text, mainSpeaker,
                                  [this](const QString &speaker) { return portraits.portraitSrc(speaker); });
    }

    QString line(const QString &text) const
    {
        return playerLineHtml(QStringLiteral("阿青"), text, portraits.playerPortrait(), !selfAvatar.isNull());
    }

    // A player line or a reply shown and added to the history, as the turn
    // engine does it.
    void addLine(const QString &text)
    {
        doc.append(int(history.size()), line(text));
        history.append({QStringLiteral("user"), text});
    }
    void addReply(const QString &text)
    {
        doc.append(int(history.size()), reply(text));
        history.append({QStringLiteral("assistant"), text});
    }

    QString text() { return view.document()->toPlainText(); }

    QTextBrowser view;
    TranscriptDocument doc;
    StoryPortraits portraits;
    QPixmap selfAvatar;
    QString mainSpeaker;
    QList<ChatMessage> history;
    QString styleSheet = QStringLiteral(".narr { color: #333333; }");
    QString completion;
};

// Player lines and replies in turn, each saying which one it is.
QList<ChatMessage> numberedHistory(int entries)
{
    QList<ChatMessage> history;
    for (int i = 0; i < entries; ++i) {
        history.append(i % 2 ? ChatMessage{QStringLiteral("assistant"), QStringLiteral("【李雷】第%1答").arg(i)}
                             : ChatMessage{QStringLiteral("user"), QStringLiteral("第%1问").arg(i)});
    }
    return history;
}

// The colour a picture shows at its centre once it is drawn as a 46-pixel
// portrait, drawn the way the document draws it.
QColor expectedCenter(const QString &path)
{
    QImage canvas(46, 46, QImage::Format_ARGB32);
    canvas.fill(render::kPaper);
    QPainter painter(&canvas);
    painter.drawImage(canvas.rect(), circularImage(QImage(path), 92));
    painter.end();
    return render::averageAround(canvas, canvas.rect().center(), 10);
}

}  // namespace

class TestTranscriptDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void speakerPortraitsResolve();
    void stockFixedPlayerAndOwnPictures();
    void streamPreviewReplacesOnlyTheReply();
    void streamRowsReadAsTheWholeReply_data();
    void streamRowsReadAsTheWholeReply();
    void streamPreviewAnchorBeyondTheEnd();
    void olderEntriesComeInFrontOfAStreamingReply();
    void oldestLeaveAndComeBackWithTheirCards();
    void earlierEntriesAreReadWhenReached();
    void scrollingTheViewReadsAsDrawnAtOnce();
    void appendBasics();
    void cardsSurviveRebuild();
    void rebuildShowsPortraitsLearnedLater();
    void rebuildRestylesEveryBlock();
    void rewindDropsCardsOfUndoneTurns();
    void narrationAndCardsStayCentred();

private:
    QString solidPicture(const QColor &color);

    QTemporaryDir m_dir;
    int m_pictures = 0;
};

void TestTranscriptDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
    standin::ensurePictures();
    QVERIFY(!QImage(QStringLiteral(":/assets/portraits/f01.jpg")).isNull());
}

QString TestTranscriptDocument::solidPicture(const QColor &color)
{
    QImage image(80, 120, QImage::Format_RGB32);
    image.fill(color);
    const QString path = m_dir.filePath(QStringLiteral("pic%1.png").arg(++m_pictures));
    image.save(path);
    return path;
}

void TestTranscriptDocument::speakerPortraitsResolve()
{
    // Names the transcript must resolve: spaces, slashes, case that differs
    // only by letter case, percent signs and URL delimiters, Chinese.
    const QList<std::pair<QString, QColor>> speakers = {
        {QStringLiteral("Mary Ann"), QColor(200, 30, 30)},   {QStringLiteral("a/b"), QColor(30, 160, 40)},
        {QStringLiteral("LiLei"), QColor(30, 60, 200)},      {QStringLiteral("lilei"), QColor(230, 200, 20)},
        {QStringLiteral("Q&A #1?"), QColor(120, 20, 160)},   {QStringLiteral("100%"), QColor(20, 180, 180)},
        {QStringLiteral("李雷"), QColor(250, 140, 20)},
    };
    Transcript t;
    QString reply;
    QHash<QString, QColor> colorBySource;
    for (const auto &[name, color] : speakers) {
        QVERIFY(t.portraits.recordSpeakerPortrait(name, solidPicture(color)));
        colorBySource.insert(speakerImageSource(name), color);
        reply += QStringLiteral("【%1】你好\n").arg(name);
    }
    t.addReply(reply);

    const QImage image = render::draw(t.view.document());
    const QList<render::PlacedImage> placed = render::placedImages(t.view.document());
    QCOMPARE(placed.size(), speakers.size());
    for (const render::PlacedImage &p : placed) {
        QVERIFY2(colorBySource.contains(p.source), qPrintable(p.source));
        QCOMPARE(p.rect.size(), QSize(46, 46));
        const QColor center = render::averageAround(image, p.rect.center(), 10);
        QVERIFY2(render::colorDistance(center, colorBySource.value(p.source)) < 30,
                 qPrintable(p.source + QStringLiteral(" shows ") + center.name()));
        // Round: the corners of the square stay unpainted.
        for (const QPoint &corner : {p.rect.topLeft() + QPoint(2, 2), p.rect.topRight() + QPoint(-2, 2),
                                     p.rect.bottomLeft() + QPoint(2, -2), p.rect.bottomRight() + QPoint(-2, -2)})
            QCOMPARE(image.pixelColor(corner), render::kPaper);
        colorBySource.remove(p.source);  // each speaker once, with its own picture
    }
}

void TestTranscriptDocument::stockFixedPlayerAndOwnPictures()
{
    Transcript t;
    t.portraits.preparePlayerPortrait(QStringLiteral("阿青"), QStringLiteral("女"), QStringLiteral("邮差"), 7);
    QCOMPARE(t.portraits.playerPortrait(), QStringLiteral("portrait:__player__"));
    const QString playerPath = t.portraits.speakerPortraits().value(kPlayerPortraitKey);

    // A speaker nobody assigned shows a stock picture guessed from the name.
    const QString guessed = t.portraits.portraitSrc(QStringLiteral("王五"));
    QVERIFY(guessed.startsWith(QStringLiteral("qrc:/assets/portraits/m")));

    t.addLine(QStringLiteral("你好"));
    t.addReply(QStringLiteral("【王五】嗯\n【玻璃】在"));

    // The own avatar shows in a player line while the story has no portrait for the player.
    Transcript own;
    QImage ownPicture(60, 60, QImage::Format_RGB32);
    ownPicture.fill(QColor(10, 90, 240));
    own.selfAvatar = QPixmap::fromImage(ownPicture);
    own.addLine(QStringLiteral("我来了"));

    struct Expected
    {
        QTextDocument *document;
        QString source;
        QColor color;
        bool round;  // registered as a circle (the own avatar comes ready-made)
    };
    const QList<Expected> expected = {
        {t.view.document(), QStringLiteral("portrait:__player__"), expectedCenter(playerPath), true},
        {t.view.document(), guessed, expectedCenter(guessed.mid(3)), true},
        {t.view.document(), QStringLiteral("qrc:/assets/glass.png"), expectedCenter(QStringLiteral(":/assets/glass.png")), true},
        {own.view.document(), QStringLiteral("avatar://me"), QColor(10, 90, 240), false},
    };
    for (const Expected &e : expected) {
        const QImage image = render::draw(e.document);
        bool found = false;
        for (const render::PlacedImage &p : render::placedImages(e.document)) {
            if (p.source != e.source)
                continue;
            found = true;
            const QColor center = render::averageAround(image, p.rect.center(), 10);
            QVERIFY2(render::colorDistance(center, e.color) < 45,
                     qPrintable(e.source + QStringLiteral(": ") + center.name() + QStringLiteral(" vs ") + e.color.name()));
            if (e.round)
                QCOMPARE(image.pixelColor(p.rect.topLeft() + QPoint(2, 2)), render::kPaper);
        }
        QVERIFY2(found, qPrintable(e.source));
    }
}

void TestTranscriptDocument::streamPreviewReplacesOnlyTheReply()
{
    Transcript t;
    t.portraits.recordSpeakerPortrait(QStringLiteral("王五"), solidPicture(QColor(200, 40, 40)));
    t.doc.appendPrelude(Transcript::prelude());
    t.addLine(QStringLiteral("有人吗"));
    const QString before = t.text();

    const TranscriptDocument::StreamAnchor anchor = t.doc.openStream(int(t.history.size()));
    QVERIFY(anchor.blockPos > anchor.insertPos);

    // A tag still being written does not show.
    int pos = t.doc.replaceFrom(anchor.blockPos, t.reply(streamPreviewText(QStringLiteral("【李雷】你好\n【王"))));
    QCOMPARE(pos, anchor.blockPos);
    QVERIFY(t.text().startsWith(before));
    QVERIFY(t.text().contains(QStringLiteral("你好")));
    QVERIFY(!t.text().contains(QStringLiteral("【")));
    QVERIFY(!t.text().mid(before.size()).contains(QStringLiteral("王")));

    // Once the bracket closes, the tag is a speaker with a portrait; the first
    // preview is gone, not doubled.
    pos = t.doc.replaceFrom(anchor.blockPos, t.reply(streamPreviewText(QStringLiteral("【李雷】你好\n【王五】来了"))));
    QVERIFY(t.text().startsWith(before));
    QCOMPARE(t.text().count(QStringLiteral("你好")), 1);
    QVERIFY(t.text().contains(QStringLiteral("王五")));
    QVERIFY(t.text().contains(QStringLiteral("来了")));
    bool speakerPicture = false;
    for (const render::PlacedImage &p : render::placedImages(t.view.document()))
        speakerPicture |= p.source == speakerImageSource(QStringLiteral("王五"));
    QVERIFY(speakerPicture);

    // Only the start of a first tag: the preview is removed and nothing replaces it.
    t.doc.replaceFrom(anchor.blockPos, t.reply(streamPreviewText(QStringLiteral("【李"))));
    QCOMPARE(t.text().trimmed(), before.trimmed());
    QCOMPARE(t.text().count(QStringLiteral("有人吗")), 1);

    // The finished reply lands in the same place.
    t.doc.replaceFrom(anchor.blockPos, t.reply(QStringLiteral("【李雷】走吧")));
    QVERIFY(t.text().startsWith(before));
    QVERIFY(t.text().trimmed().endsWith(QStringLiteral("走吧")));
}

void TestTranscriptDocument::streamRowsReadAsTheWholeReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("mainSpeaker");
    QTest::newRow("narration and speakers")
        << QStringLiteral("雨停了。\n【李雷】你好，\n我是说，你好。\n【韩梅梅】走吧\n【旁白】风起了。\n天黑了。") << QString();
    QTest::newRow("two bubbles of one speaker, then an ending")
        << QStringLiteral("【李雷】一\n【李雷】二 & <三>\n【结局】结束了") << QString();
    QTest::newRow("a speaker without a portrait") << QStringLiteral("【】空名\n【无名氏】你是谁") << QString();
    QTest::newRow("untagged, one main speaker") << QStringLiteral("只有一段话，说了很久很久。") << QStringLiteral("玻璃");
    QTest::newRow("narration only") << QStringLiteral("【旁白】一\n【旁白】二\n【死亡】你倒下了") << QString();
}

void TestTranscriptDocument::streamRowsReadAsTheWholeReply()
{
    // The preview drawn row by row, every step, reads exactly as the whole
    // preview put in at once.
    QFETCH(QString, reply);
    QFETCH(QString, mainSpeaker);
    Transcript rows;
    Transcript whole;
    for (Transcript *t : {&rows, &whole}) {
        t->mainSpeaker = mainSpeaker;
        t->portraits.recordSpeakerPortrait(QStringLiteral("李雷"), solidPicture(QColor(200, 40, 40)));
        t->view.document()->setDefaultStyleSheet(chatStyleForTheme(QStringLiteral("starry")));
        t->doc.appendPrelude(Transcript::prelude());
        t->addLine(QStringLiteral("有人吗"));
    }
    const int blockPos = rows.doc.openStream(int(rows.history.size())).blockPos;
    QCOMPARE(whole.doc.openStream(int(whole.history.size())).blockPos, blockPos);
    const auto source = [&rows](const QString &speaker) { return rows.portraits.portraitSrc(speaker); };
    for (qsizetype end = 1; end <= reply.size(); ++end) {
        const QString soFar = streamPreviewText(reply.left(end));
        QCOMPARE(rows.doc.updateStream(blockPos, assistantReplyRows(soFar, mainSpeaker, source)), blockPos);
        whole.doc.replaceFrom(blockPos, whole.reply(soFar));
        QVERIFY2(rows.view.document()->toHtml() == whole.view.document()->toHtml(), qPrintable(soFar));
    }
    QCOMPARE(render::draw(rows.view.document()), render::draw(whole.view.document()));
    // The finished reply lands on the preview and reads the same.
    rows.doc.replaceFrom(blockPos, rows.reply(reply));
    QCOMPARE(rows.view.document()->toHtml(), whole.view.document()->toHtml());
}

void TestTranscriptDocument::streamPreviewAnchorBeyondTheEnd()
{
    Transcript t;
    t.doc.append(0, systemNoteHtml(QStringLiteral("一")));
    const int beyond = t.view.document()->characterCount() + 50;
    t.view.clear();
    const int used = t.doc.replaceFrom(beyond, systemNoteHtml(QStringLiteral("二")));
    QCOMPARE(used, 0);
    QCOMPARE(t.text(), QStringLiteral("二"));

    // Without an anchor the HTML is appended.
    QCOMPARE(t.doc.replaceFrom(-1, systemNoteHtml(QStringLiteral("三"))), -1);
    QCOMPARE(t.text(), QStringLiteral("二\n三"));
}

void TestTranscriptDocument::olderEntriesComeInFrontOfAStreamingReply()
{
    // The reader scrolls back while a reply streams: the older entries come in
    // front, the anchor moves with the blocks, and the finished reply reads
    // as the same story drawn afresh.
    Transcript t;
    t.history = numberedHistory(30);
    t.doc.setWindow({10, 5});
    t.doc.fill();
    QCOMPARE(t.doc.firstEntry(), 20);
    int blockPos = -1;
    t.doc.setPositionListener([&blockPos](const TranscriptDocument::PositionMap &map) { blockPos = map(blockPos); });

    const QString reply = QStringLiteral("【旁白】风起了。\n【李雷】走吧，天快亮了。");
    blockPos = t.doc.openStream(30).blockPos;
    t.doc.updateStream(blockPos, assistantReplyRows(reply.left(12), {}, {}));
    QVERIFY(t.doc.showOlder());
    QCOMPARE(t.doc.firstEntry(), 15);
    QCOMPARE(t.doc.updateStream(blockPos, assistantReplyRows(streamPreviewText(reply.left(18)), {}, {})), blockPos);
    t.doc.replaceFrom(blockPos, t.reply(reply));
    t.history.append({QStringLiteral("assistant"), reply});

    Transcript fresh;
    fresh.history = t.history;
    fresh.doc.setWindow({16, 5});
    fresh.doc.fill();
    QCOMPARE(fresh.doc.firstEntry(), 15);
    QCOMPARE(t.view.document()->toHtml(), fresh.view.document()->toHtml());
}

void TestTranscriptDocument::oldestLeaveAndComeBackWithTheirCards()
{
    using Kind = TranscriptDocument::CardKind;
    Transcript t;
    t.history = numberedHistory(20);
    t.doc.setWindow({6, 4});
    t.doc.fill();
    QCOMPARE(t.doc.firstEntry(), 14);
    t.doc.appendCard(Kind::DayEnd, 20, dayEndHtml(1, QJsonObject()));
    int lineMark = -1;
    t.doc.setPositionListener([&lineMark](const TranscriptDocument::PositionMap &map) { lineMark = map(lineMark); });
    for (int i = 20; i < 34; i += 2) {
        lineMark = t.view.document()->characterCount() - 1;
        t.addLine(QStringLiteral("第%1问").arg(i));
        t.addReply(QStringLiteral("【李雷】第%1答").arg(i + 1));
    }
    // The session grew far past the window: the oldest part, the card with it, left.
    QVERIFY(t.doc.firstEntry() > 20);
    QVERIFY(!t.text().contains(QStringLiteral("第 1 天结束")));
    QVERIFY(!t.text().contains(QStringLiteral("第19答")));
    QCOMPARE(lineMark, t.doc.entryPosition(32));
    int endsShown = 0;
    t.doc.setEndListener([&] {
        ++endsShown;
        lineMark = t.doc.entryPosition(32);
    });

    // Scrolling back, the card comes back where it stood, and the newest part
    // leaves in turn: the document never holds more than a window and a page.
    bool cardSeen = false;
    while (t.doc.showOlder()) {
        QVERIFY(t.doc.endEntry() - t.doc.firstEntry() <= 6 + 4);
        const QString text = t.text();
        if (t.doc.firstEntry() < 20 && t.doc.endEntry() > 20) {
            cardSeen = true;
            QVERIFY(text.indexOf(QStringLiteral("第19答")) < text.indexOf(QStringLiteral("第 1 天结束")));
            QVERIFY(text.indexOf(QStringLiteral("第 1 天结束")) < text.indexOf(QStringLiteral("第20问")));
        }
    }
    QVERIFY(cardSeen);
    QCOMPARE(t.doc.firstEntry(), 0);
    QVERIFY(!t.doc.holdsEnd());
    QCOMPARE(t.doc.endEntry(), 10);
    QCOMPARE(t.doc.entryPosition(32), -1);
    // At the start it reads as those entries drawn at once.
    Transcript start;
    start.history = t.history.mid(0, 10);
    start.doc.setWindow({100, 4});
    start.doc.fill();
    QCOMPARE(t.view.document()->toHtml(), start.view.document()->toHtml());

    // Down again to the end: it reads as the end drawn afresh, and the marks
    // there can be found again, once.
    while (t.doc.showNewer()) {
        QVERIFY(t.doc.endEntry() - t.doc.firstEntry() <= 6 + 4);
    }
    QVERIFY(t.doc.holdsEnd());
    QCOMPARE(endsShown, 1);
    QVERIFY(lineMark > 0);
    QCOMPARE(lineMark, t.doc.entryPosition(32));
    Transcript end;
    end.history = t.history;
    end.doc.setWindow({t.doc.endEntry() - t.doc.firstEntry(), 4});
    end.doc.fill();
    QCOMPARE(end.doc.firstEntry(), t.doc.firstEntry());
    QCOMPARE(t.view.document()->toHtml(), end.view.document()->toHtml());
}

void TestTranscriptDocument::earlierEntriesAreReadWhenReached()
{
    // The history list holds the story's last 20 entries; the 40 before it
    // are read only as the document reaches them, and every index counts
    // from the story's start.
    using Kind = TranscriptDocument::CardKind;
    const QList<ChatMessage> whole = numberedHistory(60);
    Transcript t;
    QList<ChatMessage> stored = whole.mid(0, 40);
    t.history = whole.mid(40);
    QList<int> reads;
    TranscriptDocument::Earlier earlier;
    earlier.entries = [&stored] { return int(stored.size()); };
    earlier.read = [&](int count) {
        reads.append(count);
        const int n = std::min(count, int(stored.size()));
        for (int i = 0; i < n; ++i)
            t.history.prepend(stored.takeLast());
        return n;
    };
    t.doc.setEarlier(earlier);
    t.doc.setWindow({12, 6, 6});
    t.doc.keepCard(Kind::DayEnd, 30, dayEndHtml(1, QJsonObject()));

    t.doc.fill();
    QCOMPARE(t.doc.historySize(), 60);
    QCOMPARE(t.doc.firstEntry(), 54);
    QCOMPARE(t.doc.lastPlayerLine(), 58);
    t.doc.completeWindow();
    QCOMPARE(t.doc.firstEntry(), 48);
    QVERIFY(reads.isEmpty());

    // Back past the list's start: just the entries the page needs are read.
    while (t.doc.firstEntry() > 36)
        QVERIFY(t.doc.showOlder());
    QCOMPARE(reads, QList<int>{4});
    QCOMPARE(t.history.size(), 24);
    QVERIFY(t.text().contains(QStringLiteral("第36问")));

    // At the story's start, what the document holds reads as those entries
    // drawn at once: the opening card, the card at its place.
    while (t.doc.showOlder()) {
    }
    QCOMPARE(t.doc.firstEntry(), 0);
    QVERIFY(stored.isEmpty());
    QCOMPARE(t.history.size(), whole.size());
    QCOMPARE(t.history.first().content, whole.first().content);
    QCOMPARE(t.history.at(39).content, whole.at(39).content);
    Transcript start;
    start.history = whole.mid(0, t.doc.endEntry());
    start.doc.setWindow({100, 6});
    start.doc.fill();
    QCOMPARE(t.view.document()->toHtml(), start.view.document()->toHtml());

    // Scrolling down again passes the card where it stood.
    bool cardSeen = false;
    while (t.doc.showNewer()) {
        const QString text = t.text();
        if (text.contains(QStringLiteral("第 1 天结束"))) {
            cardSeen = true;
            QVERIFY(text.indexOf(QStringLiteral("第29答")) < text.indexOf(QStringLiteral("第 1 天结束")));
            QVERIFY(text.indexOf(QStringLiteral("第 1 天结束")) < text.indexOf(QStringLiteral("第30问")));
        }
    }
    QVERIFY(cardSeen);
    QVERIFY(t.doc.holdsEnd());
    QVERIFY(t.text().trimmed().endsWith(QStringLiteral("第59答")));
}

void TestTranscriptDocument::scrollingTheViewReadsAsDrawnAtOnce()
{
    // Driven by the view's scroll bar, each page comes in a turn of its own,
    // parsed ahead of it, and the far side leaves in another: wherever the
    // reader stops, the document reads as that part drawn at once.
    Transcript t;
    t.history = numberedHistory(80);
    t.doc.setWindow({12, 4, 6});
    // A low view, so a few entries fill more than it shows.
    t.view.resize(660, 150);
    t.view.show();
    t.doc.fill();
    QTRY_COMPARE(t.doc.firstEntry(), 68);
    QScrollBar *bar = t.view.verticalScrollBar();
    const auto drawnAtOnce = [&t](int from, int to) {
        Transcript part;
        part.history = t.history.mid(0, to);
        part.doc.setWindow({to - from, 4});
        part.doc.fill();
        return part.view.document()->toHtml();
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bar->setValue(0);
            QTest::qWait(5);
            return t.doc.firstEntry() <= 20;
        }(),
        10000);
    QTRY_VERIFY(t.doc.endEntry() - t.doc.firstEntry() <= 16);
    QVERIFY(!t.doc.holdsEnd());
    QCOMPARE(t.view.document()->toHtml(), drawnAtOnce(t.doc.firstEntry(), t.doc.endEntry()));

    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bar->setValue(bar->maximum());
            QTest::qWait(5);
            return t.doc.holdsEnd();
        }(),
        10000);
    QTRY_VERIFY(t.doc.endEntry() - t.doc.firstEntry() <= 16);
    QCOMPARE(t.view.document()->toHtml(), drawnAtOnce(t.doc.firstEntry(), 80));

    // The formats the passes left behind pile up; past the window's bound,
    // the part the reader sees is drawn afresh where it stands and the rest
    // follows: the formats go, the reader's line stays put.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            bar->setValue(0);
            QTest::qWait(5);
            return t.doc.firstEntry() <= 30;
        }(),
        10000);
    QTRY_VERIFY(t.doc.endEntry() - t.doc.firstEntry() <= 16);
    bar->setValue(bar->maximum() / 2);
    QTest::qWait(20);
    const qsizetype piledUp = t.view.document()->allFormats().size();
    const QTextBlock topBlock = t.view.cursorForPosition(QPoint(10, 10)).block();
    const QString topText = topBlock.text();
    const int topY = t.view.cursorRect(QTextCursor(topBlock)).top();
    QVERIFY(!topText.isEmpty());
    const QPointer<QTextDocument> piledDocument = t.view.document();
    const QFont font = piledDocument->defaultFont();
    const QString sheet = piledDocument->defaultStyleSheet();
    TranscriptDocument::Window window = t.doc.window();
    window.formats = int(piledUp) / 2;
    t.doc.setWindow(window);
    bar->setValue(bar->value() + 1);
    // The drawing goes into a document of the same settings; the piled-up
    // one is deleted later, in a turn that draws nothing.
    for (int turn = 0; turn < 50 && t.view.document() == piledDocument; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(t.view.document() != piledDocument);
    QVERIFY(piledDocument);
    QCOMPARE(t.view.document()->defaultFont(), font);
    QCOMPARE(t.view.document()->defaultStyleSheet(), sheet);
    for (int turn = 0; turn < 200 && piledDocument; ++turn) {
        const int blocks = t.view.document()->blockCount();
        QCoreApplication::processEvents();
        if (!piledDocument)
            QCOMPARE(t.view.document()->blockCount(), blocks);
    }
    QVERIFY(!piledDocument);
    QTRY_VERIFY(t.view.document()->allFormats().size() < piledUp / 2);
    const QTextBlock sameBlock = t.view.document()->findBlock(t.view.cursorForPosition(QPoint(10, 10)).position());
    QCOMPARE(sameBlock.text(), topText);
    QVERIFY(std::abs(t.view.cursorRect(QTextCursor(sameBlock)).top() - topY) <= 1);
    QTRY_VERIFY(t.doc.endEntry() - t.doc.firstEntry() >= 12);
    QCOMPARE(t.view.document()->toHtml(), drawnAtOnce(t.doc.firstEntry(), t.doc.endEntry()));
}

void TestTranscriptDocument::appendBasics()
{
    Transcript t;
    t.doc.append(0, QString());
    QVERIFY(t.view.document()->isEmpty());
    t.doc.append(0, systemNoteHtml(QStringLiteral("第一条")));
    // The first block goes in without an empty paragraph before it.
    QCOMPARE(t.view.document()->begin().text(), QStringLiteral("第一条"));
    t.doc.append(1, systemNoteHtml(QStringLiteral("第二条")));
    QCOMPARE(t.text(), QStringLiteral("第一条\n第二条"));
    QCOMPARE(t.view.textCursor().position(), t.view.document()->characterCount() - 1);

    // Without a view nothing happens and nothing is kept.
    TranscriptDocument detached;
    detached.appendCard(TranscriptDocument::CardKind::SystemNote, 0, systemNoteHtml(QStringLiteral("x")));
    QVERIFY(detached.cards().isEmpty());
    const QList<ChatMessage> history = {{QStringLiteral("user"), QStringLiteral("hi")}};
    detached.setStory(&history, {});
    detached.rebuild();
    detached.fill();
}

void TestTranscriptDocument::cardsSurviveRebuild()
{
    using Kind = TranscriptDocument::CardKind;
    Transcript t;
    const auto say = [&](const QString &line, const QString &reply) {
        t.addLine(line);
        t.addReply(reply);
    };

    const QJsonObject state{{"chapterGoal", "找到信"}};
    t.doc.appendPrelude(Transcript::prelude());
    say(QStringLiteral("第一句"), QStringLiteral("【李雷】第一答"));
    t.doc.appendCard(Kind::DayEnd, int(t.history.size()), dayEndHtml(1, state));
    say(QStringLiteral("第二句"), QStringLiteral("【李雷】第二答"));
    t.doc.appendCard(Kind::Chapter, int(t.history.size()), chapterCardHtml(1, QStringLiteral("开端"), {}, {}, state));
    t.doc.appendCard(Kind::SystemNote, int(t.history.size()), systemNoteHtml(QStringLiteral("连接断了")));
    t.addLine(QStringLiteral("第三句"));
    t.doc.appendCard(Kind::Completion, int(t.history.size()), completionCardHtml(state, QStringLiteral("阿青"), 2, false));
    t.completion = completionCardHtml(state, QStringLiteral("阿青"), 2, false);
    const QString original = t.text();
    const QString originalHtml = t.view.document()->toHtml();

    const QStringList order = {QStringLiteral("雨夜"),  QStringLiteral("第一句"), QStringLiteral("第一答"),
                               QStringLiteral("第 1 天结束"), QStringLiteral("第二句"), QStringLiteral("第二答"),
                               QStringLiteral("第 1 幕 · 收束"), QStringLiteral("连接断了"), QStringLiteral("第三句"),
                               QStringLiteral("故事完卷")};
    // Drawn afresh, drawn again with nothing changed, and drawn afresh under
    // another style sheet.
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            t.doc.rebuild();
        else
            t.doc.fill();
        if (round == 2) {
            t.styleSheet = QStringLiteral(".narr { color: #aa0000; }");
            t.doc.rebuild();
        }
        const QString text = t.text();
        QCOMPARE(text, original);
        if (round < 2)
            QCOMPARE(t.view.document()->toHtml(), originalHtml);
        qsizetype at = -1;
        for (const QString &segment : order) {
            const qsizetype next = text.indexOf(segment);
            QVERIFY2(next > at, qPrintable(segment));
            QCOMPARE(text.count(segment), 1);
            at = next;
        }
        QCOMPARE(t.view.document()->defaultStyleSheet(), t.styleSheet);
        QCOMPARE(t.view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }

    // A finished story whose card is not kept gets its completion card at the end.
    Transcript opened;
    opened.history = t.history;
    opened.completion = completionCardHtml(QJsonObject(), QStringLiteral("阿青"), 3, true);
    opened.doc.fill();
    QVERIFY(opened.text().endsWith(QStringLiteral("点左上角「+ 新故事」可以重新开始。")));
    QVERIFY(opened.text().indexOf(QStringLiteral("故事在此终止")) > opened.text().indexOf(QStringLiteral("第三句")));
}

void TestTranscriptDocument::rebuildShowsPortraitsLearnedLater()
{
    Transcript t;
    t.history = {{QStringLiteral("user"), QStringLiteral("你好")}, {QStringLiteral("assistant"), QStringLiteral("【李雷】嗯")}};
    t.doc.fill();
    const auto sources = [&t] {
        QStringList out;
        for (const render::PlacedImage &p : render::placedImages(t.view.document()))
            out.append(p.source);
        return out;
    };
    QVERIFY(sources().contains(t.portraits.portraitSrc(QStringLiteral("李雷"))));
    QVERIFY(sources().first().startsWith(QStringLiteral("qrc:/assets/portraits/")));

    const QColor color(40, 200, 90);
    t.portraits.recordSpeakerPortrait(QStringLiteral("李雷"), solidPicture(color));
    t.doc.rebuild();
    QCOMPARE(sources(), QStringList{speakerImageSource(QStringLiteral("李雷"))});
    const QImage image = render::draw(t.view.document());
    const QColor center = render::averageAround(image, render::placedImages(t.view.document()).first().rect.center(), 10);
    QVERIFY(render::colorDistance(center, color) < 30);
}

void TestTranscriptDocument::rebuildRestylesEveryBlock()
{
    Transcript t;
    t.history = {{QStringLiteral("assistant"), QStringLiteral("雨停了。")}};
    const auto narrationColor = [&t] {
        for (QTextBlock block = t.view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() == QStringLiteral("雨停了。"))
                return block.begin().fragment().charFormat().foreground().color();
        }
        return QColor();
    };
    for (const QColor &color : {QColor(200, 0, 0), QColor(0, 150, 0), QColor(200, 0, 0)}) {
        t.styleSheet = QStringLiteral(".narr { color: %1; }").arg(color.name());
        t.doc.rebuild();
        QCOMPARE(narrationColor(), color);
    }
}

void TestTranscriptDocument::rewindDropsCardsOfUndoneTurns()
{
    using Kind = TranscriptDocument::CardKind;
    Transcript t;
    t.history = {{QStringLiteral("user"), QStringLiteral("第一句")}, {QStringLiteral("assistant"), QStringLiteral("第一答")}};
    t.doc.fill();
    t.doc.appendCard(Kind::DayEnd, 2, dayEndHtml(1, QJsonObject()));
    const int rewindPos = t.view.document()->characterCount() - 1;
    QCOMPARE(t.doc.entryPosition(2), rewindPos);
    t.addLine(QStringLiteral("第二句"));
    t.addReply(QStringLiteral("第二答"));
    t.doc.appendCard(Kind::Chapter, 4, chapterCardHtml(1, QString(), {}, {}, QJsonObject()));

    t.doc.rewindTo(rewindPos, 2);
    t.history.resize(2);
    QVERIFY(!t.text().contains(QStringLiteral("第二句")));
    QCOMPARE(t.doc.cards().size(), 1);

    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            t.doc.rebuild();
        else
            t.doc.fill();
        QVERIFY(t.text().contains(QStringLiteral("第 1 天结束")));
        QVERIFY(!t.text().contains(QStringLiteral("收束")));
        QVERIFY(!t.text().contains(QStringLiteral("第二")));
    }
}

void TestTranscriptDocument::narrationAndCardsStayCentred()
{
    // Each way a block gets in: appended, as a card, as a stream preview and
    // its final reply, and drawn again by a rebuild.
    using Kind = TranscriptDocument::CardKind;
    Transcript t;
    t.doc.appendPrelude(Transcript::prelude());
    t.addReply(QStringLiteral("雨停了。"));
    t.addLine(QStringLiteral("走吧"));
    t.doc.appendCard(Kind::DayEnd, 2, dayEndHtml(1, QJsonObject()));
    const TranscriptDocument::StreamAnchor anchor = t.doc.openStream(int(t.history.size()));
    t.doc.updateStream(anchor.blockPos, assistantReplyRows(QStringLiteral("风起了。"), {}, {}));
    t.doc.replaceFrom(anchor.blockPos, t.reply(QStringLiteral("风起了。\n【旁白】天黑了。")));
    t.history.append({QStringLiteral("assistant"), QStringLiteral("风起了。\n【旁白】天黑了。")});
    t.doc.appendCard(Kind::Completion, 3, completionCardHtml(QJsonObject(), QStringLiteral("阿青"), 1, false));

    const auto alignmentOf = [&t](const QString &text) {
        for (QTextBlock block = t.view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.text().startsWith(text))
                return block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        }
        return Qt::Alignment();
    };
    for (int round = 0; round < 2; ++round) {
        for (const QString &centred : {QStringLiteral("雨停了。"), QStringLiteral("第 1 天结束"), QStringLiteral("风起了。"),
                                       QStringLiteral("天黑了。"), QStringLiteral("— 故事完卷"),
                                       QStringLiteral("这一局到这里结束")})
            QVERIFY2(alignmentOf(centred) == Qt::AlignHCenter, qPrintable(centred));
        QVERIFY(alignmentOf(QStringLiteral("雨夜")) != Qt::AlignHCenter);  // the opening card
        t.doc.fill();
    }
}

LOOMERY_TEST_MAIN(TestTranscriptDocument)
#include "tst_transcriptdocument.moc"
