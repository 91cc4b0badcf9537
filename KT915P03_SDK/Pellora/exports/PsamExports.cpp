// The terminal PSAM's C exports.
#include "psam/Psam.h"

using velm::pellora::PsamFile;
using velm::pellora::TerminalPsam;

extern "C" {

// atr and errorText are caller buffers filled by Reset.
KT_API int32_t kt_rf_SAM_Reset(int32_t handle, int32_t slot, uint8_t* atr, char* errorText)
{
    return TerminalPsam().Reset(handle, slot, atr, errorText);
}

KT_API int32_t kt_rf_SAM_VerifyPIN(int32_t handle, const char* pin, uint8_t* triesLeft, char* errorText)
{
    return TerminalPsam().VerifyPin(handle, pin, triesLeft, errorText);
}

KT_API int32_t kt_rf_SAM_ChangePIN(int32_t handle, const char* oldPin, const char* newPin, char* errorText)
{
    return TerminalPsam().ChangePin(handle, oldPin, newPin, errorText);
}

// The same call as kt_rf_SAM_ChangePIN under a second name.
KT_API int32_t KT_DC_ChangePIN(int32_t handle, const char* oldPin, const char* newPin, char* errorText)
{
    return TerminalPsam().ChangePin(handle, oldPin, newPin, errorText);
}

// Each PSAM file is served under two export names, a kt_rf_SAM_ one and a KT_DC_RSAM one, both
// reading the same file into output.
#define PELLORA_PSAM_FILE_EXPORT(name, file)                              \
    KT_API int32_t name(int32_t handle, uint8_t* output, char* errorText) \
    {                                                                     \
        return TerminalPsam().ReadFile(handle, file, output, errorText);  \
    }
PELLORA_PSAM_FILE_EXPORT(kt_rf_SAM_Public, PsamFile::kPublic)
PELLORA_PSAM_FILE_EXPORT(KT_DC_RSAMPublic, PsamFile::kPublic)
PELLORA_PSAM_FILE_EXPORT(kt_rf_SAM_Terminal, PsamFile::kTerminal)
PELLORA_PSAM_FILE_EXPORT(KT_DC_RSAMTerminal, PsamFile::kTerminal)
PELLORA_PSAM_FILE_EXPORT(kt_rf_SAM_PublicApp, PsamFile::kPublicApp)
PELLORA_PSAM_FILE_EXPORT(KT_DC_RSAMPublicApp, PsamFile::kPublicApp)
PELLORA_PSAM_FILE_EXPORT(kt_rf_SAM_OrgCertificate, PsamFile::kOrgCertificate)
PELLORA_PSAM_FILE_EXPORT(KT_DC_RSAMOrgCertificate, PsamFile::kOrgCertificate)
PELLORA_PSAM_FILE_EXPORT(kt_rf_SAM_Certificate, PsamFile::kCertificate)
PELLORA_PSAM_FILE_EXPORT(KT_DC_RSAMCertificate, PsamFile::kCertificate)
#undef PELLORA_PSAM_FILE_EXPORT

KT_API int32_t kt_rf_SAM_SM3Digest(int32_t handle, const uint8_t* data, int32_t length, uint8_t* digest,
                                   int32_t* digestLength, char* errorText)
{
    // The digest comes back as bytes with its length through digestLength; KT_WSB_SM3Digest offers
    // the same call in hexadecimal text.
    return TerminalPsam().Sm3Digest(handle, data, length, digest, digestLength, errorText);
}

KT_API int32_t kt_rf_SAM_SM2SignHash(int32_t handle, const uint8_t* hash, int32_t hashLength, uint8_t* signature,
                                     int32_t* signatureLength, char* errorText)
{
    return TerminalPsam().Sm2SignHash(handle, hash, hashLength, signature, signatureLength, errorText);
}

// The first argument is ignored and no handle reaches VerifyPinOnly, which gets only the PIN and
// its length.
KT_API int32_t kt_rf_VerifyPINSAM1(int32_t /*unused*/, const char* pin, int32_t length)
{
    return TerminalPsam().VerifyPinOnly(pin, length);
}

KT_API int32_t kt_rf_ResetSAM1AndVerifyPIN(int32_t /*unused*/, const char* pin, int32_t length)
{
    // Reset and PIN check are done by one call, with no slot or handle given.
    return TerminalPsam().ResetAndVerifyPin(pin, length);
}

}  // extern "C"
