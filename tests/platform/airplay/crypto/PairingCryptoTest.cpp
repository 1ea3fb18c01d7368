// Known answers for every primitive the pairing uses, from the documents
// that define them, and the checks that make a forgery fail.
#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/crypto/Ed25519Key.h"
#include "platform/desktop/airplay/crypto/X25519Key.h"

#include <gtest/gtest.h>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::Bytes;
using airplay::fromHex;
using airplay::toHex;

// Strips spaces and newlines, then decodes what is left. An odd number of digits or a character
// that is not hex records a failure with the offending text and gives empty bytes, so the calling
// test goes on and fails again where it compares.
Bytes hex(std::string_view text)
{
    std::string digits;
    for (const char character : text) {
        if (character != ' ' && character != '\n') {
            digits.push_back(character);
        }
    }
    std::optional<Bytes> bytes = fromHex(digits);
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns Bytes.
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes.value_or(Bytes{});
}

// Consecutive byte values with both ends included: sequence(0x00, 0x0c) gives 13 bytes,
// sequence(0x80, 0x9f) gives 32.
Bytes sequence(std::uint8_t first, std::uint8_t last)
{
    Bytes bytes;
    // The counter must be wider than a byte. With last = 0xff, as in sequence(0xb0, 0xff), a
    // std::uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int value = first; value <= last; ++value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

TEST(PairingCrypto, Sha512OfAbc)
{
    // The message goes in as two pieces, "a" and "bc", and must give the digest of "abc": the
    // pieces are hashed as one stream, with no separator or length between them.
    const auto digest = sha512({airplay::asBytes("a"), airplay::asBytes("bc")});
    ASSERT_TRUE(digest);
    EXPECT_EQ(toHex(*digest),
              "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
              "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

// kullo.net's HKDF-SHA-512 vectors A and B.
TEST(PairingCrypto, HkdfSha512Vectors)
{
    struct {
        Bytes key, salt, info;
        std::string expected;
    } const cases[] = {
        {Bytes(22, 0x0b), sequence(0x00, 0x0c), sequence(0xf0, 0xf9),
         "832390086cda71fb47625bb5ceb168e4c8e26a1a16ed34d9fc7fe92c1481579338da362cb8d9f925d7cb"},
        {sequence(0x00, 0x4f), sequence(0x60, 0xaf), sequence(0xb0, 0xff),
         "ce6c97192805b346e6161e821ed165673b84f400a2b514b2fe23d84cd189ddf1b695b48cbd1c8388441137b3ce28f16aa64b"
         "a33ba466b24df6cfcb021ecff235f6a2056ce3af1de44d572097a8505d9e7a93"},
    };
    for (const auto& testCase : cases) {
        // The length asked for comes from the expected text, two hex digits to a byte: 84 digits
        // ask for 42 bytes and 164 digits for 82. The second is longer than one 64-byte SHA-512
        // output, so it also covers the step where HKDF chains a second block.
        const auto output = hkdfSha512(testCase.key, testCase.salt, testCase.info, testCase.expected.size() / 2);
        ASSERT_TRUE(output);
        EXPECT_EQ(toHex(output->view()), testCase.expected);
    }
}

// RFC 8439, 2.8.2.
TEST(PairingCrypto, ChaCha20Poly1305SealsAndRejectsTampering)
{
    const Bytes key = sequence(0x80, 0x9f);
    const Bytes nonce = hex("070000004041424344454647");
    const Bytes aad = hex("50515253c0c1c2c3c4c5c6c7");
    const std::string plaintext = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                                  "the future, sunscreen would be it.";
    // Ciphertext and tag in one buffer: 114 bytes, as long as the plaintext, then the 16-byte tag
    // on the last line. Seal must produce this layout and open must accept it.
    const Bytes expected = hex(
        "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
        "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
        "3ff4def08e4b7a9de576d26586cec64b6116"
        "1ae10b594f09e26a7e902ecbd0600691");
    const auto sealed = chacha20Poly1305Seal(key, nonce, aad, airplay::asBytes(plaintext));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(toHex(*sealed), toHex(expected));

    const auto opened = chacha20Poly1305Open(key, nonce, aad, expected);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->view().begin(), opened->view().end()), plaintext);

    // One flipped bit anywhere (ciphertext, tag, AAD, nonce) fails the tag.
    for (const std::size_t at : {std::size_t{0}, expected.size() - 1}) {
        // Index 0 hits the ciphertext and index 129, the last of 130 bytes, hits the tag. A fresh
        // copy for each round keeps the damage to a single bit.
        Bytes tampered = expected;
        tampered[at] ^= 1;
        EXPECT_FALSE(chacha20Poly1305Open(key, nonce, aad, tampered)) << at;
    }
    Bytes otherAad = aad;
    otherAad[0] ^= 1;
    EXPECT_FALSE(chacha20Poly1305Open(key, nonce, otherAad, expected));
    Bytes otherNonce = nonce;
    otherNonce[11] ^= 1;
    EXPECT_FALSE(chacha20Poly1305Open(key, otherNonce, aad, expected));
    EXPECT_FALSE(chacha20Poly1305Open(key, nonce, aad, Bytes(15)));  // shorter than a tag
    // A key of 31 bytes is refused, not padded to the 32 that the cipher needs.
    EXPECT_FALSE(chacha20Poly1305Seal(Bytes(31), nonce, aad, {}));  // wrong key length
}

// RFC 8032, 7.1, tests 1 and 2.
TEST(PairingCrypto, Ed25519Vectors)
{
    struct {
        std::string secret, publicKey, message, signature;
    } const cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595b"
         "be24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb430"
         "2aeeb00d291612bb0c00"},
    };
    for (const auto& testCase : cases) {
        // The 32-byte secret is all that is passed in; the public key compared below has to be
        // derived from it.
        const auto key = airplay::Ed25519Key::fromPrivateKey(hex(testCase.secret));
        ASSERT_TRUE(key);
        EXPECT_EQ(toHex(key->publicKey()), testCase.publicKey);
        const auto signature = key->sign(hex(testCase.message));
        ASSERT_TRUE(signature);
        // Ed25519 signatures are deterministic: the same key and message always give the same 64
        // bytes. That is why a signature can be compared with a fixed value at all.
        EXPECT_EQ(toHex(*signature), testCase.signature);

        // A key made from the public half alone can verify but not sign: sign() gives no result
        // instead of a signature that nobody could verify.
        const auto verifier = airplay::Ed25519Key::fromPublicKey(hex(testCase.publicKey));
        ASSERT_TRUE(verifier);
        EXPECT_FALSE(verifier->hasPrivateKey());
        EXPECT_FALSE(verifier->sign(hex(testCase.message)));
        EXPECT_TRUE(verifier->verify(hex(testCase.message), *signature));
        Bytes forged = *signature;
        forged[0] ^= 1;
        EXPECT_FALSE(verifier->verify(hex(testCase.message), forged));
        EXPECT_FALSE(verifier->verify(airplay::asBytes("other"), *signature));
        // A signature cut to 63 bytes has to be turned down as a plain false, like a forged one.
        EXPECT_FALSE(verifier->verify(hex(testCase.message), Bytes(signature->begin(), signature->end() - 1)));

        const auto exported = key->privateKey();
        ASSERT_TRUE(exported);
        // What comes out is the same 32-byte secret that went in, not the expanded form used
        // inside the signature, so an exported key can be loaded again with fromPrivateKey.
        EXPECT_EQ(toHex(exported->view()), testCase.secret);
    }
    // Both halves are exactly 32 bytes long; one byte short or one byte over gives no key.
    EXPECT_FALSE(airplay::Ed25519Key::fromPrivateKey(Bytes(31)));
    EXPECT_FALSE(airplay::Ed25519Key::fromPublicKey(Bytes(33)));
    const auto first = airplay::Ed25519Key::generate();
    const auto second = airplay::Ed25519Key::generate();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->publicKey(), second->publicKey());
}

