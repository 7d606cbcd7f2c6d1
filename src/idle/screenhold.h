#ifndef SCREENHOLD_H
#define SCREENHOLD_H

class QWindow;

// A desktop's way of keeping its screen on while a window is shown: held
// when the window is shown, released when it is hidden or minimized. Both
// are called only in turn, hold first. Whatever a hold asks of the
// desktop lasts only as long as the program's connection to it.
class ScreenHold
{
public:
    virtual ~ScreenHold() = default;
    virtual void hold(QWindow &window) = 0;
    virtual void release() = 0;
};

#endif
