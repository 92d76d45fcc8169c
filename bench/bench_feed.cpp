// Community feed figures: building the cards of 50 and 200 posts with their
// authors' avatars in the cache, a refresh against the fake service that
// replaces 200 cards, and the resident memory across 20 such refreshes.

#include "app/mainwindow.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "platform/fontfallback.h"
#include "support/testenv.h"
#include "theme/themestyle.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

namespace {

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Resident memory of the process, in MiB, from /proc/self/status.
double vmRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QByteArray avatarPicture(int seed)
{
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Lets the deferred deletions and the layout of the page run.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Waits for the feed's answer; false after 30 s.
bool waitForFeed(MainWindow &window)
{
    QElapsedTimer timer;
    timer.start();
    while (window.m_feedPage.feedLoading && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return !window.m_feedPage.feedLoading;
}

}  // namespace

int main(int argc, char **argv)
{
    testenv::prepareProcess();
    QApplication app(argc, argv);
    platform::installFontFallbacks(themeFontFamily());  // as the program does

    FakeCommunityService service;
    if (!service.listen()) {
        std::fprintf(stderr, "bench_feed: cannot listen on loopback\n");
        return 1;
    }
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const int viewer = service.addUser(QStringLiteral("viewer"), QStringLiteral("secret1"), QStringLiteral("读者"));
    QList<int> authors;
    for (int i = 0; i < 12; ++i) {
        const int id = service.addUser(QStringLiteral("author%1").arg(i), QStringLiteral("secret1"),
                                       QStringLiteral("作者%1").arg(i));
        service.setUserAvatar(id, avatarPicture(i));
        service.setUserLevel(id, 1 + i % 6, QStringLiteral("笔耕"), QStringLiteral("#3E8E7E"));
        authors.append(id);
    }
    const QString body = QStringLiteral("雨还在下，码头上的灯一盏一盏亮起来。风从海面吹进巷子，"
                                        "有人在敲旧书店的门。我推门进去，风铃响了一声，柜台后面没有人。");
    // One post in four has a picture, which every refresh downloads again.
    const QByteArray postPicture = avatarPicture(99);
    for (int i = 0; i < 200; ++i)
        service.addPost(authors.at(i % authors.size()), QStringLiteral("第 %1 篇：雨夜的旧书店").arg(i),
                        body.repeated(1 + i % 3), i % 2 ? QStringLiteral("work") : QStringLiteral("post"),
                        QStringLiteral("悬疑 · 雨夜"), i % 4 == 0 ? postPicture : QByteArray());
    service.setFollow(viewer, authors.first(), true);

    MainWindow window;
    window.m_community->setToken(service.loginToken(viewer));
    window.m_currentUser = CommunityClient::userFromJson(service.userJson(viewer, viewer));
    window.resize(1100, 800);
    window.show();
    window.openCommunityPage();
    if (!waitForFeed(window) || window.m_feedPage.feedPosts.size() != 200) {
        std::fprintf(stderr, "bench_feed: the feed did not load\n");
        return 1;
    }
    // Every author's picture in the cache.
    QElapsedTimer wait;
    wait.start();
    while (window.m_avatarCache.size() < authors.size() && wait.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("avatars cached: %lld of %lld\n", qlonglong(window.m_avatarCache.size()), qlonglong(authors.size()));
    settle();

    CommunityPage &page = window.m_feedPage;
    const QList<CommunityPost> posts = page.feedPosts;
    for (int count : {50, 200}) {
        QList<double> runs;
        for (int run = 0; run < 7; ++run) {
            ui::clearWidgets(page.feedLayout);
            settle();
            page.feedPosts = posts.mid(0, count);
            const double start = threadMs();
            window.addFeedCards();
            window.m_communityPage->layout()->activate();
            page.feedScroll->widget()->layout()->activate();
            QCoreApplication::processEvents();
            runs.append(threadMs() - start);
        }
        const double ms = median(runs);
        std::printf("build %3d cards (laid out and painted once): median %7.2f ms, %.3f ms per card\n", count, ms,
                    ms / count);
    }

    // Refreshes that replace 200 cards; the fake service answers in this
    // same thread, so its work is part of the wall time. A few first, so the
    // caches of fonts and glyphs are warm before memory is read.
    for (int run = 0; run < 5; ++run) {
        window.refreshCommunityFeed();
        waitForFeed(window);
        settle();
    }
    QList<double> wall, cpu, rss, heap;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double start = threadMs();
        window.refreshCommunityFeed();
        waitForFeed(window);
        settle();
        cpu.append(threadMs() - start);
        wall.append(timer.nsecsElapsed() / 1e6);
        // The pictures of this refresh arrive before the next one.
        QElapsedTimer pictures;
        pictures.start();
        while (pictures.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        settle();
        // The fake service's own record of requests is not the program's memory.
        service.clearRequests();
        malloc_trim(0);
        rss.append(vmRssMiB());
        heap.append(mallinfo2().uordblks / 1048576.0);
    }
    std::printf("refresh replacing 200 cards: median %.1f ms wall, %.1f ms thread time (%.3f ms per card), "
                "cards %lld\n",
                median(wall), median(cpu), median(cpu) / 200, qlonglong(page.feedPosts.size()));
    std::printf("VmRSS across 20 refreshes (MiB):");
    for (int i : {0, 4, 9, 14, 19})
        std::printf(" after %d: %.1f", i + 1, rss.at(i));
    std::printf(", highest %.1f\n", *std::max_element(rss.begin(), rss.end()));
    std::printf("heap in use across 20 refreshes (MiB):");
    for (int i : {0, 4, 9, 14, 19})
        std::printf(" after %d: %.2f", i + 1, heap.at(i));
    std::printf("\n");
    window.m_community->clearToken();
    return 0;
}
