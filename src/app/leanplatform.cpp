#include "app/leanplatform.h"

#include <QByteArray>
#include <QtGlobal>

void skipUnusedPlatformParts()
{
    // Nothing here draws with OpenGL, yet on X11 Qt would load its GLX
    // integration and with it the whole GL driver (over 50 MiB with Mesa's
    // software driver, and a good part of the start-up). Only the X11 back
    // end reads this; eglfs, which needs OpenGL, and linuxfb never do. Qt
    // reads an empty value as unset, and so does this.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));

    // No widget here takes text, so an input method would never be asked.
    if (qEnvironmentVariableIsEmpty("QT_IM_MODULE"))
        qputenv("QT_IM_MODULE", QByteArrayLiteral("none"));

    // Every reading wakes the GUI thread. Qt's own event loop does that in
    // a fifth fewer instructions than the GLib one, and no GLib-based
    // library shares this loop. Any value, even an empty one (which keeps
    // GLib), is the user's.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", QByteArrayLiteral("1"));
}
