/*
 * Describes test sound devices to ALSA by writing configuration text to a file and pointing
 * ALSA_CONFIG_PATH at it. Each use...() function composes one definition of the default PCM and
 * passes it to install(), which adds the line that loads the test plugin. inputConsumed() is
 * separate: it watches through /proc how far this process has read an input file.
 */
#include "fakes/fakeaudiodevice.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fakeaudio {

namespace {

QString quoted(const QString &path)
{
    // Backslashes are doubled first. In the other order, the backslash put before a quote would
    // itself be doubled and the quote would end the string early. For example a"b becomes "a\"b".
    QString escaped = path;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// ALSA reloads its configuration when the list of files changes, so every
// configuration gets a file name of its own.
void install(const QString &pcmDefinition)
{
    static int serial = 0;
    const QString path = QDir(testenv::rootDir()).filePath(QStringLiteral("asound-%1.conf").arg(++serial));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the test sound configuration");
    // Only the plugin line goes through arg(); the definition is appended afterwards, so a percent
    // sign in it is left alone.
    const QString text = QStringLiteral("pcm_type.loomeryfake { lib %1 }\n").arg(quoted(QStringLiteral(LOOMERY_FAKE_ALSA_PLUGIN)))
                         + pcmDefinition;
    // The file is written and closed before the environment names it, so a reader cannot meet a
    // half-written configuration.
    file.write(text.toUtf8());
    file.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(path));
}

}  // namespace

void useNoDevice()
{
    install(QString());
}

void useCaptureFromFile(const QString &rawPcmPath, qint64 stallAfterFrames)
{
    // A negative count leaves the option out, which the plugin reads as no limit, while 0 writes
    // "frames 0" and stalls at once.
    const QString stall = stallAfterFrames >= 0 ? QStringLiteral(" frames %1").arg(stallAfterFrames) : QString();
    install(QStringLiteral("pcm.!default {\n"
                           "    type file\n"
                           "    slave.pcm { type loomeryfake%1 }\n"
                           "    file \"/dev/null\"\n"
                           "    infile %2\n"
                           "    format \"raw\"\n"
                           "}\n")
                .arg(stall, quoted(rawPcmPath)));
}

void useBrokenDevice()
{
    install(QStringLiteral("pcm.!default {\n"
                           "    type file\n"
                           "    slave.pcm { type loomeryfake }\n"
                           "    file \"/dev/null\"\n"
                           "    format \"no-such-format\"\n"
                           "}\n"));
}

bool inputConsumed(const QString &rawPcmPath)
{
    // The links under /proc/self/fd name resolved paths, so the input path is resolved too before
    // comparing.
    const QString target = QFileInfo(rawPcmPath).canonicalFilePath();
    const qint64 size = QFileInfo(rawPcmPath).size();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() != target)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n')) {
            // The kernel reports the descriptor's read offset as "pos:"; when it equals the file
            // size, everything has been read.
            if (line.startsWith("pos:") && line.mid(4).trimmed().toLongLong() == size)
                return true;
        }
    }
    return false;
}

QByteArray patternPcm(int frames, int seed)
{
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i) {
        // 7919 is odd, so multiplying by it modulo 65536 gives distinct values for neighbouring
        // frames. Frame 1 with seed 0 gives 7919, or 0x1EEF, stored low byte first as EF 1E.
        const quint16 value = quint16((i * 7919 + seed * 104729) & 0xFFFF);
        pcm[2 * i] = char(value & 0xFF);
        pcm[2 * i + 1] = char(value >> 8);
    }
    return pcm;
}

void useNullOutput()
{
    install(QStringLiteral("pcm.!default { type null }\n"));
}

void useNullCapture()
{
    install(QStringLiteral("pcm.!default { type null }\n"));
}

void usePacedOutput(const QString &keepPath)
{
    install(QStringLiteral("pcm.!default {\n"
                           "    type file\n"
                           "    slave.pcm { type loomeryfake }\n"
                           "    file %1\n"
                           "    format \"raw\"\n"
                           "}\n")
                .arg(quoted(keepPath)));
}

}  // namespace fakeaudio
