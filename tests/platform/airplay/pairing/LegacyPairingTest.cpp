// Legacy PIN pairing and verify against a receiver side written here on
// OpenSSL directly (BIGNUM, EVP), with the arithmetic older receivers'
// known working client uses: every number in the proofs stripped of leading
// zero bytes, K = H(S ‖ 0000) ‖ H(S ‖ 0001).
#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/crypto/Ed25519Key.h"
#include "platform/desktop/airplay/pairing/LegacyPairSetup.h"
#include "platform/desktop/airplay/pairing/LegacyPairVerify.h"
#include "platform/desktop/airplay/crypto/X25519Key.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <plist/plist.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace desktop;
using namespace desktop::airplay;

namespace {

using airplay::Bytes;
using airplay::ByteView;

// The digests, which cannot fail for these inputs.
Bytes sha1Of(std::initializer_list<ByteView> parts)
{
    return airplay::sha1(parts).value();
}

Bytes sha512Of(std::initializer_list<ByteView> parts)
{
    return airplay::sha512(parts).value();
}

// Returns a view into the caller's bytes, so the storage must outlive the result. An all-zero
// input gives an empty view. Temporaries passed in below live until the enclosing hash call has
// finished.
ByteView strip(ByteView bytes)
{
    while (!bytes.empty() && bytes.front() == 0) {
        bytes = bytes.subspan(1);
    }
    return bytes;
}

// Owns one BIGNUM and frees it on destruction. Copying is deleted because two owners of the same
// pointer would free it twice. The byte constructor reads big-endian input, and a default one
// starts at zero.
struct Bn {
    BIGNUM* value = BN_new();
    Bn() = default;
    explicit Bn(ByteView bytes) : value(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr)) {}
    Bn(const Bn&) = delete;
    ~Bn() { BN_free(value); }
    // A width of 0 gives the shortest big-endian form, which has no leading zeros. Any other width
    // pads on the left and must be at least the number's own size. For the value 2, bytes() is the
    // single byte 02, while bytes(256) is 255 zero bytes followed by 02. The proofs below depend
    // on which form is hashed.
    Bytes bytes(std::size_t width = 0) const
    {
        Bytes out(width != 0 ? width : static_cast<std::size_t>(BN_num_bytes(value)));
        BN_bn2binpad(value, out.data(), static_cast<int>(out.size()));
        return out;
    }
};

// Flattens the request into a map from key to raw bytes. A key that is missing or has another node
// type is left out, and setup() relies on this because it tells the steps apart by which keys are
// present.
std::map<std::string, Bytes> dataMembers(ByteView body)
{
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(body.data()), static_cast<std::uint32_t>(body.size()), &root);
    std::map<std::string, Bytes> members;
    for (const char* key : {"pk", "proof", "epk", "authTag", "salt"}) {
        plist_t node = plist_dict_get_item(root, key);
        if (node != nullptr && plist_get_node_type(node) == PLIST_DATA) {
            char* data = nullptr;
            std::uint64_t length = 0;
            // libplist hands back an allocated copy, so it has to be freed here once its bytes are
            // in the map.
            plist_get_data_val(node, &data, &length);
            members[key] = Bytes(data, data + length);
            free(data);
        }
    }
    // Strings are kept as bytes without a terminator, so the user name can go straight into the
    // hashes.
    for (const char* key : {"method", "user"}) {
        plist_t node = plist_dict_get_item(root, key);
        if (node != nullptr && plist_get_node_type(node) == PLIST_STRING) {
            char* text = nullptr;
            plist_get_string_val(node, &text);
            members[key] = Bytes(text, text + strlen(text));
            free(text);
        }
    }
    plist_free(root);
    return members;
}

// Writes every value as a data node in a binary plist. The dictionary takes ownership of the
// nodes, so freeing the root releases them too.
Bytes plistWith(const std::map<std::string, Bytes>& members)
{
    plist_t root = plist_new_dict();
    for (const auto& [key, value] : members) {
        plist_dict_set_item(root, key.c_str(), plist_new_data(reinterpret_cast<const char*>(value.data()), value.size()));
    }
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    Bytes bytes(data, data + length);
    plist_to_bin_free(data);
    plist_free(root);
    return bytes;
}

// Plays the receiver's half of both exchanges and keeps its state between calls. setup() must see
// its three requests in order, since each uses values left by the one before, and verify() then
// compares the signing key with the one setup() decrypted. Failed checks are only recorded in
// flags, never reported in the replies, so a test can look at both sides separately.
class LegacyTestReceiver {
public:
    explicit LegacyTestReceiver(std::string pin, bool wrongProof = false) : pin_(std::move(pin)), wrongProof_(wrongProof)
    {
        // The modulus has 512 hex digits, which is 256 bytes, the same as the padding width used
        // in setup(). BN_hex2bn fills the BIGNUM that n_ already owns.
        BN_hex2bn(&n_.value,
                  "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E0757767A13D"
                  "D52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE82918A9962F0B93B8"
                  "55F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481"
                  "F1D2B9078717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6"
                  "AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DBFBB694B5C803D89F7AE435DE236D525F5475"
                  "9B65E372FCD68EF20FA7111F9E4AFF73");
        BN_set_word(g_.value, 2);
    }

