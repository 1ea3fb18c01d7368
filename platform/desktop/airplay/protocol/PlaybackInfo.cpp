/*
 * Reads a receiver's playback state from either of two formats into one PlaybackInfo. The content
 * type or the first bytes of the body pick between a line-by-line text reader and libplist, and a
 * value that is missing or unreadable leaves its field unset.
 */
#include "platform/desktop/airplay/protocol/PlaybackInfo.h"

#include "platform/desktop/airplay/crypto/QtBytes.h"
#include "platform/desktop/airplay/protocol/AsciiText.h"
#include "platform/desktop/airplay/protocol/PropertyList.h"

#include <QList>

#include <charconv>

namespace desktop::airplay {

namespace {

// The whole text must be a number: "5.6" is read, "5.6s" is not. Trimming comes first because
// from_chars does not skip leading spaces.
std::optional<double> parseNumber(const std::string& text)
{
    const std::string value = trimmed(text);
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

// "duration: 123.4\nposition: 5.6\n"
std::optional<PlaybackInfo> parseParameters(const QByteArray& body)
{
    PlaybackInfo info;
    bool any = false;
    for (const QByteArray& line : body.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const std::string key = lowerCase(line.left(colon).trimmed().toStdString());
        const auto value = parseNumber(line.mid(colon + 1).toStdString());
        // A bad number drops its own line only; the other lines still count.
        if (!value) {
            continue;
        }
        if (key == "position") {
            info.position = value;
            any = true;
        } else if (key == "duration") {
            info.duration = value;
            any = true;
        } else if (key == "rate") {
            info.rate = value;
            any = true;
        }
    }
    return any ? std::optional<PlaybackInfo>(info) : std::nullopt;
}

}  // namespace

std::optional<PlaybackInfo> parsePlaybackInfo(const QByteArray& body, const std::string& contentType)
{
    // Binary lists must start with their marker at the first byte, while XML may have white space
    // before its first tag.
    if (lowerCase(contentType).find("text/parameters") != std::string::npos ||
        (!body.startsWith("bplist") && !body.trimmed().startsWith("<"))) {
        return parseParameters(body);
    }
    const Plist root = parseDictionary(byteView(body), largestPropertyList);
    if (root == nullptr) {
        return std::nullopt;
    }
    // Unlike the text form, a dictionary with none of these members still gives a result, with its
    // fields unset.
    PlaybackInfo info;
    info.position = realMember(root.get(), "position");
    info.duration = realMember(root.get(), "duration");
    info.rate = realMember(root.get(), "rate");
    // The node found still belongs to `root` and must not be freed separately.
    if (plist_t error = plist_dict_get_item(root.get(), "error");
        error != nullptr && plist_get_node_type(error) == PLIST_DICT) {
        info.errorCode = integerMember(error, "code").value_or(0);
    }
    return info;
}

}  // namespace desktop::airplay
