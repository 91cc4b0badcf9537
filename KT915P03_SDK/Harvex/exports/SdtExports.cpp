// The published SDT interface of ID card readers over the same card
// module: no handle (the open reader is used), and the interface's own
// status codes.
#include "exports/Harvex.h"

#include <cstdio>
#include <cstring>

using namespace velm::harvex;

namespace {
// The ID card family of the process-wide instance, used in place of a handle.
IdCardFamily& IdCard()
{
    return Harvex::Instance().idCard;
}

// A failure in the interface's words: the answer timeout, or anything else.
int32_t SdtFailure(int32_t code, int32_t otherwise = SDT_FAILED)
{
    // Only kNoAnswer maps to SDT_TIMEOUT. Every other code becomes the given fallback, SDT_FAILED
    // unless told otherwise.
    return code == kNoAnswer ? SDT_TIMEOUT : otherwise;
}

uint32_t Word32(const Bytes& bytes, size_t at)
{
    // Little-endian: bytes 01 02 03 04 at `at` give 0x04030201. The top byte is cast first so its
    // shift by 24 is done unsigned. Four bytes from `at` must exist.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// A read's parts into the caller's outputs, when they are all given.
void CopyPart(const Bytes& part, uint8_t* output, uint32_t* length)
{
    *length = static_cast<uint32_t>(part.size());
    // length is always set, and bytes are copied only when the part is non-empty.
    if (!part.empty())
        std::memcpy(output, part.data(), part.size());
}
}  // namespace

extern "C" KT_API int32_t SDT_OpenPort(int32_t)
{
    // The port argument is ignored. Any positive result from Open counts as success.
    int32_t handle = Guarded([](CReader& reader) { return reader.Open(ReaderSettings::ReadSystem()); });
    return handle > 0 ? SDT_OK : SDT_FAILED;
}

extern "C" KT_API int32_t SDT_ClosePort(int32_t)
{
    // Close is given 0 and its result is dropped, so closing always reports SDT_OK.
    Guarded([](CReader& reader) { return reader.Close(0); });
    return SDT_OK;
}

extern "C" KT_API int32_t SDT_GetCOMBaud(int32_t, uint32_t*)
{
    // Ignores its arguments, writes nothing and always reports SDT_OK.
    return SDT_OK;
}

extern "C" KT_API int32_t SDT_SetCOMBaud(int32_t, uint32_t, uint32_t)
{
    // The baud settings are accepted and ignored.
    return SDT_OK;
}

extern "C" KT_API int32_t SDT_SetMaxRFByte(int32_t, uint8_t, int32_t)
{
    // The byte count is accepted and ignored.
    return SDT_OK;
}

extern "C" KT_API int32_t SDT_SelectIDCard(int32_t, uint8_t*, int32_t)
{
    // Selection happens in SDT_StartFindIDCard, and this call only reports SDT_OK.
    return SDT_OK;
}

extern "C" KT_API int32_t SDT_ReadMngInfo(int32_t, uint8_t*, int32_t)
{
    // Writes nothing to the output and always reports SDT_OK.
    return SDT_OK;
}

extern "C" KT_API int32_t SDT_StartFindIDCard(int32_t, uint8_t*, int32_t)
{
    int32_t result = Guarded([](CReader&) { return IdCard().FindAndSelect(); });
    // Success maps to SDT_CARD_FOUND, a timeout to SDT_TIMEOUT, and anything else to
    // SDT_FIND_FAILED.
    return result == kOk ? SDT_CARD_FOUND : SdtFailure(result, SDT_FIND_FAILED);
}

extern "C" KT_API int32_t SDT_ReadBaseMsg(int32_t, uint8_t* text, uint32_t* textLength, uint8_t* photo,
                                          uint32_t* photoLength, int32_t)
{
    int32_t result = Guarded([&](CReader&) {
        IdCardParts parts;
        // The card is read even when outputs are missing. Then the result is still reported, but
        // nothing is copied.
        int32_t read = IdCard().Read(false, &parts);
        if (read == kOk && text != nullptr && textLength != nullptr && photo != nullptr && photoLength != nullptr) {
            CopyPart(parts.text, text, textLength);
            CopyPart(parts.photo, photo, photoLength);
        }
        return read;
    });
    return result == kOk ? SDT_OK : SdtFailure(result);
}

extern "C" KT_API int32_t SDT_ReadBaseFPMsg(int32_t, uint8_t* text, uint32_t* textLength, uint8_t* photo,
                                            uint32_t* photoLength, uint8_t* fingerprint, uint32_t* fingerprintLength,
                                            int32_t)
{
    int32_t result = Guarded([&](CReader&) {
        IdCardParts parts;
        // The true argument is the one difference from SDT_ReadBaseMsg: here the fingerprint part
        // is read and copied too.
        int32_t read = IdCard().Read(true, &parts);
        if (read == kOk && text != nullptr && textLength != nullptr && photo != nullptr && photoLength != nullptr &&
            fingerprint != nullptr && fingerprintLength != nullptr) {
            CopyPart(parts.text, text, textLength);
            CopyPart(parts.photo, photo, photoLength);
            CopyPart(parts.fingerprint, fingerprint, fingerprintLength);
        }
        return read;
    });
    return result == kOk ? SDT_OK : SdtFailure(result);
}

extern "C" KT_API int32_t SDT_ReadNewAppMsg(int32_t, uint8_t* output, uint32_t* length, int32_t)
{
    // Set inside the lambda. If the body throws, it stays false and the result is kFailed.
    bool none = false;
    int32_t result = Guarded([&](CReader&) {
        Bytes raw;
        int32_t read = IdCard().NewAddress(&raw);
        none = read == kOk && raw.empty();
        if (read == kOk && output != nullptr && length != nullptr)
            CopyPart(raw, output, length);
        return read;
    });
    if (result != kOk)
        return SdtFailure(result);
    // A successful read with no bytes reports SDT_NO_CONTENT instead of SDT_OK.
    return none ? SDT_NO_CONTENT : SDT_OK;
}

extern "C" KT_API int32_t SDT_GetSAMStatus(int32_t, int32_t)
{
    int32_t result = Guarded([](CReader&) { return IdCard().SamStatus(); });
    if (result == kOk)
        return SDT_OK;
    // KT_ID_SAM_NOT_READY has its own code. Every other failure, timeouts included, becomes
    // SDT_FAILED.
    return result == KT_ID_SAM_NOT_READY ? SDT_SAM_NOT_READY : SDT_FAILED;
}

extern "C" KT_API int32_t SDT_ResetSAM(int32_t port, int32_t open)
{
    // No reset is sent; this reports the SAM status just as SDT_GetSAMStatus does.
    return SDT_GetSAMStatus(port, open);
}

extern "C" KT_API int32_t SDT_GetSAMID(int32_t, uint8_t* output, int32_t)
{
    // Tested before Guarded, so a null output is not recorded as the last error.
    if (output == nullptr)
        return SDT_NULL_OUTPUT;
    int32_t result = Guarded([&](CReader&) {
        Bytes id;
        bool complete = false;
        int32_t got = IdCard().SamId(&id, &complete);
        // The id is copied whether or not it is complete, and no length is reported.
        if (got == kOk)
            CopyOut(id, output, nullptr);
        return got;
    });
    return result == kOk ? SDT_OK : SdtFailure(result);
}

extern "C" KT_API int32_t SDT_GetSAMIDToStr(int32_t, char* text, int32_t)
{
    if (text == nullptr)
        return SDT_NULL_OUTPUT;
    int32_t result = Guarded([&](CReader&) {
        Bytes id;
        bool complete = false;
        int32_t got = IdCard().SamId(&id, &complete);
        if (got == kOk) {
            // The first two little-endian 16-bit words of the id: bytes 05 00 01 00 give 5 and 1,
            // printed "05.01". The id must be at least 16 bytes, since Word32 reads up to offset
            // 15.
            unsigned first = id[0] | id[1] << 8;
            unsigned second = id[2] | id[3] << 8;
            // Wide enough for the largest numbers: 44 characters and the NUL.
            std::snprintf(text, 48, "%.2u.%.2u-%8u-%.10u-%.10u", first, second, Word32(id, 4), Word32(id, 8),
                          Word32(id, 12));
        }
        return got;
    });
    return result == kOk ? SDT_OK : SdtFailure(result);
}
