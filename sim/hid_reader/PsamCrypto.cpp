/*
 * Answers the simulated PSAM's own commands. Answer routes each APDU by class and instruction to a
 * handler, which returns data followed by 90 00, or a bare status word. Two pieces of state link
 * commands: pending_ gathers digest blocks until the last one arrives, and photoKey_ with
 * photoSession_ keep one card's photo session between BF DE and 80 FA. The SM2 key pair is made
 * once, in the constructor.
 */
#include "PsamCrypto.h"

#include "SecurityChip.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace velm::sim::hid {

// Only this file needs OpenSSL's types; the destructor frees the key pair.
struct PsamCrypto::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {
Bytes Status(uint8_t sw1, uint8_t sw2)
{
    return {sw1, sw2};
}

// The master key of the photo authentication, the issuer's and this module's.
const Bytes kPhotoMasterKey = Hex("5A3016F54E4DA0E4EA72A0DB11791B51");

Bytes Sm3(const Bytes& data)
{
    Bytes digest(32);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sm3(), nullptr) != 1 || length != 32)
        throw std::runtime_error("no SM3 digest");
    return digest;
}
}  // namespace

Bytes PsamCrypto::PhotoCardKey(const Bytes& identification)
{
    // Example: 24 bytes of identification after the 16-byte master key make a 40-byte input; the
    // first 16 of the 32 digest bytes are the card key.
    Bytes key = Sm3(Concat(kPhotoMasterKey, identification));
    key.resize(16);
    return key;
}

Bytes PsamCrypto::PhotoCryptogram(const Bytes& cardKey, const Bytes& sessionRandom, const Bytes& random)
{
    // The input is the card key, then the session random, then the new random, in that order; the
    // first 8 digest bytes are kept.
    Bytes cryptogram = Sm3(Concat(Concat(cardKey, sessionRandom), random));
    cryptogram.resize(8);
    return cryptogram;
}

PsamCrypto::PsamCrypto() : key_(std::make_unique<Key>())
{
    key_->pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    if (key_->pkey == nullptr)
        throw std::runtime_error("no SM2 key pair");
    publicKey_.resize(65);
    size_t length = 0;
    // Exported as the uncompressed point: 04, then 32 bytes each of X and Y. Any other length
    // throws.
    if (EVP_PKEY_get_octet_string_param(key_->pkey, OSSL_PKEY_PARAM_PUB_KEY, publicKey_.data(), publicKey_.size(),
                                        &length) != 1 ||
        length != 65)
        throw std::runtime_error("no SM2 public key");
}

PsamCrypto::~PsamCrypto() = default;

std::optional<Bytes> PsamCrypto::Answer(const Apdu& apdu)
{
    // Checked before the class filter, because this command's class is BF.
    if (apdu.cla == 0xBF && apdu.ins == 0xDE)
        return PhotoSession(apdu);
    if (apdu.cla != 0x80)
        return std::nullopt;
    if (apdu.ins == 0xFA)
        return PhotoCryptogramOf(apdu);
    if (apdu.ins == 0xFC)
        return KeyIndexOperation(apdu);
    if (apdu.ins == 0xCC)
        return DigestBlock(apdu);
    if (apdu.ins == 0xC2)
        return SignHash(apdu);
    // Any other class-80 instruction drops the digest blocks in progress; commands of other
    // classes leave them.
    pending_.clear();
    return std::nullopt;
}

// 80 FC op 00 Lc: the key index, then the data.
Bytes PsamCrypto::KeyIndexOperation(const Apdu& apdu)
{
    if ((apdu.p1 != 0x00 && apdu.p1 != 0x02) || apdu.p2 != 0x00)
        return Sw(0x6A, 0x86);
    if (apdu.data.size() < 3)
        return Sw(0x67, 0x00);
    // The index is big-endian: data 01 02 gives key index 0x0102. The bytes after those two are
    // transformed, so at least one is required.
    const uint16_t index = static_cast<uint16_t>(apdu.data[0] << 8 | apdu.data[1]);
    Bytes result = SecurityChip::Transform(apdu.p1, SecurityChip::KeyOfIndex(index),
                                           Bytes(apdu.data.begin() + 2, apdu.data.end()));
    return Concat(result, Sw(0x90, 0x00));
}

