// The protocol room: what receivers announce, answer and are sent, as plain
// data.
#include "platform/desktop/airplay/protocol/Capabilities.h"
#include "platform/desktop/airplay/protocol/DigestChallenge.h"
#include "platform/desktop/airplay/protocol/HttpRequest.h"
#include "platform/desktop/airplay/protocol/HttpResponse.h"
#include "platform/desktop/airplay/protocol/PlayRequest.h"
#include "platform/desktop/airplay/protocol/PlaybackInfo.h"
#include "platform/desktop/airplay/protocol/SessionSetup.h"
#include "platform/desktop/airplay/protocol/SetPropertyRequest.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::ParseResult;

// What the route picker reads of a record: the way in (ReceiverAccess has
// the table of real receivers' records) and the device id.
TEST(AirPlayTxt, WayInAndDeviceId)
{
    // Each row pairs a TXT record with the way in and the id expected of it. Rows whose features
    // are just 0x1 are usable and 0x4A7FFFF6, with bit 0 clear, is not, so that bit has to survive
    // parsing. The flags rows work the same way: 0x80 gives a password, 0x8 or 0x200 a legacy PIN,
    // while 0x44 leaves the way open. 0x204 is 0x200 with 0x4 beside it, and the extra bit changes
    // nothing.
    struct {
        std::map<std::string, std::string> txt;
        airplay::PairingMethod pairing;
        // Empty when the record has no id. A missing id is not an error and has no effect on the
        // way in.
        QString deviceId;
    } const cases[] = {
        {{{"features", "0x5A7FFFF7,0x1E"}, {"flags", "0x44"}, {"deviceid", "AA:BB:CC:DD:EE:FF"}},
         airplay::PairingMethod::None, "AA:BB:CC:DD:EE:FF"},
        {{{"features", "0x5A7FFFF7"}}, airplay::PairingMethod::None, ""},
        {{{"features", "0x4A7FFFF6,0x1E"}, {"deviceid", "11:22:33:44:55:66"}}, airplay::PairingMethod::NoUrlPlayback,
         "11:22:33:44:55:66"},                                                                     // audio only
        {{{"features", "77"}}, airplay::PairingMethod::None, ""},                                    // hex without 0x
        {{{"Features", "0x1"}, {"PW", "TRUE"}, {"DeviceID", "A"}}, airplay::PairingMethod::Password, "A"},  // keys case-insensitive
        {{{"features", "0x1"}, {"pw", "1"}}, airplay::PairingMethod::Password, ""},
        {{{"features", "0x1"}, {"pw", "0"}}, airplay::PairingMethod::None, ""},
        {{{"features", "0x1"}, {"flags", "0x80"}}, airplay::PairingMethod::Password, ""},
        {{{"features", "0x1"}, {"flags", "0x8"}}, airplay::PairingMethod::LegacyPin, ""},
        {{{"features", "0x1"}, {"flags", "0x200"}}, airplay::PairingMethod::LegacyPin, ""},
        {{{"features", "0x1"}, {"flags", "0x204"}}, airplay::PairingMethod::LegacyPin, ""},
        {{{"features", "nonsense"}}, airplay::PairingMethod::NoUrlPlayback, ""},
        {{{"features", "0x1,"}}, airplay::PairingMethod::NoUrlPlayback, ""},
        {{{"features", "0x1FFFFFFFF"}}, airplay::PairingMethod::NoUrlPlayback, ""},  // a half wider than 32 bits
        {{}, airplay::PairingMethod::NoUrlPlayback, ""},
    };
    for (const auto& testCase : cases) {
        // Features that cannot be read in full count as no features at all: "0x1," with its empty
        // second half is refused as a whole, though its first half alone would do. 0x1FFFFFFFF
        // needs 33 bits and is refused rather than cut down to 0xFFFFFFFF, which would have looked
        // usable.
        const airplay::Capabilities capabilities = airplay::parseCapabilities(testCase.txt);
        EXPECT_EQ(capabilities.pairing, testCase.pairing);
        EXPECT_EQ(capabilities.deviceId, testCase.deviceId);
    }
}

