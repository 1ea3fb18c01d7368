#include "platform/desktop/airplay/pairing/LegacyPairSetup.h"

#include "platform/desktop/airplay/crypto/Crypto.h"
#include "platform/desktop/airplay/crypto/Ed25519Key.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace desktop::airplay {

namespace {

using Plist = std::unique_ptr<void, void (*)(plist_t)>;

constexpr std::size_t largestAnswer = 1 << 16;

PairingRequest request(plist_t dictionary)
{
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(dictionary, &data, &length);
    PairingRequest built{std::string(LegacyPairSetup::path), "application/x-apple-binary-plist", {}};
    if (data != nullptr) {
        built.body.assign(data, data + length);
        plist_to_bin_free(data);
    }
    return built;
}

void setData(plist_t dictionary, const char* key, ByteView value)
{
    plist_dict_set_item(dictionary, key,
                        plist_new_data(reinterpret_cast<const char*>(value.data()), value.size()));
}

Plist parse(ByteView body)
{
    if (body.empty() || body.size() > largestAnswer) {
        return Plist(nullptr, plist_free);
    }
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(body.data()), static_cast<std::uint32_t>(body.size()), &root);
    Plist owned(root, plist_free);
    if (root != nullptr && plist_get_node_type(root) != PLIST_DICT) {
        owned.reset();
    }
    return owned;
}

std::optional<Bytes> dataMember(plist_t dictionary, const char* key)
{
    plist_t node = plist_dict_get_item(dictionary, key);
    if (node == nullptr || plist_get_node_type(node) != PLIST_DATA) {
        return std::nullopt;
    }
    char* data = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(node, &data, &length);
    Bytes bytes(data, data + length);
    std::free(data);
    return bytes;
}

bool isPin(std::string_view pin)
{
    if (pin.empty() || pin.size() > 16) {
        return false;
    }
    for (const char digit : pin) {
        if (digit < '0' || digit > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

LegacyPairSetup::LegacyPairSetup(LegacyCredentials credentials, SrpClient srp)
    : credentials_(std::move(credentials)), srp_(std::move(srp))
{
    Plist body(plist_new_dict(), plist_free);
    plist_dict_set_item(body.get(), "method", plist_new_string("pin"));
    plist_dict_set_item(body.get(), "user", plist_new_string(credentials_.userName().c_str()));
    firstRequest_ = request(body.get());
}

std::optional<LegacyPairSetup> LegacyPairSetup::create(std::string_view pin)
{
    std::optional<LegacyCredentials> identity = LegacyCredentials::generate();
    if (!identity) {
        return std::nullopt;
    }
    return create(pin, std::move(*identity));
}

std::optional<LegacyPairSetup> LegacyPairSetup::create(std::string_view pin, LegacyCredentials identity)
{
    if (!isPin(pin)) {
        return std::nullopt;
    }
    std::optional<SrpClient> srp = SrpClient::create(SrpClient::Variant::Legacy, identity.userName(), asBytes(pin));
    if (!srp) {
        return std::nullopt;
    }
    return LegacyPairSetup(std::move(identity), std::move(*srp));
}

LegacyPairSetup::Step LegacyPairSetup::fail(PairingError error)
{
    stage_ = Stage::Finished;
    return PairingFailure{error};
}

LegacyPairSetup::Step LegacyPairSetup::next(ByteView answerBody)
{
    switch (stage_) {
    case Stage::AwaitingChallenge: {
        const Plist answer = parse(answerBody);
        const std::optional<Bytes> serverPublic = answer ? dataMember(answer.get(), "pk") : std::nullopt;
        const std::optional<Bytes> salt = answer ? dataMember(answer.get(), "salt") : std::nullopt;
        if (!serverPublic || !salt || !srp_.processChallenge(*salt, *serverPublic)) {
            return fail(PairingError::Malformed);
        }
        Plist body(plist_new_dict(), plist_free);
        setData(body.get(), "pk", srp_.publicKey());
        setData(body.get(), "proof", srp_.clientProof());
        stage_ = Stage::AwaitingProof;
        return request(body.get());
    }
    case Stage::AwaitingProof: {
        const Plist answer = parse(answerBody);
        if (!answer) {
            return fail(PairingError::Malformed);
        }
        if (const std::optional<Bytes> serverProof = dataMember(answer.get(), "proof")) {
            if (!srp_.verifyServerProof(*serverProof)) {
                return fail(PairingError::Authentication);
            }
        }
        const std::optional<Ed25519Key> identity = Ed25519Key::fromPrivateKey(credentials_.seed().view());
        std::optional<Bytes> keyHash = sha512({asBytes("Pair-Setup-AES-Key"), srp_.sessionKey().view()});
        std::optional<Bytes> ivHash = sha512({asBytes("Pair-Setup-AES-IV"), srp_.sessionKey().view()});
        if (!identity || !keyHash || !ivHash) {
            return fail(PairingError::Internal);
        }
        SecretBytes key(std::move(*keyHash));
        SecretBytes iv(std::move(*ivHash));
        key.truncate(16);
        iv.truncate(16);
        iv.data()[15] = static_cast<std::uint8_t>(iv.data()[15] + 1);
        const std::optional<Bytes> sealed = aes128GcmSeal(key.view(), iv.view(), identity->publicKey());
        if (!sealed) {
            return fail(PairingError::Internal);
        }
        const ByteView sealedView(*sealed);
        Plist body(plist_new_dict(), plist_free);
        setData(body.get(), "epk", sealedView.first(sealedView.size() - aeadTagLength));
        setData(body.get(), "authTag", sealedView.last(aeadTagLength));
        stage_ = Stage::AwaitingConfirmation;
        return request(body.get());
    }
    case Stage::AwaitingConfirmation:
        stage_ = Stage::Finished;
        return Done{credentials_.copy()};
    case Stage::Finished:
        break;
    }
    return PairingFailure{PairingError::Malformed};
}

}  // namespace desktop::airplay