    // POST /pair-setup-pin, in turn.
    Bytes setup(ByteView body)
    {
        // The step is chosen by content: "method" opens the exchange, "proof" carries the client's
        // public key and M1, and anything else is taken as the encrypted key.
        auto members = dataMembers(body);
        BN_CTX* context = BN_CTX_new();
        const std::size_t width = 256;
        if (members.count("method") != 0) {
            user_ = members["user"];
            // The leading zero byte matters: 16 bytes are sent but only 15 are hashed after
            // stripping. A client that hashed the salt as received would get a different x and a
            // different M1.
            salt_ = {0x00, 0x9c, 0x11, 0x42, 0x73, 0x05, 0x66, 0x17, 0x28, 0x39, 0x4a, 0x5b, 0x6c, 0x7d, 0x8e, 0x9f};
            // x = H(salt ‖ H(user ":" PIN)), and the verifier is v = g^x mod N. The PIN enters the
            // exchange only here, so a different PIN changes everything derived from v.
            const Bytes x = sha1Of({strip(salt_), sha1Of({user_, airplay::asBytes(":"), airplay::asBytes(pin_)})});
            Bn xn(x);
            BN_mod_exp(v_.value, g_.value, xn.value, n_.value, context);
            // Here g is padded to the full 256 bytes, unlike in the M1 hash below, where it is the
            // single byte 02.
            Bn k(sha1Of({n_.bytes(), g_.bytes(width)}));
            // The private exponent is a fixed 20-byte digest, so the receiver's side does not vary
            // by itself between runs. Passing b_.value as the target reuses the existing BIGNUM.
            b_.value = BN_bin2bn(sha1Of({airplay::asBytes("b")}).data(), 20, b_.value);
            Bn gb, kv;
            BN_mod_exp(gb.value, g_.value, b_.value, n_.value, context);
            BN_mod_mul(kv.value, k.value, v_.value, n_.value, context);
            // The public key is B = (k·v + g^b) mod N. It is kept because u and M1 in the next
            // request are computed over it.
            BN_mod_add(publicKey_.value, gb.value, kv.value, n_.value, context);
            BN_CTX_free(context);
            return plistWith({{"pk", publicKey_.bytes()}, {"salt", salt_}});
        }
        if (members.count("proof") != 0) {
            const Bytes a = members["pk"];
            Bn an(a);
            // u hashes both public keys padded to 256 bytes, whereas M1 below uses them without
            // leading zeros.
            const Bytes u = sha1Of({Bn(a).bytes(width), publicKey_.bytes(width)});
            Bn un(u), s;
            // The three steps build S = (A · v^u)^b mod N in place. The client reaches the same S
            // from its own secret only if both sides used the same PIN.
            BN_mod_exp(s.value, v_.value, un.value, n_.value, context);
            BN_mod_mul(s.value, an.value, s.value, n_.value, context);
            BN_mod_exp(s.value, s.value, b_.value, n_.value, context);
            const Bytes sBytes = s.bytes();
            const std::uint8_t zero[] = {0, 0, 0, 0};
            const std::uint8_t one[] = {0, 0, 0, 1};
            // Two 20-byte SHA-1 digests make a 40-byte session key, which is hashed whole and
            // never stripped.
            sessionKey_ = airplay::concatenate({sha1Of({sBytes, zero}), sha1Of({sBytes, one})});
            Bytes xored = sha1Of({n_.bytes()});
            const Bytes hashG = sha1Of({g_.bytes()});
            for (std::size_t at = 0; at < xored.size(); ++at) {
                xored[at] ^= hashG[at];
            }
            // The stripping also applies to the digests H(N) xor H(g) and H(user), so one that
            // happens to start with 00 enters the hash one byte shorter. publicKey_.bytes() is
            // already in its shortest form.
            const Bytes m1 = sha1Of({strip(xored), strip(sha1Of({user_})), strip(salt_), strip(a), publicKey_.bytes(), sessionKey_});
            proofAccepted_ = m1 == members["proof"];
            // M2 is built from the receiver's own m1, not from the proof that arrived, and is sent
            // even when the two differ. A client with the wrong PIN therefore notices through an
            // M2 that does not match.
            Bytes m2 = sha1Of({strip(a), m1, sessionKey_});
            if (wrongProof_) {
                // Flipping one bit spoils M2 alone, so everything before it still agrees.
                m2[0] ^= 1;
            }
            BN_CTX_free(context);
            return plistWith({{"proof", m2}});
        }
        // epk and authTag: our Ed25519 key under AES-128-GCM.
        BN_CTX_free(context);
        Bytes key = sha512Of({airplay::asBytes("Pair-Setup-AES-Key"), sessionKey_});
        // SHA-512 yields 64 bytes, of which AES-128 takes the first 16. The IV is cut the same
        // way.
        key.resize(16);
        Bytes iv = sha512Of({airplay::asBytes("Pair-Setup-AES-IV"), sessionKey_});
        iv.resize(16);
        // Only the last byte is incremented, and it wraps without a carry: 0xFF becomes 0x00 and
        // byte 14 stays as it was.
        iv[15] = static_cast<std::uint8_t>(iv[15] + 1);
        EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(cipher, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
        // GCM expects a 12-byte IV by default, so the length has to be set after choosing the
        // cipher and before handing over the IV.
        EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_IVLEN, 16, nullptr);
        EVP_DecryptInit_ex(cipher, nullptr, nullptr, key.data(), iv.data());
        const Bytes epk = members["epk"];
        Bytes tag = members["authTag"];
        controllerKey_.assign(epk.size(), 0);
        int length = 0;
        EVP_DecryptUpdate(cipher, controllerKey_.data(), &length, epk.data(), static_cast<int>(epk.size()));
        // The tag must be in place before the final call, which returns 1 only if it matches. The
        // plaintext is already in controllerKey_ by then, so keyAccepted_ is what says whether it
        // is authentic.
        EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
        keyAccepted_ = EVP_DecryptFinal_ex(cipher, controllerKey_.data() + length, &length) == 1;
        EVP_CIPHER_CTX_free(cipher);
        return {};
    }

