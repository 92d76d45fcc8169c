// Messages page figures: the page with 1,500 conversations (and 150 groups)
// and with ten times that, each beside a yardstick of the same answer shown
// as lines of one QListWidget; one refresh (wall time, this thread's CPU time
// and the longest turn of the event loop), a refresh in which one
// conversation changed, scrolling through the page a screen at a time, the
// widget counts before and after the page is built and once it is left, and
// the theme switch in each of these states.
//
// The fake service runs on a thread of its own and serves the two lists
// from prepared bodies, so the figures are the program's own work.
//
// Usage: bench_messages [--sizes N,M,...] [--runs N] [--themes N] [--shots DIR]
// (--themes: only N theme switches on the page of the first size, to profile;
// --shots: only pictures of the page of the first size scrolled to its
// middle in each theme, into DIR)

#include "benchpages.h"
#include "messages/conversationsummary.h"
#include "platform/fontfallback.h"
#include "support/testenv.h"
#include "theme/themestyle.h"

#include <QApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <cstdio>

using namespace benchpages;

namespace {

QString stamp(int minutesAgo)
{
    return QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc())
        .addSecs(-60LL * minutesAgo)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The conversations answer, newest first; `changed` gives that entry one
// more unread message and a new last text.
QByteArray conversationsBody(int count, int changed = -1)
{
    static const QStringList lines = {QStringLiteral("好的，明天见"), QStringLiteral("你看到群里那条消息了吗？"),
                                      QStringLiteral("[图片]"), QStringLiteral("哈哈哈哈这个太好笑了"),
                                      QStringLiteral("我刚下班，路上有点堵，晚点回你")};
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        const int id = 100000 + i;
        QJsonObject user{{"id", id},
                         {"nickname", QStringLiteral("用户%1").arg(i)},
                         {"username", QStringLiteral("user%1").arg(i)},
                         {"hasAvatar", false},
                         {"avatarVersion", 0},
                         {"online", i % 3 == 0}};
        const bool touched = i == changed;
        list.append(QJsonObject{{"user", user},
                                {"unread", i % 4 + (touched ? 1 : 0)},
                                {"lastBody", touched ? QStringLiteral("刚刚发来的新消息") : lines.at(i % lines.size())},
                                {"lastAt", stamp(i * 3)},
                                {"fromMe", i % 5 == 0}});
    }
    return QJsonDocument(QJsonObject{{"ok", true}, {"conversations", list}}).toJson(QJsonDocument::Compact);
}

QByteArray groupsBody(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", 500000 + i},
                                {"name", QStringLiteral("读书会 %1").arg(i)},
                                {"ownerId", 1},
                                {"memberCount", 5},
                                {"unread", i % 3},
                                {"lastBody", QStringLiteral("周末一起读书")},
                                {"lastAt", stamp(i * 7 + 1)}});
    return QJsonDocument(QJsonObject{{"ok", true}, {"groups", list}}).toJson(QJsonDocument::Compact);
}

// One refresh started from the event loop, until every answer is handled
// and the page is laid out and painted.
RefreshFigure refreshOnce(MainWindow &window)
{
    RefreshFigure figure;
    TurnWatch watch;
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadMs();
    watch.start();
    QTimer::singleShot(0, &window, [&window] { window.refreshMessagesPage(); });
    spinFor(10);
    spinUntil([&] { return allAnswered(window); });
    spinFor(20);
    figure.longest = watch.stop();
    figure.cpu = threadMs() - cpu;
    figure.wall = wall.nsecsElapsed() / 1e6;
    return figure;
}

void printRefreshes(const char *label, const QList<RefreshFigure> &runs)
{
    benchpages::printRefreshes(label, runs, 34);
}

// The same answers as lines of one list widget in a window of the same size:
// read, sorted, filled and painted.
QPair<double, double> yardstick(const QByteArray &conversations, const QByteArray &groups, int runs)
{
    return listYardstick(runs, [&conversations, &groups](QListWidget *list) {
        QList<ConversationSummary> people =
            conversationsFromReply(QJsonDocument::fromJson(conversations).object());
        sortConversations(people, 1);
        QList<GroupSummary> rooms = groupsFromReply(QJsonDocument::fromJson(groups).object());
        sortGroups(rooms, 1);
        for (const ConversationSummary &c : people)
            list->addItem(c.displayName() + QLatin1Char('\n') + c.lastBody + QStringLiteral(" · ") + c.lastAt);
        for (const GroupSummary &g : rooms)
            list->addItem(g.name + QLatin1Char('\n') + g.lastBody + QStringLiteral(" · ") + g.lastAt);
    });
}

QScrollArea *pageScroll(MainWindow &window)
{
    return window.m_messagesPage->findChild<QScrollArea *>();
}

// Scrolls from the top to the end of the page a screen at a time.
QPair<double, double> scrollSteps(MainWindow &window)
{
    return scrollThrough(pageScroll(window), 400, {});
}

}  // namespace

