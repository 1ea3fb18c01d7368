#include "platform/NSFileHandle.h"
#include "platform/recording/Recording.h"
#include "request/Request.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

// A pipe whose write end is fed from a thread, the way a parent writes.
class FedPipe {
public:
    explicit FedPipe(std::string content, std::size_t repeat = 1, int flags = 0)
    {
        int ends[2];
        if (pipe2(ends, flags) != 0) {
            throw std::runtime_error("pipe");
        }
        readEnd_ = ends[0];
        writer_ = std::thread([writeEnd = ends[1], content = std::move(content), repeat] {
            for (std::size_t round = 0; round < repeat; ++round) {
                std::size_t written = 0;
                while (written < content.size()) {
                    const ssize_t count = write(writeEnd, content.data() + written, content.size() - written);
                    if (count < 0 && errno == EAGAIN) {
                        continue;
                    }
                    if (count <= 0) {
                        close(writeEnd);
                        return;
                    }
                    written += static_cast<std::size_t>(count);
                }
            }
            close(writeEnd);
        });
    }
    ~FedPipe()
    {
        writer_.join();
        close(readEnd_);
    }
    int readEnd() const { return readEnd_; }

private:
    int readEnd_ = -1;
    std::thread writer_;
};

TEST(StandardInput, KeepsAtMostTheLimitAndDrainsTheRest)
{
    struct {
        std::size_t length;
        std::size_t expectedKept;
    } const cases[] = {{0, 0}, {1, 1}, {16384, 16384}, {16385, 16385}, {16386, 16385}, {5'000'000, 16385}};
    for (const auto& testCase : cases) {
        FedPipe input(std::string(testCase.length, 'x'));
        const auto data = NSFileHandle(input.readEnd()).readDataToEndOfFile(16385);
        ASSERT_TRUE(data.has_value()) << testCase.length;
        EXPECT_EQ(data->length(), testCase.expectedKept) << testCase.length;
        // Everything was read: the writer finished and the pipe is at its end.
        char byte;
        EXPECT_EQ(read(input.readEnd(), &byte, 1), 0) << testCase.length;
    }
}

TEST(StandardInput, KeepsTheFirstBytesInOrder)
{
    std::string content;
    for (int index = 0; index < 100000; ++index) {
        content += static_cast<char>('a' + index % 26);
    }
    FedPipe input(content);
    const auto data = NSFileHandle(input.readEnd()).readDataToEndOfFile(16385);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->bytes, content.substr(0, 16385));
}

TEST(StandardInput, NonBlockingDescriptorIsReadToItsEnd)
{
    FedPipe input(std::string(300000, 'y'), 1, O_NONBLOCK);
    const auto data = NSFileHandle(input.readEnd()).readDataToEndOfFile(16385);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->length(), 16385U);
}

TEST(StandardInput, ReadErrorIsNoData)
{
    EXPECT_FALSE(NSFileHandle(-1).readDataToEndOfFile(16385).has_value());
    // A descriptor open only for writing cannot be read.
    const int writeOnly = open("/dev/null", O_WRONLY);
    ASSERT_GE(writeOnly, 0);
    EXPECT_FALSE(NSFileHandle(writeOnly).readDataToEndOfFile(16385).has_value());
    close(writeOnly);
}

TEST(StandardInput, RequestLengthLimitCountsRawBytes)
{
    const std::string request = R"({"url": "https://media.example/clip.mp4", "time": 42.5})";
    const std::string padded = request + std::string(kMaximumRequestLength - request.size(), ' ');
    ASSERT_EQ(padded.size(), 16384U);
    {
        FedPipe input(padded);
        recording::reset(input.readEnd());
        EXPECT_TRUE(readRequest().has_value());
    }
    {
        FedPipe input(padded + " ");
        recording::reset(input.readEnd());
        EXPECT_FALSE(readRequest().has_value());
    }
    {
        // A valid request followed by megabytes is read to its end, then rejected.
        FedPipe input(padded + std::string(8'000'000, ' '));
        recording::reset(input.readEnd());
        EXPECT_FALSE(readRequest().has_value());
    }
}

TEST(StandardInput, DrainingAHundredMegabytesKeepsMemoryFlat)
{
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    FedPipe input(std::string(1 << 20, 'z'), 100);
    const auto data = NSFileHandle(input.readEnd()).readDataToEndOfFile(16385);
    ASSERT_TRUE(data.has_value());
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is in KiB; the writer's own 1 MiB block is the only large buffer.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 4 * 1024);
}

}  // namespace