    // POST /pair-verify, in turn.
    Bytes verify(ByteView body)
    {
        // The first message is 68 bytes: a 4-byte header starting with 1, the client's X25519 key
        // at 4 to 35 and its Ed25519 key at 36 to 67. Anything else is handled as the signature
        // message.
        if (body.size() == 4 + 32 + 32 && body[0] == 1) {
            peerExchange_.assign(body.begin() + 4, body.begin() + 36);
            peerSigning_.assign(body.begin() + 36, body.end());
            exchange_.emplace(airplay::X25519Key::generate().value());
            const airplay::SecretBytes shared = exchange_->derive(peerExchange_).value();
            shared_.assign(shared.view().begin(), shared.view().end());
            // The 32 bytes of 0xAB are filler after the public key. Their length matters, because
            // the second message is decrypted from 32 bytes into the keystream.
            return airplay::concatenate({exchange_->publicKey(), Bytes(32, 0xAB)});
        }
        Bytes key = sha512Of({airplay::asBytes("Pair-Verify-AES-Key"), shared_});
        Bytes iv = sha512Of({airplay::asBytes("Pair-Verify-AES-IV"), shared_});
        key.resize(16);
        iv.resize(16);
        EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(cipher, EVP_aes_128_ctr(), nullptr, key.data(), iv.data());
        Bytes skipped(32), signature(body.size() - 4);
        int length = 0;
        // Running 32 bytes through the cipher moves the CTR keystream on by two 16-byte blocks, so
        // the signature is decrypted from the third. Without this the signature would come out as
        // noise.
        EVP_DecryptUpdate(cipher, skipped.data(), &length, Bytes(32).data(), 32);
        EVP_DecryptUpdate(cipher, signature.data(), &length, body.data() + 4, static_cast<int>(body.size() - 4));
        EVP_CIPHER_CTX_free(cipher);
        const auto signer = airplay::Ed25519Key::fromPublicKey(peerSigning_).value();
        // CTR mode has no tag, so a wrong key or keystream position shows up only as a failed
        // signature. The signed message is the client's exchange key followed by the receiver's,
        // in that order.
        verified_ = body[0] == 0 && peerSigning_ == controllerKey_ &&
                    signer.verify(airplay::concatenate({peerExchange_, exchange_->publicKey()}), signature);
        return {};
    }

    bool proofAccepted() const { return proofAccepted_; }
    bool keyAccepted() const { return keyAccepted_; }
    bool verified() const { return verified_; }
    const Bytes& user() const { return user_; }

private:
    std::string pin_;
    bool wrongProof_;
    Bn n_, g_, v_, b_, publicKey_;
    Bytes salt_, user_, sessionKey_, controllerKey_, peerExchange_, peerSigning_, shared_;
    std::optional<airplay::X25519Key> exchange_;
    bool proofAccepted_ = false;
    bool keyAccepted_ = false;
    bool verified_ = false;
};

