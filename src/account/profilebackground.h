#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

// The profile banner: six painted presets, the theme's own gradient, and the
// rules that decide what a banner shows.

struct BackgroundPreset
{
    QString key;   // stored on the service and in "ui/bgLocal"
    QString name;  // the dialog button's text
    QColor first;  // gradient stops
    QColor second;
};

// The six presets in the dialog's order: midnight, dusk, forest, ember,
// aurora, rose.
const QList<BackgroundPreset> &backgroundPresets();

// The banner of a user without a background: the theme's deep accent.
inline constexpr const char *kThemeBackgroundKey = "theme";
// What a user with a picture shows until the picture has arrived.
inline constexpr const char *kDefaultBackgroundKey = "midnight";

// The two gradient colours of a key: a preset's own, "theme" from the given
// theme's deep accent (darkened by 235 and 125), any other key midnight's.
QPair<QColor, QColor> backgroundColors(const QString &key, const QString &themeId);

// The painted preset: `size` logical pixels (560 × 158 when either side is
// below 1) at the device pixel ratio (at least 1), a diagonal gradient with
// two soft white glows, inside corners of 16 logical pixels. The same key,
// size, ratio and theme always give the same picture.
QPixmap paintBackgroundPreset(const QString &key, const QSize &size, double devicePixelRatio,
                              const QString &themeId);

// The size a banner label is painted at: its own when it is at least 200 wide
// and 20 high, otherwise the fallback.
QSize bannerPaintSize(const QSize &labelSize, const QSize &fallback = QSize(900, 225));

// What a banner shows and in which order it tries its sources.
struct BannerInput
{
    int userId = 0;
    int ownId = 0;             // the signed-in user's id, 0 for none
    bool hasBackground = false;
    QString preset;            // the record's preset key, may be empty
    QString localChoice;       // "ui/bgLocal" of this machine
    bool hasClient = true;     // a community client exists
};

struct BannerPlan
{
    QString paintKey;        // painted at once
    bool tryLocalImage = false;  // the own user's locally kept picture comes next
    bool localPreset = false;    // the own user's local preset comes next, and nothing after it
    QString localPresetKey;
    bool fetch = false;          // the service's picture (cached or downloaded) comes last
};

// The order of a banner's sources: the record's preset (or midnight for a
// picture, the theme's gradient for nothing) at once; for the own user the
// local choice of this machine wins over everything the service has; the
// service's picture replaces the painting when the record has one. The
// locally kept picture, when it cannot be read, leaves the service's turn.
BannerPlan planBanner(const BannerInput &input);

// The "ui/bgLocal" values.
QString localBackgroundImageChoice();                        // "image"
QString localBackgroundPresetChoice(const QString &key);     // "preset:" + key

// The locally kept background picture: "user-background.jpg" in the
// per-user application-data folder (created when missing); empty when the
// platform has no such folder.
QString localBackgroundFile();

// The largest background upload, in bytes of JPEG.
inline constexpr int kBackgroundUploadMaxBytes = 921600;

// The JPEG to upload for a cropped background: at most 1280 pixels on the
// longer side, quality 86, or 76 when that is above the limit. Empty when
// encoding fails or the picture stays above the limit.
QByteArray backgroundUploadBytes(const QImage &crop, int maxBytes = kBackgroundUploadMaxBytes);
