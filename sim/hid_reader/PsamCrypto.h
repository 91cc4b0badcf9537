// What the simulated terminal PSAM computes (class 80): SM3 digests over
// data sent in blocks (80 CC, P2 1 while more follow, 0 for the last),
// SM2 signatures of a 32-byte hash (80 C2 00 01) with its own key pair, made
// when the module is, and whose public key (04, X, Y) it shows in its
// certificate file. Computed with OpenSSL.
#ifndef VELM_SIM_HID_READER_PSAMCRYPTO_H
#define VELM_SIM_HID_READER_PSAMCRYPTO_H

#include "Apdu.h"
#include "Bytes.h"

#include <memory>
#include <optional>

namespace velm::sim::hid {

class PsamCrypto {
public:
    PsamCrypto();
    ~PsamCrypto();
    PsamCrypto(const PsamCrypto&) = delete;
    PsamCrypto& operator=(const PsamCrypto&) = delete;

    // The answer to a command of this module; nothing for any other command.
    std::optional<Bytes> Answer(const Apdu& apdu);
    // 65 bytes: 04, X, Y.
    const Bytes& PublicKey() const { return publicKey_; }

private:
    Bytes DigestBlock(const Apdu& apdu);
    Bytes SignHash(const Apdu& apdu);

    struct Key;
    std::unique_ptr<Key> key_;
    Bytes publicKey_;
    Bytes pending_;  // the data of the blocks so far
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_PSAMCRYPTO_H
