/*
 * Keeps a Wayland desktop from idling by creating an inhibitor object on the window's surface and
 * destroying it to let go. open() finds the compositor's inhibit manager over Qt's own connection,
 * but on a separate event queue. The objects made from that manager stay on this queue, so they
 * must all be gone before the queue is.
 */
#include "idle/waylandidleinhibit.h"

#include "idle-inhibit-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>

namespace {

void globalAdded(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *manager = static_cast<zwp_idle_inhibit_manager_v1 **>(data);
    // Runs once for each global announced during the roundtrip; the first matching one is bound,
    // at version 1, and any later one is ignored.
    if (!*manager && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
        *manager = static_cast<zwp_idle_inhibit_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
}

// libwayland calls the listener's entries without checking them for null, so the event needs a
// handler even though it is ignored.
void globalRemoved(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener{globalAdded, globalRemoved};

void noInhibitor(const char *why)
{
    qWarning("dashboard: %s, so the desktop may blank the screen over the dashboard; turn its blanking off "
             "to keep it on",
             why);
}

} // namespace

std::unique_ptr<WaylandIdleInhibit> WaylandIdleInhibit::open()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto *display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display) {
        noInhibitor("Qt's Wayland connection is not to be had");
        return nullptr;
    }
    // The globals are read once, on a queue of our own.
    wl_event_queue *queue = wl_display_create_queue(display);
    // Objects inherit the queue of the proxy that creates them. Asking through a wrapper puts the
    // registry on our queue from birth; moving it afterwards would leave a gap in which Qt's
    // dispatching could take its first events.
    auto *wrapped = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapped), queue);
    wl_registry *registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    zwp_idle_inhibit_manager_v1 *manager = nullptr;
    wl_registry_add_listener(registry, &registryListener, &manager);
    // Blocks until the compositor has answered, by which time the globals that exist now have been
    // announced and manager is set if one matched.
    const int dispatched = wl_display_roundtrip_queue(display, queue);
    wl_registry_destroy(registry);
    // The roundtrip can fail after the manager was bound, so it is destroyed here before the queue
    // it belongs to.
    if (dispatched < 0 || !manager) {
        if (manager)
            zwp_idle_inhibit_manager_v1_destroy(manager);
        wl_event_queue_destroy(queue);
        noInhibitor("this desktop's compositor offers no idle inhibitor (idle-inhibit-unstable-v1)");
        return nullptr;
    }
    return std::unique_ptr<WaylandIdleInhibit>(new WaylandIdleInhibit(display, queue, manager));
}

WaylandIdleInhibit::~WaylandIdleInhibit()
{
    // The order matters: the inhibitor goes before its manager, the flush sends both requests, and
    // the queue goes last, once no proxy uses it.
    release();
    zwp_idle_inhibit_manager_v1_destroy(m_manager);
    wl_display_flush(m_display);
    wl_event_queue_destroy(m_queue);
}

void WaylandIdleInhibit::hold(QWindow &window)
{
    // Qt makes a new surface each time the window is shown.
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    // The surface is therefore looked up on every hold and not kept. Without one no inhibitor is
    // made, and the release() that follows does nothing.
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", &window));
    if (!surface)
        return;
    m_inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(m_manager, surface);
    wl_display_flush(m_display); // now, not with Qt's next request
}

void WaylandIdleInhibit::release()
{
    // The destructor calls this too, perhaps after an earlier release, so the null test keeps the
    // inhibitor from being destroyed twice.
    if (!m_inhibitor)
        return;
    zwp_idle_inhibitor_v1_destroy(m_inhibitor);
    m_inhibitor = nullptr;
    wl_display_flush(m_display);
}