// One answer as it lies in the buffer and what the parser must make of it. Status and body are
// compared for complete answers alone, so rows that expect NeedMore or Malformed carry 0 and an
// empty body as fillers.
struct ResponseCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique there and hold nothing but letters, digits and underscores.
    const char* name;
    QByteArray bytes;
    // Whether the peer has closed the connection. It decides what a short body means: the chunk
    // "3\r\nab" is NeedMore while the connection is open, since one byte may still come, and
    // Malformed once it is closed.
    bool closed;
    ParseResult result;
    int status;
    QByteArray body;
    qsizetype consumed = -1;  // checked when set: where the next answer starts
};

class HttpResponseTest : public testing::TestWithParam<ResponseCase> {};

TEST_P(HttpResponseTest, ParsesTolerantly)
{
    const ResponseCase& testCase = GetParam();
    airplay::HttpResponse response;
    qsizetype consumed = 0;
    // An assertion that stops the case, because after an unexpected result the response fields
    // compared below would mean nothing.
    ASSERT_EQ(airplay::parseHttpResponse(testCase.bytes, testCase.closed, false, response, consumed), testCase.result);
    if (testCase.result == ParseResult::Complete) {
        EXPECT_EQ(response.status, testCase.status);
        EXPECT_EQ(response.body, testCase.body);
        // Most rows leave this at -1. The rows that set it are those without a body, where reading
        // too far would swallow the start of the next answer on the same connection.
        if (testCase.consumed >= 0) {
            EXPECT_EQ(consumed, testCase.consumed);
        }
    }
}

// An answer with neither a length nor chunking ends with its head, as
// receivers send it on a connection they keep (RTSP's rule); only one that
// announces its close reads on to it.
const QByteArray bodyless = "HTTP/1.1 200 OK\r\nServer: AirTunes/220.68\r\n\r\n";

