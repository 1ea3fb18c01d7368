#pragma once

// What the person is asked for on a session's way in. Plain value.

namespace desktop::airplay {

enum class SecretKind { Pin, Password };

}  // namespace desktop::airplay
