#ifndef X11SCREENSAVER_H
#define X11SCREENSAVER_H

#include "idle/screenhold.h"

#include <memory>

// The X server's screen saver, suspended while held (MIT-SCREEN-SAVER
// 1.1's XScreenSaverSuspend, which holds off DPMS too). The server counts
// each client's suspensions and ends them when its connection closes, so a
// killed dashboard leaves nothing suspended.
class X11ScreenSaver : public ScreenHold
{
public:
    // Nothing when Qt's X connection is not to be had or the server lacks
    // the extension; that is said in one line.
    static std::unique_ptr<X11ScreenSaver> open();

    void hold(QWindow &window) override;
    void release() override;

private:
    explicit X11ScreenSaver(void *display) : m_display(display) {}
    void suspend(bool suspended);

    void *m_display; // Qt's Display, which outlives us
};

#endif
