// Long stories through the window's own calls, side by side in one run:
// opening saved stories of 200, 2,500 and 10,000 messages (with one setHtml
// of the same text as plain paragraphs as the yardstick), reading the
// 10,000-message story back from its end to its start, one stream-preview
// update at 200 and 2,500 entries, a theme switch into each painted theme
// and back with 800 entries shown (the transcript's part of it on its own),
// the memory with the 2,500-message story shown, and the warm start of each
// theme.
//
// The window runs offscreen on a private home (its store on a memory-backed
// folder when there is one). Figures that need a fresh process (memory, start)
// come from runs of this program started with --memory or --start (or
// --start-plain, a start without the textures' decoding on worker threads).
//
// Usage: bench_longstory [--themes ROUNDS | --scroll | --shots DIR | --prepare] [--keep]
//   --themes: only the theme switches, repeated, for profiling
//   --shots: only pictures of the window with 800 entries shown in each theme
//   --scroll: only the reading back
//   --prepare --keep: only write the stories, and keep the private home, so
//     the child runs can be repeated by hand (under a profiler), e.g.
//     HOME=… LOOMERY_TEST_ROOT=…/root bench_longstory --memory 2500 mist --detail
//     (--detail: resident memory by mapping)

#include "app/mainwindow.h"
#include "benchpages.h"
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

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

double worst(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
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

// Settles until the transcript holds its whole window (it draws the newest
// entries at once and the rest a page per turn of the event loop).
void settleTranscript(MainWindow &w)
{
    const TranscriptDocument &transcript = w.m_transcript;
    for (int i = 0; i < 1000; ++i) {
        settle();
        if (transcript.firstEntry() <= 0 || transcript.endEntry() - transcript.firstEntry() >= transcript.window().entries)
            break;
    }
    settle();
}

// Runs the event loop for a while.
void settleFor(int msecs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < msecs)
        settle();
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

// The heap's figures (MiB): what is in use, and what the heap holds.
std::pair<double, double> heapMiB()
{
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    return {double(info.uordblks + info.hblkhd) / 1048576.0, double(info.arena + info.hblkhd) / 1048576.0};
#else
    return {0, 0};
#endif
}

void printMemoryLine(int blocks)
{
    const auto [inUse, held] = heapMiB();
    std::printf("%.1f %.1f %d %.1f %.1f %.1f %.1f\n", statusMiB("VmHWM:"), statusMiB("VmRSS:"), blocks,
                statusMiB("RssAnon:"), statusMiB("RssFile:"), inUse, held);
}

// Peak memory of a fresh window with the story of `messages` shown (none: the
// window as it starts), once the story's page has faded in and its transcript
// holds its whole window.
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
        settleTranscript(*w);
    }
    // The page's fade-in over: while it runs, its veil over the page holds
    // a picture of the background behind it in the textured themes.
    settleFor(600);
    printMemoryLine(w->m_chatView->document()->blockCount());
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
    printMemoryLine(view.document()->blockCount());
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

// Runs the event loop until the transcript holds its whole window, one turn
// at a time; the longest turn in ms.
double growWindow(MainWindow &w)
{
    const TranscriptDocument &transcript = w.m_transcript;
    double longest = 0;
    for (int i = 0; i < 1000; ++i) {
        if (transcript.firstEntry() <= 0 || transcript.endEntry() - transcript.firstEntry() >= transcript.window().entries)
            break;
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, ms(turn));
    }
    settle();
    return longest;
}

void openFigures(MainWindow &w, const QHash<int, int> &stories)
{
    std::printf("\nOpening a saved story (ms, median / worst of 5: the open until painted, until the transcript holds"
                " its window, its longest turn meanwhile)\n");
    for (int messages : {200, 2500, 10000}) {
        QList<double> painted;
        QList<double> complete;
        QList<double> turns;
        for (int run = 0; run < 5; ++run) {
            // Another story first, so every open replaces a shown one.
            w.openSession(stories.value(messages == 200 ? 800 : 200));
            settleTranscript(w);
            QElapsedTimer timer;
            timer.start();
            w.openSession(stories.value(messages));
            settle();
            painted.append(ms(timer));
            turns.append(growWindow(w));
            complete.append(ms(timer));
        }
        // The yardstick: the same text as plain paragraphs, one setHtml.
        QTextBrowser plain;
        plain.resize(w.m_chatView->size());
        plain.show();
        QString html;
        for (const Message &entry : w.m_db.loadMessages(stories.value(messages)))
            html += QStringLiteral("<p>%1</p>").arg(htmlText(entry.content));
        QElapsedTimer timer;
        timer.start();
        plain.setHtml(html);
        plain.document()->documentLayout()->documentSize();
        settle();
        const double plainMs = ms(timer);
        std::printf("  %5d messages: painted %6.1f / %6.1f   window %6.1f / %6.1f   longest turn after %5.1f / %5.1f"
                    "   plain setHtml %7.1f   (%lld entries read, %d blocks)\n",
                    messages, median(painted), worst(painted), median(complete), worst(complete), median(turns),
                    worst(turns), plainMs, static_cast<long long>(w.m_history.size()),
                    w.m_chatView->document()->blockCount());
    }
}


