#pragma once

// Text as receivers write it in heads, TXT records and parameters, where
// only ASCII's case and white space matter: names compared in lower case,
// values trimmed. Plain functions; no threading concerns.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace desktop::airplay {

inline std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Without the leading and trailing characters of `space`.
inline std::string trimmed(const std::string& text, std::string_view space = " \t\r\n")
{
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

}  // namespace desktop::airplay
