/*
 * Measures the two costs of taking in a request: decoding one of full size, and reading a pipe
 * whose writer sends far more than the limit. The first reports time and throughput, the second
 * also how far the process's peak memory rises.
 */
#include "platform/NSFileHandle.h"
#include "request/Request.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A request padded to the full 16 KiB with an ignored member of mixed content.
std::string fullSizeRequest()
{
    std::string request = R"({"url": "https://media.example/videos/clip.mp4", "time": 42.5, "ignored": [)";
    // Each round adds 52 bytes and starts at 16319 at most, so the text ends by 16371, or 16374
    // once closed. The resize therefore only appends spaces and never cuts the JSON.
    while (request.size() < 16384 - 64) {
        request += R"({"a": 1.5e3, "b": "text \u00e9", "c": [true, null]},)";
    }
    // The 0 gives the array a last element after the trailing comma of the loop.
    request += "0]}";
    request.resize(16384, ' ');
    return request;
}

void DecodeFullSizeRequest(benchmark::State& state)
{
    const NSData input{fullSizeRequest()};
    for (auto _ : state) {
        auto request = decodeRequest(input);
        benchmark::DoNotOptimize(request);
        if (!request) {
            state.SkipWithError("the request did not decode");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.length()));
}
BENCHMARK(DecodeFullSizeRequest)->Unit(benchmark::kMicrosecond);

long maximumResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One GiB through a pipe, as a parent that writes far too much.
void DrainOneGibibyte(benchmark::State& state)
{
    constexpr std::size_t total = std::size_t{1} << 30;
    const std::string block(1 << 20, ' ');
    long growthKiB = 0;
    for (auto _ : state) {
        int ends[2];
        if (pipe(ends) != 0) {
            state.SkipWithError("pipe");
            break;
        }
        // A pipe holds far less than a GiB, so writing on the reading thread would block for good.
        std::thread writer([&] {
            for (std::size_t written = 0; written < total;) {
                const ssize_t count = write(ends[1], block.data(), block.size());
                if (count <= 0) {
                    break;
                }
                written += static_cast<std::size_t>(count);
            }
            // The reader sees the end of the file only once the write end is closed.
            close(ends[1]);
        });
        const long before = maximumResidentKiB();
        auto data = NSFileHandle(ends[0]).readDataToEndOfFile(kMaximumRequestLength + 1);
        benchmark::DoNotOptimize(data);
        // The kernel's figure is a peak that never falls, so later rounds may show no growth; the
        // largest rise is kept.
        growthKiB = std::max(growthKiB, maximumResidentKiB() - before);
        writer.join();
        close(ends[0]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(total));
    state.counters["rss_growth_KiB"] = static_cast<double>(growthKiB);
}
// Real time is used because the writer's work happens on another thread.
BENCHMARK(DrainOneGibibyte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
