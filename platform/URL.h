#pragma once

#include <optional>
#include <string>
#include <string_view>

// An address parsed once, as RFC 3986 defines a URI reference. The text is kept
// exactly as given and is what the media player receives; the components are
// reported as written: the scheme in its written case, and an empty host, user
// or password reported as absent (host) or present (user, password) exactly as
// the text has it. Immutable value.
class URL {
public:
    // None when the text is not a valid URI reference.
    [[nodiscard]] static std::optional<URL> URLWithString(std::string_view text);

    const std::string& absoluteString() const { return text_; }
    const std::optional<std::string>& scheme() const { return scheme_; }
    // Absent when there is no authority or its host is empty.
    const std::optional<std::string>& host() const { return host_; }
    // Present whenever the authority has user information, even empty.
    const std::optional<std::string>& user() const { return user_; }
    // Present whenever the user information has a colon, even with nothing after it.
    const std::optional<std::string>& password() const { return password_; }

private:
    URL() = default;
    std::string text_;
    std::optional<std::string> scheme_;
    std::optional<std::string> host_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
};
