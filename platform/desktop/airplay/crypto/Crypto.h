#pragma once

// The symmetric primitives the pairing and the encrypted channel need, on
// OpenSSL 3's EVP interface. One library serves them all, and the curve keys
// too (Ed25519Key, X25519Key) and SRP's big numbers (BIGNUM): libcrypto is on
// every Debian machine, maintained and constant-time where it matters, the
// program links it anyway (the engine's proxy compares its credential with
// it), and a second library (libsodium, say) would add a dependency without
// adding a primitive we lack. OpenSSL's own SRP helpers are not used: they
// are fixed to SHA-1 and deprecated.
//
// Every function is thread-safe, and all but randomBytes() are pure. None
// throws or prints; a failure is an empty optional (or false), and the
// caller treats it as fatal for the exchange at hand.

#include "platform/desktop/airplay/crypto/Bytes.h"
#include "platform/desktop/airplay/crypto/SecretBytes.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>

namespace desktop::airplay {

inline constexpr std::size_t sha512Length = 64;
inline constexpr std::size_t sha1Length = 20;
inline constexpr std::size_t chachaKeyLength = 32;
inline constexpr std::size_t chachaNonceLength = 12;
inline constexpr std::size_t aeadTagLength = 16;

// From the operating system's generator through OpenSSL's private DRBG.
[[nodiscard]] std::optional<SecretBytes> randomBytes(std::size_t length);

// The hash of the parts one after the other.
[[nodiscard]] std::optional<Bytes> sha512(std::initializer_list<ByteView> parts);
[[nodiscard]] std::optional<Bytes> sha1(std::initializer_list<ByteView> parts);

// RFC 5869 with SHA-512.
[[nodiscard]] std::optional<SecretBytes> hkdfSha512(ByteView key, ByteView salt, ByteView info, std::size_t length);

// RFC 8439: ciphertext followed by the 16-byte tag.
[[nodiscard]] std::optional<Bytes> chacha20Poly1305Seal(ByteView key, ByteView nonce, ByteView aad,
                                                        ByteView plaintext);
// The plaintext, or nothing when the tag does not match (or on any misuse).
[[nodiscard]] std::optional<SecretBytes> chacha20Poly1305Open(ByteView key, ByteView nonce, ByteView aad,
                                                              ByteView ciphertextAndTag);
// The nonce the pairing messages use: 4 zero bytes, then 8 bytes of label
// ("PS-Msg05", "PV-Msg02", ...).
std::array<std::uint8_t, chachaNonceLength> labelNonce(const char (&label)[9]);

// AES-128-GCM with a 16-byte IV (legacy pairing): ciphertext, then the tag.
[[nodiscard]] std::optional<Bytes> aes128GcmSeal(ByteView key, ByteView iv, ByteView plaintext);
// AES-128-CTR over `skipped` bytes of keystream first, then `data`
// (legacy pair-verify encrypts after a stretch it throws away).
[[nodiscard]] std::optional<Bytes> aes128Ctr(ByteView key, ByteView iv, std::size_t skipped, ByteView data);

// Compares in time that depends only on the lengths.
[[nodiscard]] bool constantTimeEqual(ByteView first, ByteView second);

}  // namespace desktop::airplay