// RFC 7748, 5.2 (the scalar multiplications) and 6.1 (the exchange).
TEST(PairingCrypto, X25519Vectors)
{
    // These inputs are deliberately raw. X25519 itself clears the low three bits of a scalar, so
    // the first one's leading 0xa5 counts as 0xa0, and it ignores the top bit of a point's last
    // byte, so the second point's final 0x93 is read as 0x13. An implementation that skips either
    // step gives another result.
    struct {
        std::string scalar, point, result;
    } const multiplications[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const auto& testCase : multiplications) {
        const auto key = airplay::X25519Key::fromPrivateKey(hex(testCase.scalar));
        ASSERT_TRUE(key);
        const auto shared = key->derive(hex(testCase.point));
        ASSERT_TRUE(shared);
        EXPECT_EQ(toHex(shared->view()), testCase.result);
    }

    const auto alice = airplay::X25519Key::fromPrivateKey(
        hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const auto bob = airplay::X25519Key::fromPrivateKey(
        hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    ASSERT_TRUE(alice && bob);
    EXPECT_EQ(toHex(alice->publicKey()), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(toHex(bob->publicKey()), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    // Each side combines its own private key with the other's public key. Both must reach the
    // published secret, which the pairing relies on to key both ends alike.
    const auto fromAlice = alice->derive(bob->publicKey());
    const auto fromBob = bob->derive(alice->publicKey());
    ASSERT_TRUE(fromAlice && fromBob);
    EXPECT_EQ(toHex(fromAlice->view()), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(toHex(fromBob->view()), toHex(fromAlice->view()));

    // A small-order point gives the all-zero secret, which is refused.
    EXPECT_FALSE(alice->derive(Bytes(32, 0)));
    // The length is wrong here, 31 bytes where a point has 32, so this refusal does not depend on
    // the value of the bytes.
    EXPECT_FALSE(alice->derive(Bytes(31, 9)));
}

TEST(PairingCrypto, RandomBytesDiffer)
{
    const auto first = randomBytes(32);
    const auto second = randomBytes(32);
    ASSERT_TRUE(first && second);
    // Two independent 32-byte values match by chance once in 2^256, so an equal pair means that
    // the generator repeats itself.
    EXPECT_NE(toHex(first->view()), toHex(second->view()));
}

TEST(PairingCrypto, HexRoundTripAndRejects)
{
    // Digits of either case are read, but output is lower case. The comparisons in these tests
    // rely on that, since their expected strings are written in lower case.
    EXPECT_EQ(toHex(hex("00Ff7a")), "00ff7a");
    // Three digits leave half a byte over, and 'z' is no hex digit. Both give no value, not a
    // partly decoded one.
    EXPECT_FALSE(fromHex("abc"));
    EXPECT_FALSE(fromHex("zz"));
}

}  // namespace
