#pragma once

// What pixelwatch and waylandwatch share: their arguments, their clock and
// the colour test.
//
//   TITLE DX DY RRGGBB TOLERANCE TIMEOUT_S INTERVAL_MS [FDX FDY]
//
// With FDX FDY, the pixel there (from the same corner) is the clip's frame
// mark, which steps through kFrameMarks with every video frame
// (scripts/clips.py, make_paced_clip): each time it shows another mark
// than the last one seen, "frame <t> <mark>" is printed, so that the frames
// a player puts on the screen are counted from outside it.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <unistd.h>

// CLOCK_MONOTONIC seconds, the clock of Python's time.monotonic().
inline double now()
{
    timespec reading{};
    clock_gettime(CLOCK_MONOTONIC, &reading);
    return static_cast<double>(reading.tv_sec) + static_cast<double>(reading.tv_nsec) / 1e9;
}

// The frame mark's colours, frame n showing kFrameMarks[n % 8]: the corners
// of the colour cube, so that any two differ by 195 in some channel and
// stay apart through lossy compression.
constexpr int kFrameMarks[8][3] = {{30, 30, 30},   {225, 30, 30},  {30, 225, 30},  {225, 225, 30},
                                   {30, 30, 225},  {225, 30, 225}, {30, 225, 225}, {225, 225, 225}};

// The frame mark nearest to `rgb`, or -1 when none is within 60 in every channel.
inline int frameMark(const int rgb[3])
{
    for (int mark = 0; mark < 8; ++mark) {
        if (std::abs(rgb[0] - kFrameMarks[mark][0]) <= 60 && std::abs(rgb[1] - kFrameMarks[mark][1]) <= 60 &&
            std::abs(rgb[2] - kFrameMarks[mark][2]) <= 60) {
            return mark;
        }
    }
    return -1;
}

struct Watch {
    const char* title = nullptr;
    int dx = 0;
    int dy = 0;  // negative: from the window's bottom
    int wanted[3] = {};
    int tolerance = 0;
    double deadline = 0;
    useconds_t interval = 0;
    bool countsFrames = false;
    int frameDx = 0;
    int frameDy = 0;
    int lastMark = -1;

    // Prints the usage and gives nothing if the arguments are not all there.
    static std::optional<Watch> fromArguments(int argc, char** argv, const char* program)
    {
        if (argc != 8 && argc != 10) {
            std::fprintf(stderr, "usage: %s TITLE DX DY RRGGBB TOLERANCE TIMEOUT_S INTERVAL_MS [FDX FDY]\n",
                         program);
            return std::nullopt;
        }
        Watch watch;
        watch.title = argv[1];
        watch.dx = std::atoi(argv[2]);
        watch.dy = std::atoi(argv[3]);
        const long colour = std::strtol(argv[4], nullptr, 16);
        watch.wanted[0] = static_cast<int>((colour >> 16) & 0xFF);
        watch.wanted[1] = static_cast<int>((colour >> 8) & 0xFF);
        watch.wanted[2] = static_cast<int>(colour & 0xFF);
        watch.tolerance = std::atoi(argv[5]);
        watch.deadline = now() + std::atof(argv[6]);
        watch.interval = static_cast<useconds_t>(std::atoi(argv[7]) * 1000);
        if (argc == 10) {
            watch.countsFrames = true;
            watch.frameDx = std::atoi(argv[8]);
            watch.frameDy = std::atoi(argv[9]);
        }
        return watch;
    }

    // The frame mark's pixel as seen at `seen`; says so when it is another frame's.
    void sawFrameMark(const int rgb[3], double seen)
    {
        const int mark = frameMark(rgb);
        if (mark >= 0 && mark != lastMark) {
            lastMark = mark;
            std::printf("frame %.6f %d\n", seen, mark);
        }
    }

    bool matches(const int rgb[3]) const
    {
        return std::abs(rgb[0] - wanted[0]) <= tolerance && std::abs(rgb[1] - wanted[1]) <= tolerance &&
               std::abs(rgb[2] - wanted[2]) <= tolerance;
    }
};
