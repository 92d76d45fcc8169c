#include "theme/themetexturepreload.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>
#include <QPromise>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString &anyWidget()
{
    static const QString text = QStringLiteral("*");
    return text;
}

// The digits Qt writes for a number in its file pictures' cache keys: each
// byte in memory order, low hex digit first.
template <typename T>
QString bytesAsHex(T value)
{
    static const char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(int(sizeof(T)) * 2);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        text += QLatin1Char(digits[bytes[i] & 0xf]);
        text += QLatin1Char(digits[bytes[i] >> 4]);
    }
    return text;
}

bool isOpaque(const QImage &image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

// The selectors of one rule, split at the commas between them.
QStringList selectorsOf(const QString &selectorText)
{
    QStringList selectors;
    for (const QString &selector : selectorText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = selector.trimmed();
        if (!trimmed.isEmpty())
            selectors.append(trimmed);
    }
    return selectors;
}

// The object name a selector's last part asks for, or "*" when it asks for
// none (a class alone then matches widgets of any name).
QString ownerOf(const QString &selector)
{
    static const QRegularExpression lastPart(QStringLiteral("([^\\s>+~]+)$"));
    static const QRegularExpression name(QStringLiteral("#([A-Za-z0-9_-]+)"));
    const QString part = lastPart.match(selector).captured(1);
    const QRegularExpressionMatch match = name.match(part);
    return match.hasMatch() ? match.captured(1) : anyWidget();
}

// The file names of the url("...") values in a rule's declarations, with the
// backslash escapes of the quoted string undone.
QStringList urlsIn(const QString &declarations)
{
    QStringList urls;
    const QString opener = QStringLiteral("url(\"");
    for (qsizetype at = declarations.indexOf(opener); at >= 0; at = declarations.indexOf(opener, at)) {
        at += opener.size();
        QString url;
        bool closed = false;
        for (; at < declarations.size(); ++at) {
            const QChar ch = declarations.at(at);
            if (ch == QLatin1Char('\\') && at + 1 < declarations.size()) {
                url += declarations.at(++at);
            } else if (ch == QLatin1Char('"')) {
                closed = true;
                break;
            } else {
                url += ch;
            }
        }
        if (closed && !url.isEmpty())
            urls.append(url);
    }
    return urls;
}

}  // namespace

QString pixmapFileCacheKey(const QString &path)
{
    // QPixmap::load writes the key of a file this way (Qt 6.4, QPixmap(path)
    // on the user-interface thread, pixmap type 0).
    const QFileInfo info(path);
    return QStringLiteral("qt_pixmap") + info.absoluteFilePath()
           + bytesAsHex<uint>(uint(info.lastModified().toSecsSinceEpoch())) + bytesAsHex<quint64>(quint64(info.size()))
           + bytesAsHex<uint>(0u);
}

QHash<QString, QSet<QString>> styleSheetPictureOwners(const QString &sheet)
{
    static const QRegularExpression comments(QStringLiteral("/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString text = sheet;
    text.remove(comments);

    QHash<QString, QSet<QString>> owners;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), start);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        const QStringList urls = urlsIn(text.mid(open + 1, close - open - 1));
        if (!urls.isEmpty()) {
            const QStringList selectors = selectorsOf(text.mid(start, open - start));
            for (const QString &url : urls) {
                QSet<QString> &names = owners[url];
                for (const QString &selector : selectors)
                    names.insert(ownerOf(selector));
            }
        }
        start = close + 1;
    }
    return owners;
}

ThemeTexturePreload::ThemeTexturePreload(const QString &sheet, QObject *parent)
    : QObject(parent)
{
    const QHash<QString, QSet<QString>> owners = styleSheetPictureOwners(sheet);
    for (auto it = owners.constBegin(); it != owners.constEnd(); ++it) {
        const QFileInfo file(it.key());
        if (file.isFile())
            m_jobs.append({it.key(), file.size(), it.value(), {}});
    }
    // The largest file takes longest: it starts first.
    std::sort(m_jobs.begin(), m_jobs.end(), [](const Job &a, const Job &b) { return a.size > b.size; });

    // One thread per file, let go as soon as its file is decoded.
    m_pool.setMaxThreadCount(std::max<int>(1, int(m_jobs.size())));
    m_pool.setExpiryTimeout(0);
    for (Job &job : m_jobs) {
        auto promise = std::make_shared<QPromise<Decoded>>();
        job.result = promise->future();
        promise->start();
        m_pool.start([promise, path = job.path] {
            promise->addResult(decode(path));
            promise->finish();
        });
    }
    if (!m_jobs.isEmpty() && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
}

ThemeTexturePreload::~ThemeTexturePreload()
{
    stopWatching();
    m_pool.waitForDone();
}

ThemeTexturePreload::Decoded ThemeTexturePreload::decode(const QString &path)
{
    Decoded decoded;
    const QFileInfo before(path);
    decoded.size = before.size();
    decoded.modified = before.lastModified().toMSecsSinceEpoch();

    // Read exactly as QPixmap reads a file.
    QImage image = QImageReader(path).read();

    // A picture replaced while it was read is left to Qt.
    const QFileInfo after(path);
    if (after.size() != decoded.size || after.lastModified().toMSecsSinceEpoch() != decoded.modified)
        return Decoded{};

    // A pixmap keeps an opaque picture without its alpha channel: the same
    // pixels read as RGB32, which the user-interface thread then takes as
    // they are instead of copying them.
    if ((image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        && isOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    decoded.image = std::move(image);
    return decoded;
}

void ThemeTexturePreload::handOver(Job &job)
{
    job.result.waitForFinished();
    if (job.result.resultCount() == 0)
        return;
    Decoded decoded = job.result.takeResult();
    if (decoded.image.isNull())
        return;
    const QFileInfo now(job.path);
    if (now.size() != decoded.size || now.lastModified().toMSecsSinceEpoch() != decoded.modified)
        return;
    const QPixmap pixmap = QPixmap::fromImage(std::move(decoded.image));
    if (!pixmap.isNull() && QPixmapCache::insert(pixmapFileCacheKey(job.path), pixmap))
        m_handedOver.insert(job.path, pixmap.cacheKey());
}

void ThemeTexturePreload::handOverFor(const QString &objectName)
{
    for (qsizetype i = 0; i < m_jobs.size();) {
        Job &job = m_jobs[i];
        if (job.owners.contains(anyWidget()) || (!objectName.isEmpty() && job.owners.contains(objectName))) {
            handOver(job);
            m_jobs.removeAt(i);
        } else {
            ++i;
        }
    }
    if (m_jobs.isEmpty())
        stopWatching();
}

void ThemeTexturePreload::finish()
{
    stopWatching();
    for (Job &job : m_jobs)
        handOver(job);
    m_jobs.clear();
}

QStringList ThemeTexturePreload::pendingFiles() const
{
    QStringList files;
    for (const Job &job : m_jobs)
        files.append(job.path);
    return files;
}

bool ThemeTexturePreload::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish && watched->isWidgetType())
        handOverFor(watched->objectName());
    return false;
}

void ThemeTexturePreload::stopWatching()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
}
