/*
 * Decodes pictures away from the user-interface thread, fits them to a target size and remembers
 * the outcome by message id. A request goes through find() first; an unknown one joins m_waiting,
 * is decoded in the two-thread pool and is posted back to the application's thread, where
 * decoded() stores the result and answers the waiters. The worker touches none of the cache's
 * containers, so they carry no lock and must be used from the user-interface thread.
 */
#include "chat/chatpicturecache.h"

#include "ui/pictures.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>

namespace {

// Decoding a picture of the decoder's largest size takes a good part of a
// second and a few dozen megabytes: two at a time keep the memory bounded and
// leave the rest of the machine to the window.
QThreadPool *decodePool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return pool;
}

// The rectangle of the target's aspect in the middle of the picture.
QRect middleOfAspect(const QSize &picture, const QSize &target)
{
    // 64-bit products keep large sides from overflowing. For a 400 × 100 picture and a 100 × 100
    // target, 400 * 100 > 100 * 100, so the width becomes 100 and x is (400 - 100) / 2 = 150.
    const qint64 w = picture.width();
    const qint64 h = picture.height();
    // Wider than the target: keep the full height.
    if (w * target.height() > h * target.width()) {
        const int width = int(std::max<qint64>(1, h * target.width() / target.height()));
        return QRect(int((w - width) / 2), 0, width, int(h));
    }
    // At least 1: a 1 × 5000 picture for a 200 × 100 target gives 1 * 100 / 200 = 0, an empty cut.
    const int height = int(std::max<qint64>(1, w * target.height() / target.width()));
    return QRect(0, int((h - height) / 2), int(w), height);
}

// A view of part of the image, sharing its pixels; the image must have at
// least eight bits a pixel and must outlive the view.
QImage viewOf(const QImage &image, const QRect &part)
{
    const int bytesPerPixel = image.depth() / 8;
    QImage view(image.constScanLine(part.y()) + qsizetype(part.x()) * bytesPerPixel, part.width(), part.height(),
                image.bytesPerLine(), image.format());
    // An image built over raw pixels has no colour table, and its indices mean nothing without
    // one.
    if (image.format() == QImage::Format_Indexed8)
        view.setColorTable(image.colorTable());
    return view;
}

}  // namespace

FittedPicture fitServicePicture(const QByteArray &bytes, const QSize &target, PictureFit fit)
{
    FittedPicture fitted;
    QImage image = decodeServicePicture(bytes);
    if (image.isNull() || target.width() <= 0 || target.height() <= 0)
        return fitted;
    fitted.original = image.size();
    // viewOf() steps in whole bytes, so pixels packed several to a byte are widened first.
    if (image.depth() < 8)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (fit == PictureFit::Cover) {
        const QImage part = viewOf(image, middleOfAspect(image.size(), target));
        fitted.image = part.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else if (fit == PictureFit::Fit || image.width() > target.width() || image.height() > target.height()) {
        QSize size = image.size().scaled(target, Qt::KeepAspectRatio);
        // A 1000 × 10 picture fitted into 50 × 50 comes out as 50 × 0; one pixel of height keeps
        // it from vanishing.
        size = size.expandedTo(QSize(1, 1));
        fitted.image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        fitted.image = image;
    }
    return fitted;
}

void fitServicePictureLater(const QByteArray &bytes, const QSize &target, PictureFit fit, QObject *context,
                            std::function<void(const FittedPicture &)> done)
{
    const QPointer<QObject> guard(context);
    decodePool()->start([bytes, target, fit, guard, done = std::move(done)] {
        const FittedPicture fitted = fitServicePicture(bytes, target, fit);
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app,
                [guard, done, fitted] {
                    // Checked on delivery rather than when the work is queued, since the context
                    // may go while the decode runs.
                    if (guard)
                        done(fitted);
                },
                Qt::QueuedConnection);
        }
    });
}

