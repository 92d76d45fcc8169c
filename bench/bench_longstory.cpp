// Long stories through the window's own calls, side by side in one run:
// opening saved stories of 200, 2,500 and 10,000 messages (with one setHtml
// of the same text as plain paragraphs as the yardstick), one stream-preview
// update at 200 and 2,500 entries, a theme switch into each painted theme
// with 800 entries shown, the warm start of each theme, and the peak memory
// with the 2,500-message story shown.
//
// The window runs offscreen on a private home (its store on a memory-backed
// folder when there is one). Figures that need a fresh process (memory, start)
// come from runs of this program started with --memory or --start (or
// --start-plain, a start without the textures' decoding on worker threads).
//
// Usage: bench_longstory [--themes ROUNDS]  (--themes: only the theme switches,
// repeated, for profiling)

#include "app/mainwindow.h"
#include "platform/fontfallback.h"
#include "support/testenv.h"
#include "theme/themepalette.h"
#include "theme/themestyle.h"
#include "theme/themetexturepreload.h"
#include "theme/themetextures.h"
#include "ui/textescape.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QStringList kSpeakers = {QStringLiteral("林晚"), QStringLiteral("沈砚"), QStringLiteral("老周")};
const QStringList kParts = {QStringLiteral("btn"), QStringLiteral("btnHover"), QStringLiteral("card"),
                            QStringLiteral("bg"), QStringLiteral("preview")};

// A narrator reply of typical shape: a paragraph of narration and three
// speakers, one of them with an action in brackets.
QString replyText(int turn)
{
    QString text = QStringLiteral("【旁白】\n雨还在下，码头上的灯一盏一盏亮起来。第 %1 轮，风从海面吹进巷子，"
                                  "远处有人收起了摊子。\n")
                       .arg(turn);
    for (int i = 0; i < 3; ++i) {
        text += QStringLiteral("【%1】\n").arg(kSpeakers.at((turn + i) % kSpeakers.size()));
        text += QStringLiteral("你来得正好（放下伞），我们得在天亮之前把信送到北边的灯塔去。别问为什么，路上再说。\n");
    }
    return text;
}

QString lineText(int turn)
{
    return QStringLiteral("我回来了（挂外套/她还在）第 %1 句，外面的雨小了吗？").arg(turn);
}

