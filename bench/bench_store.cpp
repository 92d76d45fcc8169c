// Figures for the local story store on a real SQLite file: a long transcript
// written message by message and read back, a long story list, one turn's
// writes on a large store, and a save-file import of a long story.
//
// Usage: bench_store [folder]   (default: a fresh temporary folder)

#include "services/databasemanager.h"
#include "story/setup/sessionfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

// The benchmark sizes. The run counts 5 and 21 are odd, so index count / 2 (2 and 10) is the exact
// middle of the sorted times. With 200 turns, index 100 is the upper of the two middle values.
constexpr int kMessages = 10000;
constexpr int kStories = 1000;
constexpr int kListRuns = 5;
constexpr int kLargeStories = 100;
constexpr int kLargeStoryMessages = 2500;
constexpr int kTurns = 200;
constexpr int kImportMessages = 10000;
constexpr int kPartRuns = 21;

QTextStream &out()
{
    // Built on first use and shared by every caller. The reports end with Qt::endl, which also
    // flushes, so each line is out before the next long measurement starts.
    static QTextStream stream(stdout);
    return stream;
}

double ms(const QElapsedTimer &timer)
{
    // Works from nanoseconds so that sub-millisecond steps keep their fraction: 1,500,000 ns gives
    // 1.5.
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes the list by value, so sorting leaves the caller's order alone. An even count yields the
// upper middle value: of 4 values, index 2, the third smallest. An empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

const QString &replyText()
{
    // Kept static so the repeated text is built once. transcript() asks for it before starting its
    // timer, and later calls only hand out the reference.
    static const QString reply = QStringLiteral("夜雨敲着窗棂，沈砚把油灯拨亮了些，低声说道：“你来得正好。”").repeated(6);
    return reply;
}

const QString &lineText()
{
    static const QString line = QStringLiteral("我把伞靠在门边，问他画的下落。");
    return line;
}

SessionInfo storySetup(int n)
{
    // Only the title depends on n; the other fields are the same for each story, so the stories in
    // a list differ by title alone.
    SessionInfo info;
    info.title = QStringLiteral("第%1局").arg(n);
    info.profile = QStringLiteral("旅人");
    info.preset = QStringLiteral("custom");
    info.speaker = QStringLiteral("沈砚");
    info.persona = QStringLiteral("落魄画师，二十六岁");
    info.world = QStringLiteral("雨季的江南小城，运河两岸是旧茶馆与当铺。");
    info.goal = QStringLiteral("在七天内找回那幅被典当的画");
    return info;
}

// Prints the step and the store's last error, and always returns false so that a scenario can
// leave with `return fail(...)`. Size checks use it too, so the error text may say nothing about a
// wrong count.
bool fail(const char *what, const DatabaseManager &store)
{
    out() << "FAILED " << what << ": " << store.lastError() << Qt::endl;
    return false;
}

bool transcript(const QString &path)
{
    DatabaseManager store;
    if (!store.open(path) || !store.initSchema())
        return fail("open", store);
    const int id = store.createSession(storySetup(1));
    if (id < 0)
        return fail("createSession", store);

    // A narrator paragraph of typical length, and a short player line.
    const QString &reply = replyText();
    const QString &line = lineText();

    QElapsedTimer timer;
    timer.start();
    // Even i is the player's short line and odd i the long reply, 5,000 of each. No
    // StoreTransaction is opened around the loop, so the figure is for messages appended one at a
    // time, unlike the filling in turnOnLargeStore().
    for (int i = 0; i < kMessages; ++i) {
        const bool player = i % 2 == 0;
        if (!store.appendMessage(id, player ? QStringLiteral("user") : QStringLiteral("assistant"),
                                 player ? line : reply))
            return fail("appendMessage", store);
    }
    const double appendMs = ms(timer);

    timer.restart();
    const QList<Message> loaded = store.loadMessages(id);
    const double loadMs = ms(timer);
    if (loaded.size() != kMessages)
        return fail("loadMessages", store);

    // The total is in ms, so times 1000 and divided by the count gives microseconds per message:
    // 850 ms over 10,000 messages is 85 us.
    out() << "append " << kMessages << " messages to one story: " << QString::number(appendMs, 'f', 1)
          << " ms total, " << QString::number(appendMs * 1000.0 / kMessages, 'f', 1) << " us per message"
          << Qt::endl;
    out() << "load " << kMessages << " messages back: " << QString::number(loadMs, 'f', 1) << " ms" << Qt::endl;

    // What opening the story reads instead, and what scrolling back reads:
    // the newest part, a page before a message deep in the story, and the
    // count of what comes before the part read.
    const qint64 halfWay = store.loadLatestMessages(id, kMessages / 2).first().id;
    QList<double> latest;
    QList<double> before;
    QList<double> counted;
    // halfWay is the first id of the newest 5,000 messages, so 5,000 older ones remain and a page
    // of 8 can be full. The three reads are timed separately in each round by restarting the one
    // timer.
    for (int run = 0; run < kPartRuns; ++run) {
        timer.restart();
        const QList<Message> newest = store.loadLatestMessages(id, 108);
        latest.append(ms(timer));
        timer.restart();
        const QList<Message> page = store.loadMessagesBefore(id, halfWay, 8);
        before.append(ms(timer));
        timer.restart();
        // Counts from the first message of the part just read. With 108 of 10,000 read, 9,892 must
        // remain; the check below holds only if the newest part comes back oldest first.
        const DatabaseManager::MessageCount count = store.countMessagesBefore(id, newest.first().id);
        counted.append(ms(timer));
        if (newest.size() != 108 || page.size() != 8 || count.messages != kMessages - 108)
            return fail("reading part of the story", store);
    }
    out() << "read the newest 108 of them: median " << QString::number(median(latest), 'f', 2) << " ms; 8 before a"
          << " message half-way: " << QString::number(median(before), 'f', 2) << " ms; count what comes before the"
          << " newest part: " << QString::number(median(counted), 'f', 2) << " ms (medians of " << kPartRuns
          << " runs)" << Qt::endl;
    return true;
}

bool storyList(const QString &path)
{
    DatabaseManager store;
    if (!store.open(path) || !store.initSchema())
        return fail("open", store);
    // Set before the first story is created, so creating and listing run under the same owner id.
    store.setOwnerId(1);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kStories; ++i) {
        const int id = store.createSession(storySetup(i));
        if (id < 0)
            return fail("createSession", store);
        // One story in ten is also touched, so the creation figure covers 1,000 creations and 100
        // touches.
        if (i % 10 == 0)
            store.touchSession(id);
    }
    const double createMs = ms(timer);

    QList<double> runs;
    for (int run = 0; run < kListRuns; ++run) {
        timer.restart();
        const QList<SessionInfo> listed = store.listSessions();
        runs << ms(timer);
        if (listed.size() != kStories)
            return fail("listSessions", store);
    }
    // Sorting puts the best time first and the median at index 2 of 5, which the report below
    // relies on.
    std::sort(runs.begin(), runs.end());

    out() << "create " << kStories << " stories: " << QString::number(createMs, 'f', 1) << " ms" << Qt::endl;
    out() << "list " << kStories << " stories: median " << QString::number(runs.at(kListRuns / 2), 'f', 2)
          << " ms, best " << QString::number(runs.first(), 'f', 2) << " ms of " << kListRuns << " runs"
          << Qt::endl;
    return true;
}

