#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures as bytes: reading those that come from outside the program
// (answers of the community service, files the player picks, files kept from
// an earlier run) and encoding the ones the program sends or keeps.
//
// Every reader looks at the picture's declared dimensions before decoding it,
// so a small answer that claims an enormous picture is refused without
// allocating anything, and a picture that does not decode completely counts
// as no picture at all.

// Pictures the service sends (avatars, backgrounds, pending avatars): at most
// this many pixels on either side.
inline constexpr int kServicePictureMaxSide = 4096;

// Pictures the player picks for an upload: the file may hold at most this
// many bytes (checked before it is read) and this many pixels in all.
inline constexpr qint64 kPickedPictureMaxBytes = 40LL * 1024 * 1024;
inline constexpr qint64 kPickedPictureMaxPixels = 40LL * 1000 * 1000;
inline constexpr int kPickedPictureMaxSide = 16384;

// Qt refuses to allocate more than this many megabytes for one decoded
// picture, whatever a file claims; it sits above the largest picture the
// limits here let through (kPickedPictureMaxPixels at four bytes a pixel).
inline constexpr int kPictureAllocationLimitMb = 192;

// Sets that limit for the whole process. Called once at start, before any
// picture is decoded; no decode changes it, so what one decode accepts never
// depends on what ran before.
void installPictureAllocationLimit();

// The picture in bytes sent by the service, or a null image when the bytes
// are not a picture, are cut short, or declare more than
// kServicePictureMaxSide pixels on a side.
QImage decodeServicePicture(const QByteArray &bytes);

// The picture in a file the player picked, with the orientation stored in its
// metadata applied; a null image when the file is missing, larger than
// kPickedPictureMaxBytes, not a picture, or too large in pixels.
QImage readPickedPicture(const QString &path);

// The same for the bytes of a picked file that the caller has already read
// (after checking its size): the picked-picture pixel limits and the stored
// orientation applied.
QImage decodePickedPicture(const QByteArray &bytes);

// The picture kept in a file of our own from an earlier run (the own avatar,
// the local background): like a service answer, with the file's size checked
// before it is read.
QImage readKeptPicture(const QString &path);

// The picture encoded in the format ("PNG", "JPEG") at the quality (-1 for
// the format's default); empty when encoding fails.
QByteArray encodePicture(const QImage &image, const char *format, int quality = -1);
