// What the simulated terminal PSAM computes (class 80): SM3 digests over
// data sent in blocks (80 CC, P2 1 while more follow, 0 for the last),
// SM2 signatures of a 32-byte hash (80 C2 00 01) with its own key pair, made
// when the module is, and whose public key (04, X, Y) it shows in its
// certificate file. Computed with OpenSSL.
//
// And the photo authentication of the social-security card: BF DE 67 0A
// takes the card's identification data (24 bytes) and the card's second
// random number and disperses the photo key for that card; 80 FA 00 00 08
// then answers (61 08, kept for GET RESPONSE) the cryptogram of the card's
// first random number, which the card checks in EXTERNAL AUTHENTICATE.
//
// And the health card's keys, the same as the terminal chip's key indexes:
// 80 FC op 00 Lc, key index (2), data: op 0 encrypts (the answer as long as
// the data), op 2 the 4-byte MAC (SecurityChip's arithmetic).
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
    // The photo key of a card with this identification data (what the card
    // is given when it is made) and the cryptogram of a random number under
    // it for the session of the other random number: 16 and 8 bytes.
    static Bytes PhotoCardKey(const Bytes& identification);
    static Bytes PhotoCryptogram(const Bytes& cardKey, const Bytes& sessionRandom, const Bytes& random);

    // 65 bytes: 04, X, Y.
    const Bytes& PublicKey() const { return publicKey_; }

private:
    Bytes DigestBlock(const Apdu& apdu);
    Bytes SignHash(const Apdu& apdu);
    Bytes PhotoSession(const Apdu& apdu);
    Bytes KeyIndexOperation(const Apdu& apdu);
    std::optional<Bytes> PhotoCryptogramOf(const Apdu& apdu);

    struct Key;
    std::unique_ptr<Key> key_;
    Bytes publicKey_;
    Bytes pending_;       // the data of the blocks so far
    Bytes photoKey_;      // dispersed by BF DE for one card
    Bytes photoSession_;  // that card's second random number
};

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_PSAMCRYPTO_H
