#include "app/mainwindow.h"
#include "app/modal.h"
#include "fakes/fakecommunityservice.h"
#include "support/testenv.h"

#include "transcriptrender.h"

#include "story/presentation/dossierpanel.h"
#include "story/presentation/storyportraits.h"
#include "theme/themepalette.h"
#include "theme/themestyle.h"
#include "ui/avatars.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTimerEvent>

#include <memory>

namespace {

ChatMessage user(const QString &text)
{
    return ChatMessage{QStringLiteral("user"), text};
}

ChatMessage narrator(const QString &text)
{
    return ChatMessage{QStringLiteral("assistant"), text};
}

QJsonObject dossier(const QString &name, const QString &gender, const QString &appearance)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("gender"), gender},
                       {QStringLiteral("appearance"), appearance},
                       {QStringLiteral("affinity"), 40}};
}

// The speakers of the played story: names with spaces, a slash, and two that
// differ only by letter case.
const QStringList kSpeakers = {QStringLiteral("Mary Ann"), QStringLiteral("a/b"), QStringLiteral("LiLei"),
                               QStringLiteral("lilei")};

QJsonObject playedState()
{
    QJsonArray dossiers;
    dossiers.append(dossier(kSpeakers[0], QStringLiteral("女"), QStringLiteral("银发，斗篷")));
    dossiers.append(dossier(kSpeakers[1], QStringLiteral("男"), QStringLiteral("黑色短发，大衣")));
    dossiers.append(dossier(kSpeakers[2], QStringLiteral("男"), QStringLiteral("金发，铠甲")));
    dossiers.append(dossier(kSpeakers[3], QStringLiteral("男"), QStringLiteral("白发苍苍，长袍")));
    return QJsonObject{
        {QStringLiteral("scene"), QStringLiteral("雨夜的旧书店")},
        {QStringLiteral("mood"), QStringLiteral("安静")},
        {QStringLiteral("chapter"), QStringLiteral("第一幕 · 雨夜")},
        {QStringLiteral("chapterGoal"), QStringLiteral("弄清门外的人是谁")},
        {QStringLiteral("progress"), 35},
        {QStringLiteral("main"), QStringLiteral("找到失踪的朋友")},
        {QStringLiteral("events"), QJsonArray{QStringLiteral("有人敲门")}},
        {QStringLiteral("characters"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), kSpeakers[0]}, {QStringLiteral("detail"), QStringLiteral("站在门口")}}}},
        {QStringLiteral("dossiers"), dossiers},
    };
}

QList<ChatMessage> playedHistory()
{
    return {
        narrator(QStringLiteral("【旁白】雨水顺着书店的招牌往下淌。\n【Mary Ann】这么晚了，还来买书？")),
        user(QStringLiteral("我来躲雨（收起伞/她是谁）")),
        narrator(QStringLiteral("【a/b】先进来吧。\n【LiLei】外面冷。\n【lilei】别站在门口。")),
        user(QStringLiteral("谢谢")),
        narrator(QStringLiteral("【旁白】灯晃了一下。")),
    };
}

// Answers every modal request with nothing.
void silenceModals()
{
    modal::setResponder([](const modal::Request &) { return modal::Answer(); });
}

// How a 92-pixel circular portrait of the picture looks once the document
// draws it into 46 pixels.
QImage expectedPortrait(const QString &path)
{
    QImage canvas(46, 46, QImage::Format_ARGB32);
    canvas.fill(render::kPaper);
    QPainter painter(&canvas);
    painter.drawImage(canvas.rect(), circularImage(QImage(path), 92));
    painter.end();
    return canvas;
}

// Mean colour distance between the image's pixels inside the rectangle's
// inscribed circle (a little inside its edge) and the reference.
int meanDistance(const QImage &image, const QRect &rect, const QImage &reference)
{
    long total = 0;
    long n = 0;
    const QPointF centre(rect.width() / 2.0, rect.height() / 2.0);
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            if (QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() > rect.width() / 2.0 - 4)
                continue;
            total += render::colorDistance(image.pixelColor(rect.topLeft() + QPoint(x, y)), reference.pixelColor(x, y));
            ++n;
        }
    }
    return n ? int(total / n) : 1000;
}

