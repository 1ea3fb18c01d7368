/*
 * Splits text into URL parts, accepting relative references too, and copies each part because the
 * parsed view borrows from `text`.
 */
#include "platform/URL.h"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

std::optional<URL> URL::URLWithString(std::string_view text)
{
    const auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed) {
        return std::nullopt;
    }
    const boost::urls::url_view& view = *parsed;
    URL url;
    url.text_ = std::string(text);
    if (view.has_scheme()) {
        url.scheme_ = std::string(view.scheme());
    }
    if (view.has_authority() && !view.encoded_host().empty()) {
        url.host_ = std::string(view.encoded_host());
    }
    if (view.has_userinfo()) {
        url.user_ = std::string(view.encoded_user());
    }
    if (view.has_password()) {
        url.password_ = std::string(view.encoded_password());
    }
    return url;
}
