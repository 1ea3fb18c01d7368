// The encrypted AirPlay connection as a hostile receiver could feed it: the
// input is split into pieces (the first byte picks the piece length) and fed
// to a frame reader, which must never read past what it was given and, once
// broken, stay broken. Every tenth input is instead made of real frames
// sealed by the writer with the input as plaintext, split the same way: the
// reader must give the plaintext back exactly. Two more tenths go to the
// pairing state machines' handling of answers.
#include "platform/desktop/airplay/pairing/HapCredentials.h"
#include "platform/desktop/airplay/channel/HapFrameReader.h"
#include "platform/desktop/airplay/channel/HapFrameWriter.h"
#include "platform/desktop/airplay/pairing/HapPairSetup.h"
#include "platform/desktop/airplay/pairing/HapPairVerify.h"
#include "platform/desktop/airplay/pairing/LegacyPairVerify.h"

#include <cstddef>
#include <cstdint>

using namespace desktop;
using namespace desktop::airplay;

namespace {

const std::uint8_t key[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

airplay::Bytes feedInPieces(airplay::HapFrameReader& reader, airplay::ByteView stream, std::size_t piece,
                            bool& failed)
{
    airplay::Bytes plaintext;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const std::size_t length = std::min(piece, stream.size() - at);
        auto result = reader.feed(stream.subspan(at, length));
        if (const auto* bytes = std::get_if<airplay::Bytes>(&result)) {
            if (failed) {
                __builtin_trap();  // a broken reader came back to life
            }
            plaintext.insert(plaintext.end(), bytes->begin(), bytes->end());
        } else {
            failed = true;
        }
        if (reader.pending() > 2 + airplay::HapFrameWriter::largestPlaintext + 16) {
            __builtin_trap();
        }
    }
    return plaintext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length)
{
    if (length == 0) {
        return 0;
    }
    const std::size_t piece = 1 + bytes[0] % 64 * 17;
    const airplay::ByteView input(bytes + 1, length - 1);
    const std::uint8_t selector = bytes[0];

    auto reader = airplay::HapFrameReader::create(key);
    if (!reader) {
        __builtin_trap();
    }
    bool failed = false;
    if (selector % 10 == 0) {
        auto writer = airplay::HapFrameWriter::create(key);
        const std::optional<airplay::Bytes> frames = writer->seal(input);
        if (!frames) {
            __builtin_trap();
        }
        if (feedInPieces(*reader, *frames, piece, failed) != airplay::Bytes(input.begin(), input.end()) || failed ||
            reader->pending() != 0) {
            __builtin_trap();
        }
        return 0;
    }
    if (selector % 10 == 1) {
        // A fixed, precomputed client state is too costly per input (SRP); the
        // state machines' first step is what an answer reaches before any
        // cryptography, and the credentials parser is reachable from disk.
        auto setup = airplay::HapPairSetup::createTransient();
        if (setup) {
            (void)setup->next(input);
            (void)setup->next(input);
        }
        (void)airplay::HapCredentials::parse(
            std::string_view(reinterpret_cast<const char*>(input.data()), input.size()));
        return 0;
    }
    if (selector % 10 == 2) {
        // Pair-verify's answers reach X25519, HKDF and the AEAD before any
        // signature: all cheap enough per input.
        static const std::uint8_t seed[32] = {9};
        auto ourKey = airplay::Ed25519Key::fromPrivateKey(seed);
        auto credentials = airplay::HapCredentials::create(airplay::asBytes("receiver"), key, std::move(*ourKey),
                                                           airplay::asBytes("controller"));
        auto verify = credentials ? airplay::HapPairVerify::create(*credentials) : std::nullopt;
        if (verify) {
            (void)verify->next(input);
            (void)verify->next(input);
        }
        auto legacy = airplay::LegacyCredentials::create(seed, airplay::ByteView(seed, 8));
        auto legacyVerify = legacy ? airplay::LegacyPairVerify::create(*legacy) : std::nullopt;
        if (legacyVerify) {
            (void)legacyVerify->next(input);
        }
        return 0;
    }
    (void)feedInPieces(*reader, input, piece, failed);
    return 0;
}
