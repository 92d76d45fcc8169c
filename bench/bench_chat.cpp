// Chat window figures against the fake community service on loopback:
// opening a conversation of 2,000 messages (window, rows, layout and first
// paint) and one poll that brings 20 new messages. Times are this thread's
// CPU time spent on the window's own work, from the moment a reply has
// arrived; the fake service (on the same thread) serving the request is not
// counted, but shown apart as the wall time of the whole opening.

#include "platform/fontfallback.h"
#include "app/mainwindow.h"
#include "chat/chatwindow.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"
#include "theme/themestyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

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

QString line(int i)
{
    static const QStringList words = {
        QStringLiteral("好的"), QStringLiteral("明天下午三点在老地方见，别忘了把书带上。"),
        QStringLiteral("哈哈哈哈这个太好笑了"), QStringLiteral("我刚下班，路上有点堵，晚点回你"),
        QStringLiteral("你看到群里那条消息了吗？他们说周末要去爬山，问我们去不去。我觉得可以，天气预报说是晴天，"
                       "不过得早点出发，不然中午太热。"),
        QStringLiteral("ok"), QStringLiteral("收到 👍")};
    return words.at(i % words.size()) + QStringLiteral(" #%1").arg(i);
}

// Seconds between consecutive messages: mostly close together, now and then
// a pause long enough for a time divider.
int gapAfter(int i)
{
    return i % 17 == 0 ? 900 : 20 + (i * 7) % 90;
}

// Spends the event loop until the reply for `path` has arrived; returns this
// thread's time at its arrival.
double waitForReply(QNetworkAccessManager *network, const QString &path, const std::function<void()> &start)
{
    double arrived = -1;
    QObject context;
    QObject::connect(network, &QNetworkAccessManager::finished, &context, [&](QNetworkReply *reply) {
        if (reply->url().path() == path && arrived < 0)
            arrived = threadMs();
    });
    start();
    if (!QTest::qWaitFor([&] { return arrived >= 0; }, 60000))
        std::printf("no reply for %s\n", qPrintable(path));
    return arrived;
}

// Lets the queued shows and layout requests run and paints the window once.
void settle(ChatWindow *chat)
{
    QCoreApplication::processEvents();
    chat->columnLayout->activate();
    chat->repaint();
    QCoreApplication::processEvents();
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

}  // namespace

int main(int argc, char **argv)
{
    testenv::prepareProcess();
    QApplication app(argc, argv);
    platform::installFontFallbacks(themeFontFamily());  // as the program does
    platform::MemoryCredentialStore secrets;
    platform::CredentialStore::setInstanceForTesting(&secrets);
    installThemeStyle(&app, QStringLiteral("mist"));
    QFont font(themeFontFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);

    FakeCommunityService service;
    if (!service.listen())
        return 1;
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service.baseUrl().toUtf8());
    const int alice = service.addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    const int bob = service.addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    service.setMessageListLimit(100000);
    QDateTime at = QDateTime::currentDateTimeUtc().addDays(-20);
    for (int i = 0; i < 2000; ++i) {
        service.setNow(at);
        service.sendMessage(i % 3 ? bob : alice, i % 3 ? alice : bob, line(i));
        at = at.addSecs(gapAfter(i));
    }
    service.markRead(bob, alice);

    MainWindow window;
    window.m_community->setToken(service.loginToken(alice));
    window.m_currentUser = CommunityClient::userFromJson(service.userJson(alice, alice));
    window.resize(1100, 760);
    window.show();

    QList<double> opens, builds, polls, pollTotals;
    double wall = 0;
    const int runs = qEnvironmentVariableIntValue("BENCH_CHAT_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_CHAT_RUNS") : 5;
    for (int run = 0; run < runs; ++run) {
        service.setNow(QDateTime());
        QElapsedTimer clock;
        clock.start();
        double built = 0;
        ChatWindow *chat = nullptr;
        const double arrived = waitForReply(window.m_network, QStringLiteral("/api/messages"), [&] {
            const double begin = threadMs();
            window.openChatDialog(bob, QStringLiteral("阿博"));
            chat = window.findChild<ChatWindow *>();
            chat->pollTimer->stop();
            built = threadMs() - begin;
        });
        (void)QTest::qWaitFor([&] { return !chat->loading; }, 1000);
        const double rowsBuilt = threadMs() - arrived;
        settle(chat);
        const double shown = threadMs() - arrived;
        if (qEnvironmentVariableIsSet("BENCH_CHAT_DETAIL"))
            std::printf("  rows %.1f ms, settle %.1f ms\n", rowsBuilt, shown - rowsBuilt);
        wall = clock.elapsed();
        builds.append(built);
        opens.append(built + shown);
        const int expected = chat->shownMessages();
        if (expected < 2000)
            std::printf("unexpected: %d messages\n", expected);
        if (qEnvironmentVariableIsSet("BENCH_CHAT_DETAIL"))
            std::printf("  %lld rows made of %d messages\n", qlonglong(chat->rows->size()), expected);

        // One poll with 20 new messages, the view at the end: the longest
        // turn of the event loop from the reply's arrival until the rows are
        // made, laid out and painted, and all turns together.
        chat->scrollToEnd();
        settle(chat);
        for (int i = 0; i < 20; ++i)
            service.sendMessage(i % 2 ? bob : alice, i % 2 ? alice : bob, line(2000 + i));
        const int before = chat->shownMessages();
        const double pollArrived = waitForReply(window.m_network, QStringLiteral("/api/messages"), [&] { chat->pollTick(); });
        (void)QTest::qWaitFor([&] { return !chat->loading; }, 1000);
        double longest = threadMs() - pollArrived;
        double total = longest;
        int turns = 1;
        for (int idle = 0; idle < 3; ++turns) {
            const double start = threadMs();
            const bool waiting = chat->pendingRows() > 0;
            QCoreApplication::processEvents();
            const double spent = threadMs() - start;
            longest = std::max(longest, spent);
            total += spent;
            idle = waiting ? 0 : idle + 1;
        }
        polls.append(longest);
        pollTotals.append(total);
        if (qEnvironmentVariableIsSet("BENCH_CHAT_DETAIL"))
            std::printf("  poll: longest turn %.1f ms, %d turns %.1f ms\n", longest, turns, total);
        if (chat->shownMessages() != before + 20 || chat->pendingRows() != 0)
            std::printf("unexpected: %d messages after the poll, %d without rows\n", chat->shownMessages(),
                        chat->pendingRows());
        chat->close();
        (void)QTest::qWaitFor([&] { return !window.findChild<ChatWindow *>(); }, 10000);
        QCoreApplication::processEvents();
    }

    std::printf("open a conversation of 2,000 messages: median %.1f ms (window %.1f ms; aim < 300 ms); "
                "wall time with the fake service's own work %.0f ms\n",
                median(opens), median(builds), wall);
    std::printf("one poll adding 20 rows to 2,000: longest event-loop turn median %.2f ms, worst %.2f ms "
                "(aim < 16 ms); all its turns together median %.1f ms\n",
                median(polls), *std::max_element(polls.begin(), polls.end()), median(pollTotals));
    return 0;
}
