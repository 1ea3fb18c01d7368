// Watches a sway session from outside the program being measured: the
// Wayland counterpart of pixelwatch, with the same arguments and output.
//
//   waylandwatch TITLE DX DY RRGGBB TOLERANCE TIMEOUT_S INTERVAL_MS
//
// "mapped <t>": sway's IPC `window` event with change "new" for a window
// whose app_id or title contains TITLE (in any case). sway sends it when it maps the
// client's toplevel, which a Wayland client makes happen by committing its
// first buffer; the event is read as it comes (poll), not polled for.
//
// "matched <t>": the pixel at (DX, DY) from the window's content corner
// (negative DY counts from the bottom) is within TOLERANCE of RRGGBB in a
// copy of the output (wlroots' screen copy, one pixel, over one connection
// kept open). A copy is of the output's next frame, so at most one copy is
// waiting at a time and the pictures are those the compositor composed; the
// window's place comes from sway's layout tree (GET_TREE), which is also the
// output's coordinate space here (one output at 0,0, scale 1).
// "presented <t>" follows: the compositor's own time for that frame.
// With FDX FDY, each copy takes the frame mark's pixel too (the rectangle
// spanning both, one copy), and "frame <t> <mark>" comes with each new mark
// (Watch.h), <t> being the compositor's time for the frame that showed it.
//
// Times are CLOCK_MONOTONIC seconds. Exits 1 on timeout.
//
// Written here because grim, the rig's screenshot tool, is one process and
// one Wayland connection per picture: far too coarse to time a first frame.
#include "bench/Watch.h"
#include "screencopy-v1-client.h"

#include <boost/json/src.hpp>