// Runs the event loop one turn at a time until the window has nothing more
// to do (two turns in a row without work); the longest turn and all of them
// together, in ms.
std::pair<double, double> turnsUntilIdle()
{
    double longest = 0;
    double total = 0;
    int quiet = 0;
    for (int i = 0; i < 200 && quiet < 2; ++i) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double took = ms(turn);
        quiet = took < 0.3 ? quiet + 1 : 0;
        longest = std::max(longest, took);
        total += took;
    }
    return {longest, total};
}

// Reading a story of 10,000 messages back from its end to its start: the
// view goes to the top again and again, each time the transcript puts the
// next older page in front (read from the store as it nears it) and, in
// turns of their own, lets as many of the newest go and parses the next page
// ahead. Per step, the longest of its turns (from the scroll to the view
// painted again, the step itself) and all of them together, at the start,
// half-way and near the story's start; and what the document then holds.
void scrollBackFigures(MainWindow &w, const QHash<int, int> &stories)
{
    const int page = w.m_transcript.window().page;
    std::printf("\nScrolling back through the 10,000-message story (ms per step of %d entries, median / worst:"
                " its longest turn, its turns together)\n",
                page);
    w.openSession(stories.value(10000));
    settleTranscript(w);
    settleFor(400);  // the page's fade-in over
    turnsUntilIdle();
    const qsizetype formatsBefore = w.m_chatView->document()->allFormats().size();
    const double rssBefore = statusMiB("VmRSS:");
    QScrollBar *bar = w.m_chatView->verticalScrollBar();
    QList<double> longest;
    QList<double> totals;
    QList<int> reached;
    QList<int> blocks;
    QElapsedTimer all;
    all.start();
    while (w.m_transcript.firstEntry() > 0 && all.elapsed() < 300000) {
        const int before = w.m_transcript.firstEntry();
        bar->setValue(0);
        const auto [turn, total] = turnsUntilIdle();
        if (w.m_transcript.firstEntry() == before) {
            // Nothing came: the view was at the top already and never moved.
            bar->setValue(bar->maximum() / 2);
            turnsUntilIdle();
            continue;
        }
        longest.append(turn);
        totals.append(total);
        reached.append(w.m_transcript.firstEntry());
        blocks.append(w.m_chatView->document()->blockCount());
    }
    const auto band = [&](const char *label, qsizetype from, qsizetype count) {
        from = std::clamp<qsizetype>(from, 0, std::max<qsizetype>(0, longest.size() - count));
        count = std::min(count, longest.size() - from);
        if (count <= 0)
            return;
        const QList<double> turns = longest.mid(from, count);
        const QList<double> steps = totals.mid(from, count);
        std::printf("  %-26s longest turn %5.1f / %5.1f   all turns %5.1f / %5.1f   then entries from %5d held,"
                    " %4d blocks\n",
                    label, median(turns), worst(turns), median(steps), worst(steps), reached.at(from + count - 1),
                    blocks.at(from + count - 1));
    };
    const qsizetype fifty = std::max(1, 50 / std::max(1, page));
    band("the first 50 steps", 0, 50);
    band("50 steps about entry 5,000", longest.size() / 2 - 25, 50);
    band("the last 50 steps", longest.size() - 50, 50);
    // A stretch of 50 entries, as the reader passes it: its steps together.
    QList<double> stretches;
    for (qsizetype i = 0; i + fifty <= totals.size(); i += fifty) {
        double sum = 0;
        for (qsizetype k = i; k < i + fifty; ++k)
            sum += totals.at(k);
        stretches.append(sum);
    }
    std::printf("  all %lld steps: longest turn median %.1f, worst %.1f; each 50 entries (%lld steps) %.1f / %.1f in"
                " all; %.1f s for the whole story\n",
                static_cast<long long>(longest.size()), median(longest), worst(longest), static_cast<long long>(fifty),
                median(stretches), worst(stretches), ms(all) / 1000.0);
    std::printf("  at the start: %lld text formats kept by the document (%lld before; a format is let go only when"
                " the document is drawn afresh), VmRSS %.1f MiB (%.1f before)\n",
                static_cast<long long>(w.m_chatView->document()->allFormats().size()),
                static_cast<long long>(formatsBefore), statusMiB("VmRSS:"), rssBefore);
}

