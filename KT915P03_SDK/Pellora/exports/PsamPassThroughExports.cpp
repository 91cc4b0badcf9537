// The PSAM's functions in hexadecimal text (KT_WSB_), the pass-through of
// an APDU to any slot, and the module's power and version (KT_DC_).
#include "cards/HealthCard.h"
#include "connection/ReaderConnection.h"
#include "convert/Conversions.h"
#include "psam/Psam.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using velm::pellora::Connection;
using velm::pellora::Health;
using velm::pellora::HealthCard;
using velm::pellora::TerminalPsam;

namespace {

// The most bytes one pass-through command may hold, so at most 8000 hexadecimal digits are
// decoded.
constexpr size_t kPassThroughBytes = 4000;
// The most ATR bytes accepted from a reset of a slot other than 0.
constexpr size_t kPowerOnAtrBytes = 60;

// Lower-case hexadecimal text of the bytes into output; its length.
int32_t LowerHex(const uint8_t* bytes, int32_t count, char* output)
{
    // No count gives an empty string without calling HexToAscii.
    if (count <= 0) {
        output[0] = '\0';
        return 0;
    }
    // Flag 0 asks HexToAscii for lower-case digits.
    return velm::pellora::HexToAscii(bytes, count, 0, output) - 1;
}

// The text's bytes; false for text that is not pairs of hexadecimal digits.
bool BytesOfText(const char* text, int32_t characters, std::vector<uint8_t>* bytes)
{
    if (text == nullptr || characters <= 0 || characters % 2 != 0 ||
        static_cast<size_t>(characters) > 2 * kPassThroughBytes)
        return false;
    bytes->assign(static_cast<size_t>(characters) / 2, 0);
    // Decoding runs in chunks of at most kMaxHexBytes bytes, each landing at half its digit offset
    // in the output.
    for (int32_t offset = 0; offset < characters; offset += 2 * velm::pellora::kMaxHexBytes) {
        const int32_t chunk = std::min(characters - offset, 2 * velm::pellora::kMaxHexBytes);
        if (velm::pellora::AsciiToHex(text + offset, chunk, bytes->data() + offset / 2) < 0)
            return false;
    }
    return true;
}

// Only the low eight bits of *length are replaced and the caller's upper bits are kept; for
// example 0x1200 with value 64 becomes 0x1240.
void SetLowByte(int32_t* length, int32_t value)
{
    *length = static_cast<int32_t>((static_cast<uint32_t>(*length) & ~0xFFu) | (static_cast<uint32_t>(value) & 0xFFu));
}

}  // namespace

