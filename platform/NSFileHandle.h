#pragma once

#include <cstddef>
#include <optional>
#include <string>

// A block of bytes.
struct NSData {
    std::string bytes;
    std::size_t length() const { return bytes.size(); }
};

// Reads a file descriptor. Main thread only; blocking.
class NSFileHandle {
public:
    // The process's standard input.
    static NSFileHandle fileHandleWithStandardInput();
    explicit NSFileHandle(int fileDescriptor) : fileDescriptor_(fileDescriptor) {}

    // Reads to end of input, keeping at most `maximumLength` bytes: the rest is
    // read and discarded as it arrives, so a writer of any amount is drained
    // with bounded memory. Blocks until end of input. None on a read error, or
    // when the application was asked to terminate while waiting.
    [[nodiscard]] std::optional<NSData> readDataToEndOfFile(std::size_t maximumLength) const;

    int fileDescriptor() const { return fileDescriptor_; }

private:
    int fileDescriptor_;
};