QImage crop(const QImage &image, const QRect &rect)
{
    QImage out(rect.size(), QImage::Format_ARGB32);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            out.setPixelColor(x, y, image.pixelColor(rect.topLeft() + QPoint(x, y)));
    return out;
}

QString transcriptText(const MainWindow &w)
{
    return w.m_chatView->document()->toPlainText();
}

}  // namespace

class TestGamePageWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsEmptyAndWired();
    void playedStoryShowsRoundDistinctPortraits();
    void streamPreviewReplacesOnlyTheReply();
    void rebuildWaitsForTheStreamingReply();
    void rebuildAfterLeavingTheStoryIsDropped();
    void cardsSurviveRebuilds();
    void cardsOfUndoneTurnsAndOfEarlierStoriesStayGone();
    void rebuildKeepsTheRewindMarkOnTheLastLine();
    void worldGateCoversAndReleases();
    void safetyTimerClosesTheGate();
    void avatarGateSettlesAtOnce();
    void panelsFromAState();
    void playerPortraitIsChosenAgainForANewStory();
    void generatedAvatarIsRecordedOnce();
    void modelTextShowsLiterally();

private:
    // A window on the game page with the played story drawn.
    void play(MainWindow &w);

    FakeCommunityService *m_service = nullptr;
};

void TestGamePageWindow::init()
{
    testenv::clearSettings();
    m_service = new FakeCommunityService;
    QVERIFY(m_service->listen());
    qputenv("QUILLHOLLOW_COMMUNITY_URL", m_service->baseUrl().toUtf8());
    silenceModals();
    g_playerPortrait.clear();
    g_selfAvatarReady = false;
}

void TestGamePageWindow::cleanup()
{
    modal::setResponder({});
    delete m_service;
    m_service = nullptr;
    qunsetenv("QUILLHOLLOW_COMMUNITY_URL");
    g_playerPortrait.clear();
    g_selfAvatarReady = false;
}

void TestGamePageWindow::play(MainWindow &w)
{
    w.resize(1180, 820);
    w.show();
    w.m_ui->stack->setCurrentWidget(w.m_gamePage);
    w.m_sessionId = 7;
    w.m_playerName = QStringLiteral("阿青");
    w.m_gender = QStringLiteral("女");
    w.m_persona = QStringLiteral("旧书店的夜班店员");
    w.m_world = QStringLiteral("下雨的老城区");
    w.m_goal = QStringLiteral("找到失踪的朋友");
    w.m_storyTitle = QStringLiteral("雨夜书店");
    w.m_preset = QStringLiteral("custom");
    w.m_storyState = playedState();
    w.m_history = playedHistory();
    w.m_chatView->clear();
    w.preparePlayerPortrait();
    w.renderStatePanel();
    w.rebuildChatWithPortraits();
    QCoreApplication::processEvents();
}

void TestGamePageWindow::startsEmptyAndWired()
{
    MainWindow w;
    QCOMPARE(w.m_ui->stack->widget(2), w.m_gamePage);
    QVERIFY(w.m_chatHeader->text().isEmpty());
    QVERIFY(!w.m_rewindButton->isEnabled());
    QVERIFY(!w.m_loadOverlay->isVisible());
    QVERIFY(w.m_stateView->toPlainText().startsWith(QStringLiteral("故事刚刚开始。")));
    QCOMPARE(w.m_inputEdit->objectName(), QStringLiteral("inputEdit"));
    QVERIFY(w.m_inputEdit->tabChangesFocus());
    QCOMPARE(w.m_inputEdit->height(), 76);
    // The left pane already holds the player's card.
    QVERIFY(w.m_dossierPane->findChild<QLabel *>(QStringLiteral("playerName")));

    // Links in the two browsers go nowhere.
    QVERIFY(!w.m_chatView->openLinks() && !w.m_chatView->openExternalLinks());
    QVERIFY(!w.m_stateView->openLinks() && !w.m_stateView->openExternalLinks());

    // The home button leaves the game page.
    w.m_ui->stack->setCurrentWidget(w.m_gamePage);
    w.m_homeButton->click();
    QCOMPARE(w.m_ui->stack->currentWidget(), w.m_startPage);
}

