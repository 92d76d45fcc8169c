// Chat window figures against the fake community service on loopback, for a
// private conversation of 2,000 and of 10,000 messages:
//   - opening it: from the call that opens the window until the newest rows
//     are made, laid out and painted (and, apart, until every message of the
//     answer is taken in), with the longest single turn of the event loop;
//   - one poll that brings 20 new messages with the view at the end: the
//     longest turn and all turns together;
//   - the widgets the window holds after each;
// each beside a yardstick of the same rows as items of one QListWidget in a
// window of the same size, measured in the same run.
//
// BENCH_CHAT_LOAD_ONLY makes the poll ask for the messages alone, without the
// chat state (whose answer lists every read message id and so grows with the
// conversation). Times are this thread's CPU time. The fake service answers from a thread of
// its own, so its work is not counted; every turn of this thread's event loop
// is timed on its own (one processEvents call).

#include "platform/fontfallback.h"
#include "app/mainwindow.h"
#include "chat/chatwindow.h"
#include "fakes/fakecommunityservice.h"
#include "platform/credentialstore.h"
#include "support/testenv.h"
#include "theme/themestyle.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QFont>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>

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

// Turns of the event loop, one processEvents call each, timed on this thread.
struct Turns
{
    double longest = 0;
    double total = 0;
    int count = 0;

    QList<double> all;

    void add(double spent)
    {
        all.append(spent);
        longest = std::max(longest, spent);
        total += spent;
        ++count;
    }

    // Runs turns until `done` holds (false when it never did within the
    // time), then `settleTurns` more. A turn waits for something to do, so
    // time spent waiting for an answer costs nothing.
    bool until(const std::function<bool()> &done, int settleTurns = 3, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        // Wakes a waiting turn now and then, so the time limit is seen.
        QTimer wake;
        wake.start(100);
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            turn(QEventLoop::WaitForMoreEvents);
        }
        for (int i = 0; i < settleTurns; ++i)
            turn(QEventLoop::AllEvents);
        return true;
    }

    // Runs turns until three in a row find (almost) nothing to do.
    void quiet(int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        QTimer wake;
        wake.start(20);
        int idle = 0;
        while (idle < 3 && clock.elapsed() < timeoutMs) {
            const double start = threadMs();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const double spent = threadMs() - start;
            add(spent);
            idle = spent < 0.3 ? idle + 1 : 0;
        }
    }

    void turn(QEventLoop::ProcessEventsFlags flags)
    {
        const double start = threadMs();
        QCoreApplication::processEvents(flags);
        add(threadMs() - start);
    }
};

// Lays out and paints a window in the turn it is called in.
void paintNow(QWidget *window, QVBoxLayout *layout = nullptr)
{
    if (layout)
        layout->activate();
    window->repaint();
}

