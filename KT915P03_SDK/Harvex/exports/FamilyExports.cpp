// Mifare, memory cards, the terminal's security chip and the device tests.
#include "exports/Harvex.h"

#include <cstring>

using namespace velm::harvex;

// WithHandle checks the handle before the card is touched. The answer to reset is collected into a
// local buffer and dropped, so only the result code of mifare.Reset reaches the caller.
extern "C" KT_API int32_t kt_CardMifare_Reset(int32_t handle)
{
    return WithHandle(handle, [](CReader&) {
        Bytes atr;
        return Harvex::Instance().mifare.Reset(&atr);
    });
}

extern "C" KT_API int32_t kt_CardMifare_GetUID(int32_t handle, char* uid)
{
    // The handle is checked before the null test, so a bad handle with a null uid reports the
    // handle's code rather than kBadArgument.
    return WithHandle(handle, [&](CReader&) -> int32_t {
        if (uid == nullptr)
            return kBadArgument;
        std::string digits;
        int32_t result = Harvex::Instance().mifare.GetUid(&digits);
        // On any result but kOk, uid is left untouched.
        if (result == kOk)
            std::memcpy(uid, digits.c_str(), digits.size() + 1);
        return result;
    });
}

extern "C" KT_API int32_t kt_CardMifare_Authentication(int32_t handle, int32_t keyType, int32_t block,
                                                       const uint8_t* key)
{
    // The key type, block and key pointer pass unchanged to mifare.Authenticate. This wrapper
    // checks only the handle, not the pointer.
    return WithHandle(handle, [&](CReader&) { return Harvex::Instance().mifare.Authenticate(keyType, block, key); });
}

extern "C" KT_API int32_t kt_CardMifare_ReadBlock(int32_t handle, int32_t block, uint8_t* data)
{
    // Like the other block operations below, this one only checks the handle. Range checks on
    // block and the size of data are left to the Mifare family.
    return WithHandle(handle, [&](CReader&) { return Harvex::Instance().mifare.ReadBlock(block, data); });
}

extern "C" KT_API int32_t kt_CardMifare_WriteBlock(int32_t handle, int32_t block, const uint8_t* data)
{
    return WithHandle(handle, [&](CReader&) { return Harvex::Instance().mifare.WriteBlock(block, data); });
}

extern "C" KT_API int32_t kt_CardMifare_Increment(int32_t handle, int32_t block, uint32_t value)
{
    return WithHandle(handle, [&](CReader&) { return Harvex::Instance().mifare.Increment(block, value); });
}

extern "C" KT_API int32_t kt_CardMifare_Decrement(int32_t handle, int32_t block, uint32_t value)
{
    return WithHandle(handle, [&](CReader&) { return Harvex::Instance().mifare.Decrement(block, value); });
}

extern "C" KT_API int32_t kt_CardMifare_Copy(int32_t handle, int32_t fromBlock, int32_t toBlock)
{
    return WithHandle(handle, [&](CReader&) { return Harvex::Instance().mifare.Copy(fromBlock, toBlock); });
}

// The slot is tested with IsAcceptedSlot before the narrowing cast, so only accepted values are
// truncated to uint8_t.
extern "C" KT_API int32_t kt_sle_reset_card(int32_t handle, int32_t slot, uint8_t* atr, int32_t* atrLength)
{
    return WithHandle(handle, [&](CReader&) -> int32_t {
        if (!IsAcceptedSlot(slot) || atr == nullptr || atrLength == nullptr)
            return kBadArgument;
        Bytes answer;
        int32_t result = Harvex::Instance().memoryCards.Reset(static_cast<uint8_t>(slot), &answer);
        if (result == kOk)
            CopyOut(answer, atr, atrLength);
        return result;
    });
}

extern "C" KT_API int32_t kt_sle4442_read_card(int32_t handle, int32_t area, int32_t address, uint8_t* output,
                                               int32_t length)
{
    // Area, address, output and length go straight to the SLE4442 reader. The SLE4428 wrapper
    // below does the same.
    return WithHandle(
        handle, [&](CReader&) { return Harvex::Instance().memoryCards.ReadSle4442(area, address, output, length); });
}

extern "C" KT_API int32_t kt_sle4428_read_card(int32_t handle, int32_t area, int32_t address, uint8_t* output,
                                               int32_t length)
{
    return WithHandle(
        handle, [&](CReader&) { return Harvex::Instance().memoryCards.ReadSle4428(area, address, output, length); });
}

extern "C" KT_API int32_t kt_THM07AC_ESAM_Reset(int32_t handle)
{
    // The ESAM reset takes no arguments beyond the handle check.
    return WithHandle(handle, [](CReader&) { return Harvex::Instance().esam.Reset(); });
}

extern "C" KT_API int32_t kt_THM07AC_ESAM_MACWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest* request,
                                                          uint8_t* mac)
{
    // One WithKeyIndex entry point serves MAC, encrypt and decrypt, selected by the EsamOperation
    // value. The three exports differ only in that selector.
    return WithHandle(
        handle, [&](CReader&) { return Harvex::Instance().esam.WithKeyIndex(EsamOperation::kMac, request, mac); });
}