int main(int argc, char **argv)
{
    testenv::prepareProcess();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    startLikeTheProgram(app);

    const Options options = parseOptions(app.arguments(), {1500, 15000});
    const QList<int> &sizes = options.sizes;
    const int runs = options.runs;
    const int themeRounds = options.themeRounds;
    const QString &shots = options.shots;

    PreparedService service;
    const int viewer = service.addUser(QStringLiteral("viewer"), QStringLiteral("secret1"), QStringLiteral("读者"));
    for (int i = 0; i < 30; ++i) {
        const int id = service.addUser(QStringLiteral("friend%1").arg(i), QStringLiteral("secret1"),
                                       QStringLiteral("好友%1").arg(i));
        service.setFollow(viewer, id, true);
    }
    for (int i = 0; i < 3; ++i)
        service.addNotification(viewer, QStringLiteral("审核结果"), QStringLiteral("通过了"));
    const QString token = service.loginToken(viewer);
    const QJsonObject viewerJson = service.userJson(viewer, viewer);
    ServiceThread serviceThread(service);
    if (!serviceThread.start()) {
        std::fprintf(stderr, "bench_messages: cannot listen on loopback\n");
        return 1;
    }
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());

    MainWindow window;
    showSignedIn(window, token, viewerJson);

    std::printf("Messages page (ms; median and worst of %d runs)\n", runs);
    printStartSwitches(window, runs);

    for (int size : sizes) {
        const int groups = size / 10;
        const QByteArray people = conversationsBody(size);
        const QByteArray rooms = groupsBody(groups);
        service.prepare(QStringLiteral("/api/messages/conversations"), people);
        service.prepare(QStringLiteral("/api/groups"), rooms);
        std::printf("\n%d conversations and %d groups (answers %.1f + %.1f MB)\n", size, groups,
                    people.size() / 1e6, rooms.size() / 1e6);

        {
            TurnWatch watch;
            QElapsedTimer wall;
            wall.start();
            watch.start();
            QTimer::singleShot(0, &window, [&window] { window.openMessagesPage(); });
            spinFor(10);
            spinUntil([&] { return allAnswered(window); });
            spinFor(300);
            std::printf("  opening the page (two refreshes): wall %.1f ms, longest turn %.1f ms\n",
                        wall.nsecsElapsed() / 1e6, watch.stop());
        }
        const int shown = widgetCount(&window);
        if (!shots.isEmpty()) {
            saveListShots(window, shots, QStringLiteral("messages"), pageScroll(window));
            break;
        }
        if (themeRounds > 0) {
            const auto switches = themeSwitches(window, themeRounds);
            std::printf("  %d theme switches on the page: median %.1f, worst %.1f\n", themeRounds, switches.first,
                        switches.second);
            break;
        }

        QList<RefreshFigure> refreshes;
        for (int run = 0; run < runs; ++run)
            refreshes.append(refreshOnce(window));
        printRefreshes("one refresh", refreshes);

        QList<RefreshFigure> changed;
        for (int run = 0; run < runs; ++run) {
            service.prepare(QStringLiteral("/api/messages/conversations"), conversationsBody(size, run % 2 ? 3 : -1));
            changed.append(refreshOnce(window));
        }
        service.prepare(QStringLiteral("/api/messages/conversations"), people);
        printRefreshes("a refresh, one conversation changed", changed);

        const auto yard = yardstick(people, rooms, runs);
        std::printf("  %-34s %7.1f (worst %7.1f)\n", "yardstick, one QListWidget", yard.first, yard.second);

        const auto scroll = scrollSteps(window);
        std::printf("  %-34s median %.1f, worst %.1f ms per screen\n", "scrolling through the page", scroll.first,
                    scroll.second);
        const int scrolled = widgetCount(&window);

        printSwitchesOnAndOffPage(window, runs, shown, scrolled);
    }

    if (themeRounds == 0 && shots.isEmpty()) {
        // What a hostile service may send: 100,000 of each. The page reads
        // its bounds; the notification poll (every 7 s) and the badge (every
        // 30 s) ask for the same lists again.
        service.prepare(QStringLiteral("/api/messages/conversations"), conversationsBody(100000));
        service.prepare(QStringLiteral("/api/groups"), groupsBody(100000));
        std::printf("\n100,000 conversations and 100,000 groups\n");
        window.openMessagesPage();
        spinUntil([&] { return allAnswered(window); });
        spinFor(300);
        QList<RefreshFigure> refreshes;
        for (int run = 0; run < std::max(runs, 5); ++run)
            refreshes.append(refreshOnce(window));
        printRefreshes("one refresh", refreshes);
        QList<double> polls;
        for (int run = 0; run < std::min(runs, 3); ++run) {
            TurnWatch watch;
            watch.start();
            QTimer::singleShot(0, &window, [&window] {
                window.pollChatNotifications();
                window.pollGroupChatNotifications();
                window.refreshMessageBadge();
            });
            spinFor(10);
            spinUntil([&] { return allAnswered(window); });
            polls.append(watch.stop());
        }
        std::printf("  %-34s longest turn %.1f (worst %.1f) ms\n", "the poll and the badge", median(polls), worst(polls));
        std::printf("  widgets with the page shown: %d\n", widgetCount(&window));
    }

    window.m_community->clearToken();
    serviceThread.stop();
    return 0;
}
