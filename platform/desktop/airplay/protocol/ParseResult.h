#pragma once

// What parsing one message from the start of a buffer came to: a whole
// message, a message whose rest has not arrived yet, or bytes that are no
// message we take. Plain value.

namespace desktop::airplay {

enum class ParseResult { Complete, NeedMore, Malformed };

}  // namespace desktop::airplay
