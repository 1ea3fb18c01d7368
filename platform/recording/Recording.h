#pragma once

#include <string>
#include <vector>

// The recording double of the platform: every platform operation the system
// calls is appended to a journal instead of reaching a desktop. Unit tests
// read the journal to check the order and the count of calls.
namespace recording {

// One line per platform call, e.g. "AVPlayer.seekToTime 25500/600".
const std::vector<std::string>& journal();

// Forgets the journal and the shared application object, and reads standard
// input from `fileDescriptor` from now on.
void reset(int standardInputFileDescriptor);

// True once the application has delivered applicationWillTerminate.
bool terminated();

}  // namespace recording