void previewFigures(MainWindow &w, const QHash<int, int> &stories)
{
    std::printf("\nStream preview update (ms per update while a reply streams, median / worst of 60)\n");
    const QString full = replyText(90001) + replyText(90002);
    for (int messages : {200, 2500}) {
        w.openSession(stories.value(messages));
        settleTranscript(w);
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
// aside and draws it again under the new sheet, the most recent entries at
// once and the rest of its window a page per turn afterwards. The part in the
// switch itself, and the longest of the turns after it.
std::pair<double, double> transcriptRedraw(MainWindow &w)
{
    w.m_transcript.setAside();
    QElapsedTimer timer;
    timer.start();
    w.rebuildChatWithPortraits();
    const double atOnce = ms(timer);
    return {atOnce, growWindow(w)};
}

void themeFigures(MainWindow &w, const QHash<int, int> &stories, int rounds)
{
    std::printf("\nTheme switch with 800 entries shown (ms, textures on disk; median / worst of %d rounds, the first"
                " switch into each theme in brackets;\nthe transcript's part: in the switch, and its longest turn after)\n",
                rounds);
    w.openSession(stories.value(800));
    settleTranscript(w);
    struct Figures
    {
        QList<double> into, back, redraw, after;
    };
    QHash<QString, Figures> figures;
    for (int round = 0; round < rounds; ++round) {
        for (const ThemeOption &option : themeOptions()) {
            if (option.key == QLatin1String("mist"))
                continue;
            Figures &f = figures[option.key];
            w.applyTheme(QStringLiteral("mist"));
            settleTranscript(w);
            QElapsedTimer timer;
            timer.start();
            w.applyTheme(option.key);
            settle();
            f.into.append(ms(timer));
            settleTranscript(w);
            const auto [atOnce, longest] = transcriptRedraw(w);
            f.redraw.append(atOnce);
            f.after.append(longest);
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
        std::printf("  into %-8s %6.1f / %6.1f (%6.1f)   back to mist %6.1f / %6.1f   the transcript's part %5.1f /"
                    " %5.1f, after %5.1f / %5.1f\n",
                    qPrintable(option.key), median(f.into), worst(f.into), f.into.first(), median(f.back), worst(f.back),
                    median(f.redraw), worst(f.redraw), median(f.after), worst(f.after));
    }
    settleTranscript(w);
    std::printf("  (%d blocks shown of %d entries)\n", w.m_chatView->document()->blockCount(),
                w.m_transcript.historySize());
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
    // shared with other processes and given back under pressure). VmHWM is
    // the peak: it holds the story page's fade-in, whose veil paints the
    // background behind the page into a picture in the textured themes.
    constexpr int kRuns = 3;
    std::printf("\nMemory of a fresh window with the 2,500-message story shown (MiB, median of %d runs, the"
                " worst in brackets:\nVmHWM, VmRSS = own memory + mapped files; the heap's memory in use / held)\n",
                kRuns);
    const auto row = [](const char *label, const QStringList &arguments) {
        QList<QList<double>> columns(7);
        for (int run = 0; run < kRuns; ++run) {
            const QStringList fields = child(arguments).value(0).split(QLatin1Char(' '));
            for (int i = 0; i < 7; ++i)
                columns[i].append(fields.value(i).toDouble());
        }
        std::printf("  %-36s %5.1f (%5.1f)  %5.1f (%5.1f) = %5.1f + %5.1f   heap %5.1f / %5.1f   (%.0f blocks)\n", label,
                    median(columns[0]), worst(columns[0]), median(columns[1]), worst(columns[1]), median(columns[3]),
                    median(columns[4]), median(columns[5]), median(columns[6]), median(columns[2]));
    };
    row("mist     no story", {QStringLiteral("--memory"), QStringLiteral("0"), QStringLiteral("mist")});
    for (const QString &theme : {QStringLiteral("mist"), QStringLiteral("bookcase")}) {
        const QByteArray label = QStringLiteral("%1 story shown").arg(theme, -8).toUtf8();
        row(label.constData(), {QStringLiteral("--memory"), QStringLiteral("2500"), theme});
    }
    row("plain paragraphs, one text browser", {QStringLiteral("--plain-memory"), QStringLiteral("2500")});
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

    benchpages::startLikeTheProgram(app);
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
    if (args.value(0) == QLatin1String("--shots")) {
        auto w = makeWindow();
        w->openSession(stories.value(800));
        settleTranscript(*w);
        settleFor(600);
        benchpages::saveThemeShots(*w, args.value(1), QStringLiteral("story"), [&w] {
            settleTranscript(*w);
            settleFor(600);
        });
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
