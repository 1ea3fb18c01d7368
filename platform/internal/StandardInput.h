#pragma once

// Provided by each implementation of the platform.
namespace platform::internal {

// The descriptor that NSFileHandle::fileHandleWithStandardInput reads.
int standardInputFileDescriptor();

// A descriptor that becomes readable once the application has been asked to
// terminate from outside (a signal), so that a blocking read can give up; -1
// when the implementation has none. Readers must not consume from it.
int terminationRequestFileDescriptor();

}  // namespace platform::internal