// The rows with a consumed count give the length of the head with its blank line. For
// bodyless_keep_alive that is 17 bytes of status line, 24 of the Connection header and 2 of the
// blank line, 43 in all. An HTTP/1.0 answer reads on to the close by default and needs Keep-Alive
// to end with its head, the reverse of HTTP/1.1. The chunk size 2dc6c0 is 3000000 in hex, the same
// size that length_past_the_cap declares in decimal.
INSTANTIATE_TEST_SUITE_P(
    Table, HttpResponseTest,
    testing::Values(
        ResponseCase{"crlf_with_length", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcEXTRA", false,
                     ParseResult::Complete, 200, "abc"},
        ResponseCase{"bare_lf", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", false, ParseResult::Complete, 200, "hi"},
        ResponseCase{"no_length_until_close", "HTTP/1.1 200 OK\nConnection: close\n\nposition: 1.0\n", true,
                     ParseResult::Complete, 200, "position: 1.0\n"},
        ResponseCase{"no_length_still_open", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\npart", false,
                     ParseResult::NeedMore, 0, ""},
        ResponseCase{"body_still_arriving", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false,
                     ParseResult::NeedMore, 0, ""},
        ResponseCase{"head_still_arriving", "HTTP/1.1 200 OK\r\nContent-Le", false, ParseResult::NeedMore, 0, ""},
        ResponseCase{"cut_short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, ParseResult::Malformed,
                     0, ""},
        ResponseCase{"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
                     false, ParseResult::Complete, 200, "abcde"},
        ResponseCase{"rtsp_status_line", "RTSP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", false,
                     ParseResult::Complete, 401, ""},
        ResponseCase{"no_content", "HTTP/1.1 204 No Content\r\n\r\n", false, ParseResult::Complete, 204, ""},
        ResponseCase{"bodyless_on_a_kept_connection", bodyless, false, ParseResult::Complete, 200, "", bodyless.size()},
        ResponseCase{"bodyless_then_the_next_answer", bodyless + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                     false, ParseResult::Complete, 200, "", bodyless.size()},
        ResponseCase{"bodyless_with_bare_lf", "HTTP/1.1 404 Not Found\nServer: AirTunes/220.68\n\n", false,
                     ParseResult::Complete, 404, "", 48},
        ResponseCase{"bodyless_rtsp", "RTSP/1.0 200 OK\r\nCSeq: 3\r\nServer: AirTunes/220.68\r\n\r\n", false,
                     ParseResult::Complete, 200, "", 53},
        ResponseCase{"bodyless_keep_alive", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n", false,
                     ParseResult::Complete, 200, "", 43},
        ResponseCase{"http10_until_close", "HTTP/1.0 200 OK\r\n\r\nposition: 2.0\n", true, ParseResult::Complete,
                     200, "position: 2.0\n"},
        ResponseCase{"http10_still_open", "HTTP/1.0 200 OK\r\n\r\npart", false, ParseResult::NeedMore, 0, ""},
        ResponseCase{"http10_keep_alive_bodyless", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\n", false,
                     ParseResult::Complete, 200, "", 43},
        ResponseCase{"bodyless_head_still_arriving", "HTTP/1.1 200 OK\r\nServer: AirTunes/220.68\r\n", false,
                     ParseResult::NeedMore, 0, ""},
        ResponseCase{"not_http", "SSH-2.0-OpenSSH\r\n\r\n", false, ParseResult::Malformed, 0, ""},
        ResponseCase{"negative_length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", false,
                     ParseResult::Malformed, 0, ""},
        // A peer's sizes are never added to an index: a chunk near 2^63 once
        // overflowed the end computed from it.
        ResponseCase{"chunk_size_near_int64_max",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7ffffffffffffff0\r\nabc", false,
                     ParseResult::Malformed, 0, ""},
        ResponseCase{"chunk_size_int64_max", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\n",
                     false, ParseResult::Malformed, 0, ""},
        ResponseCase{"chunk_size_past_int64", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n",
                     false, ParseResult::Malformed, 0, ""},
        ResponseCase{"length_near_int64_max", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nab",
                     false, ParseResult::Malformed, 0, ""},
        // Larger than any receiver's answer: refused at once rather than
        // buffered while the rest arrives.
        ResponseCase{"length_past_the_cap", "HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\n\r\nab", false,
                     ParseResult::Malformed, 0, ""},
        ResponseCase{"chunk_past_the_cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2dc6c0\r\nab", false,
                     ParseResult::Malformed, 0, ""},
        ResponseCase{"chunk_at_the_end_of_the_input", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab",
                     false, ParseResult::NeedMore, 0, ""},
        ResponseCase{"chunk_cut_by_close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nab", true,
                     ParseResult::Malformed, 0, ""},
        ResponseCase{"chunk_size_not_hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n",
                     false, ParseResult::Malformed, 0, ""},
        ResponseCase{"negative_chunk_size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-3\r\nabc\r\n0\r\n\r\n",
                     false, ParseResult::Malformed, 0, ""},
        ResponseCase{"head_only_blank_lines", "\n\n", false, ParseResult::Malformed, 0, ""},
        ResponseCase{"status_without_code", "HTTP/1.1\r\n\r\n", false, ParseResult::Malformed, 0, ""},
        ResponseCase{"status_code_too_wide", "HTTP/1.1 99999999999 OK\r\n\r\n", false, ParseResult::Malformed, 0, ""}),
    [](const testing::TestParamInfo<ResponseCase>& info) { return info.param.name; });

// Many small chunks, or a body with no length that never ends, cannot make
// the buffer grow without bound: past the cap the answer is refused.
TEST(AirPlayHttp, AnswersPastTheCapAreRefused)
{
    // No closing zero chunk is ever added to this one, so without the cap the parser could do no
    // more than ask for more bytes.
    QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Each round adds six bytes on the wire for one byte of body. When the loop ends the input is
    // just past the cap while the decoded body is less than a sixth of it, so a limit on the
    // decoded body alone would not refuse this answer.
    while (chunked.size() <= airplay::kMaxResponseBytes) {
        chunked += "1\r\nx\r\n";
    }
    QByteArray unbounded = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    // The body by itself is exactly as long as the cap, and the head in front of it takes the
    // whole input past it.
    unbounded += QByteArray(airplay::kMaxResponseBytes, 'x');
    // Both are parsed as still open (closed is false), the state in which a connection would go on
    // buffering. Malformed is what makes the caller stop.
    for (const QByteArray& bytes : {chunked, unbounded}) {
        airplay::HttpResponse response;
        qsizetype consumed = 0;
        EXPECT_EQ(airplay::parseHttpResponse(bytes, false, false, response, consumed), ParseResult::Malformed);
    }
    // Under the cap, both still complete.
    airplay::HttpResponse response;
    qsizetype consumed = 0;
    // A thousand chunks of six bytes and a closing one of five: about 6000 bytes on the wire for a
    // body of 1000. It shows that the number of chunks is not what gets an answer refused.
    const QByteArray small = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray("1\r\nx\r\n").repeated(1000) +
                             "0\r\n\r\n";
    ASSERT_EQ(airplay::parseHttpResponse(small, false, false, response, consumed), ParseResult::Complete);
    EXPECT_EQ(response.body, QByteArray(1000, 'x'));
    // The closing chunk and its blank line count as consumed. If they did not, the next answer
    // would seem to start with "0\r\n\r\n".
    EXPECT_EQ(consumed, small.size());
}

TEST(AirPlayPlist, PlayRequestCarriesTheAddressAndStart)
{
    // The start is given twice, as a fraction of the length and in seconds. The query has an
    // ampersand in it, which must arrive as it is, without any escaping.
    const QByteArray body = airplay::encodePlayRequest("https://media.example/clip.mp4?a=1&b=2", 0.25, 5.0,
                                                       "5B3C2D1E-0F9A-4B8C-8D7E-6F5A4B3C2D1E");
    // The magic at the front of a binary property list. It is checked first because the parser
    // below reads the binary form.
    ASSERT_TRUE(body.startsWith("bplist00"));
    plist_t root = nullptr;
    // The root starts out null and stays so when the bytes cannot be parsed, which is what the
    // next assertion looks for.
    plist_from_bin(body.constData(), static_cast<uint32_t>(body.size()), &root);
    ASSERT_NE(root, nullptr);
    char* location = nullptr;
    // libplist hands out a copy that the caller must free. If the key is missing the pointer stays
    // null, and the string comparison then fails instead of reading through it.
    plist_get_string_val(plist_dict_get_item(root, "Content-Location"), &location);
    EXPECT_STREQ(location, "https://media.example/clip.mp4?a=1&b=2");
    free(location);
    // Receivers written after iOS's requests refuse a /play without it.
    char* uuid = nullptr;
    plist_get_string_val(plist_dict_get_item(root, "uuid"), &uuid);
    EXPECT_STREQ(uuid, "5B3C2D1E-0F9A-4B8C-8D7E-6F5A4B3C2D1E");
    free(uuid);
    double fraction = 0;
    double seconds = 0;
    // Both numbers start at 0, which neither expected value is, so a missing key or a node that is
    // not a real shows up as a mismatch. 0.25 and 5.0 have exact binary forms, so comparing for
    // equality is sound.
    plist_get_real_val(plist_dict_get_item(root, "Start-Position"), &fraction);
    plist_get_real_val(plist_dict_get_item(root, "Start-Position-Seconds"), &seconds);
    EXPECT_EQ(fraction, 0.25);
    EXPECT_EQ(seconds, 5.0);
    plist_free(root);
}

TEST(AirPlayPlist, PlaybackInfoInEveryFormReceiversUse)
{
    // Binary, as most receivers answer.
    plist_t dictionary = plist_new_dict();
    // The dictionary takes over each value node put into it, so freeing the dictionary further
    // down frees them too.
    plist_dict_set_item(dictionary, "duration", plist_new_real(20.0));
    plist_dict_set_item(dictionary, "position", plist_new_real(7.5));
    plist_dict_set_item(dictionary, "rate", plist_new_real(1.0));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dictionary, &bytes, &length);
    // The QByteArray copies the encoded bytes, so the library's buffer can be released on the next
    // line. The content type is passed along because the same call reads all three forms.
    const auto binary = airplay::parsePlaybackInfo(QByteArray(bytes, length), "application/x-apple-binary-plist");
    plist_to_bin_free(bytes);
    plist_free(dictionary);
    ASSERT_TRUE(binary.has_value());
    EXPECT_EQ(binary->position, 7.5);
    EXPECT_EQ(binary->duration, 20.0);
    EXPECT_EQ(binary->rate, 1.0);

    // XML, with an integer where a real is usual.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>duration</key><real>20</real><key>position</key><integer>3</integer>
<key>rate</key><real>0</real><key>readyToPlay</key><true/></dict></plist>)";
    const auto fromXml = airplay::parsePlaybackInfo(xml, "text/x-apple-plist+xml");
    ASSERT_TRUE(fromXml.has_value());
    // The integer node 3 has to come out as the real 3.0. A reader that took real nodes alone
    // would lose the position here.
    EXPECT_EQ(fromXml->position, 3.0);
    EXPECT_EQ(fromXml->rate, 0.0);

    // text/parameters, as GET /scrub answers.
    const auto parameters = airplay::parsePlaybackInfo("duration: 20.000000\nposition: 4.250000\n", "text/parameters");
    ASSERT_TRUE(parameters.has_value());
    EXPECT_EQ(parameters->position, 4.25);
    EXPECT_EQ(parameters->duration, 20.0);

    // Input that gives no information at all: nothing, the binary magic with rubbish behind it,
    // and a well-formed list whose root is an array instead of a dictionary. Each yields no value
    // rather than one full of zeros, which could pass for a receiver standing at the start.
    EXPECT_FALSE(airplay::parsePlaybackInfo("", "application/x-apple-binary-plist").has_value());
    EXPECT_FALSE(airplay::parsePlaybackInfo("bplist00garbage", "application/x-apple-binary-plist").has_value());
    EXPECT_FALSE(airplay::parsePlaybackInfo("<plist><array/></plist>", "text/x-apple-plist+xml").has_value());
}

