/* Counts the frames a wlroots compositor shows with something changed on its
 * output, seen from outside every client: wlroots' screen copy, asked again
 * and again for a copy of one pixel that waits until the output has damage.
 * On the rig's output one window is all there is, so these are its frames.
 *
 *   wl-frame-count SECONDS
 *
 * The first copy carries everything before it and is not counted. Prints
 * "ready" once it is done, then the CLOCK_MONOTONIC time of each frame with
 * damage, one a line, for SECONDS; exits 0. Exits 1 if the compositor has no
 * screen copy that waits for damage or a copy fails, 2 on bad arguments. */
#define _GNU_SOURCE

#include "screencopy-v1-client.h"

#include <wayland-client.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec reading;
    clock_gettime(CLOCK_MONOTONIC, &reading);
    return (double)reading.tv_sec + (double)reading.tv_nsec / 1e9;
}

struct counter {
    struct wl_shm* shm;
    struct wl_output* output;
    struct zwlr_screencopy_manager_v1* manager;
    struct wl_buffer* buffer;
    struct zwlr_screencopy_frame_v1* frame;
    uint32_t format, width, height, stride;
    int described;
    int damaged;
    int copies;
    int failed;
};

static void noteGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version)
{
    struct counter* counter = data;
    if (strcmp(interface, wl_shm_interface.name) == 0) {
        counter->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    } else if (strcmp(interface, wl_output_interface.name) == 0 && counter->output == NULL) {
        counter->output = wl_registry_bind(registry, name, &wl_output_interface, 1);
    } else if (strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && version >= 2) {
        counter->manager = wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 2);
    }
}

static void forgetGlobal(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {noteGlobal, forgetGlobal};

static void frameBuffer(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
                        uint32_t height, uint32_t stride)
{
    (void)frame;
    struct counter* counter = data;
    counter->format = format;
    counter->width = width;
    counter->height = height;
    counter->stride = stride;
    counter->described = 1;
}

static void frameFlags(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t flags)
{
    (void)data;
    (void)frame;
    (void)flags;
}

static void frameReady(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t secondsHigh,
                       uint32_t secondsLow, uint32_t nanoseconds)
{
    (void)secondsHigh;
    (void)secondsLow;
    (void)nanoseconds;
    struct counter* counter = data;
    if (counter->copies == 0) {
        printf("ready\n");
    } else if (counter->damaged) {
        printf("%.6f\n", now());
    }
    fflush(stdout);
    counter->copies++;
    counter->damaged = 0;
    zwlr_screencopy_frame_v1_destroy(frame);
    counter->frame = NULL;
}

static void frameFailed(void* data, struct zwlr_screencopy_frame_v1* frame)
{
    struct counter* counter = data;
    counter->failed = 1;
    zwlr_screencopy_frame_v1_destroy(frame);
    counter->frame = NULL;
}

static void frameDamage(void* data, struct zwlr_screencopy_frame_v1* frame, uint32_t x, uint32_t y,
                        uint32_t width, uint32_t height)
{
    (void)frame;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    ((struct counter*)data)->damaged = 1;
}

static const struct zwlr_screencopy_frame_v1_listener frameListener = {frameBuffer, frameFlags, frameReady,
                                                                       frameFailed, frameDamage};

/* A buffer of the size the compositor asked for, made once: every copy is of
 * the same pixel. */
static struct wl_buffer* makeBuffer(struct counter* counter)
{
    const size_t size = (size_t)counter->stride * counter->height;
    const int file = memfd_create("wl-frame-count", MFD_CLOEXEC);
    if (file < 0 || ftruncate(file, (off_t)size) != 0) {
        return NULL;
    }
    struct wl_shm_pool* pool = wl_shm_create_pool(counter->shm, file, (int32_t)size);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, (int32_t)counter->width, (int32_t)counter->height,
                                                         (int32_t)counter->stride, counter->format);
    wl_shm_pool_destroy(pool);
    close(file);
    return buffer;
}

/* Asks for the next copy; returns 0 when the compositor cannot make one. */
static int askForCopy(struct wl_display* display, struct counter* counter)
{
    counter->described = 0;
    counter->frame = zwlr_screencopy_manager_v1_capture_output_region(counter->manager, 0, counter->output, 0, 0, 1, 1);
    zwlr_screencopy_frame_v1_add_listener(counter->frame, &frameListener, counter);
    if (wl_display_roundtrip(display) < 0 || counter->failed || !counter->described) {
        return 0;
    }
    if (counter->buffer == NULL) {
        counter->buffer = makeBuffer(counter);
        if (counter->buffer == NULL) {
            return 0;
        }
    }
    zwlr_screencopy_frame_v1_copy_with_damage(counter->frame, counter->buffer);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 2 || atof(argv[1]) <= 0) {
        fprintf(stderr, "usage: wl-frame-count SECONDS\n");
        return 2;
    }
    const double seconds = atof(argv[1]);
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        return 1;
    }
    struct counter counter;
    memset(&counter, 0, sizeof counter);
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &counter);
    wl_display_roundtrip(display);
    if (counter.shm == NULL || counter.output == NULL || counter.manager == NULL) {
        return 1;
    }
    double deadline = 0;
    struct pollfd connection = {wl_display_get_fd(display), POLLIN, 0};
    while (!counter.failed) {
        if (counter.frame == NULL) {
            if (counter.copies == 1 && deadline == 0) {
                deadline = now() + seconds;
            }
            if (deadline != 0 && now() >= deadline) {
                break;
            }
            if (!askForCopy(display, &counter)) {
                return 1;
            }
        }
        wl_display_dispatch_pending(display);
        wl_display_flush(display);
        const double left = deadline != 0 ? deadline - now() : seconds + 10;
        if (left <= 0) {
            break;
        }
        if (poll(&connection, 1, (int)(left * 1000) + 1) > 0 && wl_display_dispatch(display) < 0) {
            return 1;
        }
    }
    wl_display_disconnect(display);
    return counter.failed ? 1 : 0;
}
