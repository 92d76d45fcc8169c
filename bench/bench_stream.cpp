// Time to cut a 1 MB chat-completions event stream into pieces, fed the way
// the network delivers it (one event per read, TCP-segment and larger reads)
// and in one piece.

#include "services/ssestream.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

// Builds one synthetic event stream, slices it into lists of views at different read sizes, and
// times a parser over each list. Each round feeds the reads in order to a fresh parser, and the
// report gives median, best, throughput and a check of the piece count. The views own no data, so
// the Stream in main() must outlive them and stay unchanged.
constexpr qsizetype StreamBytes = 1024 * 1024;
constexpr int Rounds = 15;

struct Stream
{
    QByteArray bytes;
    QList<qsizetype> eventEnds;  // offset after each event's blank line
    qsizetype textChars = 0;
    // Counts only the events with content, not the opening role event or the closing [DONE]; run()
    // compares the parser's count with it.
    int pieces = 0;
};

// Events shaped like a real relay's: envelope fields, one to eight CJK
// characters of content each, now and then punctuation or a line break.
Stream makeStream()
{
    static const QString alphabet = QStringLiteral("夜色很静窗外的雨停了她轻声说你来了灯还亮着门半掩风从巷口吹进来");
    // The fixed seed gives the same stream on every run, so figures can be compared.
    QRandomGenerator rng(20240611);
    Stream s;
    s.bytes.reserve(StreamBytes + 4096);
    const QByteArray head =
        "data: {\"id\":\"chatcmpl-7f3a\",\"object\":\"chat.completion.chunk\",\"created\":1718000000,"
        "\"model\":\"deepseek-chat\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"";
    const QByteArray tail = "\"},\"logprobs\":null,\"finish_reason\":null}]}\n\n";
    s.bytes += "data: {\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\"}}]}\n\n";
    s.eventEnds.append(s.bytes.size());
    while (s.bytes.size() < StreamBytes) {
        QString piece;
        const int len = 1 + int(rng.bounded(8));
        for (int i = 0; i < len; ++i)
            piece += alphabet.at(int(rng.bounded(int(alphabet.size()))));
        QByteArray content = piece.toUtf8();
        // The doubled backslash puts the JSON escape into the stream; a raw newline would cut the
        // data line in two.
        if (rng.bounded(10) == 0)
            content += "。\\n";
        s.bytes += head + content + tail;
        s.eventEnds.append(s.bytes.size());
        ++s.pieces;
    }
    s.bytes += "data: [DONE]\n\n";
    s.eventEnds.append(s.bytes.size());
    return s;
}

QList<QByteArrayView> fixedReads(const QByteArray &bytes, qsizetype size)
{
    QList<QByteArrayView> reads;
    // size must be positive or the loop never ends. The last read may be short: 3000 bytes at 1460
    // give 1460, 1460 and 80. Cuts can fall inside an event or a UTF-8 character.
    for (qsizetype pos = 0; pos < bytes.size(); pos += size)
        reads.append(QByteArrayView(bytes).sliced(pos, std::min(size, bytes.size() - pos)));
    return reads;
}

QList<QByteArrayView> eventReads(const Stream &s)
{
    QList<QByteArrayView> reads;
    qsizetype start = 0;
    for (qsizetype end : s.eventEnds) {
        reads.append(QByteArrayView(s.bytes).sliced(start, end - start));
        start = end;
    }
    return reads;
}

void run(const char *label, const QList<QByteArrayView> &reads, const Stream &s)
{
    QList<double> ms;
    int pieces = 0;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // Made inside the timed part, so nothing buffered carries over from the round before.
        SseStreamParser parser;
        int count = 0;
        bool done = false;
        for (QByteArrayView read : reads) {
            const SseStreamParser::Output out = parser.feed(read);
            count += int(out.pieces.size());
            done = done || out.done;
        }
        parser.finish();
        ms.append(double(timer.nsecsElapsed()) / 1e6);
        // Without an end marker the count becomes -1, which can't equal the expected number, so
        // the line ends in MISMATCH. The last round's value is the one printed.
        pieces = done ? count : -1;
    }
    std::sort(ms.begin(), ms.end());
    // With 15 sorted rounds this is index 7, the true middle, and the first value is the best.
    // Throughput uses the median: 1 MiB in 4 ms prints as 250 MB/s.
    const double median = ms.at(ms.size() / 2);
    std::printf("%-28s %7lld reads  median %7.2f ms  best %7.2f ms  %7.1f MB/s  pieces %d%s\n", label,
                static_cast<long long>(reads.size()), median, ms.constFirst(),
                double(s.bytes.size()) / (1024.0 * 1024.0) / (median / 1000.0), pieces,
                pieces == s.pieces ? "" : "  (MISMATCH)");
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Stream s = makeStream();
    std::printf("stream: %lld bytes, %d content pieces, %d rounds each\n",
                static_cast<long long>(s.bytes.size()), s.pieces, Rounds);

    run("one event per read", eventReads(s), s);
    run("1460-byte reads", fixedReads(s.bytes, 1460), s);
    run("16 KiB reads", fixedReads(s.bytes, 16 * 1024), s);
    run("one piece", {QByteArrayView(s.bytes)}, s);
    return 0;
}