TEST(AirPlayDigest, AnswersTheChallenge)
{
    // RFC 2617, section 3.5.
    const auto withQop = airplay::digestAuthorization(
        R"(Digest realm="testrealm@host.com", qop="auth,auth-int", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque="5ccc069c403ebaf9f0171e9517f40e41")",
        "GET", "/dir/index.html", "Mufasa", "Circle Of Life", "0a4f113b");
    ASSERT_TRUE(withQop.has_value());
    // The challenge offers both auth and auth-int, and this response is the one for auth. The
    // client nonce passed in goes into the hash, so a fixed one is needed for a known result.
    EXPECT_TRUE(withQop->contains(R"(response="6629fae49393a05397450978507c4ef1")")) << withQop->toStdString();
    // The opaque value must go back to the server exactly as it came.
    EXPECT_TRUE(withQop->contains(R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")"));

    // AirPlay's own form: no qop; MD5(MD5(user:realm:password):nonce:MD5(method:uri)).
    const auto airPlay = airplay::digestAuthorization(R"(Digest realm="AirPlay", nonce="4c1e07a2b5d83e9f")", "POST",
                                                      "/play", "AirPlay", "open sesame", "unused");
    ASSERT_TRUE(airPlay.has_value());
    EXPECT_TRUE(airPlay->contains(R"(response="dade72021889faab65a6afb8ca3cf9d6")")) << airPlay->toStdString();
    // The challenge offered no qop, so the answer must not name one. The client nonce, passed as
    // "unused", has no part in the hash in this form.
    EXPECT_FALSE(airPlay->contains("qop="));

    // No answer can be made for another scheme or for a Digest challenge without a nonce. Both
    // give an empty result and not a header the receiver would have to refuse.
    EXPECT_FALSE(airplay::digestAuthorization(R"(Basic realm="AirPlay")", "POST", "/play", "AirPlay", "x", "y"));
    EXPECT_FALSE(airplay::digestAuthorization(R"(Digest realm="AirPlay")", "POST", "/play", "AirPlay", "x", "y"));
}

