// The national social-security card, on the
// contactless slot: its application (AID "sx1.sh." and 社会保障 in code
// page 936), the card information file EF05 and the cardholder file EF06,
// read record by record through the APDU step, the fingerprint file EF07
// and the photo file EF08, which the card gives only after the PSAM of the
// find's slot has answered its random number for it. A read relies on a find
// before it in the process (the holder read selects only its file).
#ifndef VELM_KT915P03_SDK_PELLORA_CARDS_SOCIALSECURITYCARD_H
#define VELM_KT915P03_SDK_PELLORA_CARDS_SOCIALSECURITYCARD_H

#include "connection/ApduStep.h"

#include <cstdint>
#include <vector>

namespace velm::pellora {

class SocialSecurityCard {
public:
    explicit SocialSecurityCard(ReaderConnection& connection) : connection_(connection) {}

    // psamSlot 0: none. 0 when EF05 was selected and its record 01 read.
    int32_t Find(int32_t psamSlot);
    // Seven outputs each (any may be null): the result of the decisive read
    // (record 07 of EF05, record 0D of EF06), or the failed selection's.
    int32_t ReadIssuers(char* const outputs[7]);
    int32_t ReadHolder(char* const outputs[7]);
    // 0 and the file as hexadecimal text (output may be null), or a code.
    int32_t ReadFingerprint(char* output);
    int32_t ReadPhoto(char* output);

private:
    int32_t Send(const char* command, ApduAnswer* answer);
    void SelectApplication();
    // Reads the selected file whole: the read's result, its text to the output.
    int32_t ReadWhole(char* output);
    // The card's random number (8 bytes), or an empty one.
    std::vector<uint8_t> Challenge();
    // A command to the PSAM slot: its whole answer (empty when not sent).
    std::vector<uint8_t> SendPsam(const std::vector<uint8_t>& command);
    // The card's photo file opened for reading by the PSAM: 0 or a code.
    int32_t AuthenticatePhoto();

    ReaderConnection& connection_;
    int32_t psamSlot_ = 0;
    uint8_t identification_[3][8] = {};  // groups A, B, C for the photo's authentication
};

// The process's card (on the process's connection).
SocialSecurityCard& SocialSecurity();

// Holder output 5: the nationality's name in code page 936 for its number
// (1 to 56); empty for any other.
const char* NationalityName(int number);

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CARDS_SOCIALSECURITYCARD_H
