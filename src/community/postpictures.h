#pragma once

#include <QCache>
#include <QPixmap>
#include <QSet>
#include <QSize>

#include <utility>

// Post pictures as they were last drawn, by post: a feed refresh or a second
// opening of a post shows its picture again without downloading or decoding
// it anew (a post's picture never changes once it is posted). A picture that
// did not decode is remembered as none, so it is not asked for again either.
// The pictures kept are bounded in bytes; the least recently used go first.
class PostPictures
{
public:
    // How a picture is fitted into its place: the shown size in logical
    // pixels for the picture's own size.
    using Fit = QSize (*)(const QSize &);

    // Whether the post's picture is known for that fit and device pixel
    // ratio; then *picture is it, or a null pixmap when it did not decode.
    bool find(int postId, Fit fit, qreal devicePixelRatio, QPixmap *picture);

    // Remembers the drawn picture (or a null one for a picture that did not
    // decode) of the post for that fit and device pixel ratio.
    void keep(int postId, Fit fit, qreal devicePixelRatio, const QPixmap &picture);

    // A download of the post's picture failed (the service did not answer
    // or refused): the next refresh tries again. takeFailedDownloads hands
    // those posts over once.
    void noteFailedDownload(int postId) { m_failedDownloads.insert(postId); }
    QSet<int> takeFailedDownloads() { return std::exchange(m_failedDownloads, {}); }

    // The bytes the kept pictures may take together.
    static constexpr int kMaxKeptBytes = 64 * 1024 * 1024;

private:
    struct Key
    {
        int postId = 0;
        quintptr fit = 0;
        int ratio = 100;  // the device pixel ratio in hundredths
        bool operator==(const Key &other) const = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.postId, key.fit, key.ratio);
        }
    };
    static Key keyOf(int postId, Fit fit, qreal devicePixelRatio);

    // Costs in kilobytes, so the bound fits an int.
    QCache<Key, QPixmap> m_kept{kMaxKeptBytes / 1024};
    QSet<int> m_failedDownloads;
};

// The picture of a post drawn for its place: decoded through the guarded
// decoder of pictures from the service, fitted by `fit` and scaled to the
// device pixel ratio (at least 1). Null when the bytes are no picture within
// the decoder's limits.
QPixmap drawPostPicture(const QByteArray &bytes, PostPictures::Fit fit, qreal devicePixelRatio);