TEST(AirPlayPlist, CurrentReceiversSessionBodies)
{
    // Decodes a body so its fields can be looked at. The caller owns the tree it gets and must
    // free it; the result is null if the body was no property list.
    const auto dictionary = [](const QByteArray& body) {
        plist_t root = nullptr;
        plist_from_bin(body.constData(), static_cast<uint32_t>(body.size()), &root);
        return root;
    };
    // Copies the string out and frees the library's copy at once. A missing key reads as an empty
    // string.
    const auto text = [](plist_t root, const char* key) {
        char* value = nullptr;
        plist_get_string_val(plist_dict_get_item(root, key), &value);
        std::string copy = value != nullptr ? value : "";
        free(value);
        return copy;
    };
    const auto whole = [](plist_t root, const char* key) {
        // A value none of the checks below expects, so a missing key is told apart from a real 0.
        // The property value checked further down is 0 and would otherwise pass even if it were
        // absent.
        uint64_t value = 99;
        plist_get_uint_val(plist_dict_get_item(root, key), &value);
        return value;
    };

    plist_t play = dictionary(airplay::encodeUrlPlayRequest("https://media.example/a.mp4", 42.5, "0b8e0f43-8c44"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(text(play, "Content-Location"), "https://media.example/a.mp4");
    EXPECT_EQ(text(play, "uuid"), "0b8e0f43-8c44");
    EXPECT_EQ(text(play, "mediaType"), "file");
    EXPECT_EQ(whole(play, "streamType"), 1u);
    double seconds = 0;
    plist_get_real_val(plist_dict_get_item(play, "Start-Position-Seconds"), &seconds);
    EXPECT_EQ(seconds, 42.5);
    plist_free(play);

    airplay::SessionSetup fields;
    fields.deviceId = "02:11:22:33:44:55";
    fields.sessionUuid = "6C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F";
    fields.timingPort = 50123;
    fields.model = "Model1,1";
    plist_t setup = dictionary(airplay::encodeSessionSetup(fields));
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(text(setup, "deviceID"), "02:11:22:33:44:55");
    EXPECT_EQ(text(setup, "timingProtocol"), "NTP");
    EXPECT_EQ(whole(setup, "timingPort"), 50123u);
    EXPECT_EQ(text(setup, "model"), "Model1,1");
    plist_free(setup);

    // A value of 0 must still be written out as a number and not left out as a default.
    plist_t property = dictionary(airplay::encodePropertyValue(0));
    EXPECT_EQ(whole(property, "value"), 0u);
    plist_free(property);

    // Builds a receiver's answer to SETUP, with an event port if a node is given. The node passes
    // to the dictionary and is freed with it, so callers hand over a fresh one.
    const auto answer = [](plist_t value) {
        plist_t root = plist_new_dict();
        if (value != nullptr) {
            plist_dict_set_item(root, "eventPort", value);
        }
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &bytes, &length);
        QByteArray encoded(bytes, length);
        plist_to_bin_free(bytes);
        plist_free(root);
        return encoded;
    };
    // The result has three outcomes: a port, 0 when the answer is fine but names no port, and no
    // value when the answer is unusable.
    EXPECT_EQ(airplay::parseSessionSetupAnswer(answer(plist_new_uint(51234))), 51234);
    EXPECT_EQ(airplay::parseSessionSetupAnswer(answer(nullptr)), 0) << "no event connection offered";
    // Ports end at 65535. Cut down to 16 bits, 70000 would turn into 4464, a port that looks quite
    // real.
    EXPECT_FALSE(airplay::parseSessionSetupAnswer(answer(plist_new_uint(70000))));
    EXPECT_FALSE(airplay::parseSessionSetupAnswer("RTSP garbage"));
}

TEST(AirPlayPlist, PlaybackInfoCarriesTheReceiversError)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>error</key><dict><key>code</key><integer>-11828</integer>
<key>domain</key><string>AVFoundationErrorDomain</string></dict><key>readyToPlay</key><false/></dict></plist>)";
    const auto info = airplay::parsePlaybackInfo(xml, "text/x-apple-plist+xml");
    ASSERT_TRUE(info.has_value());
    ASSERT_TRUE(info->errorCode.has_value());
    // The code is negative, so it has to be read as a signed number.
    EXPECT_EQ(*info->errorCode, -11828);
    // An answer that reports an error need not say how long the media is. It still counts as
    // playback information, and the duration is simply absent.
    EXPECT_FALSE(info->duration.has_value());
}