void TestGamePageWindow::playedStoryShowsRoundDistinctPortraits()
{
    MainWindow w;
    play(w);

    // Every speaker and the player got a picture of their own.
    QSet<QString> pictures;
    for (const QString &name : kSpeakers + QStringList{kPlayerPortraitKey}) {
        QVERIFY2(w.m_speakerPortraits.contains(name), qPrintable(name));
        pictures.insert(w.m_speakerPortraits.value(name));
    }
    QCOMPARE(pictures.size(), kSpeakers.size() + 1);
    QCOMPARE(g_playerPortrait, QStringLiteral("portrait:__player__"));

    const QTextDocument *document = w.m_chatView->document();
    const QImage image = render::draw(document);
    const QList<render::PlacedImage> placed = render::placedImages(document);

    QHash<QString, QString> pathBySource;
    for (const QString &name : kSpeakers + QStringList{kPlayerPortraitKey})
        pathBySource.insert(speakerImageSource(name), w.m_speakerPortraits.value(name));

    QHash<QString, QImage> drawn;
    for (const render::PlacedImage &p : placed) {
        QVERIFY2(pathBySource.contains(p.source), qPrintable(p.source));
        QCOMPARE(p.rect.size(), QSize(46, 46));
        // Resolved: the drawn portrait is the speaker's own picture.
        const int distance = meanDistance(image, p.rect, expectedPortrait(pathBySource.value(p.source)));
        QVERIFY2(distance < 40, qPrintable(QStringLiteral("%1 is %2 away").arg(p.source).arg(distance)));
        // Round: the corners of the square stay unpainted.
        for (const QPoint &corner : {p.rect.topLeft() + QPoint(2, 2), p.rect.topRight() + QPoint(-2, 2),
                                     p.rect.bottomLeft() + QPoint(2, -2), p.rect.bottomRight() + QPoint(-2, -2)})
            QCOMPARE(image.pixelColor(corner), render::kPaper);
        drawn.insert(p.source, crop(image, p.rect));
    }
    // Each speaker once, the player twice (two lines).
    QCOMPARE(placed.size(), kSpeakers.size() + 2);
    QCOMPARE(drawn.size(), kSpeakers.size() + 1);

    // Distinct speakers look distinct, the two that differ by letter case too.
    const QStringList sources = drawn.keys();
    for (int i = 0; i < sources.size(); ++i) {
        for (int j = i + 1; j < sources.size(); ++j) {
            const int distance = meanDistance(drawn.value(sources[i]), QRect(0, 0, 46, 46), drawn.value(sources[j]));
            QVERIFY2(distance > 60, qPrintable(sources[i] + QStringLiteral(" ~ ") + sources[j]));
        }
    }

    // The novel reads in order: prelude, narration, speech, the player's line.
    const QString text = transcriptText(w);
    QVERIFY(text.startsWith(QStringLiteral("雨夜书店")));
    const qsizetype rain = text.indexOf(QStringLiteral("雨水顺着书店的招牌往下淌。"));
    const qsizetype line = text.indexOf(QStringLiteral("我来躲雨"));
    const qsizetype lamp = text.indexOf(QStringLiteral("灯晃了一下。"));
    QVERIFY(rain > 0 && line > rain && lamp > line);
    QVERIFY(text.contains(QStringLiteral("她是谁")));
    QVERIFY(!text.contains(QStringLiteral("【")));

    // A picture of the page as the player sees it, when one is asked for.
    const QByteArray shot = qgetenv("LOOMERY_GAMEPAGE_SHOT");
    if (!shot.isEmpty()) {
        const QString theme = QString::fromLocal8Bit(qgetenv("LOOMERY_GAMEPAGE_THEME"));
        if (!theme.isEmpty())
            w.m_theme = normalizeThemeId(theme);
        installThemeStyle(qApp, w.m_theme);
        QFont font(QStringLiteral("Microsoft YaHei"));
        font.setPixelSize(14);
        QApplication::setFont(font);
        w.m_storyState.insert(QStringLiteral("hints"), QJsonArray{QStringLiteral("问她的名字")});
        w.appendDayEndNote(1);
        w.appendChapterCard(1, QStringLiteral("雨夜"), QStringLiteral("弄清门外的人是谁"), {QStringLiteral("有人敲门")});
        w.rebuildChatWithPortraits();
        w.renderStatePanel();
        w.updateHeader();
        QTest::qWait(600);  // the dossier cards have all appeared
        QVERIFY(w.grab().save(QString::fromLocal8Bit(shot)));
        // And under the world gate.
        w.beginWorldGate();
        QTest::qWait(100);
        QVERIFY(w.grab().save(QString::fromLocal8Bit(shot).replace(QStringLiteral(".png"), QStringLiteral("-gate.png"))));
        w.endWorldGate();
    }
}

