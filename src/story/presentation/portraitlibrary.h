#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

// The twenty stock portraits compiled into the program and the matcher that
// picks the one that best fits a character: gender filters, the age, hair,
// eyes, clothing and skin that the character's texts mention earn points.

struct PortraitEntry
{
    const char *id;
    const char *gender;
    const char *age;
    const char *hairColor;
    const char *hairStyle;
    const char *eyes;
    const char *clothing;
    const char *skin;
};

// The library in scan order; the picture of a row is portraitResourcePath(id).
extern const PortraitEntry kPortraitLibrary[20];

// ":/assets/portraits/<id>.jpg".
QString portraitResourcePath(const QString &id);

// A keyword table: (alternatives separated by "|", label) in table order.
using LookTable = QList<std::pair<const char *, const char *>>;

// The keyword tables of the matcher and the words that anchor the hair and eye
// colours.
extern const LookTable kAgeTable;
extern const LookTable kHairColorTable;
extern const LookTable kHairStyleTable;
extern const LookTable kEyeTable;
extern const LookTable kClothingTable;
extern const LookTable kSkinTable;
extern const QStringList kHairAnchors;
extern const QStringList kEyeAnchors;

// The label of the first entry one of whose alternatives occurs in the text.
QString matchLook(const QString &text, const LookTable &table);

// A label found in a window around the first anchor word, else anywhere in the
// text, else empty.
QString colorNear(const QString &text, const QStringList &anchors, const LookTable &table);

// True when the text holds more female than male words.
bool femaleByText(const QString &text);

// The resource path of the picture that fits the character best. `seed` varies
// the choice between stories; pictures whose ids are in `used` are avoided while
// any picture of the character's gender is free. Always one of the twenty paths.
QString portraitFor(const QString &name, const QString &gender, const QString &age, const QString &look,
                    const QString &seed, const QSet<QString> *used = nullptr);
