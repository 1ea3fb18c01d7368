#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace desktop {

// The engine's requests to libmpv that wait for a reply, and every reply as it
// came, oldest first, in a short journal that tests read. A request's
// completion runs when its reply comes; it may send further requests.
// Main thread only.
class CommandJournal final {
public:
    using Completion = std::function<void(int error)>;

    // libmpv's answer to one request, as the engine saw it.
    struct Reply {
        std::string command;   // "loadfile", "seek", "set pause", ...
        std::string argument;  // the position for a load or seek, the value set
        int error = 0;         // libmpv's error code; 0 on success
    };

    // A request about to be sent, as `what` with `argument`: the id to send
    // it under.
    [[nodiscard]] std::uint64_t expect(std::string what, std::string argument, Completion then = nullptr);
    // libmpv's reply to request `id`. A reply to no request of ours is left alone.
    void answered(std::uint64_t id, int error);

    // What libmpv reported of its own accord (the decoding it chose, say),
    // kept in order with the replies, as one with no error.
    void noted(std::string what, std::string value);

    const std::vector<Reply>& replies() const { return replies_; }

private:
    struct Pending {
        std::string what;
        std::string argument;
        Completion then;
    };

    std::uint64_t nextId_ = 100;
    std::map<std::uint64_t, Pending> pending_;
    std::vector<Reply> replies_;
};

}  // namespace desktop
