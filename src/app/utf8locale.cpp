#include "app/utf8locale.h"

#include <QByteArray>
#include <QtGlobal>

#include <locale.h>

void preferUtf8Locale()
{
    if (!qEnvironmentVariableIsEmpty("LC_ALL"))
        return;
    const QByteArray chosen = qEnvironmentVariableIsEmpty("LC_CTYPE") ? qgetenv("LANG") : qgetenv("LC_CTYPE");
    if (!chosen.isEmpty() && chosen != "C" && chosen != "POSIX")
        return;
    // Only a locale that is there: otherwise the setting would make the
    // whole locale fail, which is worse than ASCII.
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (utf8 == locale_t(nullptr))
        return;
    freelocale(utf8);
    qputenv("LC_CTYPE", QByteArrayLiteral("C.UTF-8"));
}