#include <wayland-client.h>

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace {

namespace json = boost::json;

// sway's IPC: "i3-ipc", then length and type in the host's byte order, then JSON.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;

int connectIpc()
{
    const char* path = std::getenv("SWAYSOCK");
    if (path == nullptr) {
        return -1;
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
    if (socket < 0 || connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    return socket;
}

bool readAll(int socket, void* into, std::size_t length)
{
    auto* bytes = static_cast<char*>(into);
    while (length > 0) {
        const ssize_t count = read(socket, bytes, length);
        if (count <= 0) {
            return false;
        }
        bytes += count;
        length -= static_cast<std::size_t>(count);
    }
    return true;
}

bool send(int socket, std::uint32_t type, const std::string& payload)
{
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    return write(socket, message.data(), message.size()) == static_cast<ssize_t>(message.size());
}

std::optional<std::pair<std::uint32_t, json::value>> receive(int socket)
{
    char header[14];
    if (!readAll(socket, header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    std::memcpy(&length, header + 6, 4);
    std::memcpy(&type, header + 10, 4);
    std::string payload(length, '\0');
    if (!readAll(socket, payload.data(), length)) {
        return std::nullopt;
    }
    boost::system::error_code error;
    json::value value = json::parse(payload, error);
    if (error) {
        return std::nullopt;
    }
    return std::make_pair(type, std::move(value));
}

bool contains(const json::object& node, const char* key, const char* text)
{
    const json::value* value = node.if_contains(key);
    return value != nullptr && value->is_string() && strcasestr(value->as_string().c_str(), text) != nullptr;
}

std::int64_t integer(const json::value& object, const char* a, const char* b)
{
    return object.at(a).at(b).to_number<std::int64_t>();
}

const json::object* findNode(const json::value& node, std::int64_t id)
{
    const json::object& object = node.as_object();
    if (object.at("id").to_number<std::int64_t>() == id) {
        return &object;
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
        if (const json::value* children = object.if_contains(key)) {
            for (const json::value& child : children->as_array()) {
                if (const json::object* found = findNode(child, id)) {
                    return found;
                }
            }
        }
    }
    return nullptr;
}

// The first application window (a view: it has a pid) whose app_id or title contains `title`.
std::int64_t findTitled(const json::value& node, const char* title)
{
    const json::object& object = node.as_object();
    if (object.contains("pid") && (contains(object, "app_id", title) || contains(object, "name", title))) {
        return object.at("id").to_number<std::int64_t>();
    }
    for (const char* key : {"nodes", "floating_nodes"}) {
        if (const json::value* children = object.if_contains(key)) {
            for (const json::value& child : children->as_array()) {
                if (const std::int64_t found = findTitled(child, title); found >= 0) {
                    return found;
                }
            }
        }
    }
    return -1;
}

// The window's content rectangle in layout coordinates, as the rig's client_rect.
std::optional<std::array<std::int64_t, 4>> contentRect(int socket, std::int64_t id)
{
    if (!send(socket, kGetTree, "")) {
        return std::nullopt;
    }
    const auto reply = receive(socket);
    if (!reply) {
        return std::nullopt;
    }
    const json::object* node = findNode(reply->second, id);
    if (node == nullptr) {
        return std::nullopt;
    }
    const json::value& value = *node;
    return std::array<std::int64_t, 4>{integer(value, "rect", "x") + integer(value, "window_rect", "x"),
                                       integer(value, "rect", "y") + integer(value, "window_rect", "y"),
                                       integer(value, "window_rect", "width"),
                                       integer(value, "window_rect", "height")};
}

struct Wayland {
    wl_display* display = nullptr;
    wl_shm* shm = nullptr;
    wl_output* output = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto* wayland = static_cast<Wayland*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        wayland->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && wayland->output == nullptr) {
        wayland->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        wayland->manager = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener{&global, &globalRemove};

// One pixel's copy: the compositor asks for a buffer, gets one, fills it.
struct Copy {
    Wayland* wayland = nullptr;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t stride = 0;
    std::uint32_t height = 0;
    bool wantsBuffer = false;
    bool done = false;
    bool failed = false;
    double presented = 0;
};

void frameBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
                 std::uint32_t height, std::uint32_t stride)
{
    auto* copy = static_cast<Copy*>(data);
    copy->format = format;
    copy->width = width;
    copy->stride = stride;
    copy->height = height;
    copy->wantsBuffer = true;
}

void frameFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) {}

void frameReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t secondsHigh, std::uint32_t secondsLow,
                std::uint32_t nanoseconds)
{
    auto* copy = static_cast<Copy*>(data);
    const double seconds = static_cast<double>((static_cast<std::uint64_t>(secondsHigh) << 32) | secondsLow);
    copy->presented = seconds + static_cast<double>(nanoseconds) / 1e9;
    copy->done = true;
}

void frameFailed(void* data, zwlr_screencopy_frame_v1*)
{
    auto* copy = static_cast<Copy*>(data);
    copy->failed = true;
    copy->done = true;
}

// Damage comes only with the copy that waits for it (version 2), which the
// watcher, bound at version 1, never asks for.
void frameDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}

constexpr zwlr_screencopy_frame_v1_listener kFrameListener{&frameBuffer, &frameFlags, &frameReady, &frameFailed,
                                                           &frameDamage};

struct Pixel {
    int rgb[3];
    double presented;
    int mark[3];
};

// The colours of the output's pixels at (x, y) and (markX, markY) in its next frame.
std::optional<Pixel> capture(Wayland& wayland, int x, int y, int markX, int markY)
{
    Copy copy;
    copy.wayland = &wayland;
    const int left = std::min(x, markX);
    const int top = std::min(y, markY);
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(
        wayland.manager, 0, wayland.output, left, top, std::abs(x - markX) + 1, std::abs(y - markY) + 1);
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &copy);
    while (!copy.wantsBuffer && !copy.done) {
        if (wl_display_dispatch(wayland.display) < 0) {
            return std::nullopt;
        }
    }
    std::optional<Pixel> result;
    if (copy.wantsBuffer && !copy.done) {
        const std::size_t size = static_cast<std::size_t>(copy.stride) * copy.height;
        const int memory = memfd_create("waylandwatch", MFD_CLOEXEC);
        if (memory >= 0 && ftruncate(memory, static_cast<off_t>(size)) == 0) {
            void* bytes = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
            wl_shm_pool* pool = wl_shm_create_pool(wayland.shm, memory, static_cast<std::int32_t>(size));
            wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(copy.width),
                                                          static_cast<std::int32_t>(copy.height),
                                                          static_cast<std::int32_t>(copy.stride), copy.format);
            zwlr_screencopy_frame_v1_copy(frame, buffer);
            while (!copy.done) {
                if (wl_display_dispatch(wayland.display) < 0) {
                    break;
                }
            }
            if (copy.done && !copy.failed && bytes != MAP_FAILED) {
                // 32-bit formats, little-endian in memory: XRGB is B,G,R,X and XBGR is R,G,B,X.
                const bool blueFirst = copy.format == WL_SHM_FORMAT_XRGB8888 || copy.format == WL_SHM_FORMAT_ARGB8888;
                const auto read = [&](int px, int py, int rgb[3]) {
                    const auto* pixel = static_cast<const std::uint8_t*>(bytes) +
                                        static_cast<std::size_t>(py - top) * copy.stride +
                                        static_cast<std::size_t>(px - left) * 4;
                    rgb[0] = blueFirst ? pixel[2] : pixel[0];
                    rgb[1] = pixel[1];
                    rgb[2] = blueFirst ? pixel[0] : pixel[2];
                };
                Pixel seen{{}, copy.presented, {}};
                read(x, y, seen.rgb);
                read(markX, markY, seen.mark);
                result = seen;
            }
            wl_buffer_destroy(buffer);
            wl_shm_pool_destroy(pool);
            if (bytes != MAP_FAILED) {
                munmap(bytes, size);
            }
        }
        if (memory >= 0) {
            close(memory);
        }
    }
    zwlr_screencopy_frame_v1_destroy(frame);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    std::optional<Watch> watch = Watch::fromArguments(argc, argv, "waylandwatch");
    if (!watch) {
        return 2;
    }
    const char* title = watch->title;
    const int dx = watch->dx;
    const int dy = watch->dy;
    const double deadline = watch->deadline;
    const useconds_t interval = watch->interval;
    // Every copy on standard error, for measuring the watch itself.
    const bool trace = std::getenv("WAYLANDWATCH_TRACE") != nullptr;

    // One connection follows the events, the other asks for the tree.
    const int events = connectIpc();
    const int requests = connectIpc();
    if (events < 0 || requests < 0 || !send(events, kSubscribe, R"(["window"])") || !receive(events)) {
        return 2;
    }
    Wayland wayland;
    wayland.display = wl_display_connect(nullptr);
    if (wayland.display == nullptr) {
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(wayland.display);
    wl_registry_add_listener(registry, &kRegistryListener, &wayland);
    wl_display_roundtrip(wayland.display);
    if (wayland.shm == nullptr || wayland.output == nullptr || wayland.manager == nullptr) {
        return 2;
    }
    std::printf("ready %.6f\n", now());
    std::fflush(stdout);

    // A window already there (the same program, watched again) counts as mapped now.
    std::int64_t window = -1;
    std::map<std::int64_t, double> mappedAt;
    if (send(requests, kGetTree, "")) {
        if (const auto tree = receive(requests)) {
            window = findTitled(tree->second, title);
        }
    }
    if (window >= 0) {
        std::printf("mapped %.6f\n", now());
        std::fflush(stdout);
    }
    while (now() < deadline) {
        // Window events as they come; while there is no window, wait on them.
        pollfd watched{events, POLLIN, 0};
        const int wait = window < 0 ? static_cast<int>(interval / 1000) : 0;
        while (poll(&watched, 1, wait) > 0 && (watched.revents & POLLIN) != 0) {
            const double seen = now();
            const auto event = receive(events);
            if (!event) {
                return 2;
            }
            const json::object& body = event->second.as_object();
            const json::value* container = body.if_contains("container");
            if (window >= 0 || container == nullptr) {
                continue;
            }
            // A client may name its window after mapping it: the time is
            // that of the "new" event, the match may come with "title".
            const std::int64_t id = container->at("id").to_number<std::int64_t>();
            if (body.at("change") == "new") {
                mappedAt.emplace(id, seen);
            }
            if (contains(container->as_object(), "app_id", title) || contains(container->as_object(), "name", title)) {
                window = id;
                std::printf("mapped %.6f\n", mappedAt.count(id) != 0 ? mappedAt[id] : seen);
                std::fflush(stdout);
            }
            if (window >= 0) {
                break;
            }
        }
        if (window < 0) {
            continue;
        }
        const auto rect = contentRect(requests, window);
        if (rect) {
            const int px = static_cast<int>((*rect)[0]) + dx;
            const int py = static_cast<int>(dy >= 0 ? (*rect)[1] + dy : (*rect)[1] + (*rect)[3] + dy);
            const int fx = static_cast<int>((*rect)[0]) + watch->frameDx;
            const int fy = static_cast<int>(watch->frameDy >= 0 ? (*rect)[1] + watch->frameDy
                                                                : (*rect)[1] + (*rect)[3] + watch->frameDy);
            const auto pixel = watch->countsFrames ? capture(wayland, px, py, fx, fy) : capture(wayland, px, py, px, py);
            if (pixel && watch->countsFrames) {
                watch->sawFrameMark(pixel->mark, pixel->presented);
            }
            if (trace && pixel) {
                std::fprintf(stderr, "sample %.6f %.6f %d,%d %d %d %d\n", now(), pixel->presented, px, py,
                             pixel->rgb[0], pixel->rgb[1], pixel->rgb[2]);
            }
            if (pixel && watch->matches(pixel->rgb)) {
                std::printf("matched %.6f\npresented %.6f\n", now(), pixel->presented);
                std::fflush(stdout);
                return 0;
            }
        }
        usleep(interval);
    }
    return 1;
}