ChatPictureCache::ChatPictureCache(QWidget *widget, const QSize &shown, qint64 budgetBytes)
    : QObject(widget), m_widget(widget), m_shown(shown)
{
    // The budget is counted in KiB to match the costs given in decoded(): 8 MiB becomes 8192.
    m_kept.setMaxCost(int(std::max<qint64>(1, budgetBytes / 1024)));
}

ChatPictureCache::State ChatPictureCache::find(int messageId, QPixmap *picture) const
{
    if (m_noPicture.contains(messageId))
        return State::NoPicture;
    // object() also marks the entry as recently used, so even a plain lookup delays its eviction.
    if (const QPixmap *kept = m_kept.object(messageId)) {
        if (picture)
            *picture = *kept;
        return State::Picture;
    }
    return State::Unknown;
}

void ChatPictureCache::picture(int messageId, const QByteArray &bytes, QObject *context,
                               std::function<void(const QPixmap &)> done)
{
    QPixmap known;
    switch (find(messageId, &known)) {
    case State::Picture:
        // Known results are delivered before picture() returns, so a caller must be ready for
        // `done` to run inside its own call.
        done(known);
        return;
    case State::NoPicture:
        done(QPixmap());
        return;
    case State::Unknown:
        break;
    }
    // Nothing is remembered here: a later call that does bring the bytes still gets its decode.
    if (bytes.isEmpty()) {
        done(QPixmap());
        return;
    }
    const qreal ratio = m_widget ? m_widget->devicePixelRatioF() : 1.0;
    // Device pixels: 120 × 90 at a ratio of 1.5 is decoded to 180 × 135, then tagged with the
    // ratio so it shows at 120 × 90.
    const QSize target(qRound(m_shown.width() * ratio), qRound(m_shown.height() * ratio));
    const QPointer<ChatPictureCache> self(this);
    // Messages without an id are never looked up again: decoded, not kept.
    if (messageId <= 0) {
        const QPointer<QObject> waiter(context);
        ++m_decodes;
        fitServicePictureLater(bytes, target, PictureFit::Cover, this, [waiter, done, ratio](const FittedPicture &fitted) {
            QPixmap picture = QPixmap::fromImage(fitted.image);
            picture.setDevicePixelRatio(ratio);
            if (waiter)
                done(fitted.image.isNull() ? QPixmap() : picture);
        });
        return;
    }
    // Must be read before the next line, whose operator[] creates the entry and would make every
    // decode look started.
    const bool running = m_waiting.contains(messageId);
    m_waiting[messageId].append(Waiter{context, std::move(done)});
    if (running)
        return;
    ++m_decodes;
    fitServicePictureLater(bytes, target, PictureFit::Cover, this, [self, messageId, ratio](const FittedPicture &fitted) {
        QImage image = fitted.image;
        image.setDevicePixelRatio(ratio);
        if (self)
            self->decoded(messageId, image);
    });
}

void ChatPictureCache::decoded(int messageId, const QImage &image)
{
    QPixmap picture;
    if (image.isNull()) {
        // Unbounded it would grow with every hostile message: forgetting
        // costs one decode more, no more.
        if (m_noPicture.size() > 10000)
            m_noPicture.clear();
        m_noPicture.insert(messageId);
    } else {
        picture = QPixmap::fromImage(image);
        // Four bytes a pixel, in KiB: 200 × 200 costs 156. Tiny pictures still cost 1, so they
        // count against the budget.
        const int cost = int(std::max<qint64>(1, qint64(picture.width()) * picture.height() * 4 / 1024));
        m_kept.insert(messageId, new QPixmap(picture), cost);
    }
    // Taken out after the result is stored and before callbacks run, so a callback may call
    // picture() again without disturbing this loop.
    const QList<Waiter> waiting = m_waiting.take(messageId);
    for (const Waiter &waiter : waiting)
        if (waiter.context)
            waiter.done(picture);
}
