#pragma once

#include <QColor>
#include <QString>

// The two stops of the start page cover's diagonal gradient, as "#rrggbb".
struct CoverStops
{
    QString first;   // the darker stop
    QString second;
};

// The cover colours for a tag line under a theme. themeId must already be a
// known theme id; accentDeep and accent are that theme's ACCENT_DEEP and ACCENT
// colours. The first colour group whose keyword occurs in the tags gives the
// pair; outside "mist" each stop is blended towards the theme's colours
// (weight 0.3 for "bookcase", 0.58 otherwise). No hit gives the mist default
// pair, or the theme's own pair.
CoverStops coverStopsFor(const QString &tags, const QString &themeId, const QColor &accentDeep,
                         const QColor &accent);

// The style sheet that paints the cover widget "storyCover" with the stops.
QString coverStyleSheet(const CoverStops &stops);
