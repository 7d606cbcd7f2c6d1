/*
 * Holds four colour tables and turns one into a QPalette. Each row names a palette role, its
 * colour for the active and inactive groups, then its colour for the disabled group. In all four
 * tables the shades derive from Button, so a new Button colour means working out Light, Midlight,
 * Mid, Dark, Window and AlternateBase again.
 */
#include "ui/colourschemes.h"

#include <QBrush>
#include <QColor>

// Grey. Dark is half of Button (85 gives 42), Mid two thirds (56), and Midlight lies midway
// between Button and Light (85 and 127 give 106), fractions dropped. Disabled text takes the Dark
// shade and disabled Base the Window colour.
const ColourScheme dialScheme{{
    {QPalette::WindowText, qRgb(255, 255, 255), qRgb(42, 43, 41)},
    {QPalette::Button, qRgb(85, 87, 83), qRgb(85, 87, 83)},
    {QPalette::Light, qRgb(127, 131, 124), qRgb(127, 131, 124)},
    {QPalette::Midlight, qRgb(106, 109, 103), qRgb(106, 109, 103)},
    {QPalette::Dark, qRgb(42, 43, 41), qRgb(42, 43, 41)},
    {QPalette::Mid, qRgb(56, 58, 55), qRgb(56, 58, 55)},
    {QPalette::Text, qRgb(255, 255, 255), qRgb(42, 43, 41)},
    {QPalette::BrightText, qRgb(255, 255, 255), qRgb(255, 255, 255)},
    {QPalette::ButtonText, qRgb(255, 255, 255), qRgb(42, 43, 41)},
    {QPalette::Base, qRgb(0, 0, 0), qRgb(85, 87, 83)},
    {QPalette::Window, qRgb(85, 87, 83), qRgb(85, 87, 83)},
    {QPalette::Shadow, qRgb(0, 0, 0), qRgb(0, 0, 0)},
    {QPalette::AlternateBase, qRgb(42, 43, 41), qRgb(85, 87, 83)},
    {QPalette::ToolTipBase, qRgb(255, 255, 220), qRgb(255, 255, 220)},
    {QPalette::ToolTipText, qRgb(0, 0, 0), qRgb(0, 0, 0)},
}};

// Blue, with black text on white while enabled. AlternateBase is the midpoint of Base and Window:
// 255 and 32 give 143 for red.
const ColourScheme dial2Scheme{{
    {QPalette::WindowText, qRgb(0, 0, 0), qRgb(16, 37, 67)},
    {QPalette::Button, qRgb(32, 74, 135), qRgb(32, 74, 135)},
    {QPalette::Light, qRgb(48, 111, 203), qRgb(48, 111, 203)},
    {QPalette::Midlight, qRgb(40, 92, 169), qRgb(40, 92, 169)},
    {QPalette::Dark, qRgb(16, 37, 67), qRgb(16, 37, 67)},
    {QPalette::Mid, qRgb(21, 49, 90), qRgb(21, 49, 90)},
    {QPalette::Text, qRgb(0, 0, 0), qRgb(16, 37, 67)},
    {QPalette::BrightText, qRgb(255, 255, 255), qRgb(255, 255, 255)},
    {QPalette::ButtonText, qRgb(0, 0, 0), qRgb(16, 37, 67)},
    {QPalette::Base, qRgb(255, 255, 255), qRgb(32, 74, 135)},
    {QPalette::Window, qRgb(32, 74, 135), qRgb(32, 74, 135)},
    {QPalette::Shadow, qRgb(0, 0, 0), qRgb(0, 0, 0)},
    {QPalette::AlternateBase, qRgb(143, 164, 195), qRgb(32, 74, 135)},
    {QPalette::ToolTipBase, qRgb(255, 255, 220), qRgb(255, 255, 220)},
    {QPalette::ToolTipText, qRgb(0, 0, 0), qRgb(0, 0, 0)},
}};

