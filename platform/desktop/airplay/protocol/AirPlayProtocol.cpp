/*
 * Turns bytes and text from an AirPlay receiver into plain values, and plain values into the bytes
 * sent back. The message parsers keep no state between calls: each starts at the first byte of the
 * buffer and reports through ParseResult whether the caller should use the result, gather more
 * bytes or give up. The encoders build a dictionary held by Plist and pass it to binary(), while
 * answers in property list form enter through parseDictionary(), so the tree is freed on every
 * return path. TXT values and challenge parameters are matched on lower-case names but keep their
 * own case.
 */
#include "platform/desktop/airplay/protocol/AirPlayProtocol.h"

#include <QCryptographicHash>
#include <QList>

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>

namespace desktop::airplay {

namespace {

std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char holding a byte above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but white space has no first character to keep, and without this return npos
    // would go into the arithmetic below.
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<std::uint64_t> parseHex(std::string text)
{
    // std::from_chars skips no white space and accepts no 0x prefix, so both are removed before it
    // runs.
    text = trim(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text = text.substr(2);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The end check makes the whole text count: "12zz" stops at the first z and is refused instead
    // of passing as 0x12. A bare "0x" is too short to lose its prefix, so parsing stops at the x
    // and it fails here too.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseNumber(const std::string& text)
{
    const std::string value = trim(text);
    double number = 0;
    // std::from_chars ignores the locale, so the decimal separator is a point whatever the user's
    // system is set to.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

using Plist = std::unique_ptr<void, void (*)(plist_t)>;

std::optional<double> realMember(plist_t dictionary, const char* key)
{
    // The node still belongs to the dictionary, so it is read here and not freed.
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    // A whole number may be stored as an integer node, so a duration of 120 is accepted and
    // returned as 120.0.
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<double>(value);
    }
    default:
        return std::nullopt;
    }
}

QByteArray binary(plist_t root)
{
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // QByteArray copies the bytes here, which is why the library's own buffer can be released
    // straight after.
    QByteArray encoded(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return encoded;
}

void setString(plist_t dictionary, const char* key, const QString& value)
{
    // The dictionary takes over the new string node, so the caller has nothing to free. The
    // temporary UTF-8 array lives until the end of the statement, long enough for the node to copy
    // its text.
    plist_dict_set_item(dictionary, key, plist_new_string(value.toUtf8().constData()));
}

Plist parseDictionary(const QByteArray& body)
{
    // The 1 MiB bound limits how much a peer can make the library parse, and also keeps the cast
    // of the size to 32 bits below lossless.
    if (body.isEmpty() || body.size() > 1024 * 1024) {
        return Plist(nullptr, &plist_free);
    }
    plist_t parsed = nullptr;
    plist_from_memory(body.constData(), static_cast<std::uint32_t>(body.size()), &parsed);
    // Ownership is taken before the type is checked, so a list whose root is something else, such
    // as an array, is freed by the reset. Callers therefore see either a dictionary or null, and
    // null covers empty, oversized and unparsable input alike.
    Plist root(parsed, &plist_free);
    if (root != nullptr && plist_get_node_type(root.get()) != PLIST_DICT) {
        root.reset();
    }
    return root;
}

std::optional<std::int64_t> integerMember(plist_t dictionary, const char* key)
{
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr) {
        return std::nullopt;
    }
    if (plist_get_node_type(node) == PLIST_UINT) {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // A value above the signed range turns negative here, so callers that need a range must
        // check the lower bound as well as the upper one.
        return static_cast<std::int64_t>(value);
    }
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        // The fraction is dropped, so 7000.9 becomes 7000.
        return static_cast<std::int64_t>(value);
    }
    return std::nullopt;
}

QByteArray md5Hex(const QByteArray& data)
{
    // Digest hashes the hexadecimal text of the inner hashes and not their raw bytes, so the
    // result is the 32 lower-case digits, ready to be joined into the next input.
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// The value of `name` in a Digest challenge, quoted or not.
std::optional<std::string> challengeParameter(const std::string& challenge, const std::string& name)
{
    // The search runs on a lower-case copy, while values are cut from the original, because nonces
    // and realms are case-sensitive. Lowering works byte by byte and keeps the length, so a
    // position in one string is valid in the other.
    const std::string lowered = lower(challenge);
    std::size_t at = 0;
    while ((at = lowered.find(name, at)) != std::string::npos) {
        // A match must begin a word: looking for "nonce" must not stop at the tail of "cnonce",
        // where the character before it is a c.
        const bool startsWord = at == 0 || lowered[at - 1] == ' ' || lowered[at - 1] == ',';
        std::size_t equals = at + name.size();
        while (equals < lowered.size() && lowered[equals] == ' ') {
            ++equals;
        }
        // A word without an equals sign after it is no parameter name, for example one inside a
        // quoted realm. The search then goes on behind it.
        if (!startsWord || equals >= lowered.size() || lowered[equals] != '=') {
            at += name.size();
            continue;
        }
        std::size_t start = equals + 1;
        while (start < challenge.size() && challenge[start] == ' ') {
            ++start;
        }
        if (start < challenge.size() && challenge[start] == '"') {
            const auto end = challenge.find('"', start + 1);
            // An opening quote without its partner means the challenge was cut off, so no value is
            // returned rather than a partial one.
            if (end == std::string::npos) {
                return std::nullopt;
            }
            return challenge.substr(start + 1, end - start - 1);
        }
        // An unquoted value runs to the next comma or to the end, so "stale=true, realm=..." gives
        // "true".
        const auto end = challenge.find(',', start);
        return trim(challenge.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return std::nullopt;
}

}  // namespace

std::uint64_t parseFeatures(const std::string& text)
{
    const auto comma = text.find(',');
    // Without a comma the count is npos and substr takes the whole text, so this one call serves
    // both forms.
    const auto low = parseHex(text.substr(0, comma));
    // Each half must fit in 32 bits, otherwise the two would overlap when joined.
    if (!low || *low > 0xFFFFFFFFULL) {
        return 0;
    }
    if (comma == std::string::npos) {
        return *low;
    }
    const auto high = parseHex(text.substr(comma + 1));
    if (!high || *high > 0xFFFFFFFFULL) {
        return 0;
    }
    // The half after the comma is the upper one: "0x1,0x2" gives 0x200000001, with bit 0 from the
    // first half and bit 33 from the second.
    return (*high << 32) | *low;
}

Capabilities parseCapabilities(const std::map<std::string, std::string>& txt)
{
    std::map<std::string, std::string> keys;
    for (const auto& [key, value] : txt) {
        // emplace keeps the entry that is already there, so if two keys differ only in case, the
        // first in the map's order wins. In ASCII order that is the upper-case one: "PW" before
        // "pw".
        keys.emplace(lower(key), value);
    }
    const auto find = [&](const char* key) -> std::optional<std::string> {
        const auto found = keys.find(key);
        return found == keys.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    Capabilities capabilities;
    if (const auto features = find("features")) {
        capabilities.features = parseFeatures(*features);
    }
    capabilities.supportsVideo = (capabilities.features & 0x1) != 0;
    // Missing and unreadable flags both count as 0, so neither asks for a password or a PIN.
    const std::uint64_t flags = parseHex(find("flags").value_or("0")).value_or(0);
    const std::string password = lower(trim(find("pw").value_or("")));
    // Either source is enough. With flags 0x84 and no pw key, bit 0x80 is set, so a password is
    // required, while 0x8 and 0x200 are both clear and no PIN is.
    capabilities.requiresPassword = password == "1" || password == "true" || (flags & 0x80) != 0;
    capabilities.requiresPin = (flags & 0x8) != 0 || (flags & 0x200) != 0;
    // ReceiverAccess gets the record as announced, not the lower-case copy made above.
    capabilities.pairing = ReceiverAccess::fromTxt(txt).method();
    capabilities.deviceId = QString::fromStdString(find("deviceid").value_or(""));
    capabilities.model = QString::fromStdString(find("model").value_or(""));
    return capabilities;
}

std::string HttpResponse::header(const std::string& lowerCaseName) const
{
    // A missing header and one with an empty value both give an empty string, so callers cannot
    // tell them apart.
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

namespace {

ParseResult parseBoundedResponse(const QByteArray& buffer, bool connectionClosed, bool headRequest,
                                 HttpResponse& response, qsizetype& consumed)
{
    // The head ends at the first empty line, however lines end.
    qsizetype headEnd = -1;
    // The three bytes or fewer after the head's last text differ by line ending. In "HTTP/1.1 200
    // OK\r\n\r\nab" the first line feed is at 16, followed by \r\n, so headEnd is 16 and bodyStart
    // 19, the position of the a.
    qsizetype bodyStart = -1;
    for (qsizetype index = 0; index < buffer.size(); ++index) {
        if (buffer[index] != '\n') {
            continue;
        }
        if (index + 1 < buffer.size() && buffer[index + 1] == '\n') {
            headEnd = index;
            bodyStart = index + 2;
            break;
        }
        if (index + 2 < buffer.size() && buffer[index + 1] == '\r' && buffer[index + 2] == '\n') {
            headEnd = index;
            bodyStart = index + 3;
            break;
        }
    }
    if (headEnd < 0) {
        // A head that has not ended can still do so while the connection is open, but only up to
        // 64 KiB. After a close nothing more will come.
        return connectionClosed || buffer.size() > 64 * 1024 ? ParseResult::Malformed : ParseResult::NeedMore;
    }
    // Sizes below are compared as "what is left" against "what is asked",
    // never by adding a peer's number to an index, which could overflow.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // Cutting at line feeds leaves a carriage return at the end of CRLF lines, which trimmed()
    // removes here and in the header loop. The reason phrase is optional, so two parts are enough.
    const QList<QByteArray> statusParts = lines.first().trimmed().split(' ');
    if (statusParts.size() < 2 || (!statusParts[0].startsWith("HTTP/") && !statusParts[0].startsWith("RTSP/"))) {
        return ParseResult::Malformed;
    }
    bool numeric = false;
    response.status = statusParts[1].toInt(&numeric);
    if (!numeric) {
        return ParseResult::Malformed;
    }
    response.headers.clear();
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with nothing before it, is skipped and does not fail the
        // answer. If a name is repeated, the last value replaces the earlier ones.
        if (colon <= 0) {
            continue;
        }
        response.headers[lower(line.left(colon).trimmed().toStdString())] = line.mid(colon + 1).trimmed().toStdString();
    }

    // This is decided before any length header is read, because an answer to HEAD may state the
    // length of a body that is not sent. Waiting for that many bytes would stall the connection.
    const bool noBody = headRequest || response.status == 204 || response.status == 304 ||
                        (response.status >= 100 && response.status < 200);
    if (noBody) {
        response.body.clear();
        consumed = bodyStart;
        return ParseResult::Complete;
    }
    // Chunking is looked at before Content-Length and wins when both are present.
    if (lower(response.header("transfer-encoding")).find("chunked") != std::string::npos) {
        QByteArray body;
        qsizetype at = bodyStart;
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf('\n', at);
            if (lineEnd < 0) {
                return connectionClosed ? ParseResult::Malformed : ParseResult::NeedMore;
            }
            bool valid = false;
            // The size is hexadecimal, and anything after a semicolon is an extension to be
            // ignored: "1a;x=y" means 26 bytes.
            const qsizetype size = buffer.mid(at, lineEnd - at).trimmed().split(';').first().toLongLong(&valid, 16);
            if (!valid || size < 0) {
                return ParseResult::Malformed;
            }
            at = lineEnd + 1;
            if (size == 0) {
                // Trailers, if any, end with an empty line.
                const qsizetype end = buffer.indexOf('\n', at);
                // At this point every chunk has arrived, so a connection that closes right after
                // the zero size still yields a complete body.
                if (end < 0) {
                    if (connectionClosed) {
                        break;
                    }
                    return ParseResult::NeedMore;
                }
                at = end + 1;
                break;
            }
            if (size > kMaxResponseBytes - at) {
                return ParseResult::Malformed;
            }
            if (buffer.size() - at < size) {
                return connectionClosed ? ParseResult::Malformed : ParseResult::NeedMore;
            }
            body += buffer.mid(at, size);
            at += size;
            // The data is followed by a line end of its own, and the next size line starts only
            // after it. It may not have arrived yet even when the data has.
            const qsizetype chunkEnd = buffer.indexOf('\n', at);
            if (chunkEnd < 0) {
                return connectionClosed ? ParseResult::Malformed : ParseResult::NeedMore;
            }
            at = chunkEnd + 1;
        }
        // The joined chunks go into the response only once the last one is read, so waiting for
        // more never leaves a partial body there.
        response.body = body;
        consumed = at;
        return ParseResult::Complete;
    }
    const std::string length = response.header("content-length");
    if (!length.empty()) {
        bool valid = false;
        const qsizetype size = QByteArray::fromStdString(length).trimmed().toLongLong(&valid);
        // The limit covers head and body together, so what the head has used is taken off first.
        if (!valid || size < 0 || size > kMaxResponseBytes - bodyStart) {
            return ParseResult::Malformed;
        }
        // A close before the stated length means the body was cut short, which is an error and not
        // a short answer.
        if (buffer.size() - bodyStart < size) {
            return connectionClosed ? ParseResult::Malformed : ParseResult::NeedMore;
        }
        response.body = buffer.mid(bodyStart, size);
        consumed = bodyStart + size;
        return ParseResult::Complete;
    }
    // No length and no chunking. Read to the end of the connection, the plain
    // HTTP/1.1 rule, such an answer would never end: receivers send it on a
    // connection they keep for the next request. So only an answer that
    // announces its close has a body running to it.
    const std::string connection = lower(response.header("connection"));
    const bool http10 = statusParts[0] == "HTTP/1.0";
    const bool closesAfter = connection.find("close") != std::string::npos ||
                             (http10 && connection.find("keep-alive") == std::string::npos);
    if (!closesAfter) {
        response.body.clear();
        consumed = bodyStart;
        return ParseResult::Complete;
    }
    // Only the close marks the end of such a body, so everything received so far is still
    // incomplete.
    if (!connectionClosed) {
        return ParseResult::NeedMore;
    }
    response.body = buffer.mid(bodyStart);
    consumed = buffer.size();
    return ParseResult::Complete;
}

}  // namespace

ParseResult parseHttpResponse(const QByteArray& buffer, bool connectionClosed, bool headRequest,
                              HttpResponse& response, qsizetype& consumed)
{
    // Only NeedMore is changed by the size limit. A complete answer stands even in a larger
    // buffer, since the bytes after `consumed` may belong to the next one.
    const ParseResult result = parseBoundedResponse(buffer, connectionClosed, headRequest, response, consumed);
    // Waiting for more is only worth it while the answer can still fit.
    if (result == ParseResult::NeedMore && buffer.size() > kMaxResponseBytes) {
        return ParseResult::Malformed;
    }
    return result;
}

// Both forms of the start position are written as given, so the caller has to keep the fraction
// and the seconds in agreement.
QByteArray encodePlayRequest(const QString& contentLocation, double startFraction, double startSeconds,
                             const QString& uuid)
{
    Plist dictionary(plist_new_dict(), &plist_free);
    setString(dictionary.get(), "Content-Location", contentLocation);
    plist_dict_set_item(dictionary.get(), "Start-Position", plist_new_real(startFraction));
    plist_dict_set_item(dictionary.get(), "Start-Position-Seconds", plist_new_real(startSeconds));
    setString(dictionary.get(), "uuid", uuid);
    return binary(dictionary.get());
}

QByteArray encodeUrlPlayRequest(const QString& contentLocation, double startSeconds, const QString& uuid)
{
    Plist dictionary(plist_new_dict(), &plist_free);
    setString(dictionary.get(), "Content-Location", contentLocation);
    plist_dict_set_item(dictionary.get(), "Start-Position-Seconds", plist_new_real(startSeconds));
    setString(dictionary.get(), "uuid", uuid);
    plist_dict_set_item(dictionary.get(), "streamType", plist_new_uint(1));
    setString(dictionary.get(), "mediaType", QStringLiteral("file"));
    plist_dict_set_item(dictionary.get(), "rate", plist_new_real(1.0));
    plist_dict_set_item(dictionary.get(), "volume", plist_new_real(1.0));
    return binary(dictionary.get());
}

QByteArray encodeSessionSetup(const SessionSetup& setup)
{
    Plist dictionary(plist_new_dict(), &plist_free);
    setString(dictionary.get(), "deviceID", setup.deviceId);
    setString(dictionary.get(), "sessionUUID", setup.sessionUuid);
    setString(dictionary.get(), "timingProtocol", QStringLiteral("NTP"));
    plist_dict_set_item(dictionary.get(), "timingPort", plist_new_uint(setup.timingPort));
    setString(dictionary.get(), "name", setup.name);
    setString(dictionary.get(), "model", setup.model);
    setString(dictionary.get(), "osName", setup.osName);
    setString(dictionary.get(), "osVersion", setup.osVersion);
    setString(dictionary.get(), "sourceVersion", setup.sourceVersion);
    return binary(dictionary.get());
}

// Callers must tell two cases apart: 0 means the answer was readable but held no numeric
// eventPort, while nothing means an unreadable body or a port outside 0 to 65535, such as 70000.
std::optional<quint16> parseSessionSetupAnswer(const QByteArray& body)
{
    const Plist root = parseDictionary(body);
    if (root == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> port = integerMember(root.get(), "eventPort");
    if (!port) {
        return quint16{0};
    }
    if (*port < 0 || *port > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(*port);
}

QByteArray encodePropertyValue(std::uint64_t value)
{
    Plist dictionary(plist_new_dict(), &plist_free);
    plist_dict_set_item(dictionary.get(), "value", plist_new_uint(value));
    return binary(dictionary.get());
}

std::optional<PlaybackInfo> parsePlaybackInfo(const QByteArray& body, const std::string& contentType)
{
    PlaybackInfo info;
    // The text form is chosen by its content type or, when the type does not say so, by a body
    // that looks like neither kind of property list: binary ones start with "bplist", XML ones
    // with "<" after optional white space. An empty body also comes this way, finds no line and
    // gives nothing.
    if (lower(contentType).find("text/parameters") != std::string::npos ||
        (!body.startsWith("bplist") && !body.trimmed().startsWith("<"))) {
        // "duration: 123.4\nposition: 5.6\n"
        bool any = false;
        for (const QByteArray& line : body.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const std::string key = lower(line.left(colon).trimmed().toStdString());
            const auto value = parseNumber(line.mid(colon + 1).toStdString());
            // A value that is no number drops only its own line, and the other lines still count.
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
        // At least one known key must have been read, so an unrelated text, such as an error page
        // in plain words, is not taken for playback state. The property list branch differs: an
        // empty dictionary there gives a result with no values set.
        return any ? std::optional<PlaybackInfo>(info) : std::nullopt;
    }
    const Plist root = parseDictionary(body);
    if (root == nullptr) {
        return std::nullopt;
    }
    info.position = realMember(root.get(), "position");
    info.duration = realMember(root.get(), "duration");
    info.rate = realMember(root.get(), "rate");
    // Without a boolean readyToPlay the field keeps its default of true, so receivers that leave
    // it out are not seen as still loading.
    if (plist_t ready = plist_dict_get_item(root.get(), "readyToPlay");
        ready != nullptr && plist_get_node_type(ready) == PLIST_BOOLEAN) {
        std::uint8_t value = 1;
        plist_get_bool_val(ready, &value);
        info.readyToPlay = value != 0;
    }
    if (plist_t error = plist_dict_get_item(root.get(), "error");
        error != nullptr && plist_get_node_type(error) == PLIST_DICT) {
        PlaybackError described;
        // The dictionary's presence alone reports the error. Without a usable code or domain it is
        // still set, with code 0 and an empty domain.
        described.code = integerMember(error, "code").value_or(0);
        if (plist_t domain = plist_dict_get_item(error, "domain");
            domain != nullptr && plist_get_node_type(domain) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(domain, &text);
            if (text != nullptr) {
                described.domain = text;
                // The library hands out its own allocated copy of the string, which the caller has
                // to free once it is copied into the domain.
                std::free(text);
            }
        }
        info.error = described;
    }
    return info;
}

std::string HttpRequest::header(const std::string& lowerCaseName) const
{
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

ParseResult parseHttpRequest(const QByteArray& buffer, HttpRequest& request, qsizetype& consumed)
{
    // Unlike the response parser, this one takes only CRLF line ends; a head that uses bare line
    // feeds is never seen as finished and is refused once it passes 64 KiB.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return buffer.size() > 64 * 1024 ? ParseResult::Malformed : ParseResult::NeedMore;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    // Exactly three parts are needed, as in "POST /event RTSP/1.0"; two spaces in a row would add
    // an empty part and fail.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() ||
        !(parts[2].startsWith("RTSP/") || parts[2].startsWith("HTTP/"))) {
        return ParseResult::Malformed;
    }
    request.method = parts[0].toStdString();
    request.target = parts[1].toStdString();
    request.protocol = parts[2].toStdString();
    // The request is filled before the body is known to be whole, so its fields mean something
    // only after Complete. Clearing the headers keeps those of an earlier request out when the
    // object is reused.
    request.headers.clear();
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        request.headers[lower(line.left(colon).trimmed().toStdString())] = line.mid(colon + 1).trimmed().toStdString();
    }
    qsizetype length = 0;
    if (const std::string text = request.header("content-length"); !text.empty()) {
        bool valid = false;
        length = QByteArray::fromStdString(text).trimmed().toLongLong(&valid);
        if (!valid || length < 0 || length > 1024 * 1024) {
            return ParseResult::Malformed;
        }
    }
    const qsizetype bodyStart = headEnd + 4;
    // The comparison uses what is left after the head, and no closed flag exists here, so a short
    // body means NeedMore. Bytes past the stated length stay for the next call, which starts at
    // `consumed`.
    if (buffer.size() - bodyStart < length) {
        return ParseResult::NeedMore;
    }
    request.body = buffer.mid(bodyStart, length);
    consumed = bodyStart + length;
    return ParseResult::Complete;
}

std::optional<std::string> digestParameter(const std::string& challenge, const std::string& name)
{
    // The name is lowered because the search runs on a lower-case copy of the challenge.
    return challengeParameter(challenge, lower(name));
}

std::optional<QByteArray> digestAuthorization(const std::string& challenge, const QByteArray& method,
                                              const QByteArray& uri, const QByteArray& user,
                                              const QByteArray& password, const QByteArray& clientNonce)
{
    // rfind with position 0 tests only the start, so a challenge for another scheme, such as
    // Basic, gets no answer.
    if (lower(trim(challenge)).rfind("digest", 0) != 0) {
        return std::nullopt;
    }
    const auto realm = challengeParameter(challenge, "realm");
    const auto nonce = challengeParameter(challenge, "nonce");
    if (!realm || !nonce) {
        return std::nullopt;
    }
    const auto qop = challengeParameter(challenge, "qop");
    const bool auth = qop && lower(*qop).find("auth") != std::string::npos;
    const auto opaque = challengeParameter(challenge, "opaque");

    const QByteArray realmBytes = QByteArray::fromStdString(*realm);
    const QByteArray nonceBytes = QByteArray::fromStdString(*nonce);
    const QByteArray firstHash = md5Hex(user + ':' + realmBytes + ':' + password);
    const QByteArray secondHash = md5Hex(method + ':' + uri);
    const QByteArray count = "00000001";
    // With qop the count and client nonce are part of the hashed text; without it only the
    // server's nonce is. The receiver repeats the calculation from the header's fields, so those
    // must carry exactly the bytes hashed here.
    const QByteArray answer = auth ? md5Hex(firstHash + ':' + nonceBytes + ':' + count + ':' + clientNonce + ":auth:" + secondHash)
                                   : md5Hex(firstHash + ':' + nonceBytes + ':' + secondHash);
    QByteArray header = "Digest username=\"" + user + "\", realm=\"" + realmBytes + "\", nonce=\"" + nonceBytes +
                        "\", uri=\"" + uri + "\", response=\"" + answer + "\"";
    if (auth) {
        header += ", qop=auth, nc=" + count + ", cnonce=\"" + clientNonce + "\"";
    }
    // The opaque value means nothing to us and is handed back unchanged, and only if the challenge
    // had one.
    if (opaque) {
        header += ", opaque=\"" + QByteArray::fromStdString(*opaque) + "\"";
    }
    return header;
}

}  // namespace desktop::airplay
