// What a hostile community service costs: pictures of extreme shapes drawn
// into banners, cards and avatars; post pictures of many pixels on every feed
// refresh; a poll answer and a notification list of 100,000 entries, and the
// notifications dialog at its bound of 1,000; an avatar that never decodes,
// asked for by list after list; and voice capture from a device that answers
// at once. Each row prints the longest stall of
// the event loop (or the call's own time) as median and worst of its runs,
// and the growth of the peak resident memory over the row.

#include "benchpages.h"
#include "chat/voicerecorder.h"
#include "community/moderationdialog.h"
#include "fakes/fakecommunityservice.h"
#include "platform/fontfallback.h"
#include "support/testenv.h"
#include "theme/themestyle.h"
#include "ui/avatars.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

using benchpages::allAnswered;
using benchpages::statusKiB;

// Forgets the peak resident memory so far (Linux: writing 5 to clear_refs).
void resetPeak()
{
    // Freed heap goes back to the kernel first, so the new peak starts from memory really in use
    // and not from pages the allocator kept from an earlier row.
    malloc_trim(0);
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // When the file cannot be opened the old peak stays, and the growth reported next is counted
    // up to that older mark.
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The growth of the peak resident memory since it was made, in MiB.
class PeakGrowth
{
public:
    // The peak is reset before the resident size is read, so both start from about the same level.
    // The mark belongs to the whole process: a second PeakGrowth made while one is in use would
    // move the first one's mark as well, so each row keeps just one.
    PeakGrowth()
    {
        resetPeak();
        m_before = statusKiB("VmRSS:");
    }
    // Both values are in KiB. With 204,800 before and a peak of 307,200 this gives 100 MiB, even
    // if the memory was freed again in the meantime. Reading it does not reset anything.
    double mib() const { return (statusKiB("VmHWM:") - m_before) / 1024.0; }

private:
    double m_before = 0;
};

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray solidPng(int w, int h, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    // A mono image is filled by pixel value, and 1 picks the second entry of its two colours. At
    // one bit a pixel a 6800² image takes about 5.8 MB here, where RGB32 would need about 185 MB.
    if (format == QImage::Format_Mono)
        image.fill(1);
    else
        image.fill(QColor(0x3e, 0x8e, 0x7e));
    return png(image);
}

// Neighbouring pixels differ, so the PNG compresses far less well than a solid one of the same
// size. The pixel at (40, 60) gets red 280 % 256 = 24, green 300 % 256 = 44 and blue 40 ^ 60 = 20.
QByteArray photoPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x ^ y) % 256));
    return png(image);
}

// The event loop's longest gap while a scenario runs, from a 5 ms timer.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setInterval(5);
        // The lambda holds this object's address, which stays valid because the timer is a member
        // and its connection ends with it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        // A probe can be started again for each run, since the worst gap and both time marks begin
        // anew here.
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        // This last tick counts the gap still open since the timer last fired; without it a stall
        // that lasts right up to stop() would be missed.
        tick();
        m_timer.stop();
        return m_worst / 1e6;
    }

