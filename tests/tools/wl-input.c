/*
 * Moves and clicks a pointer on a wlroots compositor (sway) through its
 * virtual pointer interface, the way xdotool does on X. The end-to-end rig
 * runs it as a Wayland client of the display under test.
 *
 *   wl-input move X Y            absolute, in output layout coordinates
 *   wl-input click [BUTTON]      press and release: left, right or middle
 *   wl-input press [BUTTON]
 *   wl-input release [BUTTON]
 *   wl-input hold                keep a pointer and a keyboard attached
 *                                until standard input closes
 *
 * Commands can follow one another: "wl-input move 10 20 click right".
 * Everything is sent over one connection and the program returns only when
 * the compositor has handled it.
 *
 * "hold" exists because a seat offers a pointer or a keyboard to its clients
 * only while it has such a device, and a headless compositor has none. Were
 * each click and each wtype run to bring its own device, clients would gain
 * and lose their pointer and keyboard around every event, and miss some: a
 * client binds its new wl_pointer only after the compositor has already sent
 * the click. The rig holds one of each for the display's whole life, as a
 * desk has a mouse and a keyboard plugged in.
 *
 * Written here rather than taken from wlroots' example program, which sends
 * one event per run and so needs three processes, and three pointer devices
 * that come and go, for one click.
 */

#define _GNU_SOURCE

#include <linux/input-event-codes.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <sys/mman.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-v1-client.h"
#include "virtual-pointer-v1-client.h"

struct output {
    int32_t x, y, width, height;
    int have_mode;
};

#define MAX_OUTPUTS 8

struct state {
    struct wl_seat* seat;
    struct zwlr_virtual_pointer_manager_v1* manager;
    struct zwp_virtual_keyboard_manager_v1* keyboards;
    struct output outputs[MAX_OUTPUTS];
    int output_count;
};

static void output_geometry(void* data, struct wl_output* wl_output, int32_t x, int32_t y, int32_t physical_width,
                            int32_t physical_height, int32_t subpixel, const char* make, const char* model,
                            int32_t transform)
{
    (void)wl_output, (void)physical_width, (void)physical_height, (void)subpixel, (void)make, (void)model,
        (void)transform;
    struct output* output = data;
    output->x = x;
    output->y = y;
}

static void output_mode(void* data, struct wl_output* wl_output, uint32_t flags, int32_t width, int32_t height,
                        int32_t refresh)
{
    (void)wl_output, (void)refresh;
    struct output* output = data;
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output->width = width;
        output->height = height;
        output->have_mode = 1;
    }
}

static void output_done(void* data, struct wl_output* wl_output) { (void)data, (void)wl_output; }

static void output_scale(void* data, struct wl_output* wl_output, int32_t factor)
{
    (void)data, (void)wl_output, (void)factor;
}

static const struct wl_output_listener output_listener = {
    .geometry = output_geometry,
    .mode = output_mode,
    .done = output_done,
    .scale = output_scale,
};

static void registry_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                            uint32_t version)
{
    (void)version;
    struct state* state = data;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !state->seat) {
        state->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        state->manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        state->keyboards = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    } else if (strcmp(interface, wl_output_interface.name) == 0 && state->output_count < MAX_OUTPUTS) {
        struct output* output = &state->outputs[state->output_count++];
        struct wl_output* wl_output = wl_registry_bind(registry, name, &wl_output_interface, 2);
        wl_output_add_listener(wl_output, &output_listener, output);
    }
}

static void registry_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {
    .global = registry_global,
    .global_remove = registry_global_remove,
};

static uint32_t now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

static int button_code(const char* name)
{
    if (strcmp(name, "left") == 0)
        return BTN_LEFT;
    if (strcmp(name, "right") == 0)
        return BTN_RIGHT;
    if (strcmp(name, "middle") == 0)
        return BTN_MIDDLE;
    return -1;
}

static int usage(void)
{
    fputs("usage: wl-input move X Y | click [left|right|middle] | press [BUTTON] | release [BUTTON] | hold ...\n",
          stderr);
    return 2;
}

static int is_number(const char* text)
{
    char* end;
    if (!text || !*text)
        return 0;
    strtol(text, &end, 10);
    return *end == '\0';
}