// Yellow with blue text. The text roles have the same colour in both columns, so disabling changes
// only Base and AlternateBase, which take the Window colour.
const ColourScheme dial3Scheme{{
    {QPalette::WindowText, qRgb(52, 101, 164), qRgb(52, 101, 164)},
    {QPalette::Button, qRgb(237, 212, 0), qRgb(237, 212, 0)},
    {QPalette::Light, qRgb(255, 239, 100), qRgb(255, 239, 100)},
    {QPalette::Midlight, qRgb(246, 225, 50), qRgb(246, 225, 50)},
    {QPalette::Dark, qRgb(118, 106, 0), qRgb(118, 106, 0)},
    {QPalette::Mid, qRgb(158, 141, 0), qRgb(158, 141, 0)},
    {QPalette::Text, qRgb(52, 101, 164), qRgb(52, 101, 164)},
    {QPalette::BrightText, qRgb(255, 255, 255), qRgb(255, 255, 255)},
    {QPalette::ButtonText, qRgb(52, 101, 164), qRgb(52, 101, 164)},
    {QPalette::Base, qRgb(255, 255, 255), qRgb(237, 212, 0)},
    {QPalette::Window, qRgb(237, 212, 0), qRgb(237, 212, 0)},
    {QPalette::Shadow, qRgb(0, 0, 0), qRgb(0, 0, 0)},
    {QPalette::AlternateBase, qRgb(246, 233, 127), qRgb(237, 212, 0)},
    {QPalette::ToolTipBase, qRgb(255, 255, 220), qRgb(255, 255, 220)},
    {QPalette::ToolTipText, qRgb(0, 0, 0), qRgb(0, 0, 0)},
}};

// Dark slate. WindowText, Text and ButtonText equal Window in both columns; Base is black while
// enabled and equals Window when disabled.
const ColourScheme lcdNumberScheme{{
    {QPalette::WindowText, qRgb(46, 52, 54), qRgb(46, 52, 54)},
    {QPalette::Button, qRgb(46, 52, 54), qRgb(46, 52, 54)},
    {QPalette::Light, qRgb(69, 78, 81), qRgb(69, 78, 81)},
    {QPalette::Midlight, qRgb(57, 65, 67), qRgb(57, 65, 67)},
    {QPalette::Dark, qRgb(23, 26, 27), qRgb(23, 26, 27)},
    {QPalette::Mid, qRgb(30, 34, 36), qRgb(30, 34, 36)},
    {QPalette::Text, qRgb(46, 52, 54), qRgb(46, 52, 54)},
    {QPalette::BrightText, qRgb(255, 255, 255), qRgb(255, 255, 255)},
    {QPalette::ButtonText, qRgb(46, 52, 54), qRgb(46, 52, 54)},
    {QPalette::Base, qRgb(0, 0, 0), qRgb(46, 52, 54)},
    {QPalette::Window, qRgb(46, 52, 54), qRgb(46, 52, 54)},
    {QPalette::Shadow, qRgb(0, 0, 0), qRgb(0, 0, 0)},
    {QPalette::AlternateBase, qRgb(23, 26, 27), qRgb(46, 52, 54)},
    {QPalette::ToolTipBase, qRgb(255, 255, 220), qRgb(255, 255, 220)},
    {QPalette::ToolTipText, qRgb(0, 0, 0), qRgb(0, 0, 0)},
}};

// Roles that the scheme does not list keep the value they have in a default-constructed QPalette.
// If a role were listed twice, the later row would win.
QPalette schemePalette(const ColourScheme &scheme)
{
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const SchemeColour &c : scheme) {
            // Active and Inactive share one colour, so a window looks the same when it loses
            // focus.
            const QRgb rgb = group == QPalette::Disabled ? c.disabled : c.normal;
            // Setting a brush also marks the role as set, so on a widget it takes precedence over
            // the inherited palette.
            palette.setBrush(group, c.role, QBrush(QColor(rgb), Qt::SolidPattern));
        }
    return palette;
}