extern "C" KT_API int32_t kt_THM07AC_ESAM_EncryptWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest* request,
                                                              uint8_t* output)
{
    return WithHandle(handle, [&](CReader&) {
        return Harvex::Instance().esam.WithKeyIndex(EsamOperation::kEncrypt, request, output);
    });
}

extern "C" KT_API int32_t kt_THM07AC_ESAM_DecryptWithKeyIndex(int32_t handle, const KtEsamKeyIndexRequest* request,
                                                              uint8_t* output)
{
    return WithHandle(handle, [&](CReader&) {
        return Harvex::Instance().esam.WithKeyIndex(EsamOperation::kDecrypt, request, output);
    });
}

extern "C" KT_API int32_t kt_THM07AC_ESAM_EncryptWithKeyData(int32_t handle, const uint8_t* key, const uint8_t* data,
                                                             int32_t length, uint8_t* output)
{
    // The key-data variants share WithKeyData in the same way, with length counting the bytes of
    // data.
    return WithHandle(handle, [&](CReader&) {
        return Harvex::Instance().esam.WithKeyData(EsamOperation::kEncrypt, key, data, length, output);
    });
}

extern "C" KT_API int32_t kt_THM07AC_ESAM_DecryptWithKeyData(int32_t handle, const uint8_t* key, const uint8_t* data,
                                                             int32_t length, uint8_t* output)
{
    return WithHandle(handle, [&](CReader&) {
        return Harvex::Instance().esam.WithKeyData(EsamOperation::kDecrypt, key, data, length, output);
    });
}

// Device tests run under Guarded, not WithHandle, so no handle is checked for any of them.
extern "C" KT_API int32_t kt_DeviceTest_SelectSlot(int32_t slot, int32_t cardType)
{
    return Guarded([&](CReader&) { return Harvex::Instance().deviceTests.SelectSlot(slot, cardType); });
}

extern "C" KT_API int32_t kt_DeviceTest_GetCurrSlot(int32_t)
{
    // Ignores its argument and never touches the reader. It always reports kOk and writes no slot.
    return kOk;
}

// The leading argument is ignored. Only slot, atr and atrLength are used.
extern "C" KT_API int32_t kt_DeviceTest_Reset(int32_t, int32_t slot, uint8_t* atr, int32_t* atrLength)
{
    return Guarded([&](CReader&) -> int32_t {
        if (atr == nullptr || atrLength == nullptr)
            return kBadArgument;
        Bytes answer;
        int32_t result = Harvex::Instance().deviceTests.Reset(slot, &answer);
        if (result == kOk)
            CopyOut(answer, atr, atrLength);
        return result;
    });
}

extern "C" KT_API int32_t kt_DeviceTest_SendAndRecv(const uint8_t* frame, int32_t length, uint8_t* output,
                                                    int32_t* outputLength)
{
    return Guarded([&](CReader&) -> int32_t {
        // The frame must be 1 to kMaxFrame bytes long. Zero, negative and oversized lengths give
        // kBadArgument before anything is sent.
        if (frame == nullptr || output == nullptr || outputLength == nullptr || length < 1 ||
            length > static_cast<int32_t>(kMaxFrame))
            return kBadArgument;
        Bytes payload;
        // The caller's frame is copied into a Bytes vector before sending.
        int32_t result = Harvex::Instance().deviceTests.SendAndReceive(Bytes(frame, frame + length), &payload);
        if (result == kOk)
            CopyOut(payload, output, outputLength);
        return result;
    });
}

extern "C" KT_API int32_t kt_DeviceTest_PowerOnOrOff(int32_t on)
{
    return Guarded([&](CReader&) { return Harvex::Instance().deviceTests.PowerOnOrOff(on); });
}

extern "C" KT_API int32_t kt_DeviceTest_SetLedAndBuzzer(int32_t selection, const uint8_t* data, int32_t length)
{
    return Guarded([&](CReader&) { return Harvex::Instance().deviceTests.SetLedAndBuzzer(selection, data, length); });
}

extern "C" KT_API int32_t kt_DeviceTest_RF(int32_t parameter2)
{
    // parameter2 is passed to Rf unchanged.
    return Guarded([&](CReader&) { return Harvex::Instance().deviceTests.Rf(parameter2); });
}

// No slot or handle argument is taken; the SAM reset is selected by the call itself.
extern "C" KT_API int32_t KT_DeviceTest_ResetSAM1(uint8_t* atr, int32_t* atrLength)
{
    return Guarded([&](CReader&) -> int32_t {
        if (atr == nullptr || atrLength == nullptr)
            return kBadArgument;
        Bytes answer;
        int32_t result = Harvex::Instance().deviceTests.ResetSam1(&answer);
        if (result == kOk)
            CopyOut(answer, atr, atrLength);
        return result;
    });
}
