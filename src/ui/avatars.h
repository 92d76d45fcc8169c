#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;

// Pictures drawn into shapes, used by every page: rounded covers (banners,
// cards), round avatars and the initials shown while no picture is there.

// The centred part of a picture of `source` pixels that has the aspect of
// `target`: all of one side, the middle of the other. Empty when either size
// is empty.
QRect coverSourceRect(const QSize &source, const QSize &target);

// The source's coverSourceRect scaled to exactly `pixels` device pixels. The
// cut comes first, so the cost follows the target's size whatever the
// source's shape. Null when the source is null or the size is empty.
QImage coverImage(const QImage &source, const QSize &pixels);

// The source scaled to cover `size` logical pixels (aspect kept, centred,
// the overhang cut off), clipped to a rounded rectangle whose corners have
// `radius` logical pixels, at the given device pixel ratio (at least 1).
// Null when the source is null or the size is empty. (roundedPixmap is its
// square case.)
QPixmap roundedCoverPixmap(const QPixmap &source, const QSize &size, qreal radius, qreal devicePixelRatio);

// The source cropped to a square of `size` logical pixels with corners of
// `radius`, drawn at the given device pixel ratio (at least 1). Null when the
// source is null or the size is 0 or less.
QPixmap roundedPixmap(const QPixmap &source, int size, qreal radius, qreal devicePixelRatio);

// The source cover-scaled into a `size` × `size` square and cut to the inscribed
// circle, transparent outside. A null source is returned as it is.
QImage circularImage(const QImage &source, int size);

// The text of an initials avatar: "?" for a blank name, the first character of
// a name that starts with a non-ASCII character, else its first two characters
// in upper case.
QString avatarInitials(const QString &name);

// Paints the label's current text (set it to avatarInitials(name) first) as a
// round initials picture of `size` logical pixels: letters in `letterColor` on
// a disc of `discColor`. Leaves the label alone when it is null, the size is 0
// or less, or its text is blank.
void drawInitialAvatar(QLabel *label, int size, const QColor &discColor, const QColor &letterColor);

// The same, in the colours of a theme: its soft accent for the disc and its
// accent for the letters.
void drawInitialAvatar(QLabel *label, int size, const QString &themeId);

// Shows the pixmap in the label as a circle of `size` logical pixels. Leaves the
// label alone when it is null, the pixmap is null or the size is 0 or less.
void setAvatarPixmap(QLabel *label, const QPixmap &pixmap, int size);
