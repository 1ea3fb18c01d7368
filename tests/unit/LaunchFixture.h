#pragma once

#include "app/PlayerWindow.h"
#include "platform/recording/Recording.h"

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

// Feeds `input` as standard input to the recording double. The whole input fits
// in the pipe's buffer, so no writer thread is needed.
class StandardInputFeed {
public:
    explicit StandardInputFeed(const std::string& input)
    {
        int ends[2];
        if (pipe(ends) != 0) {
            throw std::runtime_error("pipe");
        }
        if (write(ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
            throw std::runtime_error("write");
        }
        close(ends[1]);
        readEnd_ = ends[0];
        recording::reset(readEnd_);
    }
    ~StandardInputFeed() { close(readEnd_); }

private:
    int readEnd_;
};

// Position of the first journal line starting with `prefix`, or -1.
inline long journalIndex(const std::string& prefix)
{
    const auto& journal = recording::journal();
    const auto found = std::find_if(journal.begin(), journal.end(),
                                    [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found == journal.end() ? -1 : static_cast<long>(found - journal.begin());
}

inline long journalCount(const std::string& prefix)
{
    const auto& journal = recording::journal();
    return std::count_if(journal.begin(), journal.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}