TEST(AirPlayRequest, ParsesWhatAReceiverAsksOnTheEventConnection)
{
    // The head takes 54 bytes and the body 4, so the request is 58 bytes long and the cuts below
    // run from 0 to 57. The last four of them, from 54 on, have the whole head but not the whole
    // body.
    const QByteArray first = "POST /command RTSP/1.0\r\nCSeq: 7\r\nContent-Length: 4\r\n\r\nbody";
    const QByteArray second = "GET_PARAMETER rtsp://x/1 RTSP/1.0\r\nCSeq: 8\r\n\r\n";
    const QByteArray both = first + second;
    // In pieces: the first needs its whole body.
    for (qsizetype cut = 0; cut < first.size(); ++cut) {
        airplay::HttpRequest request;
        qsizetype consumed = 0;
        EXPECT_EQ(airplay::parseHttpRequest(both.left(cut), request, consumed), airplay::ParseResult::NeedMore) << cut;
    }
    airplay::HttpRequest request;
    qsizetype consumed = 0;
    ASSERT_EQ(airplay::parseHttpRequest(both, request, consumed), airplay::ParseResult::Complete);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/command");
    EXPECT_EQ(request.protocol, "RTSP/1.0");
    // Header names are matched without regard to case: the request spells it CSeq.
    EXPECT_EQ(request.header("cseq"), "7");
    EXPECT_EQ(request.body, "body");
    // Just the first request is consumed, though the second lies ready behind it. The caller must
    // step forward by this count before it parses again, as the next line does.
    EXPECT_EQ(consumed, first.size());
    // The same request object is filled a second time. Nothing of the first may remain in it,
    // which the empty body below shows.
    ASSERT_EQ(airplay::parseHttpRequest(both.mid(consumed), request, consumed), airplay::ParseResult::Complete);
    EXPECT_EQ(request.method, "GET_PARAMETER");
    EXPECT_EQ(request.header("cseq"), "8");
    EXPECT_TRUE(request.body.isEmpty());

    // A line without a target and protocol, a protocol that is neither HTTP nor RTSP, and a
    // negative length. More bytes would not mend these, so the result is Malformed and not
    // NeedMore.
    for (const QByteArray& bad : {QByteArray("HELLO\r\n\r\n"), QByteArray("POST /x SIP/2.0\r\n\r\n"),
                                 QByteArray("POST /x RTSP/1.0\r\nContent-Length: -1\r\n\r\n")}) {
        EXPECT_EQ(airplay::parseHttpRequest(bad, request, consumed), airplay::ParseResult::Malformed) << bad.toStdString();
    }
}

TEST(AirPlayDigest, ReadsChallengeParameters)
{
    // The first parameter follows the scheme's name without a comma, and stale has no quotes. Both
    // must be found like the others.
    const std::string challenge = R"(Digest realm="AirPlay", nonce="abc", stale=TRUE)";
    EXPECT_EQ(airplay::digestParameter(challenge, "nonce"), "abc");
    // The value keeps the case it was sent in, whereas the name is matched without regard to it,
    // as the lookup of Realm shows.
    EXPECT_EQ(airplay::digestParameter(challenge, "stale"), "TRUE");
    EXPECT_EQ(airplay::digestParameter(challenge, "Realm"), "AirPlay");
    EXPECT_FALSE(airplay::digestParameter(challenge, "opaque"));
}

}  // namespace
