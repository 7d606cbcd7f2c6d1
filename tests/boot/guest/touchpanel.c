/*
 * A multitouch touchscreen for the boot test's guest, made through uinput
 * as a real 5-point USB panel presents itself, and driven from outside:
 * each "tap X Y" line written to the FIFO /run/touchpanel is one finger
 * down at (X, Y) of the panel's own pixels, held 100 ms, and lifted.
 * "quit" (or SIGTERM) removes the panel.
 *
 * usage: touchpanel [WIDTH HEIGHT]
 *
 * A panel's controller reports the glass's own size. Without arguments
 * that is the preferred mode of the connected screen in /sys/class/drm,
 * so one image serves every screen size the test boots at; WIDTH HEIGHT
 * give a panel that does not match the screen.
 *
 * Under systemd (NOTIFY_SOCKET) it says READY=1 once udev has taken the
 * device in, the moment libinput would find it.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/uinput.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#define FIFO "/run/touchpanel"
#define SLOTS 5
/* Units per millimetre: about 150 dpi, a bar panel's density. libinput
 * takes a touchscreen without one but then knows no physical size. */
#define RESOLUTION 6
#define WAIT_SECONDS 60

static volatile sig_atomic_t stopping;
static int panel = -1;

static void on_stop(int sig)
{
    (void)sig;
    stopping = 1;
}

static void fail(const char *fmt, ...)
{
    va_list ap;
    fputs("touchpanel: ", stderr);
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    unlink(FIFO);
    exit(1);
}

static void pause_ms(long ms)
{
    struct timespec t = { ms / 1000, (ms % 1000) * 1000000L };
    while (nanosleep(&t, &t) != 0 && errno == EINTR)
        ;
}

/* The first connected connector's first mode, the preferred one: 0 while
 * there is none (the display driver may load after this starts). */
static int screen_size(int *width, int *height)
{
    DIR *d = opendir("/sys/class/drm");
    struct dirent *e;
    int found = 0;
    if (!d)
        return 0;
    while (!found && (e = readdir(d)) != NULL) {
        char path[512], line[64];
        FILE *f;
        if (strncmp(e->d_name, "card", 4) != 0 || !strchr(e->d_name, '-'))
            continue;
        snprintf(path, sizeof path, "/sys/class/drm/%s/status", e->d_name);
        if (!(f = fopen(path, "r")))
            continue;
        if (!fgets(line, sizeof line, f) || strcmp(line, "connected\n") != 0) {
            fclose(f);
            continue;
        }
        fclose(f);
        snprintf(path, sizeof path, "/sys/class/drm/%s/modes", e->d_name);
        if (!(f = fopen(path, "r")))
            continue;
        if (fgets(line, sizeof line, f) && sscanf(line, "%dx%d", width, height) == 2)
            found = *width > 0 && *height > 0;
        fclose(f);
    }
    closedir(d);
    return found;
}

static int number(const char *text, int *out)
{
    char *end;
    long v;
    errno = 0;
    v = strtol(text, &end, 10);
    if (errno || end == text || *end || v < 1 || v > 65535)
        return 0;
    *out = (int)v;
    return 1;
}

static void emit(int type, int code, int value)
{
    struct input_event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = (unsigned short)type;
    ev.code = (unsigned short)code;
    ev.value = value;
    if (write(panel, &ev, sizeof ev) != (ssize_t)sizeof ev)
        fail("cannot send an event to the panel: %s", strerror(errno));
}

static void axis(int code, int max, int resolution)
{
    struct uinput_abs_setup abs;
    memset(&abs, 0, sizeof abs);
    abs.code = (unsigned short)code;
    abs.absinfo.maximum = max;
    abs.absinfo.resolution = resolution;
    if (ioctl(panel, UI_SET_ABSBIT, code) < 0 || ioctl(panel, UI_ABS_SETUP, &abs) < 0)
        fail("uinput refused axis %d: %s", code, strerror(errno));
}

