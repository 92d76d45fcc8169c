// Community feed figures: the feed of 200 post cards and of ten times that,
// each beside a yardstick of the same answer shown as lines of one
// QListWidget; one refresh (wall time, this thread's CPU time until the
// cards are in place, and the longest turn of the event loop until every
// avatar and picture has arrived), scrolling through the feed a screen at a
// time, the widget counts before and after the feed is built and once the
// page is left, the theme switch in each of these states, 30 posts with
// 200,000-character bodies, and the resident memory across 20 refreshes.
//
// The fake service runs on a thread of its own and serves the feed from a
// prepared body, so the figures are the program's own work. Every author
// has an avatar; one post in four has a picture.
//
// Usage: bench_feed [--sizes N,M,...] [--runs N] [--shots DIR]
// (--shots: only pictures of the start page and of the feed of the first
// size scrolled to its middle in each theme, into DIR)

#include "benchpages.h"
#include "platform/fontfallback.h"
#include "support/testenv.h"
#include "theme/themestyle.h"
#include "ui/displaytext.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>

#include <malloc.h>

#include <cstdio>

using namespace benchpages;

namespace {

QByteArray picture(int seed)
{
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Author
{
    int id = 0;
    QString name;
};

// The feed answer: `count` posts by the authors in turn, newest first;
// `likesAdded` changes every post's count of likes.
QByteArray feedBody(const QList<Author> &authors, int count, const QString &body, int bodyRepeats = 0,
                    int likesAdded = 0)
{
    QJsonArray posts;
    const QDateTime base(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        const Author &a = authors.at(i % authors.size());
        posts.append(QJsonObject{
            {"id", 1000 + i},
            {"authorId", a.id},
            {"author", a.name},
            {"title", QStringLiteral("第 %1 篇：雨夜的旧书店").arg(i)},
            {"body", bodyRepeats > 0 ? body.repeated(bodyRepeats) : body.repeated(1 + i % 3)},
            {"kind", i % 2 ? "work" : "post"},
            {"tag", QStringLiteral("悬疑 · 雨夜")},
            {"hasImage", i % 4 == 0},
            {"favorited", i % 7 == 0},
            {"likes", i % 13 + likesAdded},
            {"liked", i % 5 == 0},
            {"comments", i % 9},
            {"following", i % authors.size() == 0},
            {"authorHasAvatar", true},
            {"authorAvatarVersion", 1},
            {"authorLevel", 1 + i % 6},
            {"authorLevelTitle", QStringLiteral("笔耕")},
            {"authorLevelColor", "#3E8E7E"},
            {"authorIsAdmin", false},
            {"createdAt", base.addSecs(-600LL * i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
            {"status", "approved"}});
    }
    return QJsonDocument(QJsonObject{{"ok", true}, {"posts", posts}, {"total", count}, {"followingCount", 1}})
        .toJson(QJsonDocument::Compact);
}

// wall and cpu until the cards are in place, the longest turn until every
// picture and avatar has arrived.
RefreshFigure refreshOnce(MainWindow &window)
{
    RefreshFigure figure;
    TurnWatch watch;
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadMs();
    watch.start();
    QTimer::singleShot(0, &window, [&window] { window.refreshCommunityFeed(); });
    spinFor(5);
    spinUntil([&] { return !window.m_feedPage.feedLoading; });
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    figure.cpu = threadMs() - cpu;
    figure.wall = wall.nsecsElapsed() / 1e6;
    spinUntil([&] { return allAnswered(window); });
    spinFor(20);
    figure.longest = watch.stop();
    return figure;
}

void printRefreshes(const char *label, const QList<RefreshFigure> &runs)
{
    benchpages::printRefreshes(label, runs, 30);
}

// The same answer as lines of one list widget in a window of the same size:
// read, filled and painted.
QPair<double, double> yardstick(const QByteArray &answer, int runs)
{
    return listYardstick(runs, [&answer](QListWidget *list) {
        const QJsonArray posts = QJsonDocument::fromJson(answer).object().value(QStringLiteral("posts")).toArray();
        for (const QJsonValue &value : posts) {
            const CommunityPost post = CommunityClient::postFromJson(value.toObject());
            list->addItem(post.author + QStringLiteral(" · ") + post.title + QLatin1Char('\n')
                          + communityExcerpt(post.body, 150));
        }
    });
}

// Scrolls from the top to the end of the feed a screen at a time.
QPair<double, double> scrollSteps(MainWindow &window)
{
    return scrollThrough(window.m_feedPage.feedScroll, 2000, [&window] { spinUntil([&] { return allAnswered(window); }); });
}

void openFeed(MainWindow &window)
{
    window.openCommunityPage();
    spinUntil([&] { return !window.m_feedPage.feedLoading && allAnswered(window); });
    spinFor(300);
}

}  // namespace

int main(int argc, char **argv)
{
    testenv::prepareProcess();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    startLikeTheProgram(app);

    const Options options = parseOptions(app.arguments(), {200, 2000});
    const QList<int> &sizes = options.sizes;
    const int runs = options.runs;

    PreparedService service;
    const int viewer = service.addUser(QStringLiteral("viewer"), QStringLiteral("secret1"), QStringLiteral("读者"));
    QList<Author> authors;
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("作者%1").arg(i);
        const int id = service.addUser(QStringLiteral("author%1").arg(i), QStringLiteral("secret1"), name);
        service.setUserAvatar(id, picture(i));
        authors.append({id, name});
    }
    service.setFollow(viewer, authors.first().id, true);
    service.prepareBinary(QStringLiteral("/api/posts/"), QStringLiteral("/image"), picture(99));
    const QString token = service.loginToken(viewer);
    const QJsonObject viewerJson = service.userJson(viewer, viewer);
    ServiceThread serviceThread(service);
    if (!serviceThread.start()) {
        std::fprintf(stderr, "bench_feed: cannot listen on loopback\n");
        return 1;
    }
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const QString body = QStringLiteral("雨还在下，码头上的灯一盏一盏亮起来。风从海面吹进巷子，"
                                        "有人在敲旧书店的门。我推门进去，风铃响了一声，柜台后面没有人。");

    MainWindow window;
    showSignedIn(window, token, viewerJson);

    if (!options.shots.isEmpty()) {
        saveListShots(window, options.shots, QStringLiteral("start"), nullptr);
        service.prepare(QStringLiteral("/api/posts"), feedBody(authors, sizes.value(0), body));
        openFeed(window);
        saveListShots(window, options.shots, QStringLiteral("feed"), window.m_feedPage.feedScroll);
        window.m_community->clearToken();
        serviceThread.stop();
        return 0;
    }

    std::printf("Community feed (ms; median and worst of %d runs)\n", runs);
    printStartSwitches(window, runs);

    for (int size : sizes) {
        const QByteArray answer = feedBody(authors, size, body);
        service.prepare(QStringLiteral("/api/posts"), answer);
        std::printf("\n%d posts (answer %.1f MB)\n", size, answer.size() / 1e6);
        openFeed(window);
        const int shown = widgetCount(&window);
        std::printf("  cards read: %lld\n", qlonglong(window.m_feedPage.feedPosts.size()));

        QList<RefreshFigure> refreshes;
        for (int run = 0; run < runs; ++run)
            refreshes.append(refreshOnce(window));
        printRefreshes("one refresh", refreshes);
        QList<RefreshFigure> changed;
        for (int run = 0; run < runs; ++run) {
            service.prepare(QStringLiteral("/api/posts"), feedBody(authors, size, body, 0, run + 1));
            changed.append(refreshOnce(window));
        }
        service.prepare(QStringLiteral("/api/posts"), answer);
        printRefreshes("a refresh, every post changed", changed);
        const auto yard = yardstick(answer, runs);
        std::printf("  %-30s %7.1f (worst %7.1f)\n", "yardstick, one QListWidget", yard.first, yard.second);

        const auto scroll = scrollSteps(window);
        std::printf("  %-30s median %.1f, worst %.1f ms per screen\n", "scrolling through the feed", scroll.first,
                    scroll.second);
        const int scrolled = widgetCount(&window);

        printSwitchesOnAndOffPage(window, runs, shown, scrolled);
    }

    // Long bodies: 30 posts of 200,000 characters each.
    {
        service.prepare(QStringLiteral("/api/posts"), feedBody(authors, 30, body, 200000 / int(body.size()) + 1));
        openFeed(window);
        QList<RefreshFigure> refreshes;
        for (int run = 0; run < runs; ++run)
            refreshes.append(refreshOnce(window));
        std::printf("\n30 posts of 200,000 characters\n");
        printRefreshes("one refresh", refreshes);
        window.fadeToPage(window.m_startPage);
        spinFor(500);
    }

    // Resident memory across refreshes of 200 cards, after a few to warm
    // the caches of fonts and glyphs.
    {
        service.prepare(QStringLiteral("/api/posts"), feedBody(authors, 200, body));
        openFeed(window);
        for (int run = 0; run < 5; ++run)
            refreshOnce(window);
        QList<double> rss, heap;
        for (int run = 0; run < 20; ++run) {
            refreshOnce(window);
            malloc_trim(0);
            rss.append(statusKiB("VmRSS:") / 1024.0);
            heap.append(mallinfo2().uordblks / 1048576.0);
        }
        std::printf("\nVmRSS across 20 refreshes of 200 cards (MiB):");
        for (int i : {0, 4, 9, 14, 19})
            std::printf(" after %d: %.1f", i + 1, rss.at(i));
        std::printf(", highest %.1f\n", worst(rss));
        std::printf("heap in use across 20 refreshes (MiB):");
        for (int i : {0, 4, 9, 14, 19})
            std::printf(" after %d: %.2f", i + 1, heap.at(i));
        std::printf("\n");
    }
    window.m_community->clearToken();
    serviceThread.stop();
    return 0;
}
