#pragma once

// What pixelwatch and waylandwatch share: their arguments, their clock and
// the colour test.
//
//   TITLE DX DY RRGGBB TOLERANCE TIMEOUT_S INTERVAL_MS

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

struct Watch {
    const char* title = nullptr;
    int dx = 0;
    int dy = 0;  // negative: from the window's bottom
    int wanted[3] = {};
    int tolerance = 0;
    double deadline = 0;
    useconds_t interval = 0;

    // Prints the usage and gives nothing if the arguments are not all there.
    static std::optional<Watch> fromArguments(int argc, char** argv, const char* program)
    {
        if (argc != 8) {
            std::fprintf(stderr, "usage: %s TITLE DX DY RRGGBB TOLERANCE TIMEOUT_S INTERVAL_MS\n", program);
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
        return watch;
    }

    bool matches(const int rgb[3]) const
    {
        return std::abs(rgb[0] - wanted[0]) <= tolerance && std::abs(rgb[1] - wanted[1]) <= tolerance &&
               std::abs(rgb[2] - wanted[2]) <= tolerance;
    }
};