static void create_panel(int width, int height)
{
    struct uinput_setup setup;
    panel = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (panel < 0)
        fail("cannot open /dev/uinput: %s; load the uinput module and run as root", strerror(errno));
    if (ioctl(panel, UI_SET_EVBIT, EV_KEY) < 0 || ioctl(panel, UI_SET_KEYBIT, BTN_TOUCH) < 0 ||
        ioctl(panel, UI_SET_EVBIT, EV_ABS) < 0 || ioctl(panel, UI_SET_PROPBIT, INPUT_PROP_DIRECT) < 0)
        fail("uinput refused the touchscreen's capabilities: %s", strerror(errno));
    axis(ABS_X, width - 1, RESOLUTION);
    axis(ABS_Y, height - 1, RESOLUTION);
    axis(ABS_MT_SLOT, SLOTS - 1, 0);
    axis(ABS_MT_TRACKING_ID, 65535, 0);
    axis(ABS_MT_POSITION_X, width - 1, RESOLUTION);
    axis(ABS_MT_POSITION_Y, height - 1, RESOLUTION);
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_USB;
    /* pid.codes' vendor ID and its test product: no real panel's. */
    setup.id.vendor = 0x1209;
    setup.id.product = 0x0001;
    setup.id.version = 1;
    snprintf(setup.name, sizeof setup.name, "Boot test 5-point touchscreen %dx%d", width, height);
    if (ioctl(panel, UI_DEV_SETUP, &setup) < 0 || ioctl(panel, UI_DEV_CREATE) < 0)
        fail("uinput did not create the touchscreen: %s", strerror(errno));
}

/* The device's event node, "eventN", and its device number; 0 while the
 * kernel has none (evdev is a module that udev may still be loading). */
static int event_node(const char *dir, char *event, size_t size, unsigned *major, unsigned *minor)
{
    DIR *d = opendir(dir);
    struct dirent *e;
    int found = 0;
    if (!d)
        fail("%s is missing: %s", dir, strerror(errno));
    while (!found && (e = readdir(d)) != NULL) {
        char path[512];
        FILE *f;
        if (strncmp(e->d_name, "event", 5) != 0)
            continue;
        snprintf(path, sizeof path, "%s/%s/dev", dir, e->d_name);
        if ((f = fopen(path, "r"))) {
            found = fscanf(f, "%u:%u", major, minor) == 2;
            fclose(f);
        }
        if (found)
            snprintf(event, size, "%s", e->d_name);
    }
    closedir(d);
    return found;
}

/* udev has taken a device in when its database entry exists; libinput
 * skips a device until then. */
static void wait_for_udev(void)
{
    char sysname[64], dir[160], db[64] = "", event[256] = "";
    unsigned major, minor;
    int tries;
    if (ioctl(panel, UI_GET_SYSNAME(sizeof sysname), sysname) < 0)
        fail("uinput does not name the device it made: %s", strerror(errno));
    snprintf(dir, sizeof dir, "/sys/devices/virtual/input/%s", sysname);
    for (tries = 0;; tries++) {
        if (!*db && event_node(dir, event, sizeof event, &major, &minor))
            snprintf(db, sizeof db, "/run/udev/data/c%u:%u", major, minor);
        if (*db && access(db, F_OK) == 0)
            break;
        if (tries == WAIT_SECONDS * 10) {
            if (!*db)
                fail("the touchscreen %s got no event device within %d s; is the evdev module there?",
                     sysname, WAIT_SECONDS);
            fail("udev did not take in the touchscreen within %d s (no %s); is systemd-udevd running?",
                 WAIT_SECONDS, db);
        }
        pause_ms(100);
    }
    printf("touchpanel: %s, /dev/input/%s\n", sysname, event);
}

/* READY=1 to systemd's notification socket, when started as Type=notify. */
/* Not sd_notify(): the guest's programs are static, and Debian ships no static libsystemd. */
static void notify_ready(void)
{
    const char *socket_path = getenv("NOTIFY_SOCKET");
    struct sockaddr_un addr;
    socklen_t len;
    int fd;
    if (!socket_path || !*socket_path)
        return;
    if (strlen(socket_path) >= sizeof addr.sun_path || (socket_path[0] != '/' && socket_path[0] != '@'))
        fail("NOTIFY_SOCKET '%s' is not a socket path", socket_path);
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, socket_path);
    if (addr.sun_path[0] == '@')
        addr.sun_path[0] = '\0';  /* an abstract socket */
    len = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + strlen(socket_path));
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || sendto(fd, "READY=1", 7, 0, (struct sockaddr *)&addr, len) != 7)
        fail("cannot tell systemd the panel is ready: %s", strerror(errno));
    close(fd);
}

