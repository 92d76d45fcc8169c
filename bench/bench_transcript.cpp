// Transcript document figures without a window around it: drawing long
// histories afresh (a theme change) and again after a portrait change, one
// stream-preview update, and the memory a long transcript takes. The window's
// own figures (opening stories, previews at any length, theme switches,
// memory) are bench_longstory's.

#include "platform/fontfallback.h"
#include "story/presentation/standinpictures.h"

#include "story/presentation/storyportraits.h"
#include "story/presentation/transcriptcards.h"
#include "story/presentation/transcriptdocument.h"
#include "story/presentation/transcripthtml.h"
#include "theme/themestyle.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QJsonObject>
#include <QTextBrowser>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const QStringList kSpeakers = {QStringLiteral("李雷"), QStringLiteral("韩梅梅"), QStringLiteral("Mary Ann"),
                               QStringLiteral("老周"), QStringLiteral("阿青")};

// A character who speaks in one reply of five; the portrait-change figure
// records a new picture for them.
const QString kNewcomer = QStringLiteral("新来的");

QString replyText(int turn)
{
    QString text = QStringLiteral("雨还在下，码头上的灯一盏一盏亮起来。第 %1 轮，风从海面吹进巷子。\n").arg(turn);
    for (int i = 0; i < 3; ++i) {
        const QString speaker = (i == 2 && turn % 10 == 1) ? kNewcomer : kSpeakers.at((turn + i) % kSpeakers.size());
        text += QStringLiteral("【%1】").arg(speaker);
        text += QStringLiteral("你来得正好（放下伞），我们得在天亮之前把信送到北边的灯塔去。别问为什么，路上再说。\n");
    }
    return text;
}

QList<ChatMessage> history(int entries)
{
    QList<ChatMessage> out;
    for (int i = 0; i < entries; ++i) {
        if (i % 2 == 0)
            out.append({QStringLiteral("user"), QStringLiteral("我回来了（挂外套/她还在）第 %1 句").arg(i)});
        else
            out.append({QStringLiteral("assistant"), replyText(i)});
    }
    return out;
}

// Time spent by this thread, in ms: steadier than the wall clock on a busy
// machine, and the same on an idle one, since everything here runs on one thread.
double threadMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double heapMiB()
{
    return mallinfo2().uordblks / (1024.0 * 1024.0);
}

struct Bench
{
    Bench()
    {
        view.resize(660, 700);
        view.show();
        view.document()->setDefaultStyleSheet(chatStyleForTheme(QStringLiteral("mist")));
        portraits.preparePlayerPortrait(QStringLiteral("阿青"), QStringLiteral("女"), QStringLiteral("邮差"), 1);
        for (int i = 0; i < 3; ++i) {
            const QString name = kSpeakers.at(i);
            portraits.recordSpeakerPortrait(name, portraits.storyPortraitUrl(name, name, {}, {}, {}, {}));
        }
        doc.setView(&view);
        doc.setResourceRegistrar([this](QTextDocument *document) { portraits.registerResources(document); });
        // The whole history is drawn: this measures the document alone.
        doc.setWindow({1 << 20, 60});
        TranscriptDocument::Drawing drawing;
        drawing.styleSheet = [this] { return chatStyleForTheme(theme); };
        drawing.prelude = [] {
            return preludeHtml({QStringLiteral("雨夜"), QStringLiteral("邮差"), QStringLiteral("阿青"),
                                QStringLiteral("海边小镇"), false, false});
        };
        drawing.playerLine = [this](const QString &line) { return playerLine(line); };
        drawing.assistantReply = [this](const QString &reply) { return assistantReply(reply); };
        doc.setStory(&entries, drawing);
    }

    QString playerLine(const QString &line) const
    {
        return playerLineHtml(QStringLiteral("阿青"), line, portraits.playerPortrait(), false);
    }
    QStringList replyRows(const QString &reply) const
    {
        return assistantReplyRows(reply, QString(), [this](const QString &speaker) { return portraits.portraitSrc(speaker); });
    }
    QString assistantReply(const QString &reply) const { return replyRows(reply).join(QString()); }

    // Draws and waits for the layout the view needs to show the end.
    double drawMs(bool afresh)
    {
        const double start = threadMs();
        if (afresh)
            doc.fill();
        else
            doc.rebuild();
        view.document()->documentLayout()->documentSize();
        QCoreApplication::processEvents();
        return threadMs() - start;
    }

    QTextBrowser view;
    TranscriptDocument doc;
    StoryPortraits portraits;
    QList<ChatMessage> entries;
    QString theme = QStringLiteral("mist");
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::installFontFallbacks(themeFontFamily());  // as the program does
    const bool standins = standin::ensurePictures();
    std::printf("pictures: %s\n", standins ? "stand-ins" : "compiled in");

    {
        // First, while the heap is fresh.
        const double before = heapMiB();
        auto bench = std::make_unique<Bench>();
        const QList<ChatMessage> h = history(800);
        for (const ChatMessage &entry : h) {
            bench->doc.append(int(bench->entries.size()), entry.role == QStringLiteral("user")
                                                              ? bench->playerLine(entry.content)
                                                              : bench->assistantReply(entry.content));
            bench->entries.append(entry);
        }
        QCoreApplication::processEvents();
        const double appended = heapMiB();
        bench->drawMs(true);
        const double drawn = heapMiB();
        std::printf("transcript of 800 entries: %.1f MiB heap as appended, %.1f MiB drawn afresh, %d characters\n",
                    appended - before, drawn - before, bench->view.document()->characterCount());
    }

    for (int size : {50, 200, 360, 800}) {
        Bench bench;
        bench.entries = history(size);
        // Cards every ten entries, as day-end notes would come.
        for (int i = 10; i < size; i += 10)
            bench.doc.keepCard(TranscriptDocument::CardKind::DayEnd, i, dayEndHtml(i / 10, QJsonObject()));

        // A theme change: every block is drawn again.
        QList<double> cold;
        for (int run = 0; run < 5; ++run) {
            bench.theme = run % 2 ? QStringLiteral("starry") : QStringLiteral("bookcase");
            cold.append(bench.drawMs(false));
        }
        // A character's portrait became known: only the rows of that character change.
        QList<double> warm;
        for (int run = 0; run < 5; ++run) {
            bench.portraits.recordSpeakerPortrait(kNewcomer, QStringLiteral(":/assets/portraits/m0%1.jpg").arg(run + 1));
            warm.append(bench.drawMs(false));
        }
        std::printf("rebuild, %3d entries: theme change median %7.2f ms, portrait change median %7.2f ms\n", size,
                    median(cold), median(warm));
    }

    {
        Bench bench;
        bench.entries = history(200);
        bench.drawMs(true);
        const TranscriptDocument::StreamAnchor anchor = bench.doc.openStream(int(bench.entries.size()));
        const QString full = replyText(201) + replyText(202);
        QList<double> runs;
        for (int step = 1; step <= 60; ++step) {
            const QString soFar = full.left(full.size() * step / 60);
            const double start = threadMs();
            bench.doc.updateStream(anchor.blockPos, bench.replyRows(streamPreviewText(soFar)));
            QCoreApplication::processEvents();
            runs.append(threadMs() - start);
        }
        std::printf("stream preview update at 200 entries: median %.3f ms, worst %.3f ms\n", median(runs),
                    *std::max_element(runs.begin(), runs.end()));
    }
    return 0;
}
