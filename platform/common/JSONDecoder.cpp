/*
 * Picks named members out of a JSON object without building a tree of the whole text. container()
 * runs Boost.JSON's streaming parser, whose events land in TopLevelMembers: a key event decides
 * whether the coming value is wanted, the value event stores it, and the nesting depth keeps inner
 * content out. Names, strings and numbers can arrive in parts, so they are gathered until their
 * closing event. The collected members are handed out only after the parser has accepted the
 * entire input.
 */
#include "platform/JSONDecoder.h"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

using boost::json::error_code;
using boost::json::string_view;

// Streams the parser's events and keeps only the wanted members of the
// top-level object, so ignored members of any size or depth cost no memory.
class TopLevelMembers {
public:
    // The parser reads these four limits from its handler; the largest size_t leaves size bounded
    // only by the input.
    static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);

    explicit TopLevelMembers(std::initializer_list<std::string_view> keys) : keys_(keys) {}

    KeyedDecodingContainer container;
    bool topLevelIsObject = false;
    bool duplicateKey = false;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }

    // The member is stored before the depth grows, because storing works only at depth 1. In
    // {"a":{"b":1}} the inner object is recorded for "a" as OtherKind, then "b" arrives at depth 2
    // and is ignored.
    bool on_object_begin(error_code&)
    {
        if (depth_ == 0) {
            topLevelIsObject = true;
        } else {
            storeMember(KeyedDecodingContainer::OtherKind{});
        }
        ++depth_;
        return true;
    }
    bool on_object_end(std::size_t, error_code&)
    {
        --depth_;
        return true;
    }
    // A top-level array also raises the depth to 1, but keys of objects inside it arrive at depth
    // 2 or more, so nothing is collected from it.
    bool on_array_begin(error_code&)
    {
        storeMember(KeyedDecodingContainer::OtherKind{});
        ++depth_;
        return true;
    }
    bool on_array_end(std::size_t, error_code&)
    {
        --depth_;
        return true;
    }

    bool on_key_part(string_view part, std::size_t, error_code&)
    {
        if (depth_ == 1) {
            key_.append(part.data(), part.size());
        }
        return true;
    }
    bool on_key(string_view part, std::size_t, error_code&)
    {
        if (depth_ != 1) {
            return true;
        }
        key_.append(part.data(), part.size());
        memberKey_ = std::move(key_);
        // A moved-from string has an unspecified value; clearing it makes sure the next name
        // starts empty.
        key_.clear();
        wanted_ = false;
        for (const std::string_view key : keys_) {
            if (key == memberKey_) {
                wanted_ = true;
            }
        }
        // The first occurrence was stored whatever its kind, so {"a":null,"a":1} counts as a
        // repeat too. Parsing goes on, and container() rejects the result at the end.
        if (wanted_ && container.members.count(memberKey_) != 0) {
            duplicateKey = true;
        }
        return true;
    }

    bool on_string_part(string_view part, std::size_t, error_code&)
    {
        if (isMemberValue()) {
            text_.append(part.data(), part.size());
        }
        return true;
    }
    // Receives the last piece of a string, after any earlier pieces went through on_string_part.
    // The text is cleared after the move so that the next value starts empty.
    bool on_string(string_view part, std::size_t, error_code&)
    {
        if (isMemberValue()) {
            text_.append(part.data(), part.size());
            storeMember(std::move(text_));
            text_.clear();
        }
        return true;
    }

    bool on_number_part(string_view part, error_code&)
    {
        if (isMemberValue()) {
            text_.append(part.data(), part.size());
        }
        return true;
    }
    // The converted values are ignored in all three number events; number() works from the digits,
    // so integers also end up as doubles.
    bool on_int64(std::int64_t, string_view part, error_code&) { return number(part); }
    bool on_uint64(std::uint64_t, string_view part, error_code&) { return number(part); }
    bool on_double(double, string_view part, error_code&) { return number(part); }

    bool on_bool(bool, error_code&)
    {
        storeMember(KeyedDecodingContainer::OtherKind{});
        return true;
    }
    bool on_null(error_code&)
    {
        storeMember(KeyedDecodingContainer::Null{});
        return true;
    }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

