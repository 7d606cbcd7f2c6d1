#ifndef QTCOMPAT_H
#define QTCOMPAT_H

// Where Qt 5.15 and Qt 6 differ in an API this program uses, and no call
// exists on both. Everything else is written to the API the two share.

#include <QString>

#include <utility>

// A size of, or a position in, a Qt string or container: Qt 6 counts in
// qsizetype, Qt 5 in int.
using QtIndex = decltype(std::declval<const QString &>().size());

#endif