extern "C" {

KT_API int32_t KT_WSB_VerifyPIN(int32_t handle, int32_t slot, const char* pin, uint8_t* triesLeft, char* errorText)
{
    uint8_t atr[KT_MAX_ATR + 1] = {};
    const int32_t reset = TerminalPsam().Reset(handle, slot, atr, errorText);
    if (reset != 0)
        return reset;
    return TerminalPsam().VerifyPin(handle, pin, triesLeft, errorText);
}

KT_API int32_t KT_WSB_SM3Digest(int32_t handle, const char* dataText, int32_t characters, char* digestText,
                                int32_t* length, char* errorText)
{
    std::vector<uint8_t> data;
    if (digestText == nullptr || length == nullptr || !BytesOfText(dataText, characters, &data))
        return TerminalPsam().Sm3Digest(handle, nullptr, 0, nullptr, nullptr, errorText);
    uint8_t digest[32] = {};
    int32_t digestLength = 0;
    const int32_t result = TerminalPsam().Sm3Digest(handle, data.data(), static_cast<int32_t>(data.size()), digest,
                                                    &digestLength, errorText);
    if (result < 0)
        return result;
    SetLowByte(length, LowerHex(digest, digestLength, digestText));
    return result;
}

KT_API int32_t KT_WSB_SM2SignHash(int32_t handle, const char* hashText, int32_t characters, char* signatureText,
                                  int32_t* length, char* errorText)
{
    std::vector<uint8_t> hash;
    // Only the low byte of characters is used, so a hash text can have at most 255 digits; a
    // 32-byte hash is 64 digits.
    if (signatureText == nullptr || length == nullptr || !BytesOfText(hashText, characters & 0xFF, &hash))
        return TerminalPsam().Sm2SignHash(handle, nullptr, 0, nullptr, nullptr, errorText);
    uint8_t signature[64] = {};
    int32_t signatureLength = 0;
    const int32_t result = TerminalPsam().Sm2SignHash(handle, hash.data(), static_cast<int32_t>(hash.size()), signature,
                                                      &signatureLength, errorText);
    if (result < 0)
        return result;
    SetLowByte(length, LowerHex(signature, signatureLength, signatureText));
    return result;
}

KT_API int32_t KT_WSB_SendAPDU(int32_t handle, int32_t slot, const char* commandText, int32_t commandLength,
                               char* responseText, int32_t* responseLength)
{
    std::vector<uint8_t> command;
    // commandLength counts bytes and is doubled to digits; an unbound reader library is refused
    // with the same code as bad arguments.
    if (responseText == nullptr || responseLength == nullptr ||
        !BytesOfText(commandText, commandLength * 2, &command) || !Connection().Harvex().IsBound())
        return KT_BAD_ARGUMENT;
    std::vector<uint8_t> response(std::max<size_t>(kPassThroughBytes, KT_MAX_ANSWER), 0);
    int32_t length = 0;
    const int32_t result = Connection().Harvex().ICC_Reader_Application(
        handle, slot & 0xFF, static_cast<int32_t>(command.size()), command.data(), response.data(), &length);
    // A length the reader reports out of range is treated as 0, giving empty response text.
    if (length < 0 || static_cast<size_t>(length) > response.size())
        length = 0;
    *responseLength = LowerHex(response.data(), length, responseText);
    // The reader's result is returned even when the response is empty.
    return result;
}

// A slot's answer to reset. Slot 0 is the health card's: found as a
// version-4 card is, its answer to reset the last one kept.
KT_API int32_t KT_WSB_PowerOn(int32_t handle, int32_t slot, char* atrText, int32_t* length, int32_t /*unused*/)
{
    if (atrText == nullptr || length == nullptr)
        return KT_BAD_ARGUMENT;
    atrText[0] = '\0';
    *length = 0;
    if (slot == 0) {
        if (Health().Find() != 0)
            return KT_PELLORA_NO_HEALTH_CARD;
        uint8_t atr[HealthCard::kMaxAtr] = {};
        *length = LowerHex(atr, Health().RestInfo(atr), atrText);
        return 0;
    }
    if (!Connection().Harvex().IsBound())
        return KT_NO_DEVICE;
    uint8_t atr[std::max<size_t>(kPowerOnAtrBytes, KT_MAX_ATR + 1)] = {};
    int32_t atrLength = 0;
    const int32_t result = Connection().Harvex().ICC_Reader_Reset(handle, slot, atr, &atrLength);
    // The ATR text is set only for a non-negative result and 1 to 60 bytes; otherwise it stays
    // empty, and the reader's result is still returned.
    if (result >= 0 && atrLength > 0 && static_cast<size_t>(atrLength) <= kPowerOnAtrBytes)
        *length = LowerHex(atr, atrLength, atrText);
    return result;
}

KT_API int32_t KT_DC_PowerOff(int32_t handle, int32_t slot)
{
    if (!Connection().Harvex().IsBound())
        return KT_NO_DEVICE;
    return Connection().Harvex().ICC_Reader_PowerOff(handle, slot);
}

KT_API int32_t KT_DC_Get_Version(int32_t /*unused*/, int32_t* version, int32_t /*unused*/)
{
    // A null version pointer gives code 6.
    if (version == nullptr)
        return 6;
    // Four bytes, "1.6" and its terminator, are copied into the int32_t the caller points to.
    std::memcpy(version, "1.6", 4);
    return 0;
}

}  // extern "C"