private:
    // True from a wanted top-level key until its value is stored.
    bool isMemberValue() const { return depth_ == 1 && wanted_; }

    void storeMember(KeyedDecodingContainer::Value value)
    {
        if (isMemberValue()) {
            container.members.insert_or_assign(memberKey_, std::move(value));
            // Cleared so that nothing more is stored until the next wanted key.
            wanted_ = false;
        }
    }

    // The parser's own conversion may be off by one unit in the last place;
    // the text is read again here to the nearest double.
    bool number(string_view part)
    {
        if (!isMemberValue()) {
            storeMember(KeyedDecodingContainer::OtherKind{});
            return true;
        }
        text_.append(part.data(), part.size());
        double value = 0;
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        // On a range error from_chars leaves the value untouched, so without this step 1e400 would
        // be stored as 0.
        if (error == std::errc::result_out_of_range) {
            value = outOfRange(text_);
        }
        text_.clear();
        storeMember(value);
        return true;
    }

    // Too large in magnitude reads as an infinity; too small as a zero.
    static double outOfRange(const std::string& text)
    {
        const bool negative = !text.empty() && text.front() == '-';
        const auto exponentAt = text.find_first_of("eE");
        const bool tiny = exponentAt != std::string::npos && exponentAt + 1 < text.size() && text[exponentAt + 1] == '-';
        const double magnitude = tiny ? 0.0 : HUGE_VAL;
        return negative ? -magnitude : magnitude;
    }

    // Copying an initializer_list does not copy its elements: the caller's array must outlive the
    // parser, as it does within container().
    std::initializer_list<std::string_view> keys_;
    std::size_t depth_ = 0;
    std::string key_;        // the top-level name being read, in parts
    std::string memberKey_;  // the top-level name whose value comes next
    bool wanted_ = false;
    // Pieces of the wanted string or number being read; empty between values.
    std::string text_;
};

}  // namespace

// Kinds are not converted: a member stored as the number 5 gives none here, and the string "5"
// gives none from decodeDouble.
std::optional<std::string> KeyedDecodingContainer::decodeString(std::string_view key) const
{
    const auto member = members.find(key);
    if (member == members.end()) {
        return std::nullopt;
    }
    if (const auto* text = std::get_if<std::string>(&member->second)) {
        return *text;
    }
    return std::nullopt;
}

std::optional<double> KeyedDecodingContainer::decodeDouble(std::string_view key) const
{
    const auto member = members.find(key);
    if (member == members.end()) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<double>(&member->second)) {
        return *number;
    }
    return std::nullopt;
}

std::optional<KeyedDecodingContainer> JSONDecoder::container(const NSData& data,
                                                             std::initializer_list<std::string_view> keys) const
{
    boost::json::parse_options options;
    // Any valid text within the caller's length limit parses, however deep:
    // the parser keeps its nesting on the heap, not on the call stack.
    options.max_depth = data.length() + 1;
    // The keys are passed on to the handler's constructor.
    boost::json::basic_parser<TopLevelMembers> parser(options, keys);
    error_code error;
    // The false says that no more input follows, so a text cut short is an error. Further text
    // after the value leaves the consumed count short of the size.
    const std::size_t consumed = parser.write_some(false, data.bytes.data(), data.bytes.size(), error);
    if (error || consumed != data.bytes.size() || !parser.done()) {
        return std::nullopt;
    }
    TopLevelMembers& members = parser.handler();
    if (!members.topLevelIsObject || members.duplicateKey) {
        return std::nullopt;
    }
    // The move is explicit because the container is a member of the handler, which a plain return
    // would copy.
    return std::move(members.container);
}