// BF DE 67 0A 20: groups A, B and C of the card, then its second random number.
Bytes PsamCrypto::PhotoSession(const Apdu& apdu)
{
    // Cleared first, so a rejected session leaves no key for 80 FA.
    photoKey_.clear();
    if (apdu.p1 != 0x67 || apdu.p2 != 0x0A)
        return Status(0x6A, 0x86);
    if (apdu.data.size() != 32)
        return Status(0x67, 0x00);
    photoKey_ = PhotoCardKey(Bytes(apdu.data.begin(), apdu.data.begin() + 24));
    photoSession_.assign(apdu.data.begin() + 24, apdu.data.end());
    return Status(0x90, 0x00);
}

// 80 FA 00 00 08 and the card's first random number: the cryptogram.
std::optional<Bytes> PsamCrypto::PhotoCryptogramOf(const Apdu& apdu)
{
    // The key is not cleared after use, so several cryptograms can be asked for in one session.
    if (photoKey_.empty())
        return Status(0x69, 0x85);
    if (apdu.p1 != 0x00 || apdu.p2 != 0x00 || apdu.data.size() != 8)
        return Status(0x6A, 0x86);
    Bytes answer = PhotoCryptogram(photoKey_, photoSession_, apdu.data);
    answer.insert(answer.end(), {0x90, 0x00});
    return answer;
}

Bytes PsamCrypto::DigestBlock(const Apdu& apdu)
{
    // A rejected block also drops the blocks before it, so the sequence must start over.
    if (apdu.p1 != 0 || apdu.p2 > 1 || apdu.data.empty() || apdu.data.size() > 192) {
        pending_.clear();
        return Status(0x6A, 0x86);
    }
    pending_.insert(pending_.end(), apdu.data.begin(), apdu.data.end());
    if (apdu.p2 == 1)
        return Status(0x90, 0x00);
    Bytes digest(32);
    unsigned int length = 0;
    // Example: a 192-byte block with P2 1, then 10 bytes with P2 0, are digested as 202 bytes; the
    // answer is 32 digest bytes and 90 00.
    const bool done = EVP_Digest(pending_.data(), pending_.size(), digest.data(), &length, EVP_sm3(), nullptr) == 1;
    pending_.clear();
    if (!done || length != 32)
        return Status(0x6F, 0x00);
    digest.push_back(0x90);
    digest.push_back(0x00);
    return digest;
}

Bytes PsamCrypto::SignHash(const Apdu& apdu)
{
    pending_.clear();
    if (apdu.p1 != 0x00 || apdu.p2 != 0x01 || apdu.data.size() != 32)
        return Status(0x6A, 0x86);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key_->pkey, nullptr);
    Bytes der(128);
    size_t derLength = der.size();
    // The 32 bytes are signed as a ready digest, not hashed again; 128 bytes leaves room for the
    // DER form.
    const bool signedHash = context != nullptr && EVP_PKEY_sign_init(context) == 1 &&
                            EVP_PKEY_sign(context, der.data(), &derLength, apdu.data.data(), apdu.data.size()) == 1;
    EVP_PKEY_CTX_free(context);
    if (!signedHash)
        return Status(0x6F, 0x00);
    const unsigned char* cursor = der.data();
    // OpenSSL gives r and s DER-encoded. Each is unpacked and left-padded to 32 bytes, so the
    // answer is r, s, 90 00: 66 bytes.
    ECDSA_SIG* signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength));
    if (signature == nullptr)
        return Status(0x6F, 0x00);
    Bytes answer(64);
    BN_bn2binpad(ECDSA_SIG_get0_r(signature), answer.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature), answer.data() + 32, 32);
    ECDSA_SIG_free(signature);
    answer.push_back(0x90);
    answer.push_back(0x00);
    return answer;
}

}  // namespace velm::sim::hid