static void tap(int x, int y, int id)
{
    emit(EV_ABS, ABS_MT_SLOT, 0);
    emit(EV_ABS, ABS_MT_TRACKING_ID, id);
    emit(EV_ABS, ABS_MT_POSITION_X, x);
    emit(EV_ABS, ABS_MT_POSITION_Y, y);
    emit(EV_KEY, BTN_TOUCH, 1);
    emit(EV_ABS, ABS_X, x);
    emit(EV_ABS, ABS_Y, y);
    emit(EV_SYN, SYN_REPORT, 0);
    pause_ms(100);
    emit(EV_ABS, ABS_MT_TRACKING_ID, -1);
    emit(EV_KEY, BTN_TOUCH, 0);
    emit(EV_SYN, SYN_REPORT, 0);
}

/* One command line; a bad one is named on stderr and skipped. */
static int command(const char *line, int width, int height, int *id)
{
    int x, y, end = 0;
    if (strcmp(line, "quit") == 0)
        return 0;
    if (sscanf(line, "tap %d %d%n", &x, &y, &end) == 2 && line[end] == '\0') {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            fprintf(stderr, "touchpanel: tap %d %d is off the %dx%d panel; skipped\n", x, y, width, height);
            return 1;
        }
        tap(x, y, *id);
        *id = (*id + 1) % 65536;
        printf("touchpanel: tapped %d %d\n", x, y);
        fflush(stdout);
        return 1;
    }
    fprintf(stderr, "touchpanel: '%s' is not a command (tap X Y, quit); skipped\n", line);
    return 1;
}

int main(int argc, char **argv)
{
    int width = 0, height = 0, fifo, id = 1, tries, running = 1;
    char buf[256];
    size_t used = 0;
    struct sigaction sa;

    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_stop;  /* no SA_RESTART: a stop ends the read */
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);

    if (argc == 3) {
        if (!number(argv[1], &width) || !number(argv[2], &height))
            fail("WIDTH and HEIGHT must be whole numbers from 1 to 65535, not '%s' '%s'", argv[1], argv[2]);
    } else if (argc != 1) {
        fprintf(stderr, "usage: touchpanel [WIDTH HEIGHT]\n");
        return 2;
    } else {
        for (tries = 0; !screen_size(&width, &height); tries++) {
            if (stopping)
                return 0;
            if (tries == WAIT_SECONDS * 10)
                fail("no connected screen with a mode in /sys/class/drm within %d s; "
                     "give the panel's size: touchpanel WIDTH HEIGHT", WAIT_SECONDS);
            pause_ms(100);
        }
    }

    create_panel(width, height);
    /* A FIFO left by a killed run would be taken for ours. */
    unlink(FIFO);
    if (mkfifo(FIFO, 0600) < 0)
        fail("cannot make %s: %s", FIFO, strerror(errno));
    /* Read and write: the FIFO stays open between writers instead of
     * reading end-of-file after each. */
    fifo = open(FIFO, O_RDWR | O_CLOEXEC);
    if (fifo < 0)
        fail("cannot open %s: %s", FIFO, strerror(errno));
    wait_for_udev();
    printf("touchpanel: %dx%d, commands on %s\n", width, height, FIFO);
    fflush(stdout);
    notify_ready();

    while (running && !stopping) {
        char *nl;
        ssize_t n = read(fifo, buf + used, sizeof buf - 1 - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read %s: %s", FIFO, strerror(errno));
        }
        used += (size_t)n;
        buf[used] = '\0';
        while (running && (nl = strchr(buf, '\n')) != NULL) {
            *nl = '\0';
            running = command(buf, width, height, &id);
            used -= (size_t)(nl + 1 - buf);
            memmove(buf, nl + 1, used + 1);
        }
        if (used == sizeof buf - 1) {
            fprintf(stderr, "touchpanel: a command longer than %zu bytes; dropped\n", used);
            used = 0;
        }
    }
    ioctl(panel, UI_DEV_DESTROY);
    unlink(FIFO);
    return 0;
}