/* A keyboard with the default layout, which never presses a key. */
static struct zwp_virtual_keyboard_v1* attach_keyboard(struct state* state)
{
    if (!state->keyboards || !state->seat) {
        fputs("wl-input: the compositor offers no virtual keyboard\n", stderr);
        return NULL;
    }
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, NULL, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (!text) {
        fputs("wl-input: no keymap\n", stderr);
        return NULL;
    }
    size_t size = strlen(text) + 1;
    int fd = memfd_create("wl-input-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
        fputs("wl-input: cannot store the keymap\n", stderr);
        free(text);
        return NULL;
    }
    free(text);
    struct zwp_virtual_keyboard_v1* keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(state->keyboards, state->seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    return keyboard;
}

/* Blocks until standard input reaches its end (or fails), serving the display meanwhile. */
static int hold(struct wl_display* display)
{
    struct pollfd fds[2] = {
        {.fd = STDIN_FILENO, .events = POLLIN},
        {.fd = wl_display_get_fd(display), .events = POLLIN},
    };
    char buffer[256];
    for (;;) {
        if (wl_display_flush(display) < 0)
            return 1;
        if (poll(fds, 2, -1) < 0)
            return 1;
        if (fds[0].revents) {
            ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                return 0;
        }
        if (fds[1].revents & (POLLERR | POLLHUP))
            return 1;
        if (fds[1].revents & POLLIN && wl_display_dispatch(display) < 0)
            return 1;
    }
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();

    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fputs("wl-input: cannot connect to the Wayland display\n", stderr);
        return 1;
    }
    struct state state = {0};
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &state);
    /* Once for the globals, once more for the outputs' geometry and mode. */
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    if (!state.manager) {
        fputs("wl-input: the compositor offers no virtual pointer\n", stderr);
        return 1;
    }

    /* Absolute motion is relative to the bounding box of all outputs. */
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    for (int index = 0; index < state.output_count; ++index) {
        const struct output* output = &state.outputs[index];
        if (!output->have_mode)
            continue;
        if (index == 0 || output->x < left)
            left = output->x;
        if (index == 0 || output->y < top)
            top = output->y;
        if (output->x + output->width > right)
            right = output->x + output->width;
        if (output->y + output->height > bottom)
            bottom = output->y + output->height;
    }

    struct zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(state.manager, state.seat);
    int status = 0;
    for (int index = 1; index < argc && status == 0;) {
        const char* command = argv[index++];
        if (strcmp(command, "move") == 0) {
            if (index + 1 >= argc || !is_number(argv[index]) || !is_number(argv[index + 1]))
                return usage();
            long x = strtol(argv[index], NULL, 10) - left, y = strtol(argv[index + 1], NULL, 10) - top;
            index += 2;
            if (right <= left || bottom <= top || x < 0 || y < 0 || x >= right - left || y >= bottom - top) {
                fprintf(stderr, "wl-input: %ld,%ld is outside the outputs\n", x + left, y + top);
                status = 1;
                break;
            }
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)x, (uint32_t)y,
                                                    (uint32_t)(right - left), (uint32_t)(bottom - top));
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (strcmp(command, "click") == 0 || strcmp(command, "press") == 0 ||
                   strcmp(command, "release") == 0) {
            int button = BTN_LEFT;
            if (index < argc && button_code(argv[index]) >= 0)
                button = button_code(argv[index++]);
            if (strcmp(command, "release") != 0) {
                zwlr_virtual_pointer_v1_button(pointer, now_ms(), (uint32_t)button, WL_POINTER_BUTTON_STATE_PRESSED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
            if (strcmp(command, "press") != 0) {
                zwlr_virtual_pointer_v1_button(pointer, now_ms(), (uint32_t)button, WL_POINTER_BUTTON_STATE_RELEASED);
                zwlr_virtual_pointer_v1_frame(pointer);
            }
        } else if (strcmp(command, "hold") == 0) {
            struct zwp_virtual_keyboard_v1* keyboard = attach_keyboard(&state);
            if (!keyboard) {
                status = 1;
                break;
            }
            wl_display_roundtrip(display);
            /* Whoever waits for the devices reads this line. */
            puts("holding");
            fflush(stdout);
            status = hold(display);
            zwp_virtual_keyboard_v1_destroy(keyboard);
        } else {
            return usage();
        }
        /* Each step is handled before the next: a client sees motion before the press it belongs to. */
        if (wl_display_roundtrip(display) < 0)
            status = 1;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
