/*
 * Pairs each request with its reply through an id: expect() stores the completion under a fresh
 * one, and answered() takes it out, records the reply and runs it. noted() adds to the same
 * journal, which drops its oldest entry past 256.
 */
#include "platform/desktop/engine/CommandJournal.h"

namespace desktop {

namespace {

constexpr std::size_t kJournalLength = 256;

}  // namespace

std::uint64_t CommandJournal::expect(std::string what, std::string argument, Completion then)
{
    const std::uint64_t id = nextId_++;
    pending_.emplace(id, Pending{std::move(what), std::move(argument), std::move(then)});
    return id;
}

void CommandJournal::answered(std::uint64_t id, int error)
{
    const auto found = pending_.find(id);
    if (found == pending_.end()) {
        return;
    }
    // Out of the table before the completion runs: it may send more.
    Pending done = std::move(found->second);
    pending_.erase(found);
    replies_.push_back(Reply{done.what, done.argument, error});
    if (replies_.size() > kJournalLength) {
        replies_.erase(replies_.begin());
    }
    // Last, so that the completion finds its own reply in the journal.
    if (done.then) {
        done.then(error);
    }
}

void CommandJournal::noted(std::string what, std::string value)
{
    replies_.push_back(Reply{std::move(what), std::move(value), 0});
    if (replies_.size() > kJournalLength) {
        replies_.erase(replies_.begin());
    }
}

}  // namespace desktop