void TestGamePageWindow::streamPreviewReplacesOnlyTheReply()
{
    MainWindow w;
    play(w);
    const QString before = transcriptText(w);

    w.beginAssistantStream();
    QVERIFY(w.m_replyBlockPos > w.m_replyInsertPos);
    QCOMPARE(w.m_replyInsertPos, w.m_chatView->document()->characterCount() - 2);

    // A speaker tag still being written does not show.
    w.m_streamText = QStringLiteral("【Mary Ann】你终于来了\n【Li");
    w.renderStreamPreview();
    QString text = transcriptText(w);
    QVERIFY(text.startsWith(before));
    QVERIFY(text.contains(QStringLiteral("你终于来了")));
    QVERIFY(!text.contains(QStringLiteral("【")));
    QVERIFY(!text.mid(before.size()).contains(QStringLiteral("Li")));

    // The next preview replaces the first instead of adding to it.
    w.m_streamText += QStringLiteral("Lei】走吧");
    w.renderStreamPreview();
    text = transcriptText(w);
    QVERIFY(text.startsWith(before));
    QCOMPARE(text.count(QStringLiteral("你终于来了")), 1);
    QVERIFY(text.contains(QStringLiteral("走吧")));
    bool speakerPicture = false;
    for (const render::PlacedImage &p : render::placedImages(w.m_chatView->document()))
        speakerPicture |= p.source == speakerImageSource(QStringLiteral("LiLei"));
    QVERIFY(speakerPicture);

    // Only the start of a first tag: the stream area is emptied.
    w.m_streamText = QStringLiteral("【Ma");
    w.renderStreamPreview();
    QCOMPARE(transcriptText(w).trimmed(), before.trimmed());

    // The finished reply lands in the same place.
    w.replaceStreamPreview(w.renderAssistantHtml(QStringLiteral("【旁白】门关上了。")));
    text = transcriptText(w);
    QVERIFY(text.startsWith(before));
    QVERIFY(text.trimmed().endsWith(QStringLiteral("门关上了。")));

    // Without an anchor nothing streams.
    w.m_replyBlockPos = -1;
    w.m_streamText = QStringLiteral("【旁白】不该出现");
    w.renderStreamPreview();
    QVERIFY(!transcriptText(w).contains(QStringLiteral("不该出现")));
}

void TestGamePageWindow::rebuildWaitsForTheStreamingReply()
{
    MainWindow w;
    play(w);
    // A block that is not part of the history: a rebuild drops it.
    const QString marker = QStringLiteral("还没重画");
    w.appendHtml(QStringLiteral("<p>%1</p>").arg(marker));

    w.m_busy = true;
    w.rebuildChatWithPortraits();
    w.scheduleChatRebuild();
    QTest::qWait(50);
    QVERIFY(transcriptText(w).contains(marker));

    // The reply finishes; the waiting rebuild runs 1.2 s after it was asked.
    w.m_busy = false;
    QTest::qWait(900);
    QVERIFY(transcriptText(w).contains(marker));
    QTRY_VERIFY_WITH_TIMEOUT(!transcriptText(w).contains(marker), 1500);
    QVERIFY(!w.m_chatRebuildWaiting);
    QVERIFY(transcriptText(w).contains(QStringLiteral("灯晃了一下。")));

    // Requests before the event loop turns are one rebuild.
    w.appendHtml(QStringLiteral("<p>%1</p>").arg(marker));
    for (int i = 0; i < 3; ++i)
        w.scheduleChatRebuild();
    QVERIFY(w.m_chatRebuildPending);
    QTRY_VERIFY(!transcriptText(w).contains(marker));
    QVERIFY(!w.m_chatRebuildPending);
}

