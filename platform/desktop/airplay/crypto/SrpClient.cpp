/*
 * Runs the client's side of an SRP-6a login in steps that must come in order. create() loads the
 * group, picks a and computes A = g^a mod N; processChallenge() takes the salt and B and derives
 * S, the session key and both proofs; verifyServerProof() then checks the receiver's answer
 * against the stored M2. The variant picks the group, the hash, the key derivation and which
 * numbers lose their leading zeros, so both forms share one path through the arithmetic.
 */
#include "platform/desktop/airplay/crypto/SrpClient.h"

#include "platform/desktop/airplay/crypto/Crypto.h"

#include <openssl/bn.h>

namespace desktop::airplay {

namespace {

// RFC 5054, appendix A.
constexpr const char* modulus3072 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AAAC42DAD33170D04507A33A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
    "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864D87602733EC86A64521F2B18177B200C"
    "BBE117577A615D6C770988C0BAD946E208E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF";
constexpr const char* modulus2048 =
    "AC6BDB41324A9A9BF166DE5E1389582FAF72B6651987EE07FC3192943DB56050A37329CBB4A099ED8193E0757767A13D"
    "D52312AB4B03310DCD7F48A9DA04FD50E8083969EDB767B0CF6095179A163AB3661A05FBD5FAAAE82918A9962F0B93B8"
    "55F97993EC975EEAA80D740ADBF4FF747359D041D5C33EA71D281E446B14773BCA97B43A23FB801676BD207A436C6481"
    "F1D2B9078717461A5B9D32E688F87748544523B524B0D57D5EA77A2775D2ECFA032CFBDBF52FB3786160279004E57AE6"
    "AF874E7303CE53299CCC041C7BC308D82A5698F3A8D0C38271AE35F8E9DBFBB694B5C803D89F7AE435DE236D525F5475"
    "9B65E372FCD68EF20FA7111F9E4AFF73";

using Context = OpenSslPointer<BN_CTX>;

// Big-endian at exactly `width` bytes.
Bytes padded(const BIGNUM* number, std::size_t width)
{
    Bytes bytes(width);
    // Fails when the number needs more than `width` bytes. The callers pass g, N, A and a B
    // already checked for length, which all fit the width of N.
    if (BN_bn2binpad(number, bytes.data(), static_cast<int>(width)) < 0) {
        return {};
    }
    return bytes;
}

// Big-endian without leading zero bytes.
Bytes stripped(const BIGNUM* number)
{
    // Zero has a byte count of 0 and so becomes an empty vector.
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(number)));
    BN_bn2bin(number, bytes.data());
    return bytes;
}

// Returns a view into the caller's buffer, which must outlive it: 00 00 3A gives 3A, and all zeros
// give an empty view.
ByteView withoutLeadingZeros(ByteView bytes)
{
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0) {
        ++zeros;
    }
    return bytes.subspan(zeros);
}

// Gives 64 bytes for Hap and 20 for Legacy, which sets the length of the proofs too.
std::optional<Bytes> hash(SrpClient::Variant variant, std::initializer_list<ByteView> parts)
{
    return variant == SrpClient::Variant::Hap ? sha512(parts) : sha1(parts);
}

}  // namespace

SrpClient::SrpClient(Variant variant, std::string_view username, ByteView password)
    : variant_(variant), username_(username.begin(), username.end()), password_(password)
{
}

std::optional<SrpClient> SrpClient::create(Variant variant, std::string_view username, ByteView password,
                                           std::optional<ByteView> privateKey)
{
    SrpClient client(variant, username, password);
    // BN_hex2bn allocates the number itself when handed a null pointer; modulus_ takes ownership
    // just below.
    BIGNUM* modulus = nullptr;
    if (BN_hex2bn(&modulus, variant == Variant::Hap ? modulus3072 : modulus2048) == 0) {
        return std::nullopt;
    }
    client.modulus_.reset(modulus);
    client.generator_.reset(BN_new());
    if (!client.generator_ || BN_set_word(client.generator_.get(), variant == Variant::Hap ? 5 : 2) != 1) {
        return std::nullopt;
    }

    // Declared outside the branch because privateKey becomes a view of its bytes, which must stay
    // alive until BN_bin2bn has copied them.
    std::optional<SecretBytes> random;
    if (!privateKey) {
        random = randomBytes(32);
        if (!random) {
            return std::nullopt;
        }
        privateKey = random->view();
    }
    client.privateKey_.reset(BN_bin2bn(privateKey->data(), static_cast<int>(privateKey->size()), nullptr));
    // With a = 0, A would be g^0 = 1 whatever the group.
    if (!client.privateKey_ || BN_is_zero(client.privateKey_.get())) {
        return std::nullopt;
    }
    // Must be set before the exponentiation below, since BN_mod_exp chooses its constant-time path
    // by this flag.
    BN_set_flags(client.privateKey_.get(), BN_FLG_CONSTTIME);

    Context context(BN_CTX_new());
    Number publicKey(BN_new());
    if (!context || !publicKey ||
        BN_mod_exp(publicKey.get(), client.generator_.get(), client.privateKey_.get(), client.modulus_.get(),
                   context.get()) != 1) {
        return std::nullopt;
    }
    client.publicKey_ = stripped(publicKey.get());
    return client;
}

