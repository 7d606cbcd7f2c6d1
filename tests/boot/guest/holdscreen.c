/* holdscreen: takes the screen as a desktop's compositor does, and keeps
 * it until SIGTERM or SIGINT. It becomes DRM master of the card with a
 * connected screen and shows one plain colour there, so that a picture of
 * the screen tells "the desktop" from the dashboard.
 *
 * usage: holdscreen
 * Prints one line once it holds the screen; status 1 with a line saying
 * why when it cannot (another program is master already, no screen). */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <drm/drm.h>
#include <drm/drm_mode.h>

/* The boot test looks for this colour: in no part of the dashboard. */
#define COLOUR_R 0x2a
#define COLOUR_G 0x7f
#define COLOUR_B 0x62

static void fail(const char *what)
{
    fprintf(stderr, "holdscreen: %s\n", what);
    exit(1);
}

static void fail_errno(const char *what)
{
    fprintf(stderr, "holdscreen: %s: %s\n", what, strerror(errno));
    exit(1);
}

/* The lowest-numbered card with a connected connector, as with-screen
 * chooses it; -1 when none. */
static int connected_card(void)
{
    DIR *dir = opendir("/sys/class/drm");
    if (!dir)
        return -1;
    int best = -1;
    struct dirent *e;
    while ((e = readdir(dir))) {
        int card, end = 0;
        if (sscanf(e->d_name, "card%d-%n", &card, &end) != 1 || end == 0)
            continue;
        char path[512], status[32] = "";
        snprintf(path, sizeof path, "/sys/class/drm/%s/status", e->d_name);
        FILE *f = fopen(path, "r");
        if (!f)
            continue;
        if (!fgets(status, sizeof status, f))
            status[0] = 0;
        fclose(f);
        if (strcmp(status, "connected\n") == 0 && (best < 0 || card < best))
            best = card;
    }
    closedir(dir);
    return best;
}

static int drm(int fd, unsigned long request, void *arg)
{
    int r;
    do
        r = ioctl(fd, request, arg);
    while (r < 0 && (errno == EINTR || errno == EAGAIN));
    return r;
}

/* Sets the connected connector's first mode with a plain buffer on the
 * CRTC its encoder can drive. Returns the mode's name, or NULL. */