// The story state a long story has by then: the three speakers known, so the
// dossier pane gives them their portraits as the story opens.
QString storyState()
{
    QJsonArray characters;
    QJsonArray dossiers;
    for (const QString &name : kSpeakers) {
        characters.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("detail"), QStringLiteral("在码头")}});
        dossiers.append(QJsonObject{{QStringLiteral("name"), name},
                                    {QStringLiteral("role"), QStringLiteral("船工")},
                                    {QStringLiteral("gender"), name == kSpeakers.first() ? QStringLiteral("女") : QStringLiteral("男")},
                                    {QStringLiteral("relation"), QStringLiteral("熟人")},
                                    {QStringLiteral("affinity"), 50}});
    }
    const QJsonObject state{{QStringLiteral("scene"), QStringLiteral("码头 · 雨夜")},
                            {QStringLiteral("characters"), characters},
                            {QStringLiteral("dossiers"), dossiers},
                            {QStringLiteral("act"), 1},
                            {QStringLiteral("chapter"), QStringLiteral("第一幕 · 雨夜")},
                            {QStringLiteral("chapterGoal"), QStringLiteral("把信送到灯塔")},
                            {QStringLiteral("main"), QStringLiteral("找到失踪的朋友")},
                            {QStringLiteral("progress"), 30},
                            {QStringLiteral("alive"), true},
                            {QStringLiteral("status"), QStringLiteral("active")}};
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Runs the event loop until nothing is left to do now (layout, paint, the
// zero-delay work a call posted, widgets let go with deleteLater, which a
// running event loop would delete).
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

double monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A kB figure of /proc/self/status ("VmHWM", "VmRSS").
double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Resident memory by mapping, from /proc/self/smaps (kB of Rss): each mapped
// file, and the process's own memory as heap, thread stacks and the other
// anonymous mappings. The largest first.
QList<std::pair<QString, double>> residentByMapping()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QHash<QString, double> kib;
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.first().isEmpty())
            continue;
        if (!fields.first().endsWith(':')) {
            // A mapping's header: address range, rights, offset, device, inode, path.
            const QString path = fields.size() > 5 ? QString::fromLocal8Bit(fields.mid(5).join(' ')) : QString();
            current = path.isEmpty() ? QStringLiteral("[anonymous]") : path;
            continue;
        }
        if (fields.first() == "Rss:")
            kib[current] += fields.value(1).toDouble();
    }
    QList<std::pair<QString, double>> out;
    for (auto it = kib.cbegin(); it != kib.cend(); ++it)
        out.append({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return out;
}

// A saved story of `messages` messages, player lines and replies in turn, the
// last one the narrator's (so opening it asks nothing).
int createStory(MainWindow &w, int messages)
{
    SessionInfo info;
    info.title = QStringLiteral("长篇 %1").arg(messages);
    info.profile = QStringLiteral("阿青");
    info.preset = QStringLiteral("custom");
    info.persona = QStringLiteral("邮差，二十六岁");
    info.world = QStringLiteral("海边小镇");
    info.goal = QStringLiteral("把信送到");
    const int id = w.m_db.createSession(info);
    w.m_db.saveState(id, storyState());
    for (int i = 0; i < messages; ++i) {
        const bool player = i % 2 == (messages % 2 == 0 ? 0 : 1);
        w.m_db.appendMessage(id, player ? QStringLiteral("user") : QStringLiteral("assistant"),
                             player ? lineText(i) : replyText(i));
    }
    return id;
}

std::unique_ptr<MainWindow> makeWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->resize(1180, 820);
    window->show();
    settle();
    return window;
}

// ---- Figures that need a process of their own ----

// Peak memory of a fresh window with the story of `messages` shown (none: the
// window as it starts).
int memoryRun(int messages, const QString &theme, bool detail)
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("ui/theme"), theme);
    }
    installThemeStyle(nullptr, theme);
    auto w = makeWindow();
    if (messages > 0) {
        int id = -1;
        for (const SessionInfo &info : w->m_db.listSessions()) {
            if (info.title == QStringLiteral("长篇 %1").arg(messages))
                id = info.id;
        }
        if (id < 0)
            return 1;
        w->openSession(id);
        settle();
    }
    std::printf("%.1f %.1f %d %.1f %.1f\n", statusMiB("VmHWM:"), statusMiB("VmRSS:"),
                w->m_chatView->document()->blockCount(), statusMiB("RssAnon:"), statusMiB("RssFile:"));
    if (detail) {
        for (const auto &[name, kib] : residentByMapping()) {
            if (kib >= 256)
                std::printf("    %7.1f MiB  %s\n", kib / 1024.0, qPrintable(name));
        }
    }
    return 0;
}

// The same text as plain paragraphs in one text browser.
int plainMemoryRun(int messages)
{
    QTextBrowser view;
    view.resize(660, 700);
    view.show();
    QString html;
    for (int i = 0; i < messages; ++i)
        html += QStringLiteral("<p>%1</p>").arg(htmlText(i % 2 ? replyText(i) : lineText(i)));
    view.setHtml(html);
    view.document()->documentLayout()->documentSize();
    settle();
    std::printf("%.1f %.1f %d %.1f %.1f\n", statusMiB("VmHWM:"), statusMiB("VmRSS:"), view.document()->blockCount(),
                statusMiB("RssAnon:"), statusMiB("RssFile:"));
    return 0;
}