// A store of many long stories, then the writes of one turn as the window
// groups them: the player's line, the reply, the state answer's clock and state.
bool turnOnLargeStore(const QString &path)
{
    DatabaseManager store;
    if (!store.open(path) || !store.initSchema())
        return fail("open", store);
    QElapsedTimer timer;
    timer.start();
    // After the loop this holds the id of the story created last, which is the one the timed turns
    // write to.
    int last = -1;
    for (int story = 0; story < kLargeStories; ++story) {
        // One transaction per story makes 100 commits for 250,000 messages. Without it SQLite
        // would commit each write by itself and the filling would take far longer. The object
        // lives for one iteration, so it is gone before the next story opens its own.
        StoreTransaction fill(store);
        last = store.createSession(storySetup(story));
        for (int i = 0; i < kLargeStoryMessages; ++i)
            store.appendMessage(last, i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                                i % 2 ? replyText() : lineText());
        if (!fill.commit())
            return fail("fill", store);
    }
    const double fillMs = ms(timer);
    const QString state = QStringLiteral(R"({"act":2,"progress":40,"scene":"当铺后屋","affinity":55})");

    QList<double> turns;
    for (int turn = 0; turn < kTurns; ++turn) {
        // One measurement spans all three transactions below. Each sits in its own block so that
        // its object is destroyed before the next one begins on the same store.
        timer.restart();
        {
            StoreTransaction writes(store);
            store.appendMessage(last, QStringLiteral("user"), lineText());
            store.touchSession(last);
            writes.commit();
        }
        {
            StoreTransaction writes(store);
            store.appendMessage(last, QStringLiteral("assistant"), replyText());
            store.touchSession(last);
            writes.commit();
        }
        {
            StoreTransaction writes(store);
            // The first value moves from 1170 on turn 0 to 1369 on turn 199, so each turn saves a
            // different clock, while the state text stays the same.
            store.saveClock(last, 1170 + turn % 200, 1);
            store.saveState(last, state);
            if (!writes.commit())
                return fail("turn", store);
        }
        turns << ms(timer);
    }
    std::sort(turns.begin(), turns.end());

    QList<double> loads;
    for (int run = 0; run < kListRuns; ++run) {
        timer.restart();
        // Reads story 1 and not `last`: the turns added 400 messages to `last`, making it 2,900
        // long, while the check below expects the 2,500 of an untouched story.
        const QList<Message> loaded = store.loadMessages(1);
        loads << ms(timer);
        if (loaded.size() != kLargeStoryMessages)
            return fail("loadMessages", store);
    }
    std::sort(loads.begin(), loads.end());

    out() << "fill " << kLargeStories << " x " << kLargeStoryMessages << " messages: "
          << QString::number(fillMs, 'f', 0) << " ms" << Qt::endl;
    out() << "one turn's store writes on that store (3 commits): median "
          << QString::number(turns.at(kTurns / 2), 'f', 3) << " ms, worst "
          << QString::number(turns.last(), 'f', 3) << " ms of " << kTurns << " turns" << Qt::endl;
    out() << "load one story of " << kLargeStoryMessages << " from that store: median "
          << QString::number(loads.at(kListRuns / 2), 'f', 2) << " ms" << Qt::endl;
    return true;
}

