#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

// Decoding the painted themes' large textures (a page background of 2400 x
// 1760 pixels, a card of 1024 x 2048) takes longer than building the whole
// window. At start-up they are decoded on worker threads while the window is
// built, and each picture is handed to Qt's pixmap cache just before the first
// widget that shows it is polished, so the style sheet finds it there instead
// of decoding the file on the user-interface thread.
//
// Nothing here changes what is shown: a picture that cannot be handed over (a
// missing or unreadable file, a file changed meanwhile, a pixmap cache that
// files pictures differently) is simply left to Qt, which decodes the file as
// it always does.

// The key under which QPixmap::load (and so the style sheet's url()) files
// the picture of a file in QPixmapCache: "qt_pixmap", the absolute path, the
// modification time in seconds and the size in bytes, the last two and the
// pixmap type written as the hex digits of their bytes in memory order, low
// digit first. Qt documents the key as internal; this is the key of Qt 6.4,
// and a test checks that QPixmap(path) finds what is filed under it.
QString pixmapFileCacheKey(const QString &path);

// The pictures a style sheet names in url(), each with the object names of the
// widgets its rules give it to (the "#name" of each selector's last part). A
// selector without a name gives the picture to every widget: "*".
QHash<QString, QSet<QString>> styleSheetPictureOwners(const QString &sheet);

class ThemeTexturePreload : public QObject
{
public:
    // Starts decoding, on worker threads, every picture the sheet names that
    // is a file already (the largest first). Call once the application object
    // exists; a picture is handed over only after the pixmap cache has been
    // given room for it (installThemeStyle).
    explicit ThemeTexturePreload(const QString &sheet, QObject *parent = nullptr);
    // Waits for the workers; what was not handed over is dropped.
    ~ThemeTexturePreload() override;

    // Hands over every picture still held, waiting for the workers where
    // needed, and stops watching polish events. Called once the window shows.
    void finish();

    // The files still being decoded or waiting to be handed over.
    QStringList pendingFiles() const;
    // The pixmaps handed over so far, by file.
    const QHash<QString, qint64> &handedOver() const { return m_handedOver; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Decoded
    {
        QImage image;
        qint64 size = -1;
        qint64 modified = -1;  // ms since the epoch
    };
    struct Job
    {
        QString path;
        qint64 size = 0;
        QSet<QString> owners;
        QFuture<Decoded> result;
    };

    static Decoded decode(const QString &path);
    void handOver(Job &job);
    void handOverFor(const QString &objectName);
    void stopWatching();

    QThreadPool m_pool;
    QList<Job> m_jobs;
    QHash<QString, qint64> m_handedOver;
    bool m_watching = false;
};