// A start of the program with the theme stored, the way main() starts it:
// the stored theme's textures decoding on worker threads, style sheet, font,
// the main window built, shown and painted. Prints the moment it was painted
// (the system's monotonic clock, ms).
int startRun(bool preload)
{
    const QString theme = storedThemeId();
    // Without the preload (--start-plain) Qt decodes the textures as the
    // widgets are polished, on the user-interface thread.
    ThemeTexturePreload textures(preload ? themeTextureQss(theme) : QString());
    installThemeStyle(qobject_cast<QApplication *>(QCoreApplication::instance()), theme);
    QFont font(themeFontFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);
    MainWindow window;
    window.resize(1180, 820);
    window.show();
    textures.finish();
    settle();
    std::printf("%.3f\n", monotonicMs());
    std::fflush(stdout);
    return 0;
}

QStringList child(const QStringList &arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// ---- Figures of this process ----

void openFigures(MainWindow &w, const QHash<int, int> &stories)
{
    std::printf("\nOpening a saved story (ms, window's open path; median of 3, first in brackets)\n");
    double previousMs = 0;
    for (int messages : {200, 2500, 10000}) {
        // An open that grows with the square of the story is not waited for
        // four times as long again.
        if (previousMs > 30000) {
            std::printf("  %5d messages: not run (the one before took %.0f s)\n", messages, previousMs / 1000.0);
            continue;
        }
        QList<double> runs;
        for (int run = 0; run < 3; ++run) {
            // Another story first, so every open replaces a shown one.
            w.openSession(stories.value(messages == 200 ? 800 : 200));
            settle();
            QElapsedTimer timer;
            timer.start();
            w.openSession(stories.value(messages));
            settle();
            runs.append(ms(timer));
            if (runs.last() > 5000)
                break;
        }
        previousMs = runs.first();
        // The yardstick: the same text as plain paragraphs, one setHtml.
        QTextBrowser plain;
        plain.resize(w.m_chatView->size());
        plain.show();
        QString html;
        for (const ChatMessage &entry : std::as_const(w.m_history))
            html += QStringLiteral("<p>%1</p>").arg(htmlText(entry.content));
        QElapsedTimer timer;
        timer.start();
        plain.setHtml(html);
        plain.document()->documentLayout()->documentSize();
        settle();
        const double plainMs = ms(timer);
        std::printf("  %5d messages: open %8.1f (%8.1f)   plain setHtml %7.1f   blocks shown %d\n", messages,
                    median(runs), runs.first(), plainMs, w.m_chatView->document()->blockCount());
    }
}

double worst(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Reading a story of 10,000 messages back from its end: the view goes to the
// top again and again, each time the transcript puts the next older entries in
// front. Per step the time from the scroll to the view painted again, at the
// start and deep into the story.
void scrollBackFigures(MainWindow &w, const QHash<int, int> &stories)
{
    std::printf("\nScrolling back through the 10,000-message story (ms per step of %d entries, from the scroll "
                "to the view painted; median / worst)\n",
                w.m_transcript.window().page);
    w.openSession(stories.value(10000));
    settle();
    QScrollBar *bar = w.m_chatView->verticalScrollBar();
    QList<double> steps;
    QList<double> cpu;
    QList<int> reached;
    QList<int> blocks;
    QElapsedTimer all;
    all.start();
    while (w.m_transcript.firstEntry() > 0 && all.elapsed() < 120000) {
        const int before = w.m_transcript.firstEntry();
        QElapsedTimer timer;
        timer.start();
        const double start = threadMs();
        bar->setValue(0);
        settle();
        if (w.m_transcript.firstEntry() == before) {
            // Nothing came: the view was at the top already and never moved.
            bar->setValue(bar->maximum() / 2);
            settle();
            continue;
        }
        steps.append(ms(timer));
        cpu.append(threadMs() - start);
        reached.append(w.m_transcript.firstEntry());
        blocks.append(w.m_chatView->document()->blockCount());
    }
    const auto band = [&](const char *label, qsizetype from, qsizetype count) {
        if (from < 0 || from >= steps.size())
            return;
        count = std::min(count, steps.size() - from);
        const QList<double> wall = steps.mid(from, count);
        const QList<double> thread = cpu.mid(from, count);
        std::printf("  %-30s %6.1f / %6.1f   (thread time %6.1f / %6.1f)   entries from %5d, %5d blocks held\n",
                    label, median(wall), worst(wall), median(thread), worst(thread), reached.at(from + count - 1),
                    blocks.at(from + count - 1));
    };
    band("steps 1-20 (the start)", 0, 20);
    band("steps 41-60", 40, 20);
    band("steps 181-200 (deep, ~1,000)", 180, 20);
    band("the last 20 steps", steps.size() - 20, 20);
    std::printf("  all %lld steps: median %.1f, worst %.1f; %.1f s in all\n", static_cast<long long>(steps.size()),
                median(steps), worst(steps), ms(all) / 1000.0);
    std::printf("  after reading back: %lld text formats kept by the document, VmRSS %.1f MiB\n",
                static_cast<long long>(w.m_chatView->document()->allFormats().size()), statusMiB("VmRSS:"));
}

void previewFigures(MainWindow &w, const QHash<int, int> &stories)
{
    std::printf("\nStream preview update (ms per update while a reply streams, median / worst of 60)\n");
    const QString full = replyText(90001) + replyText(90002);
    for (int messages : {200, 2500}) {
        w.openSession(stories.value(messages));
        settle();
        w.beginAssistantStream();
        settle();
        QList<double> wall;
        QList<double> cpu;
        for (int step = 1; step <= 60; ++step) {
            w.m_streamText = full.left(full.size() * step / 60);
            QElapsedTimer timer;
            timer.start();
            const double start = threadMs();
            w.renderStreamPreview();
            settle();
            cpu.append(threadMs() - start);
            wall.append(ms(timer));
        }
        w.replaceStreamPreview(QString());
        w.m_replyBlockPos = -1;
        std::printf("  %5d entries: %6.2f / %6.2f   (thread time %6.2f / %6.2f)\n", messages, median(wall),
                    *std::max_element(wall.begin(), wall.end()), median(cpu),
                    *std::max_element(cpu.begin(), cpu.end()));
    }
}

// The transcript's part of a theme switch: the switch sets the document
// aside and draws its window again under the new sheet.
double transcriptRedrawMs(MainWindow &w)
{
    w.m_transcript.setAside();
    QElapsedTimer timer;
    timer.start();
    w.rebuildChatWithPortraits();
    settle();
    return ms(timer);
}

void themeFigures(MainWindow &w, const QHash<int, int> &stories, int rounds)
{
    std::printf("\nTheme switch with 800 entries shown (ms, textures on disk; median / worst of %d rounds, the first"
                " switch into each theme in brackets)\n",
                rounds);
    w.openSession(stories.value(800));
    settle();
    struct Figures
    {
        QList<double> into, back, redraw;
    };
    QHash<QString, Figures> figures;
    for (int round = 0; round < rounds; ++round) {
        for (const ThemeOption &option : themeOptions()) {
            if (option.key == QLatin1String("mist"))
                continue;
            Figures &f = figures[option.key];
            w.applyTheme(QStringLiteral("mist"));
            settle();
            QElapsedTimer timer;
            timer.start();
            w.applyTheme(option.key);
            settle();
            f.into.append(ms(timer));
            f.redraw.append(transcriptRedrawMs(w));
            timer.restart();
            w.applyTheme(QStringLiteral("mist"));
            settle();
            f.back.append(ms(timer));
        }
    }
    for (const ThemeOption &option : themeOptions()) {
        if (!figures.contains(option.key))
            continue;
        const Figures &f = figures.value(option.key);
        std::printf("  into %-8s %7.1f / %7.1f (%7.1f)   back to mist %7.1f / %7.1f   the transcript's part %6.1f / %6.1f\n",
                    qPrintable(option.key), median(f.into), worst(f.into), f.into.first(), median(f.back), worst(f.back),
                    median(f.redraw), worst(f.redraw));
    }
    std::printf("  (%d blocks shown of %lld entries)\n", w.m_chatView->document()->blockCount(),
                static_cast<long long>(w.m_history.size()));
}

// From starting the program to its window painted, the process's own start
// (loading, the application object, fonts) included.
double startMs(const QString &theme, bool preload = true)
{
    {
        QSettings settings;
        settings.setValue(QStringLiteral("ui/theme"), theme);
        settings.sync();
    }
    const double launched = monotonicMs();
    const double painted = child({preload ? QStringLiteral("--start") : QStringLiteral("--start-plain")}).value(0).toDouble();
    return painted > 0 ? painted - launched : 0;
}

// One theme's row: best and median, each beside mist's.
void printStartRow(const QString &theme, const QList<double> &times, const QList<double> &mistTimes)
{
    const double best = *std::min_element(times.begin(), times.end());
    const double mistBest = *std::min_element(mistTimes.begin(), mistTimes.end());
    const double middle = median(times);
    const double mistMiddle = median(mistTimes);
    std::printf("  %-8s best %7.1f  median %7.1f   (%.2f x mist, median %.2f x)\n", qPrintable(theme), best, middle,
                mistBest > 0 ? best / mistBest : 0.0, mistMiddle > 0 ? middle / mistMiddle : 0.0);
}

void startFigures()
{
    // The themes take turns, so a change in the machine's load falls on all
    // of them alike.
    constexpr int kRuns = 7;
    const QList<ThemeOption> options = themeOptions();
    QHash<QString, QList<double>> runs;
    QHash<QString, QList<double>> plainRuns;
    for (int run = 0; run < kRuns; ++run) {
        for (const ThemeOption &option : options) {
            runs[option.key].append(startMs(option.key));
            if (option.key != QLatin1String("mist"))
                plainRuns[option.key].append(startMs(option.key, false));
        }
    }
    const QList<double> mist = runs.value(QStringLiteral("mist"));
    std::printf("\nWarm start with the theme stored (ms from launch to the window painted, best and median of %d;"
                " textures on disk)\n",
                kRuns);
    for (const ThemeOption &option : options)
        printStartRow(option.key, runs.value(option.key), mist);
    std::printf("  the painted themes with Qt decoding their textures as the widgets are polished (no worker threads):\n");
    for (const ThemeOption &option : options) {
        if (plainRuns.contains(option.key))
            printStartRow(option.key, plainRuns.value(option.key), mist);
    }
}

void memoryFigures()
{
    // VmRSS splits into the process's own memory (RssAnon) and pages of
    // mapped files (RssFile: the Qt libraries, the program and its fonts,
    // shared with other processes and given back under pressure).
    std::printf("\nPeak memory of a fresh window with the 2,500-message story shown\n"
                "(MiB: VmHWM, VmRSS = own memory + mapped files)\n");
    const auto row = [](const char *label, const QStringList &f) {
        std::printf("  %-36s %7s %7s = %5s + %5s   (%s blocks)\n", label, qPrintable(f.value(0)), qPrintable(f.value(1)),
                    qPrintable(f.value(3)), qPrintable(f.value(4)), qPrintable(f.value(2)));
    };
    row("mist     no story", child({QStringLiteral("--memory"), QStringLiteral("0"), QStringLiteral("mist")}).value(0).split(QLatin1Char(' ')));
    for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("bookcase")}) {
        const QByteArray label = QStringLiteral("%1 story shown").arg(theme, -8).toUtf8();
        row(label.constData(), child({QStringLiteral("--memory"), QStringLiteral("2500"), theme}).value(0).split(QLatin1Char(' ')));
    }
    row("plain paragraphs, one text browser",
        child({QStringLiteral("--plain-memory"), QStringLiteral("2500")}).value(0).split(QLatin1Char(' ')));
}

}  // namespace

