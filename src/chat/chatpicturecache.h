#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QSize>

#include <functional>

// Pictures a chat receives (picture messages, the pictures of a merged
// forward), decoded through the guarded service decoder away from the
// user-interface thread and kept at the size they are shown.

enum class PictureFit
{
    Cover,  // scaled to cover the target, the middle kept
    Fit,    // scaled up or down to fit inside the target
    Within  // scaled down to fit inside the target, never up
};

struct FittedPicture
{
    QImage image;    // at most the target's size; null when the bytes are no picture
    QSize original;  // the picture's own size; invalid when there is none
};

// The picture in the bytes, fitted to the target (in device pixels). The
// part of the picture that shows is cut out before it is scaled, so the cost
// follows the target's size, whatever the picture's shape. Any thread.
FittedPicture fitServicePicture(const QByteArray &bytes, const QSize &target, PictureFit fit);

// fitServicePicture on a worker thread (two at most run at a time); `done`
// runs on the user-interface thread, and only while `context` exists.
void fitServicePictureLater(const QByteArray &bytes, const QSize &target, PictureFit fit, QObject *context,
                            std::function<void(const FittedPicture &)> done);

// The picture bubbles of one chat window as they are shown, by message id,
// so a row made again, or the same message delivered again, needs no second
// decode. What a message's bytes gave is known for good: a picture (kept
// while it is among the most recently used, up to the byte budget) or no
// picture at all.
class ChatPictureCache : public QObject
{
public:
    // `shown` is the bubble's size in logical pixels; `widget` gives the
    // device pixel ratio.
    ChatPictureCache(QWidget *widget, const QSize &shown, qint64 budgetBytes);

    enum class State
    {
        Unknown,
        Picture,
        NoPicture
    };
    State find(int messageId, QPixmap *picture) const;

    // The message's picture from its bytes: at once when it is known,
    // otherwise after a decode on a worker thread. `done` gets a null pixmap
    // when the bytes are no picture, and runs only while `context` exists.
    // A message asked for again while its decode runs waits for the same one.
    void picture(int messageId, const QByteArray &bytes, QObject *context, std::function<void(const QPixmap &)> done);

    // Decodes started so far.
    int decodes() const { return m_decodes; }

private:
    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void(const QPixmap &)> done;
    };
    void decoded(int messageId, const QImage &image);

    QPointer<QWidget> m_widget;
    QSize m_shown;
    QCache<int, QPixmap> m_kept;  // costs in KiB
    QSet<int> m_noPicture;
    QHash<int, QList<Waiter>> m_waiting;
    int m_decodes = 0;
};
