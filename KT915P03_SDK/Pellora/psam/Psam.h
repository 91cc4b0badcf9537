// The terminal's security module (PSAM) in one of the reader's SAM slots:
// its reset, PIN verification and change, its public files, and the SM3
// digests and SM2 signatures it computes. Commands go to slot 1, the
// module's reset to the module slot.
//
// The PIN used when a caller gives none starts as the administrator's
// setting "psam_pin" (in the package's settings file, which root alone
// may change), else the built-in default, and is replaced by each PIN
// verified or set successfully. A PIN is never tried again by itself: a
// rejected PIN, 63 C0 (no tries left) included, is a failure.
#ifndef VELM_KT915P03_SDK_PELLORA_PSAM_PSAM_H
#define VELM_KT915P03_SDK_PELLORA_PSAM_PSAM_H

#include "connection/ReaderConnection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velm::pellora {

enum PsamCode : int32_t {
    kPsamReadFailed = -5,
    kPsamBadArgument = -8,
    kPsamResetFailed = -11,
    kPsamNoSignature = -63,
    kPsamNoDigest = -64,
    kPsamSelectFailed = -66,
    kPsamPinFailed = -67,
};

enum class PsamFile { kPublic, kTerminal, kPublicApp, kOrgCertificate, kCertificate };

constexpr char kDefaultPsamPin[] = "1234";
constexpr size_t kSm3BlockBytes = 192;

class Psam {
public:
    explicit Psam(ReaderConnection& connection);

    int32_t Reset(int32_t handle, int32_t slot, uint8_t* atr, char* errorText);
    int32_t VerifyPin(int32_t handle, const char* pin, uint8_t* triesLeft, char* errorText);
    int32_t ChangePin(int32_t handle, const char* oldPin, const char* newPin, char* errorText);
    int32_t ReadFile(int32_t handle, PsamFile file, uint8_t* output, char* errorText);
    int32_t Sm3Digest(int32_t handle, const uint8_t* data, int32_t length, uint8_t* digest, int32_t* digestLength,
                      char* errorText);
    int32_t Sm2SignHash(int32_t handle, const uint8_t* hash, int32_t hashLength, uint8_t* signature,
                        int32_t* signatureLength, char* errorText);
    // kt_rf_VerifyPINSAM1 and kt_rf_ResetSAM1AndVerifyPIN (pin null: the stored PIN).
    int32_t VerifyPinOnly(const char* pin, int32_t length);
    int32_t ResetAndVerifyPin(const char* pin, int32_t length);

    const std::string& StoredPin() const { return storedPin_; }
    // The health card's key of this index applied to the data (80 FC):
    // operation 0 encrypts, 2 gives the 4-byte MAC. 0 and the result, or a code.
    int32_t KeyIndexOperation(uint8_t operation, uint16_t keyIndex, const std::vector<uint8_t>& data,
                              std::vector<uint8_t>* result);

private:
    struct Answer {
        int32_t result = 0;         // Harvex's result (negative: not sent)
        std::vector<uint8_t> data;  // without the status word
        uint16_t status = 0;
    };

    bool HandleIsOpen(int32_t handle) const;
    int32_t ResetModule();
    Answer Send(const std::vector<uint8_t>& command);
    bool Select(uint16_t file);
    int32_t SelectPath(uint16_t first, uint16_t second);
    int32_t Verify(const std::string& pin, uint8_t* triesLeft);

    ReaderConnection& connection_;
    int32_t slot_ = 1;
    bool ready_ = false;
    std::string storedPin_;
    std::vector<uint8_t> atr_;
};

// The process's module (on the process's connection).
Psam& TerminalPsam();

// The PIN's digits packed two a byte, an odd count closed with 0xF; false
// for a character that is not a digit or more than 16 digits.
bool PackPin(const std::string& pin, std::vector<uint8_t>* packed);

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_PSAM_PSAM_H