int main(int argc, char **argv)
{
    const QStringList args = [&] {
        QStringList out;
        for (int i = 1; i < argc; ++i)
            out.append(QString::fromLocal8Bit(argv[i]));
        return out;
    }();
    // The runs that measure one figure in a fresh process share their
    // parent's private home; every other run makes one of its own.
    const bool isChild = args.value(0).startsWith(QLatin1String("--memory"))
                         || args.value(0) == QLatin1String("--plain-memory")
                         || args.value(0).startsWith(QLatin1String("--start"));

    // A private home and settings root, shared with the child runs; on a
    // memory-backed folder when there is one, so writing the stories is quick.
    std::unique_ptr<QTemporaryDir> scratch;
    if (!isChild) {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/bench_longstory-XXXXXX")
                                                                       : QDir::tempPath() + QStringLiteral("/bench_longstory-XXXXXX");
        scratch = std::make_unique<QTemporaryDir>(base);
        qputenv("HOME", scratch->path().toLocal8Bit());
        qputenv("LOOMERY_TEST_ROOT", (scratch->path() + QStringLiteral("/root")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", scratch->path().toLocal8Bit());
        QDir().mkpath(scratch->path() + QStringLiteral("/root"));
        if (args.contains(QLatin1String("--keep"))) {
            // For profiling a child run by hand: the home stays, with its stories.
            scratch->setAutoRemove(false);
            std::printf("home kept: HOME=%s LOOMERY_TEST_ROOT=%s/root XDG_RUNTIME_DIR=%s\n",
                        qPrintable(scratch->path()), qPrintable(scratch->path()), qPrintable(scratch->path()));
        }
    }
    testenv::prepareProcess();
    // The offscreen platform's notes about window hints are not figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    platform::installFontFallbacks(themeFontFamily());  // as the program does

    if (args.value(0) == QLatin1String("--memory"))
        return memoryRun(args.value(1).toInt(), args.value(2), args.contains(QLatin1String("--detail")));
    if (args.value(0) == QLatin1String("--plain-memory"))
        return plainMemoryRun(args.value(1).toInt());
    if (args.value(0) == QLatin1String("--start") || args.value(0) == QLatin1String("--start-plain"))
        return startRun(args.value(0) == QLatin1String("--start"));

    QElapsedTimer setup;
    setup.start();
    // Every texture painted once, so the figures below see files on disk.
    for (const ThemeOption &option : themeOptions()) {
        for (const QString &part : kParts)
            themeTexturePath(option.key, part);
    }
    QHash<int, int> stories;
    {
        auto w = makeWindow();
        for (int messages : {200, 800, 2500, 10000})
            stories.insert(messages, createStory(*w, messages));
    }
    std::printf("set-up (textures painted, %lld stories written): %.1f s\n", static_cast<long long>(stories.size()),
                ms(setup) / 1000.0);
    std::fflush(stdout);

    if (args.value(0) == QLatin1String("--prepare"))
        return 0;
    if (args.value(0) == QLatin1String("--scroll")) {
        auto w = makeWindow();
        scrollBackFigures(*w, stories);
        return 0;
    }
    if (args.value(0) == QLatin1String("--themes")) {
        // Only the theme switches, repeated: a run to profile.
        auto w = makeWindow();
        themeFigures(*w, stories, std::max(1, args.value(1).toInt()));
        return 0;
    }

    {
        auto w = makeWindow();
        openFigures(*w, stories);
        std::fflush(stdout);
        scrollBackFigures(*w, stories);
        std::fflush(stdout);
        previewFigures(*w, stories);
        std::fflush(stdout);
        themeFigures(*w, stories, 5);
        std::fflush(stdout);
    }

    // One turn's store writes on a store of 100 stories of 2,500 messages
    // belong here, beside the figures above; the store's own work adds them.

    memoryFigures();
    std::fflush(stdout);
    startFigures();
    return 0;
}
