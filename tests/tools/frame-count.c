/* Counts the frames a program draws into one X window, seen from outside it:
 * every drawing into the window is reported by the X server's DAMAGE
 * extension, and a software GL swap is one drawing of the whole window.
 *
 *   frame-count WINDOW SECONDS
 *
 * Prints "ready" once it listens, then the CLOCK_MONOTONIC time of each
 * report, one a line, for SECONDS; exits 0. Exits 1 if the window is gone or
 * the server has no DAMAGE, 2 on bad arguments. */
#define _POSIX_C_SOURCE 200809L

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void)
{
    struct timespec reading;
    clock_gettime(CLOCK_MONOTONIC, &reading);
    return (double)reading.tv_sec + (double)reading.tv_nsec / 1e9;
}

static int windowGone = 0;

static int noteError(Display* display, XErrorEvent* error)
{
    (void)display;
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        windowGone = 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: frame-count WINDOW SECONDS\n");
        return 2;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const double seconds = atof(argv[2]);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL || window == 0 || seconds <= 0) {
        return 2;
    }
    int eventBase = 0;
    int errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        return 1;
    }
    XSetErrorHandler(noteError);
    /* Raw rectangles: a report for each drawing, none merged into another. */
    XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    if (windowGone) {
        return 1;
    }
    /* The server reports the whole window as damaged when the damage object
     * is made: that is no frame. */
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    printf("ready\n");
    fflush(stdout);
    const double deadline = now() + seconds;
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    for (double left = seconds; left > 0; left = deadline - now()) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == eventBase + XDamageNotify) {
                printf("%.6f\n", now());
            }
        }
        fflush(stdout);
        poll(&connection, 1, (int)(left * 1000) + 1);
    }
    XCloseDisplay(display);
    return windowGone ? 1 : 0;
}