private:
    void tick()
    {
        // With ticks at 5, 10, 95 and 100 ms the worst gap is 85 ms. The timer's own interval is
        // part of each gap, so a loop that is never held up still shows about 5 ms.
        const qint64 now = m_clock.nsecsElapsed();
        m_worst = std::max(m_worst, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Nanoseconds since m_clock was started, as is the worst gap below; stop() turns the latter
    // into milliseconds.
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The condition is tested before the first turn, so one that already holds returns without
// handling any event. It is asked once more at the end, so the result is its state on return and
// not whether the time ran out. A single slow handler can run past the limit.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// The list is taken by value because it is sorted here, and it must hold at least one figure. The
// median is the element at size / 2: the third of five runs, but the larger of two, so a row of
// two runs prints the same number as median and worst.
void report(const char *row, QList<double> stalls, double peakGrowthMiB, const QString &extra = {})
{
    std::sort(stalls.begin(), stalls.end());
    std::printf("%-58s median %9.1f ms  worst %9.1f ms  peak +%7.1f MiB  %s\n", row, stalls.at(stalls.size() / 2),
                stalls.last(), peakGrowthMiB, qPrintable(extra));
    // Each row is written out at once, so finished rows can be read while a slow one still runs,
    // also when the output goes to a file or pipe.
    std::fflush(stdout);
}

// A call timed on its own, `runs` times; the peak memory growth over all.
void timeCall(const char *row, int runs, const std::function<QString()> &call)
{
    // Made before the first run and read after the last, so the growth covers all runs together.
    // The text beside the figures is what the last run returned.
    const PeakGrowth peak;
    QList<double> times;
    QString extra;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        extra = call();
        times.append(t.nsecsElapsed() / 1e6);
    }
    report(row, times, peak.mib(), extra);
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1×%2").arg(QString::number(size.width()), QString::number(size.height()));
}

// All pictures are encoded up front, so neither the times nor the peaks of the rows below include
// making them.
void pictureRows()
{
    const QByteArray normal = photoPng(640, 480);
    const QByteArray strip = solidPng(4, 4096);  // a few hundred bytes
    const QByteArray line = solidPng(4096, 1);
    const QByteArray largest = photoPng(4096, 4096);  // the most the decoder takes
    const QByteArray huge = solidPng(6800, 6800, QImage::Format_Mono);
    std::printf("pictures: 640×480 %lld B, 4×4096 %lld B, 4096×1 %lld B, 6800² %lld B\n", qlonglong(normal.size()),
                qlonglong(strip.size()), qlonglong(line.size()), qlonglong(huge.size()));

    struct Shape
    {
        const char *name;
        const QByteArray *bytes;
    };
    const Shape shapes[] = {{"640×480", &normal}, {"4×4096", &strip}, {"4096×1", &line}, {"4096²", &largest}, {"6800²", &huge}};
    for (const Shape &shape : shapes) {
        const QByteArray bytes = *shape.bytes;
        // Decoding happens inside the timed call, so each figure is the cost from the bytes on the
        // wire to the finished pixmap. The size returned is printed with the row and shows how
        // many pixels that shape and ratio led to.
        auto cover = [bytes](QSize size, qreal ratio) {
            const QPixmap out =
                roundedCoverPixmap(QPixmap::fromImage(decodeServicePicture(bytes)), size, 16, ratio);
            return sizeText(out.size());
        };
        const QByteArray name = shape.name;
        // The joined name is a temporary that lives until the end of the whole statement, so the
        // pointer from constData() stays valid for as long as timeCall() uses it.
        timeCall(("banner 900×225 @1 ← " + name).constData(), 3, [&] { return cover(QSize(900, 225), 1.0); });
        timeCall(("banner 900×225 @2 ← " + name).constData(), 3, [&] { return cover(QSize(900, 225), 2.0); });
        timeCall(("feed card avatar 34 @1 ← " + name).constData(), 3, [&] { return cover(QSize(34, 34), 1.0); });
        timeCall(("own avatar 92 @2 ← " + name).constData(), 3, [&] { return cover(QSize(92, 92), 2.0); });
        timeCall(("portrait circle 92 ← " + name).constData(), 3,
                 [&] { return sizeText(circularImage(decodeServicePicture(bytes), 92).size()); });
        timeCall(("review avatar 72 @1 ← " + name).constData(), 3,
                 [&] { return sizeText(reviewAvatarPixmap(decodeServicePicture(bytes), 1.0).size()); });
    }
}

// The fake is not moved to a thread of its own here, unlike in the chat bench, so the rows call it
// directly, and what it does in this thread's event loop counts towards the stalls.
struct Service
{
    FakeCommunityService fake;
    int viewer = 0;
    int other = 0;
};

// Puts a token and the user straight into the window, with no login request that would show up in
// the figures. The token must come from the same fake the window talks to.
void signIn(MainWindow &window, Service &s)
{
    window.m_community->setToken(s.fake.loginToken(s.viewer));
    window.m_currentUser = CommunityClient::userFromJson(s.fake.userJson(s.viewer, s.viewer));
}

// The window signed in as the viewer, shown at the size of these rows.
void showSignedIn(MainWindow &window, Service &s)
{
    signIn(window, s);
    window.resize(1000, 700);
    window.show();
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A reply of the service's with this JSON body.
FakeHttpServer::ScriptedReply jsonReply(const QByteArray &body)
{
    FakeHttpServer::ScriptedReply reply;
    reply.body = body;
    reply.headers = {{"Content-Type", "application/json"}};
    return reply;
}

// Ten posts whose pictures are PNGs of side² pixels (a 5600² one is about
// 100 KB on the wire; a 4096² one the decoder takes).
void feedRow(Service &s, int side)
{
    {
        FakeCommunityService &fake = s.fake;
        // Small on the wire but large once decoded: at four bytes a pixel 5600² is about 125 MB
        // and 4096² is 64 MiB.
        const QByteArray picture = solidPng(side, side);
        for (int i = 0; i < 10; ++i)
            fake.addPost(s.other, QStringLiteral("图 %1").arg(i), QStringLiteral("正文"),
                         QStringLiteral("post"), QString(), picture);
        MainWindow window;
        signIn(window, s);
        window.resize(1100, 800);
        window.show();
        window.openCommunityPage();
        // The first load is waited for outside the measurement, so the runs below show what a
        // repeated refresh costs and not what filling an empty page does.
        spinUntil([&] { return !window.m_feedPage.feedLoading && allAnswered(window); }, 60000);
        spin(200);
        const PeakGrowth peak;
        QList<double> stalls;
        // Forgets the requests of the first load, so the count below belongs to the five refreshes
        // alone.
        fake.clearRequests();
        StallProbe probe;
        for (int run = 0; run < 5; ++run) {
            probe.start();
            window.refreshCommunityFeed();
            spinUntil([&] { return !window.m_feedPage.feedLoading && allAnswered(window); }, 60000);
            // Work queued by the last answer still gets its turns before the probe stops.
            spin(50);
            stalls.append(probe.stop());
        }
        // With ten posts and five refreshes, 50 means that each picture was fetched again every
        // time, and 0 that none was.
        int pictureRequests = 0;
        for (const auto &request : fake.requests())
            pictureRequests += request.path.endsWith(QLatin1String("/image")) ? 1 : 0;
        const QByteArray row = "feed refresh, 10 posts with a " + QByteArray::number(side) + "² PNG ("
                               + QByteArray::number(picture.size() / 1024) + " KB)";
        report(row.constData(), stalls, peak.mib(),
               QStringLiteral("%1 picture downloads in 5 refreshes").arg(pictureRequests));
        window.m_community->clearToken();
    }
}

void pollRows(Service &s)
{
    QJsonArray conversations;
    // The ids run from 100,001 to 200,000 without a repeat, so no two entries can share a place in
    // the unread table whose size the row prints.
    for (int i = 1; i <= 100000; ++i) {
        conversations.append(QJsonObject{{"user", QJsonObject{{"id", 100000 + i}, {"nickname", "某人"}}},
                                         {"unread", 1},
                                         {"lastBody", "在吗"},
                                         {"lastAt", "2024-05-01 08:30:00"},
                                         {"fromMe", false}});
    }
    const QByteArray body = jsonBody(QJsonObject{{"ok", true}, {"conversations", conversations}});
    MainWindow window;
    showSignedIn(window, s);
    const PeakGrowth peak;
    QList<double> stalls;
    StallProbe probe;
    for (int run = 0; run < 3; ++run) {
        // The reply is scripted anew for each run and before the poll goes out, so that it is
        // waiting when the request arrives. The probe starts after it, which keeps the copying of
        // the large body out of the stall.
        s.fake.scriptOnce("GET", QStringLiteral("/api/messages/conversations"), jsonReply(body));
        probe.start();
        window.pollChatNotifications();
        spinUntil([&] { return allAnswered(window); }, 60000);
        spin(20);
        stalls.append(probe.stop());
    }
    // The megabytes are a whole-number division by 1,048,576, so a part of a megabyte is dropped.
    report("chat poll answer of 100,000 conversations (×3)", stalls, peak.mib(),
           QStringLiteral("unread table %1 ids, %2 MB answer")
               .arg(QString::number(window.m_peerUnread.size()), QString::number(body.size() / 1048576)));
    window.m_community->clearToken();
}

// The notifications dialog opened on `count` entries, `runs` times: the
// longest stall, and the time from the click until the dialog shows its list.
void notificationRows(Service &s, int count, int runs, const char *row)
{
    QJsonArray notifications;
    for (int i = 1; i <= count; ++i)
        notifications.append(QJsonObject{
            {"id", i}, {"title", "审核结果"}, {"body", "你的帖子已通过审核"}, {"createdAt", "2024-05-01 08:30:00"}});
    const QByteArray body = jsonBody(QJsonObject{{"ok", true}, {"notifications", notifications}});
    MainWindow window;
    showSignedIn(window, s);
    const PeakGrowth peak;
    QList<double> stalls;
    QList<double> times;
    StallProbe probe;
    int cards = 0;
    for (int run = 0; run < runs; ++run) {
        s.fake.scriptOnce("GET", QStringLiteral("/api/notifications"), jsonReply(body));
        QElapsedTimer clock;
        clock.start();
        probe.start();
        window.openNotificationsDialog();
        spinUntil([&] { return allAnswered(window); }, 120000);
        // Taken before the 50 ms of settling, which therefore count for the stall but not for the
        // time until the answer.
        times.append(clock.nsecsElapsed() / 1e6);
        spin(50);
        stalls.append(probe.stop());
        for (QDialog *dialog : window.findChildren<QDialog *>()) {
            // Counts every label in the dialog and not the entries, and the value of the last run
            // is the one printed.
            cards = int(dialog->findChildren<QLabel *>().size());
            dialog->close();
        }
        // Plain processEvents() calls leave deferred deletes waiting, so they are delivered here.
        // A dialog that deletes itself on closing is then gone before the next run looks for
        // dialogs and measures memory.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Sorted here for its own median and worst; report() sorts only its copy of the stalls.
    std::sort(times.begin(), times.end());
    report(row, stalls, peak.mib(),
           QStringLiteral("%1 labels; open until answered: median %2 ms, worst %3 ms")
               .arg(QString::number(cards), QString::number(times.at(times.size() / 2), 'f', 1),
                    QString::number(times.last(), 'f', 1)));
    window.m_community->clearToken();
}

void avatarRows(Service &s)
{
    // The service claims a picture but sends bytes that are none.
    const int broken = s.fake.addUser(QStringLiteral("broken"), QStringLiteral("secret1"), QStringLiteral("坏图"));
    // These bytes are no picture format, so the download succeeds and the decoding fails.
    s.fake.setUserAvatar(broken, QByteArray("<html>502</html>"));
    MainWindow window;
    signIn(window, s);
    s.fake.clearRequests();
    QList<double> stalls;
    StallProbe probe;
    const PeakGrowth peak;
    QList<QLabel *> labels;
    for (int refresh = 0; refresh < 20; ++refresh) {
        probe.start();
        for (int card = 0; card < 30; ++card) {
            // The labels of all refreshes are kept until the row ends, so a late answer still
            // finds its label alive.
            auto *label = new QLabel(&window);
            labels.append(label);
            window.refreshAvatar(broken, true, 1, label, 34);
        }
        spinUntil([&] { return allAnswered(window); }, 10000);
        stalls.append(probe.stop());
    }
    // All 600 calls name the same user and the same avatar version, so the count shows how many of
    // them led to a download: 600 if each one asked, far fewer if the failure is remembered.
    int asked = 0;
    for (const auto &request : s.fake.requests())
        asked += request.path.endsWith(QLatin1String("/avatar")) ? 1 : 0;
    report("undecodable avatar, 20 list refreshes of 30 cards", stalls, peak.mib(),
           QStringLiteral("%1 avatar requests").arg(asked));
    // Deleting a label takes it out of its parent, so the window does not delete it a second time.
    qDeleteAll(labels);
    window.m_community->clearToken();
}

void voiceRow()
{
    // ALSA's null device answers every read at once.
    const QString path = QDir(testenv::rootDir()).filePath(QStringLiteral("asound-null.conf"));
    QFile conf(path);
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    conf.write("pcm.!default { type null }\n");
    conf.close();
    // Set before the recorder opens its device, because ALSA reads its configuration from this
    // path when it first needs it. The file is closed by then, so its one line is on disk, and it
    // stands in for the usual configuration.
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(path));
    const PeakGrowth peak;
    VoiceRecorder recorder;
    QString error;
    if (!recorder.start(error)) {
        std::printf("voice on a null device: %s\n", qPrintable(error));
        return;
    }
    // The sleep holds up this thread's event loop on purpose, so there is no stall to probe. The
    // 2000 ms in the row is the length of the sleep, and the figures that matter are the peak and
    // the amount kept.
    QThread::msleep(2000);
    recorder.stop();
    const qsizetype kept = recorder.takePcm().size();
    report("voice capture, 2 s on a null device", {2000.0}, peak.mib(),
           QStringLiteral("%1 MB kept").arg(QString::number(kept / 1e6, 'f', 1)));
}

}  // namespace

int main(int argc, char **argv)
{
    testenv::prepareProcess();
    QApplication app(argc, argv);
    platform::installFontFallbacks(themeFontFamily());  // as the program does
    const QStringList rows = app.arguments().mid(1);
    // Without arguments every row runs; with some, only those named, so "pictures avatar" runs
    // these two.
    auto wanted = [&rows](const char *name) { return rows.isEmpty() || rows.contains(QLatin1String(name)); };

    if (wanted("pictures"))
        pictureRows();
    // Each call makes a new service with users of its own, so posts, requests and scripted replies
    // of one row cannot reach the next. It listens before its address is read, and the address is
    // in the environment before the row makes its window. If it cannot listen, the whole run ends.
    auto service = [] {
        auto *s = new Service;
        if (!s->fake.listen()) {
            std::fprintf(stderr, "bench_hostileanswers: cannot listen on loopback\n");
            std::exit(1);
        }
        qputenv("QUILLHOLLOW_COMMUNITY_URL", s->fake.baseUrl().toUtf8());
        s->viewer = s->fake.addUser(QStringLiteral("viewer"), QStringLiteral("secret1"), QStringLiteral("读者"));
        s->other = s->fake.addUser(QStringLiteral("author"), QStringLiteral("secret1"), QStringLiteral("作者"));
        return std::unique_ptr<Service>(s);
    };
    if (wanted("feed")) {
        // The temporary owner lives until the end of the statement, so the service outlasts the
        // window made inside the row and is gone before the next one starts.
        feedRow(*service(), 5600);
        feedRow(*service(), 4096);
    }
    if (wanted("poll"))
        pollRows(*service());
    if (wanted("notifications"))
        notificationRows(*service(), 100000, 2, "notifications dialog with 100,000 entries (×2)");
    if (wanted("notifications1000"))
        notificationRows(*service(), 1000, 7, "notifications dialog with 1,000 entries (×7)");
    if (wanted("avatar"))
        avatarRows(*service());
    // Runs last, as the ALSA setting it makes stays in force for the rest of the process.
    if (wanted("voice"))
        voiceRow();
    return 0;
}
