// Prints the X server's screen saver state as the screen saver extension
// reports it: on, off or disabled. The end-to-end tests read it instead of
// assuming what the server does.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x11_saver_state: cannot open the display (DISPLAY=%s)\n", XDisplayName(nullptr));
        return 1;
    }
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
        std::fprintf(stderr, "x11_saver_state: the X server has no screen saver extension\n");
        XCloseDisplay(display);
        return 1;
    }
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const int state = info->state;
    XFree(info);
    XCloseDisplay(display);
    std::puts(state == ScreenSaverOn ? "on" : state == ScreenSaverOff ? "off" : "disabled");
    return 0;
}
