#pragma once

// What the page benchmarks share: this thread's CPU clock, medians and
// worst values, a watch of the longest turn of the event loop, widget
// counts, a theme switch, and the fake community service on a thread of its
// own that answers some paths with prepared bodies (so its work is not the
// program's and lists of any size cost it nothing to serve).

#include "app/mainwindow.h"
#include "fakes/fakecommunityservice.h"
#include "platform/fontfallback.h"
#include "theme/themestyle.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QJsonObject>
#include <QListWidget>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace benchpages {

// What the program sets up before its window: the font fallbacks, the
// application style sheet of the theme and the root font.
inline void startLikeTheProgram(QApplication &app, const QString &theme = QStringLiteral("mist"))
{
    platform::installFontFallbacks(themeFontFamily());
    installThemeStyle(&app, theme);
    QFont font(themeFontFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);
}

inline double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1.
inline double statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

inline double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

inline double worst(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The longest stretch between two ticks of a 1 ms timer: the longest turn
// the event loop spent on one thing while the watch ran.
class TurnWatch : public QObject
{
public:
    TurnWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The longest turn so far, the stretch since the last tick included.
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.nsecsElapsed() / 1e6 - m_last);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

inline int widgetCount(QWidget *window)
{
    return int(window->findChildren<QWidget *>().size());
}

// Runs the event loop, deferred deletions included, until done() or the time is up.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
    return true;
}

// The event loop for a while: late answers, queued shows and layouts.
inline void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
}

// Every request of the window has been answered and handled.
inline bool allAnswered(MainWindow &window)
{
    return window.m_network->findChildren<QNetworkReply *>().isEmpty();
}

// One theme switch as the picker makes it, with the repaint that follows.
inline double themeSwitchMs(MainWindow &window, const QString &theme)
{
    QElapsedTimer timer;
    timer.start();
    window.applyTheme(theme);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

// Median and worst of `rounds` switches, between starry and mist in turn.
inline QPair<double, double> themeSwitches(MainWindow &window, int rounds)
{
    QList<double> runs;
    for (int i = 0; i < rounds; ++i)
        runs.append(themeSwitchMs(window, i % 2 ? QStringLiteral("mist") : QStringLiteral("starry")));
    window.applyTheme(QStringLiteral("mist"));
    return {median(runs), worst(runs)};
}

// What the page benchmarks are asked for on their command line.
struct Options
{
    QList<int> sizes;
    int runs = 7;
    int themeRounds = 0;  // --themes N: only N theme switches, to profile
    QString shots;        // --shots DIR: only pictures of each theme
};

inline Options parseOptions(const QStringList &args, const QList<int> &defaultSizes)
{
    Options options;
    options.sizes = defaultSizes;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--sizes")) {
            options.sizes.clear();
            for (const QString &n : args.at(i + 1).split(QLatin1Char(',')))
                options.sizes.append(n.toInt());
        } else if (args.at(i) == QLatin1String("--runs")) {
            options.runs = std::max(1, args.at(i + 1).toInt());
        } else if (args.at(i) == QLatin1String("--themes")) {
            options.themeRounds = std::max(1, args.at(i + 1).toInt());
        } else if (args.at(i) == QLatin1String("--shots")) {
            options.shots = args.at(i + 1);
        }
    }
    return options;
}

// The window signed in as the viewer, shown at the benchmarks' size, its
// polls stopped (they would fall into the figures).
inline void showSignedIn(MainWindow &window, const QString &token, const QJsonObject &viewer)
{
    window.m_community->setToken(token);
    window.m_currentUser = CommunityClient::userFromJson(viewer);
    window.resize(1100, 800);
    window.show();
    if (window.m_chatPollTimer)
        window.m_chatPollTimer->stop();
    if (window.m_messagesState.badgeTimer)
        window.m_messagesState.badgeTimer->stop();
    spinFor(200);
}

// One refresh of a page: wall time and this thread's CPU time until it is in
// place, and the longest turn of the event loop.
struct RefreshFigure
{
    double wall = 0;
    double cpu = 0;
    double longest = 0;
};

inline void printRefreshes(const char *label, const QList<RefreshFigure> &runs, int labelWidth)
{
    QList<double> wall, cpu, longest;
    for (const RefreshFigure &f : runs) {
        wall.append(f.wall);
        cpu.append(f.cpu);
        longest.append(f.longest);
    }
    std::printf("  %-*s wall %7.1f (worst %7.1f)  UI thread %7.1f (worst %7.1f)  longest turn %7.1f (worst %7.1f) ms\n",
                labelWidth, label, median(wall), worst(wall), median(cpu), worst(cpu), median(longest), worst(longest));
}

// Scrolls a page from its top to its end a screen at a time (at most
// `maxSteps`), then back to the top; the time of each step.
inline QPair<double, double> scrollThrough(QScrollArea *scroll, int maxSteps, const std::function<void()> &settled)
{
    QScrollBar *bar = scroll->verticalScrollBar();
    bar->setValue(0);
    spinFor(30);
    QList<double> steps;
    for (int guard = 0; guard < maxSteps && bar->value() < bar->maximum(); ++guard) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + scroll->viewport()->height());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        steps.append(timer.nsecsElapsed() / 1e6);
    }
    bar->setValue(0);
    if (settled)
        settled();
    spinFor(30);
    return {median(steps), worst(steps)};
}

