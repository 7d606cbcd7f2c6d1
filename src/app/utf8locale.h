#ifndef UTF8LOCALE_H
#define UTF8LOCALE_H

// Under a unit or in an image where no locale was ever set, the character
// set is plain ASCII: Qt 6 then switches to UTF-8 itself and says so on
// every start, and Qt 5 reads file names as Latin-1. With no locale set (or
// only C or POSIX, which is the same), this sets LC_CTYPE to C.UTF-8, when
// the system has it, before the application object is made. A character
// set that the user chose, or LC_ALL, is left as it is.
void preferUtf8Locale();

#endif
