#ifndef READINGTEXT_H
#define READINGTEXT_H

#include <QString>

// A reading travels from a sensor to the form as decimal text. These two
// ends of that trip run for every reading, hundreds of times a second.

// The text of a reading. Texts of the readings the sensors produce are made
// once and shared, so an emission formats and allocates nothing.
QString readingText(int reading);

// The value of a reading text, as QString::toInt() gives it, but without
// its locale machinery for the plain digits that readings are.
int parseReading(const QString &text);

#endif