bool SrpClient::processChallenge(ByteView salt, ByteView serverPublicKey)
{
    // 384 bytes for the 3072-bit group, 256 for the 2048-bit one.
    const std::size_t width = static_cast<std::size_t>(BN_num_bytes(modulus_.get()));
    if (serverPublicKey.empty() || serverPublicKey.size() > width || salt.empty()) {
        return false;
    }
    Context context(BN_CTX_new());
    Number serverPublic(BN_bin2bn(serverPublicKey.data(), static_cast<int>(serverPublicKey.size()), nullptr));
    Number remainder(BN_new());
    // B may fill the whole width and still be N or more, so it is reduced before the test: B = N
    // is not zero itself, but leaves remainder 0.
    if (!context || !serverPublic || !remainder ||
        BN_nnmod(remainder.get(), serverPublic.get(), modulus_.get(), context.get()) != 1 ||
        BN_is_zero(remainder.get())) {
        return false;
    }

    const Bytes modulusBytes = padded(modulus_.get(), width);
    // For Hap this is 383 zero bytes and then 05, as k needs it; M1 hashes the single byte 05
    // instead.
    const Bytes paddedGenerator = padded(generator_.get(), width);
    const Bytes generatorByte = stripped(generator_.get());
    Number clientPublic(BN_bin2bn(publicKey_.data(), static_cast<int>(publicKey_.size()), nullptr));
    if (!clientPublic) {
        return false;
    }
    const Bytes paddedClientPublic = padded(clientPublic.get(), width);
    const Bytes paddedServerPublic = padded(serverPublic.get(), width);
    // B is hashed in two forms: padded to full width for u, stripped for M1. This one is a view
    // into the caller's buffer.
    const ByteView strippedServerPublic = withoutLeadingZeros(serverPublicKey);
    const ByteView saltInProof = variant_ == Variant::Hap ? salt : withoutLeadingZeros(salt);

    // k = H(N ‖ PAD(g)), u = H(PAD(A) ‖ PAD(B)).
    const std::optional<Bytes> multiplierHash = hash(variant_, {modulusBytes, paddedGenerator});
    const std::optional<Bytes> scrambling = hash(variant_, {paddedClientPublic, paddedServerPublic});
    // x = H(s ‖ H(I ‖ ":" ‖ P)).
    const std::optional<Bytes> identityHash = hash(variant_, {username_, asBytes(":"), password_.view()});
    if (!multiplierHash || !scrambling || !identityHash) {
        return false;
    }
    std::optional<Bytes> passwordHash = hash(variant_, {saltInProof, *identityHash});
    if (!passwordHash) {
        return false;
    }
    // x is as good as the password to anyone who knows the salt, so its hash moves into storage
    // that is wiped on every return path.
    SecretBytes passwordHashSecret(std::move(*passwordHash));

    Number multiplier(BN_bin2bn(multiplierHash->data(), static_cast<int>(multiplierHash->size()), nullptr));
    Number u(BN_bin2bn(scrambling->data(), static_cast<int>(scrambling->size()), nullptr));
    Number x(BN_bin2bn(passwordHashSecret.data(), static_cast<int>(passwordHashSecret.size()), nullptr));
    Number verifier(BN_new());
    Number base(BN_new());
    Number exponent(BN_new());
    Number premaster(BN_new());
    // A zero u would cancel x out of the exponent a + u·x.
    if (!multiplier || !u || !x || !verifier || !base || !exponent || !premaster || BN_is_zero(u.get())) {
        return false;
    }
    // Both x and the exponent built from it are secret, so the two exponentiations that use them
    // take the constant-time path.
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);
    // `verifier` is used twice, first for g^x and then for k·g^x. BN_mod_sub keeps the base
    // non-negative: with N = 23, B = 4 and k·g^x = 9 it gives 18, not -5. The exponent stays a
    // full integer, because reducing it modulo N would change the power.
    BN_set_flags(exponent.get(), BN_FLG_CONSTTIME);
    // S = (B − k·g^x) ^ (a + u·x) mod N.
    if (BN_mod_exp(verifier.get(), generator_.get(), x.get(), modulus_.get(), context.get()) != 1 ||
        BN_mod_mul(verifier.get(), multiplier.get(), verifier.get(), modulus_.get(), context.get()) != 1 ||
        BN_mod_sub(base.get(), serverPublic.get(), verifier.get(), modulus_.get(), context.get()) != 1 ||
        BN_mul(exponent.get(), u.get(), x.get(), context.get()) != 1 ||
        BN_add(exponent.get(), exponent.get(), privateKey_.get()) != 1 ||
        BN_mod_exp(premaster.get(), base.get(), exponent.get(), modulus_.get(), context.get()) != 1) {
        return false;
    }
    premasterSecret_ = SecretBytes(width);
    if (BN_bn2binpad(premaster.get(), premasterSecret_.data(), static_cast<int>(width)) < 0) {
        return false;
    }
    // A view into premasterSecret_, which must not be reassigned while the session key is being
    // hashed from it.
    const ByteView strippedPremaster = withoutLeadingZeros(premasterSecret_.view());

    if (variant_ == Variant::Hap) {
        std::optional<Bytes> key = sha512({strippedPremaster});
        if (!key) {
            return false;
        }
        sessionKey_ = SecretBytes(std::move(*key));
    } else {
        // Two SHA-1 results of 20 bytes, told apart by these suffixes, make a 40-byte session key.
        static const std::uint8_t first[] = {0, 0, 0, 0};
        static const std::uint8_t second[] = {0, 0, 0, 1};
        std::optional<Bytes> head = sha1({strippedPremaster, first});
        std::optional<Bytes> tail = sha1({strippedPremaster, second});
        if (!head || !tail) {
            return false;
        }
        Bytes joined = concatenate({*head, *tail});
        sessionKey_ = SecretBytes(std::move(joined));
        // The two halves are key material in plain vectors; moving each into a SecretBytes zeroes
        // its buffer before it is freed.
        SecretBytes(std::move(*head)).wipe();
        SecretBytes(std::move(*tail)).wipe();
    }

    // M1 = H(H(N) xor H(g) ‖ H(I) ‖ s ‖ A ‖ B ‖ K).
    std::optional<Bytes> modulusHash = hash(variant_, {modulusBytes});
    const std::optional<Bytes> generatorHash = hash(variant_, {generatorByte});
    const std::optional<Bytes> usernameHash = hash(variant_, {username_});
    if (!modulusHash || !generatorHash || !usernameHash) {
        return false;
    }
    // Both hashes come from the same function, so they have equal length and one index serves
    // both.
    for (std::size_t at = 0; at < modulusHash->size(); ++at) {
        (*modulusHash)[at] ^= (*generatorHash)[at];
    }
    const bool hap = variant_ == Variant::Hap;
    // If the xor begins with one zero byte, Hap still hashes all 64 bytes while Legacy hashes the
    // remaining 19 of its 20. The salt and B were brought to the right form above.
    std::optional<Bytes> clientProof =
        hash(variant_, {hap ? ByteView(*modulusHash) : withoutLeadingZeros(*modulusHash),
                        hap ? ByteView(*usernameHash) : withoutLeadingZeros(*usernameHash), saltInProof, publicKey_,
                        strippedServerPublic, sessionKey_.view()});
    // M2 = H(A ‖ M1 ‖ K).
    std::optional<Bytes> serverProof =
        clientProof ? hash(variant_, {publicKey_, *clientProof, sessionKey_.view()}) : std::nullopt;
    // A failed M1 leaves M2 empty as well, so this one test covers both.
    if (!serverProof) {
        return false;
    }
    // Stored only now, so a first challenge that fails leaves serverProof_ empty and
    // verifyServerProof() keeps refusing.
    scramblingParameter_ = *scrambling;
    clientProof_ = std::move(*clientProof);
    serverProof_ = std::move(*serverProof);
    return true;
}

bool SrpClient::verifyServerProof(ByteView serverProof) const
{
    // Before a successful challenge the stored proof is empty, and without the first test an empty
    // M2 could match it.
    return !serverProof_.empty() && constantTimeEqual(serverProof_, serverProof);
}

}  // namespace desktop::airplay
