#ifndef WAYLANDIDLEINHIBIT_H
#define WAYLANDIDLEINHIBIT_H

#include "idle/screenhold.h"

#include <memory>

struct wl_display;
struct wl_event_queue;
struct wl_surface;
struct zwp_idle_inhibit_manager_v1;
struct zwp_idle_inhibitor_v1;

// The compositor's idle inhibitor (idle-inhibit-unstable-v1) on the
// window's own surface while held. The compositor drops it with the
// client's connection, so a killed dashboard leaves nothing behind.
class WaylandIdleInhibit : public ScreenHold
{
public:
    // Nothing when Qt's Wayland connection is not to be had or the
    // compositor offers no inhibitor; that is said in one line.
    static std::unique_ptr<WaylandIdleInhibit> open();
    ~WaylandIdleInhibit() override;

    void hold(QWindow &window) override;
    void release() override;

private:
    WaylandIdleInhibit(wl_display *display, wl_event_queue *queue, zwp_idle_inhibit_manager_v1 *manager)
        : m_display(display), m_queue(queue), m_manager(manager) {}

    wl_display *m_display; // Qt's, which outlives us
    wl_event_queue *m_queue; // ours, so that Qt's dispatching never sees our objects
    zwp_idle_inhibit_manager_v1 *m_manager;
    zwp_idle_inhibitor_v1 *m_inhibitor = nullptr;
};

#endif
