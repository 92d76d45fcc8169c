/*
 * Holds the looks of the portraits as plain data: one record for each picture, with colours, style
 * choices and expression values that the portrait painter turns into an image. Nothing is drawn
 * here. The two public functions build their data on first use and then hand out references to the
 * same objects, so callers can loop over them or keep the reference without copying. The paint
 * tool takes the stock list and the glass look separately, so adding a record to the list adds a
 * picture, while changing a value changes only the picture painted from that record.
 */
#include "portraitlooks.h"

namespace pictures {
namespace {

// Lets the tables state colours as 0xRRGGBB, red in the high byte: 0xffe4d4 becomes red 255, green
// 228, blue 212. The result is always a valid colour, unlike the default QColor() that some
// records put in their accessory field, so the two stay distinguishable to code that asks isValid.
QColor rgb(QRgb value)
{
    // This QColor constructor ignores the top byte and makes the colour opaque. That is why the
    // six-digit values work: read as full ARGB, their missing top byte would mean alpha 0. A
    // translucent colour therefore cannot be written through this helper.
    return QColor(value);
}

// The skin of sixteen of the twenty stock looks, so a change here repaints most of the set. The
// three skin constants are set up at program start, before main, and the tables copy them when
// first built; asking for the looks from another file's static initialiser could come too early
// and copy a colour not yet set.
const QColor kFair = rgb(0xffe4d4);
// Used by f08, m05 and m10. It is darker than kFair in each channel, 232, 186, 146 against 255,
// 228, 212, and blue falls furthest, which makes it warmer as well as darker.
const QColor kWheat = rgb(0xe8ba92);
// Used by m08 alone, and the darkest of the three at 183, 124, 82. The glass look uses none of
// these constants and gives its own skin colour, so tuning them leaves that picture as it is.
const QColor kBronze = rgb(0xb77c52);

// Builds the whole list anew on each call, so it is called only from the static in stockPortraits.
// The order, f01 to f10 and then m01 to m10, is also the order of painting and of the cells on the
// contact sheet. Each id becomes a file name, f01 giving portraits/f01.jpg, so ids must be unique:
// a repeated one would overwrite the earlier picture without any error. A new id also means a new
// file for the resource list to name.
QList<PortraitLook> makeStockPortraits()
{
    // Designated initialisers must follow the order in which the struct declares its members, so a
    // field put elsewhere does not compile. Fields may be left out and then take the struct's
    // default: m05 ends with spikiness, m03 goes on to build, and f10 and m06 also set blush.
    // Extras are flags joined with |, as in Necklace | Earrings for f04. A hairLength of 0 goes
    // with each Short style and with the LowTail of m06; the other looks run from 440 for the
    // ponytail of f09 to 560 for f01 and f06.
    return {
        // f01: girl, black long hair, red eyes, kimono
        {.id = QStringLiteral("f01"), .female = true, .age = Age::Teen, .hair = rgb(0x1f1d26), .hairStyle = HairStyle::Long,
         .fringe = Fringe::Blunt, .hairLength = 560, .eyes = rgb(0xd12f3c), .clothing = Clothing::Kimono, .cloth = rgb(0xb01e38),
         .clothAccent = rgb(0xffd3de), .clothTrim = rgb(0x3a1322), .skin = kFair, .backdropLight = rgb(0xfbe0e7),
         .backdropDark = rgb(0xcf8499), .motif = Motif::Petals, .motifColor = rgb(0xffb3c7), .extras = Flower,
         .accessory = rgb(0xe8475f), .smile = 0.25, .browTilt = 0.1, .eyeTilt = 0.1, .eyeOpen = 1, .gaze = 0, .sweep = 1},
        // f02: girl, silver long hair, blue eyes, dress
        {.id = QStringLiteral("f02"), .female = true, .age = Age::Teen, .hair = rgb(0xd4d9e5), .hairStyle = HairStyle::Long,
         .fringe = Fringe::Swept, .hairLength = 530, .eyes = rgb(0x3f86e0), .clothing = Clothing::FrillDress, .cloth = rgb(0xcfe0f8),
         .clothAccent = rgb(0xffffff), .clothTrim = rgb(0x9bb6e0), .skin = kFair, .backdropLight = rgb(0xe2e9ff),
         .backdropDark = rgb(0x7f93c6), .motif = Motif::Snow, .motifColor = rgb(0xffffff), .extras = Wavy,
         .accessory = rgb(0x3b6fc4), .smile = 0.2, .browTilt = 0.15, .eyeTilt = -0.1, .eyeOpen = 1, .gaze = 0, .sweep = -1},
        // f03: girl, golden twin tails, blue eyes, sailor uniform
        {.id = QStringLiteral("f03"), .female = true, .age = Age::Teen, .hair = rgb(0xf0c75e), .hairStyle = HairStyle::TwinTails,
         .fringe = Fringe::Pointed, .hairLength = 480, .eyes = rgb(0x2f7fe6), .clothing = Clothing::Sailor, .cloth = rgb(0xfafafd),
         .clothAccent = rgb(0x263d73), .clothTrim = rgb(0xd8343f), .skin = kFair, .backdropLight = rgb(0xffe2d2),
         .backdropDark = rgb(0xe48b78), .motif = Motif::Sparkles, .motifColor = rgb(0xfff6c8), .extras = Ribbon,
         .accessory = rgb(0xd8343f), .smile = 0.85, .browTilt = 0, .eyeTilt = 0.05, .eyeOpen = 1, .gaze = 0, .sweep = 0.3},
        // f04: young woman, brown long hair, brown eyes, dress
        {.id = QStringLiteral("f04"), .female = true, .age = Age::Young, .hair = rgb(0x7b4a2d), .hairStyle = HairStyle::Long,
         .fringe = Fringe::Parted, .hairLength = 500, .eyes = rgb(0x8a5a34), .clothing = Clothing::SquareDress, .cloth = rgb(0xc9767d),
         .clothAccent = rgb(0xfff5ee), .clothTrim = rgb(0x8c3f48), .skin = kFair, .backdropLight = rgb(0xe4f0d2),
         .backdropDark = rgb(0x86ad72), .motif = Motif::Bokeh, .motifColor = rgb(0xfff7d6), .extras = Necklace | Earrings,
         .accessory = rgb(0xe6c260), .smile = 0.4, .browTilt = 0.05, .eyeTilt = -0.05, .eyeOpen = 1, .gaze = 0, .sweep = 0.4},
        // f05: girl, pink short hair, purple eyes, hoodie
        {.id = QStringLiteral("f05"), .female = true, .age = Age::Teen, .hair = rgb(0xf3a3c2), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Pointed, .hairLength = 0, .eyes = rgb(0x9a5fd6), .clothing = Clothing::Hoodie, .cloth = rgb(0xb3a2e6),
         .clothAccent = rgb(0xffffff), .clothTrim = rgb(0xffe37a), .skin = kFair, .backdropLight = rgb(0xfbf8d2),
         .backdropDark = rgb(0xd6ce74), .motif = Motif::Confetti, .motifColor = rgb(0xff7aa8), .extras = Hairpin,
         .accessory = rgb(0xffd54f), .smile = 0.7, .browTilt = 0, .eyeTilt = 0, .eyeOpen = 1, .gaze = 0.2, .sweep = -0.4},
        // f06: young woman, purple long hair, golden eyes, robe
        {.id = QStringLiteral("f06"), .female = true, .age = Age::Young, .hair = rgb(0x8757bb), .hairStyle = HairStyle::Long,
         .fringe = Fringe::Parted, .hairLength = 560, .eyes = rgb(0xe6a92a), .clothing = Clothing::MageRobe, .cloth = rgb(0x2b2350),
         .clothAccent = rgb(0x4b2f7a), .clothTrim = rgb(0xe2b457), .skin = kFair, .backdropLight = rgb(0x4d5494),
         .backdropDark = rgb(0x141935), .motif = Motif::Stars, .motifColor = rgb(0xe8c872), .extras = Circlet,
         .accessory = rgb(0xe6a92a), .smile = 0.15, .browTilt = -0.05, .eyeTilt = 0.3, .eyeOpen = 0.9, .gaze = 0, .sweep = -0.3},
        // f07: girl, blue short hair, red eyes, coat
        {.id = QStringLiteral("f07"), .female = true, .age = Age::Teen, .hair = rgb(0x4f7fd1), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Swept, .hairLength = 0, .eyes = rgb(0xd8333f), .clothing = Clothing::Duffle, .cloth = rgb(0xeee2cc),
         .clothAccent = rgb(0xd9c8a8), .clothTrim = rgb(0x7a4a2a), .skin = kFair, .backdropLight = rgb(0xffe8c8),
         .backdropDark = rgb(0xe19a5e), .motif = Motif::Snow, .motifColor = rgb(0xffffff), .extras = Scarf,
         .accessory = rgb(0xc8303d), .smile = 0.2, .browTilt = 0, .eyeTilt = 0.15, .eyeOpen = 1, .gaze = 0, .sweep = 1},
        // f08: young woman, golden long hair, green eyes, armour, wheat skin
        {.id = QStringLiteral("f08"), .female = true, .age = Age::Young, .hair = rgb(0xecc55c), .hairStyle = HairStyle::Long,
         .fringe = Fringe::Swept, .hairLength = 520, .eyes = rgb(0x3aa565), .clothing = Clothing::Armour, .cloth = rgb(0xbac4d0),
         .clothAccent = rgb(0x2f7d62), .clothTrim = rgb(0xd9b04a), .skin = kWheat, .backdropLight = rgb(0xd2efe8),
         .backdropDark = rgb(0x5aa59b), .motif = Motif::Sparkles, .motifColor = rgb(0xfff0b0), .extras = NoExtra,
         .accessory = rgb(0x38b26a), .smile = 0.35, .browTilt = -0.2, .eyeTilt = 0.2, .eyeOpen = 1, .gaze = 0, .sweep = -1},
        // f09: young woman, black ponytail, black eyes, cloak
        {.id = QStringLiteral("f09"), .female = true, .age = Age::Young, .hair = rgb(0x23222b), .hairStyle = HairStyle::Ponytail,
         .fringe = Fringe::Swept, .hairLength = 440, .eyes = rgb(0x3a3640), .clothing = Clothing::Cloak, .cloth = rgb(0x3d4c46),
         .clothAccent = rgb(0x2a2a30), .clothTrim = rgb(0x7a2632), .skin = kFair, .backdropLight = rgb(0xd3e6d0),
         .backdropDark = rgb(0x4f7a5a), .motif = Motif::Leaves, .motifColor = rgb(0x6f9a5a), .extras = NoExtra,
         .accessory = rgb(0xc9ccd6), .smile = 0.0, .browTilt = -0.3, .eyeTilt = 0.35, .eyeOpen = 0.95, .gaze = 0, .sweep = 1},
        // f10: middle-aged woman, grey long hair, grey eyes, robe
        {.id = QStringLiteral("f10"), .female = true, .age = Age::Middle, .hair = rgb(0x9a9ca4), .hairStyle = HairStyle::Long,
         .fringe = Fringe::Parted, .hairLength = 500, .eyes = rgb(0x7b8794), .clothing = Clothing::CrossRobe, .cloth = rgb(0x2f5f63),
         .clothAccent = rgb(0xf1ead8), .clothTrim = rgb(0x1d3b3e), .skin = kFair, .backdropLight = rgb(0xeed8e2),
         .backdropDark = rgb(0x9a6c84), .motif = Motif::Bokeh, .motifColor = rgb(0xfff0f6), .extras = Earrings,
         .accessory = rgb(0xf0ead8), .smile = 0.3, .browTilt = 0.05, .eyeTilt = -0.05, .eyeOpen = 0.85, .gaze = 0, .sweep = 0.2,
         .spikiness = 1, .build = 1.03, .blush = 0.5},
        // m01: young man, black short hair, blue eyes, coat
        {.id = QStringLiteral("m01"), .female = false, .age = Age::Young, .hair = rgb(0x202028), .hairStyle = HairStyle::Short,
         .fringe = Fringe::SideParted, .hairLength = 0, .eyes = rgb(0x3d7fd6), .clothing = Clothing::LongCoat, .cloth = rgb(0x2e3242),
         .clothAccent = rgb(0x6a707e), .clothTrim = rgb(0x1a1c24), .skin = kFair, .backdropLight = rgb(0x5d6cab),
         .backdropDark = rgb(0x1b2142), .motif = Motif::Bokeh, .motifColor = rgb(0xffc36b), .extras = NoExtra,
         .accessory = QColor(), .smile = 0.1, .browTilt = -0.1, .eyeTilt = 0.15, .eyeOpen = 1, .gaze = 0, .sweep = 1},
        // m02: young man, black short hair, brown eyes, shirt
        {.id = QStringLiteral("m02"), .female = false, .age = Age::Young, .hair = rgb(0x29262c), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Pointed, .hairLength = 0, .eyes = rgb(0x7a4f2e), .clothing = Clothing::Cardigan, .cloth = rgb(0x3a4a72),
         .clothAccent = rgb(0xf7f6f0), .clothTrim = rgb(0xd8c7a0), .skin = kFair, .backdropLight = rgb(0xf4e3ca),
         .backdropDark = rgb(0xc29868), .motif = Motif::Bokeh, .motifColor = rgb(0xfff1c9), .extras = NoExtra,
         .accessory = QColor(), .smile = 0.45, .browTilt = 0.05, .eyeTilt = -0.1, .eyeOpen = 1, .gaze = 0, .sweep = -0.5},
        // m03: young man, silver long hair, red eyes, robe
        {.id = QStringLiteral("m03"), .female = false, .age = Age::Young, .hair = rgb(0xd9dde6), .hairStyle = HairStyle::Long,
         .fringe = Fringe::Parted, .hairLength = 520, .eyes = rgb(0xd0303c), .clothing = Clothing::CrossRobe, .cloth = rgb(0xeeeef2),
         .clothAccent = rgb(0xb5283a), .clothTrim = rgb(0x262430), .skin = kFair, .backdropLight = rgb(0xc2e2dc),
         .backdropDark = rgb(0x3b6a67), .motif = Motif::Moon, .motifColor = rgb(0xfdf6e0), .extras = NoExtra,
         .accessory = QColor(), .smile = 0.1, .browTilt = -0.05, .eyeTilt = 0.3, .eyeOpen = 0.9, .gaze = 0, .sweep = -0.2,
         .spikiness = 1, .build = 0.96},
        // m04: young man, golden short hair, blue eyes, armour
        {.id = QStringLiteral("m04"), .female = false, .age = Age::Young, .hair = rgb(0xe8c15a), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Swept, .hairLength = 0, .eyes = rgb(0x3a7fd8), .clothing = Clothing::Armour, .cloth = rgb(0xc3ccd8),
         .clothAccent = rgb(0x2d58a6), .clothTrim = rgb(0xd8b04a), .skin = kFair, .backdropLight = rgb(0xd8eafb),
         .backdropDark = rgb(0x6c9cd0), .motif = Motif::Clouds, .motifColor = rgb(0xffffff), .extras = NoExtra,
         .accessory = QColor(), .smile = 0.4, .browTilt = -0.1, .eyeTilt = 0.05, .eyeOpen = 1, .gaze = 0, .sweep = -1},
        // m05: young man, brown short hair, green eyes, coat, wheat skin
        {.id = QStringLiteral("m05"), .female = false, .age = Age::Young, .hair = rgb(0x6f4529), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Spiky, .hairLength = 0, .eyes = rgb(0x3c9a58), .clothing = Clothing::Trench, .cloth = rgb(0xa67f4e),
         .clothAccent = rgb(0x3f5a3a), .clothTrim = rgb(0x4a3220), .skin = kWheat, .backdropLight = rgb(0xfbe8b8),
         .backdropDark = rgb(0xd3913c), .motif = Motif::Leaves, .motifColor = rgb(0xd0602f), .extras = NoExtra,
         .accessory = QColor(), .smile = 0.5, .browTilt = 0, .eyeTilt = -0.05, .eyeOpen = 1, .gaze = 0, .sweep = 0.5,
         .spikiness = 0.6},
        // m06: young man, black ponytail, black eyes, cloak
        {.id = QStringLiteral("m06"), .female = false, .age = Age::Young, .hair = rgb(0x1f1e25), .hairStyle = HairStyle::LowTail,
         .fringe = Fringe::Swept, .hairLength = 0, .eyes = rgb(0x34303a), .clothing = Clothing::Cloak, .cloth = rgb(0x2a2930),
         .clothAccent = rgb(0x3b3038), .clothTrim = rgb(0xa32a2a), .skin = kFair, .backdropLight = rgb(0xdcc4c8),
         .backdropDark = rgb(0x6d3a46), .motif = Motif::Petals, .motifColor = rgb(0xfff0f2), .extras = NoExtra,
         .accessory = rgb(0xb8343a), .smile = -0.1, .browTilt = -0.35, .eyeTilt = 0.35, .eyeOpen = 0.85, .gaze = 0, .sweep = -1,
         .spikiness = 1, .build = 0.98, .blush = 0.5},
        // m07: old man, white short hair, golden eyes, robe
        {.id = QStringLiteral("m07"), .female = false, .age = Age::Old, .hair = rgb(0xeeeeee), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Receding, .hairLength = 0, .eyes = rgb(0xe0a82c), .clothing = Clothing::CrossRobe, .cloth = rgb(0x6f8097),
         .clothAccent = rgb(0xf2f0ea), .clothTrim = rgb(0x3a4150), .skin = kFair, .backdropLight = rgb(0xf4ecd8),
         .backdropDark = rgb(0xb5a27a), .motif = Motif::Mountains, .motifColor = rgb(0x4a5560), .extras = Beard,
         .accessory = QColor(), .smile = 0.35, .browTilt = 0.15, .eyeTilt = -0.15, .eyeOpen = 0.85, .gaze = 0, .sweep = 0},
        // m08: young man, red short hair, golden eyes, armour, bronze skin
        {.id = QStringLiteral("m08"), .female = false, .age = Age::Young, .hair = rgb(0xc23a2c), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Spiky, .hairLength = 0, .eyes = rgb(0xe6a823), .clothing = Clothing::Armour, .cloth = rgb(0x5e5654),
         .clothAccent = rgb(0x6e1f22), .clothTrim = rgb(0xc0392e), .skin = kBronze, .backdropLight = rgb(0xbccbd1),
         .backdropDark = rgb(0x3b4e56), .motif = Motif::Embers, .motifColor = rgb(0xff8a3a), .extras = Scar,
         .accessory = QColor(), .smile = -0.2, .browTilt = -0.4, .eyeTilt = 0.3, .eyeOpen = 1, .gaze = 0, .sweep = 0.3,
         .spikiness = 1.2, .build = 1.05},
        // m09: boy, blue short hair, purple eyes, school uniform
        {.id = QStringLiteral("m09"), .female = false, .age = Age::Teen, .hair = rgb(0x3f68b5), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Pointed, .hairLength = 0, .eyes = rgb(0x8e57d0), .clothing = Clothing::Blazer, .cloth = rgb(0x27345c),
         .clothAccent = rgb(0xf8f8f6), .clothTrim = rgb(0xb5303b), .skin = kFair, .backdropLight = rgb(0xe0f4d8),
         .backdropDark = rgb(0x82bd86), .motif = Motif::Leaves, .motifColor = rgb(0x9ccf6a), .extras = NoExtra,
         .accessory = QColor(), .smile = 0.75, .browTilt = 0.05, .eyeTilt = 0, .eyeOpen = 1, .gaze = 0, .sweep = 0.3},
        // m10: middle-aged man, black short hair, grey eyes, robe, wheat skin
        {.id = QStringLiteral("m10"), .female = false, .age = Age::Middle, .hair = rgb(0x25232a), .hairStyle = HairStyle::Short,
         .fringe = Fringe::Slicked, .hairLength = 0, .eyes = rgb(0x7d8591), .clothing = Clothing::CrossRobe, .cloth = rgb(0x24464a),
         .clothAccent = rgb(0xd9cfb8), .clothTrim = rgb(0x141618), .skin = kWheat, .backdropLight = rgb(0xe8c89c),
         .backdropDark = rgb(0x7a5230), .motif = Motif::Bokeh, .motifColor = rgb(0xffe2a8), .extras = ShortBeard | GreyTemples,
         .accessory = QColor(), .smile = 0.05, .browTilt = -0.15, .eyeTilt = 0.05, .eyeOpen = 0.9, .gaze = 0, .sweep = 0},
    };
}

}  // namespace

// Returns the same list on each call, by reference and const, so a range-based for over the result
// neither copies the records nor outlives them. Nobody can adjust a look through it; a caller that
// wants a variant has to copy the record first.
const QList<PortraitLook> &stockPortraits()
{
    // Built when the first call arrives and kept until the program ends. The language makes this
    // initialisation happen once even if two threads call together, so no lock is needed.
    static const QList<PortraitLook> looks = makeStockPortraits();
    return looks;
}

// 玻璃: thin, hair long uncut for a long time, watchful eyes, kept clean;
// an old sweater too big for her, by the rain-streaked north window of the
// rented room at night, one lamp lit.
const PortraitLook &glassPortrait()
{
    // Kept out of the stock list, so code that loops over that list never meets this look; the
    // paint tool asks for it by this function and writes it as a PNG under a fixed name, not one
    // made from the id. Several values lie outside what the stock looks use: browTilt is 0.45
    // where theirs stop at 0.15, eyeOpen is 1.05 where theirs stop at 1, and gaze is -0.35 where
    // all but f05 have 0. Cloth and accent share one colour here, so the accent adds no second
    // tone to the sweater.
    static const PortraitLook look{
        .id = QStringLiteral("glass"), .female = true, .age = Age::Teen, .hair = rgb(0x2a2630), .hairStyle = HairStyle::Shaggy,
        .fringe = Fringe::Messy, .hairLength = 500, .eyes = rgb(0x5d5866), .clothing = Clothing::Sweater, .cloth = rgb(0x8b95a5),
        .clothAccent = rgb(0x8b95a5), .clothTrim = rgb(0x6b7484), .skin = rgb(0xfbe7de), .backdropLight = rgb(0x5d6e88),
        .backdropDark = rgb(0x1d2637), .motif = Motif::Rain, .motifColor = rgb(0xc8d8f0), .extras = Plaster,
        .accessory = QColor(), .smile = 0.0, .browTilt = 0.45, .eyeTilt = -0.2, .eyeOpen = 1.05, .gaze = -0.35, .sweep = -0.3,
        .spikiness = 1, .build = 0.92, .blush = 0.45};
    // The reference stays valid for the rest of the run, because the record is static and not a
    // local that ends with the call.
    return look;
}

}  // namespace pictures
