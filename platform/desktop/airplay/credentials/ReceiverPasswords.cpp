#include "platform/desktop/airplay/credentials/ReceiverPasswords.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace desktop::airplay {

namespace {

struct Kept {
    ReceiverPasswords::Receiver receiver;
    airplay::SecretBytes password;
};

// A handful of receivers at most: a list searched in full is plenty.
std::vector<Kept>& passwords()
{
    static std::vector<Kept> kept;
    return kept;
}

std::vector<Kept>::iterator entryFor(const ReceiverPasswords::Receiver& receiver)
{
    return std::find_if(passwords().begin(), passwords().end(),
                        [&receiver](const Kept& kept) { return kept.receiver == receiver; });
}

}  // namespace

std::optional<airplay::SecretBytes> ReceiverPasswords::find(const Receiver& receiver)
{
    const auto found = entryFor(receiver);
    if (found == passwords().end()) {
        return std::nullopt;
    }
    return found->password.copy();
}

void ReceiverPasswords::remember(const Receiver& receiver, airplay::SecretBytes password)
{
    const auto found = entryFor(receiver);
    if (found != passwords().end()) {
        found->password = std::move(password);  // the move assignment wipes the old bytes
        return;
    }
    passwords().push_back(Kept{receiver, std::move(password)});
}

void ReceiverPasswords::forget(const Receiver& receiver)
{
    const auto found = entryFor(receiver);
    if (found != passwords().end()) {
        // Erasing moves the later entries down; SecretBytes' moves leave no
        // copy behind, and the destructor of the last wipes it.
        passwords().erase(found);
    }
}

}  // namespace desktop::airplay
