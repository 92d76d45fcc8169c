#pragma once

// Paints one illustrated bust portrait from a description of the person: a
// soft backdrop, shoulders and clothing, the face shaped by age, eyes, brows,
// nose and mouth, hair behind and in front of the face, and accessories.
//
// Everything is drawn on a 512-unit square and scaled to the requested size.
// The head sits in the middle of the square (hair from y = 0.17, eyes on the
// line y = 0.52, chin near y = 0.7, the face between x = 0.32 and 0.68 or so,
// shoulders from y = 0.83), so a picture still shows the whole face when it is
// cut to its inscribed circle. The painting is a pure function of
// its arguments: any scatter (background motifs, strand jitter) is seeded by
// the look's id.

#include <QColor>
#include <QImage>
#include <QString>

namespace pictures {

enum class Age { Teen, Young, Middle, Old };

enum class HairStyle {
    Long,           // falls behind the shoulders, front locks over them
    Short,
    TwinTails,
    Ponytail,       // high tail swinging out behind the head
    LowTail,        // tied at the nape, laid over one shoulder
    Shaggy,         // long and uncut, uneven ends
};

enum class Fringe {
    Blunt,          // straight cut above the brows, side locks cut at the chin
    Pointed,        // several pointed strands
    Swept,          // brushed to one side
    Parted,         // centre parting, curtains to both sides
    Spiky,
    SideParted,     // short and neat with a side parting
    Slicked,        // combed back, forehead free
    Receding,       // thin on top, high forehead
    Messy,
};

enum class Clothing {
    Kimono,
    FrillDress,
    SquareDress,
    Sailor,
    Hoodie,
    MageRobe,
    CrossRobe,      // robe with a crossed collar
    Duffle,
    LongCoat,
    Trench,
    Armour,
    Cloak,
    Cardigan,       // shirt under a cardigan
    Blazer,         // school blazer, shirt and tie
    Sweater,        // loose, too big for the wearer
};

enum class Motif { Petals, Snow, Sparkles, Bokeh, Confetti, Stars, Leaves, Moon, Clouds, Mountains, Embers, Rain };

enum Extra : unsigned {
    NoExtra = 0,
    Flower = 1u << 0,       // hair ornament of flowers
    Ribbon = 1u << 1,       // hair ribbons
    Beard = 1u << 2,        // long beard and moustache
    ShortBeard = 1u << 3,   // trimmed beard
    Scar = 1u << 4,
    Earrings = 1u << 5,
    Scarf = 1u << 6,
    Necklace = 1u << 7,
    Circlet = 1u << 8,
    Wavy = 1u << 9,         // wavy long hair
    GreyTemples = 1u << 10,
    Hairpin = 1u << 11,
    Plaster = 1u << 12,     // a small plaster on the cheek
};

struct PortraitLook {
    QString id;             // also the seed of every scatter
    bool female = true;
    Age age = Age::Young;
    QColor hair;
    HairStyle hairStyle = HairStyle::Long;
    Fringe fringe = Fringe::Pointed;
    double hairLength = 480;    // lowest point of long hair, in canvas units
    QColor eyes;
    Clothing clothing = Clothing::FrillDress;
    QColor cloth;           // main fabric or metal
    QColor clothAccent;     // inner layer, collar
    QColor clothTrim;       // trims, lining, tie
    QColor skin;
    QColor backdropLight;
    QColor backdropDark;
    Motif motif = Motif::Bokeh;
    QColor motifColor;
    unsigned extras = NoExtra;
    QColor accessory;       // ribbons, flowers, clasps, gems
    double smile = 0.3;     // -0.5 stern .. 0.3 gentle .. 1 open smile
    double browTilt = 0;    // > 0 inner ends raised (worried), < 0 lowered (stern)
    double eyeTilt = 0;     // > 0 outer corners raised (sharp), < 0 drooping (soft)
    double eyeOpen = 1;     // scales the eye height
    double gaze = 0;        // irises shifted sideways, -1 .. 1
    double sweep = 0;       // fringe and tail direction, -1 left .. 1 right
    double spikiness = 1;   // height of spiky hair
    double build = 1;       // widths of face, neck and shoulders: < 1 slight, > 1 broad
    double blush = 1;       // strength of the cheeks' colour
};

// The portrait at size x size pixels, opaque.
QImage paintPortrait(const PortraitLook &look, int size);

}  // namespace pictures