// This process's resident memory in MiB, after handing freed memory back.
double residentMiB()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double worst(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

struct Figures
{
    QList<double> open, openLongest, taken, takenLongest, poll, pollLongest;
    QList<double> listOpen, listPoll;
    int widgetsOpen = 0, widgetsPoll = 0, rowsOpen = 0, rowsPoll = 0, listWidgets = 0;
};

// Calls f in the service's thread and waits for it.
template <typename F>
void inService(FakeCommunityService *service, F f)
{
    QMetaObject::invokeMethod(service, f, Qt::BlockingQueuedConnection);
}

// The yardstick: the same texts as items of one word-wrapped QListWidget in
// a window of the chat's size, made, laid out and painted in one turn; then
// 20 more items, scrolled to the end and painted.
void yardstick(const QStringList &texts, const QStringList &more, Figures &figures)
{
    double start = threadMs();
    auto *window = new QDialog;
    window->resize(460, 620);
    auto *layout = new QVBoxLayout(window);
    auto *list = new QListWidget(window);
    list->setWordWrap(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(list);
    for (const QString &text : texts)
        list->addItem(text);
    window->show();
    list->scrollToBottom();
    paintNow(window, layout);
    figures.listOpen.append(threadMs() - start);
    Turns settle;
    settle.until([] { return true; });
    figures.listWidgets = int(window->findChildren<QWidget *>().size()) + 1;

    start = threadMs();
    for (const QString &text : more)
        list->addItem(text);
    list->scrollToBottom();
    paintNow(window, layout);
    figures.listPoll.append(threadMs() - start);
    delete window;
    QCoreApplication::processEvents();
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

    // BENCH_CHAT_SIZES="10000" measures only that size.
    QList<int> sizes = {2000, 10000};
    if (qEnvironmentVariableIsSet("BENCH_CHAT_SIZES")) {
        sizes.clear();
        for (const QString &size : qEnvironmentVariable("BENCH_CHAT_SIZES").split(QLatin1Char(','), Qt::SkipEmptyParts))
            sizes.append(size.toInt());
    }
    auto *service = new FakeCommunityService;
    const int alice = service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    QList<int> peers;
    QList<QStringList> texts;
    service->setMessageListLimit(100000);
    for (int size : sizes) {
        const int peer = service->addUser(QStringLiteral("peer%1").arg(size), QStringLiteral("secret1"),
                                          QStringLiteral("阿博"));
        peers.append(peer);
        QStringList bodies;
        QDateTime at = QDateTime::currentDateTimeUtc().addDays(-20);
        for (int i = 0; i < size; ++i) {
            service->setNow(at);
            service->sendMessage(i % 3 ? peer : alice, i % 3 ? alice : peer, line(i));
            bodies.append(line(i));
            at = at.addSecs(gapAfter(i));
        }
        service->markRead(peer, alice);
        texts.append(bodies);
    }
    // A hostile service's shapes: a conversation that polls bring 10,000 new
    // messages at a time, one message of 200,000 characters, and six
    // pictures of 6800 × 6800 (about a hundred kilobytes each on the wire).
    const int floodPeer = service->addUser(QStringLiteral("flood"), QStringLiteral("secret1"), QStringLiteral("洪水"));
    const int longPeer = service->addUser(QStringLiteral("long"), QStringLiteral("secret1"), QStringLiteral("长文"));
    const int picturePeer = service->addUser(QStringLiteral("pictures"), QStringLiteral("secret1"), QStringLiteral("大图"));
    {
        QString body;
        for (int i = 0; body.size() < 200000; ++i)
            body += line(i);
        service->sendMessage(longPeer, alice, body.left(200000));
        QImage huge(6800, 6800, QImage::Format_RGB32);
        huge.fill(QColor(90, 140, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        huge.save(&buffer, "PNG");
        for (int i = 0; i < 6; ++i)
            service->sendMedia(picturePeer, alice, QStringLiteral("image"), png);
        std::printf("six pictures of 6800 x 6800, %lld bytes each\n", qlonglong(png.size()));
    }
    service->setNow(QDateTime());
    QThread serviceThread;
    serviceThread.start();
    service->moveToThread(&serviceThread);
    bool listening = false;
    inService(service, [&] { listening = service->listen(); });
    if (!listening)
        return 1;
    qputenv("QUILLHOLLOW_COMMUNITY_URL", service->baseUrl().toUtf8());
    QString token;
    QJsonObject me;
    inService(service, [&] {
        token = service->loginToken(alice);
        me = service->userJson(alice, alice);
    });

    MainWindow window;
    window.m_community->setToken(token);
    window.m_currentUser = CommunityClient::userFromJson(me);
    if (window.m_chatPollTimer)
        window.m_chatPollTimer->stop();
    window.resize(1100, 760);
    window.show();
    QCoreApplication::processEvents();

    const int runs = qEnvironmentVariableIntValue("BENCH_CHAT_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_CHAT_RUNS")
                                                                           : 7;
    const bool detail = qEnvironmentVariableIsSet("BENCH_CHAT_DETAIL");
    QList<Figures> all(sizes.size());
    for (int run = 0; run < runs; ++run) {
        for (int s = 0; s < sizes.size(); ++s) {
            Figures &figures = all[s];
            const int peer = peers[s];
            const int expected = std::min(10000, sizes[s] + 20 * run);

            // Opening.
            Turns opening;
            const double start = threadMs();
            window.openChatDialog(peer, QStringLiteral("阿博"));
            auto *chat = window.findChild<ChatWindow *>();
            chat->pollTimer->stop();
            opening.add(threadMs() - start);
            const bool shown = opening.until([&] {
                return !chat->loading && chat->shownMessages() > 0 && !chat->rows->isEmpty();
            });
            paintNow(chat, chat->columnLayout);
            opening.add(0);
            const double opened = threadMs() - start;
            const double openLongest = opening.longest;
            const bool taken = opening.until([&] { return chat->shownMessages() >= expected; }, 0);
            opening.quiet();
            const double allTaken = threadMs() - start;
            if (!shown || !taken)
                std::printf("unexpected: %d of %d messages after opening\n", chat->shownMessages(), expected);
            figures.open.append(opened);
            figures.openLongest.append(openLongest);
            figures.taken.append(allTaken);
            figures.takenLongest.append(opening.longest);
            figures.widgetsOpen = int(chat->findChildren<QWidget *>().size()) + 1;
            figures.rowsOpen = int(chat->rows->size());
            if (detail)
                std::printf("  %d: opened %.1f ms (longest turn %.1f), settled %.1f ms (longest %.1f), %d turns, "
                            "%d rows, %d widgets\n",
                            sizes[s], opened, openLongest, allTaken, opening.longest, opening.count,
                            figures.rowsOpen, figures.widgetsOpen);
            if (detail) {
                std::printf("    turns:");
                for (double t : opening.all)
                    if (t > 1)
                        std::printf(" %.1f", t);
                std::printf("\n");
            }

            // One poll of 20 new messages, the view at the end.
            chat->scrollToEnd();
            Turns idle;
            idle.until([] { return true; });
            const int before = chat->shownMessages();
            QStringList fresh;
            for (int i = 0; i < 20; ++i)
                fresh.append(line(100000 + 20 * run + i));
            inService(service, [&] {
                for (int i = 0; i < 20; ++i)
                    service->sendMessage(i % 2 ? peer : alice, i % 2 ? alice : peer, fresh[i]);
            });
            Turns poll;
            const double pollStart = threadMs();
            if (qEnvironmentVariableIsSet("BENCH_CHAT_LOAD_ONLY"))
                chat->load(false);
            else
                chat->pollTick();
            poll.add(threadMs() - pollStart);
            const bool polled = poll.until(
                [&] { return !chat->loading && chat->shownMessages() == before + 20 && chat->pendingRows() == 0; });
            if (!polled)
                std::printf("unexpected: %d messages after the poll, %d without rows\n", chat->shownMessages(),
                            chat->pendingRows());
            figures.poll.append(poll.total);
            figures.pollLongest.append(poll.longest);
            figures.widgetsPoll = int(chat->findChildren<QWidget *>().size()) + 1;
            figures.rowsPoll = int(chat->rows->size());
            if (detail)
            {
                std::printf("  %d: poll longest turn %.1f ms, %d turns %.1f ms, %d rows, %d widgets:", sizes[s],
                            poll.longest, poll.count, poll.total, figures.rowsPoll, figures.widgetsPoll);
                for (double t : poll.all)
                    if (t > 1)
                        std::printf(" %.1f", t);
                std::printf("\n");
            }
            chat->close();
            (void)QTest::qWaitFor([&] { return !window.findChild<ChatWindow *>(); }, 10000);
            QCoreApplication::processEvents();

            yardstick(texts[s], fresh, figures);
        }
    }

    // The hostile shapes, measured once each.
    auto openChat = [&](int peer) {
        window.openChatDialog(peer, QStringLiteral("对方"));
        auto *chat = window.findChild<ChatWindow *>();
        chat->pollTimer->stop();
        return chat;
    };
    auto closeChat = [&](ChatWindow *chat) {
        chat->close();
        (void)QTest::qWaitFor([&] { return !window.findChild<ChatWindow *>(); }, 10000);
        QCoreApplication::processEvents();
    };
    QStringList hostileLines;
    {
        const double memoryBefore = residentMiB();
        ChatWindow *chat = openChat(floodPeer);
        Turns opening;
        opening.until([&] { return !chat->loading; });
        opening.quiet();
        const int polls = qEnvironmentVariableIntValue("BENCH_CHAT_FLOOD_POLLS") > 0
            ? qEnvironmentVariableIntValue("BENCH_CHAT_FLOOD_POLLS")
            : 4;
        for (int poll = 0; poll < polls; ++poll) {
            int newest = 0;
            inService(service, [&] {
                for (int i = 0; i < 10000; ++i)
                    newest = service->sendMessage(i % 2 ? floodPeer : alice, i % 2 ? alice : floodPeer, line(i));
            });
            Turns turns;
            const double start = threadMs();
            chat->pollTick();
            turns.add(threadMs() - start);
            const bool done = turns.until(
                [&] { return !chat->loading && chat->lastId == newest && chat->pendingRows() == 0; }, 3, 180000);
            turns.quiet();
            if (detail) {
                std::printf("  flood poll %d turns:", poll + 1);
                for (double t : turns.all)
                    if (t > 2)
                        std::printf(" %.1f", t);
                std::printf("\n");
            }
            hostileLines.append(QString::asprintf(
                "  poll %d of 10,000 new messages: %s, all turns %.0f ms, longest turn %.1f ms; %d messages held, "
                "%d rows, %d widgets; memory +%.0f MiB",
                poll + 1, done ? "shown" : "NOT DONE in 180 s", turns.total, turns.longest, chat->shownMessages(),
                int(chat->rows->size()), int(chat->findChildren<QWidget *>().size()) + 1,
                residentMiB() - memoryBefore));
        }
        closeChat(chat);
    }
    {
        Turns turns;
        const double start = threadMs();
        ChatWindow *chat = openChat(longPeer);
        turns.add(threadMs() - start);
        turns.until([&] { return !chat->loading && !chat->rows->isEmpty(); });
        paintNow(chat, chat->columnLayout);
        turns.quiet();
        hostileLines.append(QString::asprintf("  one message of 200,000 characters: open %.0f ms, longest turn %.1f ms",
                                              threadMs() - start, turns.longest));
        closeChat(chat);
    }
    {
        const double memoryBefore = residentMiB();
        int answered = 0;
        QObject context;
        QObject::connect(window.m_network, &QNetworkAccessManager::finished, &context, [&](QNetworkReply *reply) {
            answered += reply->url().path().endsWith(QLatin1String("/media"));
        });
        Turns turns;
        const double start = threadMs();
        ChatWindow *chat = openChat(picturePeer);
        turns.add(threadMs() - start);
        turns.until([&] { return answered >= 6; });
        turns.quiet();
        QElapsedTimer more;
        more.start();
        while (more.elapsed() < 500)
            turns.turn(QEventLoop::AllEvents);
        paintNow(chat, chat->columnLayout);
        hostileLines.append(QString::asprintf("  six pictures of 6800 x 6800: open and decode %.0f ms, longest turn %.1f ms, "
                                              "memory +%.0f MiB while shown",
                                              threadMs() - start, turns.longest, residentMiB() - memoryBefore));
        closeChat(chat);
    }

    for (int s = 0; s < sizes.size(); ++s) {
        const Figures &f = all[s];
        std::printf("chat of %d messages, %d runs (median / worst, ms):\n", sizes[s], runs);
        std::printf("  open, newest rows painted  %7.1f / %7.1f   longest turn %6.1f / %6.1f   (aim < 150, turn < 50)\n",
                    median(f.open), worst(f.open), median(f.openLongest), worst(f.openLongest));
        std::printf("  open, until no row work    %7.1f / %7.1f   longest turn %6.1f / %6.1f\n", median(f.taken),
                    worst(f.taken), median(f.takenLongest), worst(f.takenLongest));
        std::printf("  yardstick QListWidget      %7.1f / %7.1f\n", median(f.listOpen), worst(f.listOpen));
        std::printf("  poll of 20, longest turn   %7.2f / %7.2f   all turns %6.1f / %6.1f   (aim < 16)\n",
                    median(f.pollLongest), worst(f.pollLongest), median(f.poll), worst(f.poll));
        std::printf("  yardstick, 20 items added  %7.2f / %7.2f\n", median(f.listPoll), worst(f.listPoll));
        std::printf("  widgets: chat %d after opening (%d rows), %d after the poll (%d rows); yardstick %d\n",
                    f.widgetsOpen, f.rowsOpen, f.widgetsPoll, f.rowsPoll, f.listWidgets);
    }

    std::printf("hostile shapes (one run each):\n");
    for (const QString &text : hostileLines)
        std::printf("%s\n", qPrintable(text));

    inService(service, [&] { delete service; });
    serviceThread.quit();
    serviceThread.wait();
    return 0;
}
