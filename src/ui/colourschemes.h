#ifndef COLOURSCHEMES_H
#define COLOURSCHEMES_H

#include <QPalette>
#include <QRgb>

#include <array>

// One row of a widget's colour scheme. The Active and Inactive groups are
// always the same, so one colour serves both.
struct SchemeColour
{
    QPalette::ColorRole role;
    QRgb normal;
    QRgb disabled;
};

using ColourScheme = std::array<SchemeColour, 15>;

extern const ColourScheme dialScheme;      // grey
extern const ColourScheme dial2Scheme;     // blue
extern const ColourScheme dial3Scheme;     // yellow, blue text
extern const ColourScheme lcdNumberScheme; // dark

// A palette that sets only the scheme's roles, in all three groups, so the
// widget keeps its own defaults for every other role.
QPalette schemePalette(const ColourScheme &scheme);

#endif