static const char *show_colour(int fd, char *name, size_t size)
{
    struct drm_mode_card_res res = {0};
    if (drm(fd, DRM_IOCTL_MODE_GETRESOURCES, &res) < 0)
        return NULL;
    uint32_t crtcs[64], connectors[64];
    if (res.count_crtcs > 64 || res.count_connectors > 64)
        return NULL;
    struct drm_mode_card_res ids = {0};
    ids.crtc_id_ptr = (uintptr_t)crtcs;
    ids.count_crtcs = res.count_crtcs;
    ids.connector_id_ptr = (uintptr_t)connectors;
    ids.count_connectors = res.count_connectors;
    if (drm(fd, DRM_IOCTL_MODE_GETRESOURCES, &ids) < 0)
        return NULL;

    for (uint32_t i = 0; i < ids.count_connectors; ++i) {
        struct drm_mode_get_connector conn = {.connector_id = connectors[i]};
        if (drm(fd, DRM_IOCTL_MODE_GETCONNECTOR, &conn) < 0 || conn.connection != 1 /* connected */ || conn.count_modes == 0)
            continue;
        struct drm_mode_modeinfo modes[conn.count_modes];
        uint32_t encoders[conn.count_encoders ? conn.count_encoders : 1];
        struct drm_mode_get_connector full = {.connector_id = connectors[i]};
        full.modes_ptr = (uintptr_t)modes;
        full.count_modes = conn.count_modes;
        full.encoders_ptr = (uintptr_t)encoders;
        full.count_encoders = conn.count_encoders;
        if (drm(fd, DRM_IOCTL_MODE_GETCONNECTOR, &full) < 0 || full.count_modes == 0 || full.count_encoders == 0)
            continue;
        struct drm_mode_get_encoder enc = {.encoder_id = encoders[0]};
        if (drm(fd, DRM_IOCTL_MODE_GETENCODER, &enc) < 0)
            continue;
        uint32_t crtc = 0;
        for (uint32_t c = 0; c < ids.count_crtcs && !crtc; ++c)
            if (enc.possible_crtcs & (1u << c))
                crtc = crtcs[c];
        if (!crtc)
            continue;

        const struct drm_mode_modeinfo *mode = &modes[0];
        struct drm_mode_create_dumb dumb = {.width = mode->hdisplay, .height = mode->vdisplay, .bpp = 32};
        if (drm(fd, DRM_IOCTL_MODE_CREATE_DUMB, &dumb) < 0)
            return NULL;
        struct drm_mode_map_dumb map = {.handle = dumb.handle};
        if (drm(fd, DRM_IOCTL_MODE_MAP_DUMB, &map) < 0)
            return NULL;
        uint8_t *pixels = mmap(NULL, dumb.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)map.offset);
        if (pixels == MAP_FAILED)
            return NULL;
        const uint32_t colour = (uint32_t)COLOUR_R << 16 | (uint32_t)COLOUR_G << 8 | COLOUR_B; /* XRGB8888 */
        for (uint32_t y = 0; y < dumb.height; ++y)
            for (uint32_t x = 0; x < dumb.width; ++x)
                memcpy(pixels + (size_t)y * dumb.pitch + 4 * x, &colour, 4);

        struct drm_mode_fb_cmd fb = {.width = dumb.width, .height = dumb.height, .pitch = dumb.pitch,
                                     .bpp = 32, .depth = 24, .handle = dumb.handle};
        if (drm(fd, DRM_IOCTL_MODE_ADDFB, &fb) < 0)
            return NULL;
        struct drm_mode_crtc set = {.set_connectors_ptr = (uintptr_t)&connectors[i], .count_connectors = 1,
                                    .crtc_id = crtc, .fb_id = fb.fb_id, .mode_valid = 1, .mode = *mode};
        if (drm(fd, DRM_IOCTL_MODE_SETCRTC, &set) < 0)
            return NULL;
        /* Drivers that copy to a host screen (virtio-gpu) are told it changed. */
        struct drm_mode_fb_dirty_cmd dirty = {.fb_id = fb.fb_id};
        drm(fd, DRM_IOCTL_MODE_DIRTYFB, &dirty);
        snprintf(name, size, "%ux%u", dumb.width, dumb.height);
        return name;
    }
    return NULL;
}

int main(void)
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, NULL);

    const int card = connected_card();
    if (card < 0)
        fail("no /sys/class/drm/card*-* is connected: no screen to hold");
    char device[32];
    snprintf(device, sizeof device, "/dev/dri/card%d", card);
    const int fd = open(device, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail_errno(device);
    /* Whoever opens a card that has no master becomes it; a master-only
     * ioctl that does nothing tells whether that was us. */
    struct drm_mode_mode_cmd nothing = {0};
    if (ioctl(fd, DRM_IOCTL_MODE_ATTACHMODE, &nothing) < 0 && errno == EACCES) {
        fprintf(stderr, "holdscreen: %s already has a DRM master; stop the program that drives the screen first\n", device);
        return 1;
    }
    char mode[32];
    if (!show_colour(fd, mode, sizeof mode))
        fprintf(stdout, "holdscreen: DRM master of %s; no mode set (%s), the screen shows what it showed\n", device,
                strerror(errno));
    else
        fprintf(stdout, "holdscreen: DRM master of %s, %s in #%02x%02x%02x\n", device, mode, COLOUR_R, COLOUR_G, COLOUR_B);
    fflush(stdout);

    int sig;
    sigwait(&stop, &sig);
    close(fd);
    return 0;
}