void TestGamePageWindow::rebuildAfterLeavingTheStoryIsDropped()
{
    MainWindow w;
    play(w);
    const QString marker = QStringLiteral("离开时的样子");
    w.appendHtml(QStringLiteral("<p>%1</p>").arg(marker));
    w.m_busy = true;
    w.rebuildChatWithPortraits();
    w.goHome();
    QVERIFY(!w.m_busy);
    QTest::qWait(1500);
    QVERIFY(!w.m_chatRebuildWaiting);
    QVERIFY(transcriptText(w).contains(marker));
}

void TestGamePageWindow::cardsSurviveRebuilds()
{
    MainWindow w;
    play(w);
    // Cards at their places: after the first exchange, and at the end.
    w.m_history = playedHistory().mid(0, 3);
    w.rebuildChatWithPortraits();
    w.appendSystemNote(QStringLiteral("旁白走神了"));
    w.appendDayEndNote(1);
    w.appendChapterCard(1, QStringLiteral("雨夜"), QStringLiteral("弄清门外的人是谁"),
                        {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四")});
    w.m_history.append(playedHistory().mid(3));
    w.appendPlayerLine(w.m_history.at(3).content);
    w.appendHtml(w.renderAssistantHtml(w.m_history.at(4).content));
    w.m_storyFinished = true;
    w.appendCompletionNote();
    // After the prelude (which now says the story is finished) the rebuilt
    // transcript is the one drawn turn by turn.
    const auto afterPrelude = [](const QString &text) { return text.mid(text.indexOf(QStringLiteral("雨水"))); };
    const QString drawn = afterPrelude(transcriptText(w));

    for (const QString &theme : {QStringLiteral("starry"), QStringLiteral("mist")}) {
        w.m_theme = theme;
        w.rebuildChatWithPortraits();
        const QString text = transcriptText(w);
        QCOMPARE(afterPrelude(text), drawn);
        QVERIFY(text.contains(QStringLiteral("这一局已经完卷。")));
        QCOMPARE(text.count(QStringLiteral("第 1 天结束")), 1);
        QCOMPARE(text.count(QStringLiteral("第 1 幕 · 收束")), 1);
        QCOMPARE(text.count(QStringLiteral("故事完卷")), 1);
        QVERIFY(text.contains(QStringLiteral("留下的：二；三；四")));
        QVERIFY(text.indexOf(QStringLiteral("旁白走神了")) > text.indexOf(QStringLiteral("别站在门口。")));
        QVERIFY(text.indexOf(QStringLiteral("旁白走神了")) < text.indexOf(QStringLiteral("谢谢")));
        QVERIFY(text.indexOf(QStringLiteral("故事完卷")) > text.indexOf(QStringLiteral("灯晃了一下。")));
    }
}

void TestGamePageWindow::cardsOfUndoneTurnsAndOfEarlierStoriesStayGone()
{
    MainWindow w;
    play(w);
    // A card after the last reply, then that turn is taken back and played
    // again: the card of the undone turn does not come back.
    w.appendDayEndNote(1);
    w.m_history = playedHistory().mid(0, 3);
    w.appendPlayerLine(QStringLiteral("换个说法"));
    w.m_history.append(user(QStringLiteral("换个说法")));
    w.m_history.append(narrator(QStringLiteral("【旁白】她笑了。")));
    w.rebuildChatWithPortraits();
    QVERIFY(!transcriptText(w).contains(QStringLiteral("第 1 天结束")));
    QVERIFY(transcriptText(w).contains(QStringLiteral("她笑了。")));

    // Another story: its transcript holds none of the earlier story's cards.
    w.appendSystemNote(QStringLiteral("上一局的便条"));
    w.beginNewStoryGeneration();
    w.m_chatView->clear();
    w.m_history = {narrator(QStringLiteral("【旁白】新的开场。"))};
    w.appendPrelude();
    w.appendHtml(w.renderAssistantHtml(w.m_history.first().content));
    w.rebuildChatWithPortraits();
    QVERIFY(!transcriptText(w).contains(QStringLiteral("上一局的便条")));
    QVERIFY(transcriptText(w).contains(QStringLiteral("新的开场。")));
}

void TestGamePageWindow::rebuildKeepsTheRewindMarkOnTheLastLine()
{
    MainWindow w;
    play(w);
    // Drawn turn by turn the way a story is played, before the player's
    // portrait was known: the player's lines carry initials cells.
    g_playerPortrait.clear();
    w.m_speakerPortraits.remove(kPlayerPortraitKey);
    w.m_chatView->clear();
    w.m_history.clear();
    w.appendPrelude();
    const QList<ChatMessage> turns = playedHistory().mid(0, 4);
    for (const ChatMessage &m : turns) {
        if (m.role == QStringLiteral("user")) {
            w.m_rewindPos = w.m_chatView->document()->characterCount() - 1;
            w.appendPlayerLine(m.content);
        } else {
            w.beginAssistantStream();
            w.replaceStreamPreview(w.renderAssistantHtml(m.content));
            w.m_replyBlockPos = -1;
        }
        w.m_history.append(m);
    }
    const int markBefore = w.m_rewindPos;

    // The player's portrait arrives and the transcript is drawn again.
    w.preparePlayerPortrait();
    w.rebuildChatWithPortraits();
    QVERIFY(w.m_rewindPos != markBefore);

    // Cutting at the mark takes exactly the last line back.
    QTextCursor cursor(w.m_chatView->document());
    cursor.setPosition(w.m_rewindPos);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    const QString cut = cursor.selection().toPlainText();
    QVERIFY2(cut.contains(QStringLiteral("谢谢")), qPrintable(cut));
    QVERIFY2(!cut.contains(QStringLiteral("别站在门口。")), qPrintable(cut));
}

void TestGamePageWindow::worldGateCoversAndReleases()
{
    MainWindow w;
    w.resize(1000, 700);
    w.show();
    w.m_ui->stack->setCurrentWidget(w.m_gamePage);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.updateSendState();
    QVERIFY(w.m_inputEdit->isEnabled());

    w.beginWorldGate();
    QVERIFY(w.m_gateShown && w.m_worldPending);
    QVERIFY(w.m_loadOverlay->isVisible());
    QCOMPARE(w.m_loadOverlay->geometry(), QRect(QPoint(0, 0), w.m_gamePage->size()));
    QCOMPARE(w.m_loadTitle->text(), QStringLiteral("正在生成世界"));
    QCOMPARE(w.m_loadSub->text(), QStringLiteral("人物、关系与头像正在落定，请稍候"));
    QCOMPARE(w.m_loadProgress->maximum(), 0);  // busy
    QVERIFY(!w.m_inputEdit->isEnabled());
    QVERIFY(!w.m_sendButton->isEnabled());
    QVERIFY(w.m_gateTimerId > 0);

    // Opened again while open: still one limit.
    w.beginWorldGate();
    QVERIFY(w.m_gateTimerId > 0);
    QVERIFY(w.m_gateShown && w.m_loadOverlay->isVisible());

    // The window grows: the overlay still covers the page.
    w.resize(1100, 780);
    QTRY_COMPARE(w.m_loadOverlay->geometry(), QRect(QPoint(0, 0), w.m_gamePage->size()));

    w.endWorldGate();
    QVERIFY(!w.m_gateShown && !w.m_worldPending);
    QCOMPARE(w.m_gateTimerId, 0);
    QVERIFY(!w.m_loadOverlay->isVisible());
    QVERIFY(w.m_inputEdit->isEnabled());
    QTRY_VERIFY(w.m_inputEdit->hasFocus());

    // Ending a closed gate changes nothing.
    w.m_sendButton->setFocus();
    w.endWorldGate();
    QVERIFY(w.m_sendButton->hasFocus());
    QVERIFY(!w.m_loadOverlay->isVisible());

    // A finished story's gate closes without taking the focus.
    w.m_storyFinished = true;
    w.beginWorldGate();
    w.m_homeButton->setFocus();
    w.endWorldGate();
    QVERIFY(w.m_homeButton->hasFocus());
}

void TestGamePageWindow::safetyTimerClosesTheGate()
{
    MainWindow w;
    w.show();
    w.m_ui->stack->setCurrentWidget(w.m_gamePage);
    w.beginWorldGate();
    QVERIFY(w.m_loadOverlay->isVisible());

    // Another timer of the window leaves the gate alone.
    QTimerEvent other(w.m_gateTimerId + 1000);
    QCoreApplication::sendEvent(&w, &other);
    QVERIFY(w.m_gateShown && w.m_loadOverlay->isVisible());

    // The limit fires.
    QTimerEvent limit(w.m_gateTimerId);
    QCoreApplication::sendEvent(&w, &limit);
    QVERIFY(!w.m_gateShown && !w.m_worldPending && !w.m_avatarPending);
    QCOMPARE(w.m_gateTimerId, 0);
    QVERIFY(!w.m_loadOverlay->isVisible());
    QVERIFY(w.m_inputEdit->isEnabled());
}

void TestGamePageWindow::avatarGateSettlesAtOnce()
{
    MainWindow w;
    w.show();
    w.m_ui->stack->setCurrentWidget(w.m_gamePage);

    // The first state of a new story: the dossier portraits count as jobs, all
    // done by the time the panel is drawn.
    w.m_portraitJobsQueued = 0;
    w.m_portraitJobsDone = 0;
    w.m_storyState = playedState();
    w.renderStatePanel();
    QCOMPARE(w.m_portraitJobsQueued, kSpeakers.size() + 1);
    QCOMPARE(w.m_portraitJobsDone, w.m_portraitJobsQueued);

    // With the world gate open, the portrait gate leaves it to its own end.
    w.beginWorldGate();
    w.beginAvatarGate();
    QVERIFY(!w.m_avatarPending);
    QVERIFY(w.m_gateShown && w.m_worldPending && w.m_loadOverlay->isVisible());
    w.endWorldGate();
    QVERIFY(!w.m_gateShown && !w.m_loadOverlay->isVisible());
    QCOMPARE(w.m_gateTimerId, 0);

    // Alone, it never shows.
    w.beginAvatarGate();
    QVERIFY(!w.m_avatarPending && !w.m_gateShown && !w.m_loadOverlay->isVisible());
}

void TestGamePageWindow::panelsFromAState()
{
    MainWindow w;
    play(w);
    w.m_stateInFlight = true;
    w.m_day = 2;
    w.m_clock = 21 * 60 + 5;
    w.renderStatePanel();

    const QString panel = w.m_stateView->toPlainText();
    QVERIFY(panel.startsWith(QStringLiteral("旁白正在把这一轮收进故事里……")));
    for (const QString &expected : {QStringLiteral("第 2 天 · 晚上 21:05"), QStringLiteral("第一幕 · 雨夜"),
                                    QStringLiteral("本幕进度 35 / 100"), QStringLiteral("雨夜的旧书店"),
                                    QStringLiteral("在场"), QStringLiteral("站在门口"), QStringLiteral("· 有人敲门"),
                                    QStringLiteral("你放不下的事")})
        QVERIFY2(panel.contains(expected), qPrintable(expected));

    // The dossier column: the player and one card per character, revealed
    // from the top.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    for (QLabel *label : w.m_dossierPane->findChildren<QLabel *>(QStringLiteral("commAuthor")))
        names.append(label->text());
    QCOMPARE(names, kSpeakers);
    QCOMPARE(w.m_dossierPane->findChild<QLabel *>(QStringLiteral("playerName"))->text(), QStringLiteral("阿青"));
    QTRY_COMPARE(w.m_dossierPane->pendingReveals(), 0);

    // The same pictures again: no rebuild is asked for.
    w.m_chatRebuildPending = false;
    w.renderStatePanel();
    QVERIFY(!w.m_chatRebuildPending);

    // The header line follows the story.
    w.updateHeader();
    QCOMPARE(w.m_chatHeader->text(), QStringLiteral("雨夜书店        第 2 天 · 晚上 21:05"));
    w.m_storyFinished = true;
    w.m_storyDead = true;
    w.updateHeader();
    QVERIFY(w.m_chatHeader->text().endsWith(QStringLiteral(" · 终")));
}

void TestGamePageWindow::playerPortraitIsChosenAgainForANewStory()
{
    MainWindow w;
    play(w);
    const QString first = w.m_speakerPortraits.value(kPlayerPortraitKey);
    QVERIFY(!first.isEmpty());

    // Another story: the maps are emptied but the source is left as it was.
    w.m_speakerPortraits.clear();
    w.m_storyPortraits.clear();
    w.m_sessionId = 8;
    w.m_gender = QStringLiteral("男");
    w.preparePlayerPortrait();
    QCOMPARE(g_playerPortrait, QStringLiteral("portrait:__player__"));
    const QString second = w.m_speakerPortraits.value(kPlayerPortraitKey);
    QVERIFY(second.startsWith(QStringLiteral(":/assets/portraits/m")));

    // Within one story it is chosen once.
    w.m_gender = QStringLiteral("女");
    w.preparePlayerPortrait();
    QCOMPARE(w.m_speakerPortraits.value(kPlayerPortraitKey), second);
}

void TestGamePageWindow::generatedAvatarIsRecordedOnce()
{
    MainWindow w;
    QCoreApplication::processEvents();
    w.m_speakerPortraits.clear();
    g_playerPortrait.clear();
    QLabel label(QStringLiteral("阿"));
    const QString f03 = QStringLiteral(":/assets/portraits/f03.jpg");
    const QString f04 = QStringLiteral(":/assets/portraits/f04.jpg");

    // The player's card: recorded under the player's key, one rebuild asked.
    w.loadGeneratedAvatar(QStringLiteral("阿青|女|邮差"), f03, &label, 48, true);
    QCOMPARE(w.m_speakerPortraits.value(kPlayerPortraitKey), f03);
    QCOMPARE(g_playerPortrait, QStringLiteral("portrait:__player__"));
    QVERIFY(!label.pixmap().isNull());
    QVERIFY(w.m_chatRebuildPending);
    QTRY_VERIFY(!w.m_chatRebuildPending);

    // The same picture again asks for nothing; another one does.
    w.loadGeneratedAvatar(QStringLiteral("阿青|女|邮差"), f03, &label, 48, true);
    QVERIFY(!w.m_chatRebuildPending);
    w.loadGeneratedAvatar(QStringLiteral("林晚|女|"), f04, &label, 48, false);
    QCOMPARE(w.m_speakerPortraits.value(QStringLiteral("林晚")), f04);
    QVERIFY(w.m_chatRebuildPending);

    // No name before the "|": the picture shows, nothing is recorded.
    const int recorded = int(w.m_speakerPortraits.size());
    QLabel other(QStringLiteral("?"));
    w.loadGeneratedAvatar(QStringLiteral("|男|"), f04, &other, 48, false);
    QVERIFY(!other.pixmap().isNull());
    QCOMPARE(w.m_speakerPortraits.size(), recorded);
}

void TestGamePageWindow::modelTextShowsLiterally()
{
    const QString markup = QStringLiteral("<b>x</b>");
    MainWindow w;
    w.show();
    w.m_ui->stack->setCurrentWidget(w.m_gamePage);
    w.m_playerName = markup;
    w.m_persona = markup;
    w.m_world = markup;
    w.m_storyTitle = markup;
    w.m_goal = markup;
    w.m_storyState = QJsonObject{
        {QStringLiteral("scene"), markup},
        {QStringLiteral("characters"),
         QJsonArray{QJsonObject{{QStringLiteral("name"), markup}, {QStringLiteral("detail"), markup}}}},
        {QStringLiteral("dossiers"), QJsonArray{QJsonObject{{QStringLiteral("name"), markup},
                                                            {QStringLiteral("profile"), markup}}}},
    };
    w.m_history = {narrator(QStringLiteral("【%1】%1\n【旁白】%1").arg(markup)), user(markup)};
    w.rebuildChatWithPortraits();
    w.appendSystemNote(markup);
    w.appendChapterCard(1, markup, markup, {markup});
    w.renderStatePanel();
    w.updateHeader();

    // Prelude title, persona, name, world; speaker and speech; narration; the
    // player's name and line; the note; the chapter card's title, goal, event.
    QCOMPARE(transcriptText(w).count(markup), 13);
    // Scene, a present character's name and detail, the goal.
    QCOMPARE(w.m_stateView->toPlainText().count(markup), 4);
    QVERIFY(w.m_chatHeader->text().startsWith(markup));
    QCOMPARE(w.m_chatHeader->textFormat(), Qt::PlainText);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int labels = 0;
    for (QLabel *label : w.m_dossierPane->findChildren<QLabel *>()) {
        if (!label->text().contains(markup))
            continue;
        QCOMPARE(label->textFormat(), Qt::PlainText);
        ++labels;
    }
    QVERIFY(labels >= 4);  // the player's name and persona, the character's name and profile
}

LOOMERY_TEST_MAIN(TestGamePageWindow)
#include "tst_gamepage_window.moc"