bool importLongStory(const QString &path, const QString &filePath)
{
    // The save file is built and written before the timer starts, so its cost stays out of the
    // import figure. Roles alternate as in the other scenarios, beginning with the user.
    QJsonArray messages;
    for (int i = 0; i < kImportMessages; ++i)
        messages.append(QJsonObject{{QStringLiteral("role"), i % 2 ? QStringLiteral("assistant") : QStringLiteral("user")},
                                    {QStringLiteral("content"), i % 2 ? replyText() : lineText()}});
    const QJsonObject root{{QStringLiteral("app"), QStringLiteral("liwan")},
                           {QStringLiteral("format"), 1},
                           {QStringLiteral("session"), QJsonObject{{QStringLiteral("title"), QStringLiteral("长篇")}}},
                           {QStringLiteral("messages"), messages}};
    QFile file(filePath);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // Comparing the written length with the body catches a short write, which would otherwise
    // leave a truncated file to import.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes what QFile still buffers; the import opens the file by path and needs all of
    // it on disk.
    file.close();

    DatabaseManager store;
    if (!store.open(path) || !store.initSchema())
        return fail("open", store);
    QElapsedTimer timer;
    timer.start();
    const SaveFileResult result = importSessionFromPath(store, filePath);
    const double importMs = ms(timer);
    // The messages are counted in the store as well, so an import that reports success but keeps
    // fewer than 10,000 still fails the run.
    if (!result.ok || store.countMessages(result.sessionId) != kImportMessages)
        return fail("import", store);
    out() << "import a save file of " << kImportMessages << " messages (" << bytes.size() / 1024
          << " KiB): " << QString::number(importMs, 'f', 1) << " ms" << Qt::endl;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // Lives until main returns, after the scenarios have closed their stores, and then deletes its
    // folder. It is created even when a folder is given, but is then not used.
    QTemporaryDir temp;
    // value(1) gives an empty string when there is no argument, which selects the temporary
    // folder.
    QString folder = app.arguments().value(1);
    if (folder.isEmpty()) {
        if (!temp.isValid()) {
            out() << "FAILED: no temporary folder" << Qt::endl;
            return 1;
        }
        folder = temp.path();
    }
    QDir dir(folder);
    out() << "store folder: " << dir.absolutePath() << Qt::endl;

    // One database per scenario, so none is measured on rows left by another. The indexes are used
    // in the same order below.
    const QStringList files{dir.filePath(QStringLiteral("bench-transcript.db")),
                            dir.filePath(QStringLiteral("bench-list.db")),
                            dir.filePath(QStringLiteral("bench-large.db")),
                            dir.filePath(QStringLiteral("bench-import.db"))};
    const QString saveFile = dir.filePath(QStringLiteral("bench-import.liwan"));
    // Removes each database with the -wal and -shm files SQLite may keep beside it. A file that
    // isn't there is simply passed over. In a folder given by the user, files with these names are
    // deleted as well.
    const auto removeAll = [&] {
        for (const QString &file : files) {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(file + QLatin1String(suffix));
        }
        QFile::remove(saveFile);
    };
    // Leftovers of an interrupted run would break the exact counts checked in the scenarios, so
    // every run starts from new files.
    removeAll();

    // The && chain stops at the first scenario that fails. The clean-up below still runs, as each
    // scenario's store is a local that is closed by the time it returns.
    const bool ok = transcript(files.at(0)) && storyList(files.at(1)) && turnOnLargeStore(files.at(2))
                    && importLongStory(files.at(3), saveFile);
    removeAll();
    return ok ? 0 : 1;
}