// The yardstick of a list page: `fill` puts the same answer as lines into
// one list widget in a window of the benchmarks' size; the time of each run
// from the reading of the answer to the painted list.
inline QPair<double, double> listYardstick(int runs, const std::function<void(QListWidget *)> &fill)
{
    QWidget frame;
    auto *layout = new QVBoxLayout(&frame);
    auto *list = new QListWidget(&frame);
    layout->addWidget(list);
    frame.resize(1100, 800);
    frame.show();
    spinFor(50);
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        list->clear();
        spinFor(10);
        QElapsedTimer timer;
        timer.start();
        fill(list);
        QCoreApplication::processEvents();
        frame.repaint();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    return {median(times), worst(times)};
}

// The widgets and the theme switch at start.
inline void printStartSwitches(MainWindow &window, int runs)
{
    const int atStart = widgetCount(&window);
    const auto startSwitch = themeSwitches(window, runs);
    std::printf("widgets at start: %d; theme switch there: median %.1f, worst %.1f\n", atStart, startSwitch.first,
                startSwitch.second);
    std::fflush(stdout);
}

// The theme switch on a page that was built and scrolled through, and again
// once the start page was faded to; with the widget counts of each state.
inline void printSwitchesOnAndOffPage(MainWindow &window, int runs, int shown, int scrolled)
{
    const auto onPage = themeSwitches(window, runs);
    window.fadeToPage(window.m_startPage);
    spinFor(500);
    const int left = widgetCount(&window);
    const auto afterLeaving = themeSwitches(window, runs);
    std::printf("  widgets: page shown %d, after scrolling through it %d, page left %d\n", shown, scrolled, left);
    std::printf("  theme switch on the page: median %.1f, worst %.1f; after leaving it: median %.1f, worst %.1f\n",
                onPage.first, onPage.second, afterLeaving.first, afterLeaving.second);
    std::fflush(stdout);
}

// Pictures of the window in each theme in turn, then in the first one
// again, to compare the look of a theme switch between builds:
// DIR/<name>-<n>-<theme>.png. `settled` waits for what the page loads.
inline void saveThemeShots(MainWindow &window, const QString &dir, const QString &name,
                           const std::function<void()> &settled)
{
    QDir().mkpath(dir);
    const QStringList themes = {QStringLiteral("mist"), QStringLiteral("bookcase"), QStringLiteral("starry"),
                                QStringLiteral("arcane"), QStringLiteral("mist")};
    for (int i = 0; i < themes.size(); ++i) {
        window.applyTheme(themes.at(i));
        settled();
        const QString file = QDir(dir).filePath(QStringLiteral("%1-%2-%3.png").arg(name).arg(i).arg(themes.at(i)));
        if (!window.grab().save(file))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    }
}

// The pictures of a list page scrolled to its middle (or of the window as
// it is, without a list), each once every answer has been handled.
inline void saveListShots(MainWindow &window, const QString &dir, const QString &name, QScrollArea *list)
{
    const auto settled = [&window] {
        spinUntil([&] { return allAnswered(window); });
        spinFor(600);
    };
    if (list) {
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        settled();
    }
    saveThemeShots(window, dir, name, settled);
}

// The fake service with GET answers of our own for some exact paths and
// path prefixes; everything else the model answers.
class PreparedService : public FakeCommunityService
{
public:
    void prepare(const QString &path, const QByteArray &jsonBody)
    {
        QMutexLocker lock(&m_mutex);
        m_exact.insert(path, jsonBody);
    }
    void prepareBinary(const QString &prefix, const QString &suffix, const QByteArray &bytes)
    {
        QMutexLocker lock(&m_mutex);
        m_binary.append({prefix, suffix, bytes});
    }

protected:
    ScriptedReply handle(const RecordedRequest &request) override
    {
        if (request.verb == "GET") {
            QMutexLocker lock(&m_mutex);
            const auto exact = m_exact.constFind(request.path);
            if (exact != m_exact.cend()) {
                ScriptedReply reply;
                reply.body = exact.value();
                reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
                return reply;
            }
            for (const Binary &b : m_binary) {
                if (request.path.startsWith(b.prefix) && request.path.endsWith(b.suffix)) {
                    ScriptedReply reply;
                    reply.body = b.bytes;
                    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("image/png")));
                    return reply;
                }
            }
        }
        return FakeCommunityService::handle(request);
    }

private:
    struct Binary
    {
        QString prefix;
        QString suffix;
        QByteArray bytes;
    };
    QMutex m_mutex;
    QHash<QString, QByteArray> m_exact;
    QList<Binary> m_binary;
};

// Runs the service's sockets on a thread of their own. The model is set up
// before start(); afterwards only prepare() may be called.
class ServiceThread
{
public:
    explicit ServiceThread(FakeHttpServer &service) : m_service(service) {}
    ~ServiceThread() { stop(); }

    bool start()
    {
        m_service.moveToThread(&m_thread);
        m_thread.start();
        bool listening = false;
        QMetaObject::invokeMethod(&m_service, [this, &listening] { listening = m_service.listen(); },
                                  Qt::BlockingQueuedConnection);
        return listening;
    }
    void stop()
    {
        if (!m_thread.isRunning())
            return;
        QThread *home = QCoreApplication::instance()->thread();
        QMetaObject::invokeMethod(&m_service, [this, home] {
            m_service.close();
            m_service.moveToThread(home);
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    FakeHttpServer &m_service;
    QThread m_thread;
};

}  // namespace benchpages
