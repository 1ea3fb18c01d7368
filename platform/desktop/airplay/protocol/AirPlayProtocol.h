#pragma once

// The parts of talking to an AirPlay receiver that are plain data: what its
// DNS-SD TXT record says, the HTTP answers it gives, the property lists it
// takes and returns, and the Digest answer to its password challenge. No I/O
// here, so that each can be tested on its own.

#include "platform/desktop/airplay/pairing/ReceiverAccess.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>


namespace desktop::airplay {

// What a receiver announces about itself.
struct Capabilities {
    std::uint64_t features = 0;
    bool supportsVideo = false;      // features bit 0: plays video from a URL
    bool requiresPassword = false;   // pw=1/true, or flags bit 0x80
    bool requiresPin = false;        // flags 0x8 or 0x200: PIN pairing, which we do not do
    // What the receiver asks for, all announced bits considered (see
    // ReceiverAccess); the three fields above keep their old meaning.
    PairingMethod pairing = PairingMethod::NoUrlPlayback;
    QString deviceId;
    QString model;
};

// TXT keys are compared case-insensitively, as DNS-SD asks; values as given.
Capabilities parseCapabilities(const std::map<std::string, std::string>& txt);

// "0xLOW" or "0xLOW,0xHIGH" (hex, with or without 0x) to one 64-bit mask; 0
// when malformed.
std::uint64_t parseFeatures(const std::string& text);

struct HttpResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    QByteArray body;

    std::string header(const std::string& lowerCaseName) const;
};

enum class ParseResult { Complete, NeedMore, Malformed };

// The most a response may take, head and body: receivers answer with small
// property lists, and one that sends more is not a receiver we can use. Past
// it the answer is Malformed, so that what a peer sends cannot make our
// buffer grow without bound.
constexpr qsizetype kMaxResponseBytes = 2 * 1024 * 1024;

// Parses one response from the start of `buffer`, tolerantly: lines may end
// in CRLF or a bare LF; chunked bodies are joined. Without Content-Length or
// chunking, the answer ends with its head, as RTSP has it and as receivers
// answer on the AirPlay port whatever the status line says (a bare "200 OK"
// with a Server header, the connection kept); only an answer that says the
// connection closes after it (Connection: close, or HTTP/1.0 without
// keep-alive) has a body that runs to the end of the connection
// (`connectionClosed`). On Complete, `consumed` is the length used. Answers
// larger than kMaxResponseBytes are Malformed.
ParseResult parseHttpResponse(const QByteArray& buffer, bool connectionClosed, bool headRequest,
                              HttpResponse& response, qsizetype& consumed);

// The body of POST /play on the legacy path, a binary property list: the
// address, the start as a fraction and in seconds, and the playback's UUID
// (receivers written after iOS's requests refuse a /play without one).
QByteArray encodePlayRequest(const QString& contentLocation, double startFraction, double startSeconds,
                             const QString& uuid);

// The fields of POST /play that current receivers take on the encrypted
// connection, as a binary property list: the address, the start in seconds,
// the session's UUID, streamType 1, mediaType "file", rate 1 and volume 1.
QByteArray encodeUrlPlayRequest(const QString& contentLocation, double startSeconds, const QString& uuid);

// The body of the RTSP SETUP that opens a session on a current receiver.
struct SessionSetup {
    QString deviceId;        // ours, in the form of a MAC address
    QString sessionUuid;     // upper case
    quint16 timingPort = 0;  // our NTP-style responder
    QString name;
    QString model;
    QString osName;
    QString osVersion;
    QString sourceVersion;
};
QByteArray encodeSessionSetup(const SessionSetup& setup);
// The event port in SETUP's answer; 0 when it names none, nothing when the
// body is no property list with a dictionary.
std::optional<quint16> parseSessionSetupAnswer(const QByteArray& body);

// {"value": value}, the body of PUT /setProperty?...
QByteArray encodePropertyValue(std::uint64_t value);

// What the receiver says went wrong with the media (an "error" dictionary).
struct PlaybackError {
    std::int64_t code = 0;
    std::string domain;
};

// What GET /playback-info (a binary or XML property list) or GET /scrub
// (text/parameters) says. A duration means the media is loaded and playing
// (or paused); an error means the receiver gave up on it.
struct PlaybackInfo {
    std::optional<double> position;
    std::optional<double> duration;
    std::optional<double> rate;
    bool readyToPlay = true;
    std::optional<PlaybackError> error;
};
std::optional<PlaybackInfo> parsePlaybackInfo(const QByteArray& body, const std::string& contentType);

// One request as a receiver sends it to us (on the event connection): the
// request line, headers (names in lower case) and a body of Content-Length
// bytes (none without one).
struct HttpRequest {
    std::string method;
    std::string target;
    std::string protocol;
    std::map<std::string, std::string> headers;
    QByteArray body;

    std::string header(const std::string& lowerCaseName) const;
};
// Parses one request from the start of `buffer`. On Complete, `consumed` is
// the length used. Heads over 64 KiB and bodies over 1 MiB are Malformed.
ParseResult parseHttpRequest(const QByteArray& buffer, HttpRequest& request, qsizetype& consumed);

// A parameter of a "WWW-Authenticate: Digest ..." challenge (realm, nonce,
// stale, ...), quoted or not; nothing when absent.
std::optional<std::string> digestParameter(const std::string& challenge, const std::string& name);

// The Authorization header that answers a "WWW-Authenticate: Digest ..."
// challenge (RFC 2617, MD5; qop "auth" when the challenge offers it).
std::optional<QByteArray> digestAuthorization(const std::string& challenge, const QByteArray& method,
                                              const QByteArray& uri, const QByteArray& user,
                                              const QByteArray& password, const QByteArray& clientNonce);

}  // namespace desktop::airplay
