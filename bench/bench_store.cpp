// Figures for the local story store on a real SQLite file: a long transcript
// written message by message and read back, and a long story list.
//
// Usage: bench_store [folder]   (default: a fresh temporary folder)

#include "services/databasemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kMessages = 10000;
constexpr int kStories = 1000;
constexpr int kListRuns = 5;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

SessionInfo storySetup(int n)
{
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
    const QString reply = QStringLiteral("夜雨敲着窗棂，沈砚把油灯拨亮了些，低声说道：“你来得正好。”").repeated(6);
    const QString line = QStringLiteral("我把伞靠在门边，问他画的下落。");

    QElapsedTimer timer;
    timer.start();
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

    out() << "append " << kMessages << " messages to one story: " << QString::number(appendMs, 'f', 1)
          << " ms total, " << QString::number(appendMs * 1000.0 / kMessages, 'f', 1) << " us per message"
          << Qt::endl;
    out() << "load " << kMessages << " messages back: " << QString::number(loadMs, 'f', 1) << " ms" << Qt::endl;
    return true;
}

bool storyList(const QString &path)
{
    DatabaseManager store;
    if (!store.open(path) || !store.initSchema())
        return fail("open", store);
    store.setOwnerId(1);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kStories; ++i) {
        const int id = store.createSession(storySetup(i));
        if (id < 0)
            return fail("createSession", store);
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
    std::sort(runs.begin(), runs.end());

    out() << "create " << kStories << " stories: " << QString::number(createMs, 'f', 1) << " ms" << Qt::endl;
    out() << "list " << kStories << " stories: median " << QString::number(runs.at(kListRuns / 2), 'f', 2)
          << " ms, best " << QString::number(runs.first(), 'f', 2) << " ms of " << kListRuns << " runs"
          << Qt::endl;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QTemporaryDir temp;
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

    const QString transcriptDb = dir.filePath(QStringLiteral("bench-transcript.db"));
    const QString listDb = dir.filePath(QStringLiteral("bench-list.db"));
    QFile::remove(transcriptDb);
    QFile::remove(listDb);

    const bool ok = transcript(transcriptDb) && storyList(listDb);
    QFile::remove(transcriptDb);
    QFile::remove(listDb);
    return ok ? 0 : 1;
}