// Passes each request to the answer function and feeds the reply back until the machine returns
// something other than another request. The receiver above has three setup steps and two verify
// steps, so a limit of six leaves room while still stopping an endless exchange.
template <typename Machine>
typename Machine::Step run(Machine& machine, const std::function<Bytes(ByteView)>& answer)
{
    airplay::PairingRequest request = machine.firstRequest();
    for (int count = 0; count < 6; ++count) {
        EXPECT_EQ(request.path, std::string(Machine::path));
        auto step = machine.next(answer(request.body));
        if (auto* next = std::get_if<airplay::PairingRequest>(&step)) {
            request = *next;
            continue;
        }
        return step;
    }
    ADD_FAILURE() << "the exchange did not end";
    // ADD_FAILURE does not leave the function, so a valid Step still has to be returned.
    return airplay::PairingFailure{};
}

// One receiver serves both halves, because verify() accepts only the signing key that setup()
// stored.
TEST(LegacyPairing, SetupThenVerify)
{
    LegacyTestReceiver receiver("0427");
    auto setup = airplay::LegacyPairSetup::create("0427");
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->firstRequest().contentType, "application/x-apple-binary-plist");
    auto step = run(*setup, [&](ByteView body) { return receiver.setup(body); });
    auto* done = std::get_if<airplay::LegacyPairSetup::Done>(&step);
    ASSERT_TRUE(done);
    EXPECT_TRUE(receiver.proofAccepted());
    EXPECT_TRUE(receiver.keyAccepted());
    EXPECT_EQ(std::string(receiver.user().begin(), receiver.user().end()), done->credentials.userName());
    EXPECT_EQ(done->credentials.userName().size(), 16u);

    // The credentials go through their text form before verifying, so the second half also shows
    // that the keys survive being saved and read back.
    const airplay::SecretBytes stored = done->credentials.serialize();
    auto restored = airplay::LegacyCredentials::parse(
        std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
    ASSERT_TRUE(restored);
    // A body that is too short and a string with another prefix must both be refused.
    EXPECT_FALSE(airplay::LegacyCredentials::parse("legacy1:00"));
    EXPECT_FALSE(airplay::LegacyCredentials::parse("hap1:" + std::string(80, '0')));

    auto verify = airplay::LegacyPairVerify::create(*restored);
    ASSERT_TRUE(verify);
    auto verified = run(*verify, [&](ByteView body) { return receiver.verify(body); });
    EXPECT_TRUE(std::holds_alternative<airplay::LegacyPairVerify::Done>(verified));
    // The receiver's last reply is empty whether or not the signature holds, so Done alone would
    // not show that it was accepted.
    EXPECT_TRUE(receiver.verified());
}

TEST(LegacyPairing, WrongPinOrProofFails)
{
    {
        // The receiver refuses our proof (it would answer 470): we see its
        // M2 fail, and the status maps to Authentication.
        LegacyTestReceiver receiver("1111");
        auto setup = airplay::LegacyPairSetup::create("2222");
        auto step = run(*setup, [&](ByteView body) { return receiver.setup(body); });
        EXPECT_FALSE(receiver.proofAccepted());
        ASSERT_TRUE(std::holds_alternative<airplay::PairingFailure>(step));
        EXPECT_EQ(std::get<airplay::PairingFailure>(step).error, airplay::PairingError::Authentication);
        EXPECT_EQ(airplay::pairingFailureFromStatus(470).error, airplay::PairingError::Authentication);
    }
    {
        // The PINs agree here and only M2 is altered, so this passes only if the client checks the
        // receiver's proof.
        LegacyTestReceiver receiver("1111", true);
        auto setup = airplay::LegacyPairSetup::create("1111");
        auto step = run(*setup, [&](ByteView body) { return receiver.setup(body); });
        ASSERT_TRUE(std::holds_alternative<airplay::PairingFailure>(step));
        EXPECT_EQ(std::get<airplay::PairingFailure>(step).error, airplay::PairingError::Authentication);
    }
    auto setup = airplay::LegacyPairSetup::create("1111");
    // Input that is not a plist must be reported as Malformed, distinct from a wrong PIN.
    auto step = setup->next(airplay::asBytes("garbage"));
    ASSERT_TRUE(std::holds_alternative<airplay::PairingFailure>(step));
    EXPECT_EQ(std::get<airplay::PairingFailure>(step).error, airplay::PairingError::Malformed);
    auto credentials = airplay::LegacyCredentials::generate();
    auto verify = airplay::LegacyPairVerify::create(*credentials);
    // 31 bytes is one short of an X25519 public key, so the reply must be refused.
    EXPECT_TRUE(std::holds_alternative<airplay::PairingFailure>(verify->next(Bytes(31))));
}

}  // namespace
