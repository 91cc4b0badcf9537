// The reader: open and close, what it tells about itself, beeper and LEDs,
// the transfer-way probe.
#include "exports/Harvex.h"
#include "protocol/Answers.h"
#include "protocol/Frames.h"
#include "support/Messages.h"

#include <algorithm>
#include <cstring>

using namespace velm::harvex;

namespace {
// The payload without its status word into `output`, when the status word
// maps to 0.
int32_t QueryText(CReader& reader, ReaderCommand command, uint8_t p2, uint8_t* output)
{
    // The reply's length is not reported. The output must hold the longest payload, less its
    // status word.
    if (output == nullptr)
        return kBadArgument;
    Bytes payload;
    int32_t result = reader.Link().Transceive(CommandFrame(command, p2), &payload, false);
    if (result != kOk)
        return result;
    // A transfer that succeeds but whose status word does not map to kOk counts as kFailed.
    if (PayloadStatus(payload) != kOk)
        return kFailed;
    CopyOut(PayloadData(payload), output, nullptr);
    return kOk;
}
}  // namespace

extern "C" KT_API int32_t ICC_Reader_Open(void)
{
    // Returns whatever reader.Open gives. SDT_OpenPort treats a positive value as an open handle.
    return Guarded([](CReader& reader) { return reader.Open(ReaderSettings::ReadSystem()); });
}

extern "C" KT_API int32_t KT_Reader_Open(void)
{
    // The KT_Reader_ names below are aliases that call the ICC_Reader_ exports directly.
    return ICC_Reader_Open();
}

extern "C" KT_API int32_t ICC_Reader_Close(int32_t handle)
{
    // The handle is passed to Close, which decides on its validity.
    return Guarded([&](CReader& reader) { return reader.Close(handle); });
}

extern "C" KT_API int32_t KT_Reader_Close(int32_t handle)
{
    return ICC_Reader_Close(handle);
}

extern "C" KT_API int32_t ICC_Reader_GetLastError(void)
{
    // Not run under Guarded, so reading the last error does not replace it.
    return Harvex::Instance().reader.LastError();
}

extern "C" KT_API int32_t KT_Reader_GetLastError(void)
{
    return ICC_Reader_GetLastError();
}

extern "C" KT_API int32_t ICC_Reader_Version(char* text)
{
    return Guarded([&](CReader& reader) {
        // The text buffer is filled as raw bytes with P2 set to 0. A NUL comes only if the payload
        // carries one.
        return QueryText(reader, ReaderCommand::kVersion, 0, reinterpret_cast<uint8_t*>(text));
    });
}

extern "C" KT_API int32_t KT_Reader_Version(char* text)
{
    return ICC_Reader_Version(text);
}

extern "C" KT_API int32_t KT_Reader_GetVersionID(uint8_t index, uint8_t* output)
{
    // index becomes the P2 byte of the command.
    return Guarded([&](CReader& reader) { return QueryText(reader, ReaderCommand::kVersionId, index, output); });
}

extern "C" KT_API int32_t KT_Reader_GetUserInfo(uint8_t index, uint8_t* output)
{
    return Guarded([&](CReader& reader) { return QueryText(reader, ReaderCommand::kReadUserInfo, index, output); });
}

extern "C" KT_API int32_t KT_Reader_UpdateUserInfo(uint8_t index, const char* text)
{
    return Guarded([&](CReader& reader) -> int32_t {
        if (text == nullptr)
            return kBadArgument;
        // The user information is always sent as kUserInfoBytes bytes. Shorter text is padded with
        // zeros, and longer text is cut at kUserInfoBytes with no NUL kept.
        Bytes data(kUserInfoBytes, 0);
        std::memcpy(data.data(), text, strnlen(text, kUserInfoBytes));
        Bytes payload;
        int32_t result =
            reader.Link().Transceive(CommandFrame(ReaderCommand::kWriteUserInfo, index, data), &payload, false);
        if (result != kOk)
            return result;
        return PayloadStatus(payload) == kOk ? kOk : kFailed;
    });
}

extern "C" KT_API int32_t KT_Reader_UpdateVersionID(int32_t, int32_t)
{
    // Ignores both arguments and always reports kOk.
    return kOk;
}

extern "C" KT_API int32_t ICC_Reader_Resyn(int32_t, int32_t)
{
    // Ignores both arguments and always reports kOk without touching the reader.
    return kOk;
}

extern "C" KT_API int32_t KT_Reader_AutoRecognition(void)
{
    return Guarded([](CReader& reader) -> int32_t {
        constexpr uint8_t kRecognised = 0x6A;
        Bytes payload;
        int32_t result = reader.Link().Transceive(CommandFrame(ReaderCommand::kRecognise, 0), &payload, false);
        if (result != kOk)
            return result;
        // The second-to-last payload byte must be 0x6A. Shorter payloads fail with kFailed.
        if (payload.size() < 2 || payload[payload.size() - 2] != kRecognised)
            return kFailed;
        // The last byte is the result. For example, a payload ending 0x6A 0x02 returns 2.
        return payload.back();
    });
}

extern "C" KT_API int32_t KT_GetTerminalState(int32_t handle, uint8_t* state, char* text)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        if (state == nullptr)
            return kBadArgument;
        // All three state bytes are cleared first, so any failure below leaves them zero.
        std::memset(state, 0, 3);
        Bytes payload;
        uint8_t modules[3];
        // A failed transfer and a reply ParseSelfState rejects both give kWaitFailed.
        if (reader.Link().Transceive(CommandFrame(ReaderCommand::kSelfState, 0), &payload, false) != kOk ||
            !ParseSelfState(payload, modules))
            return kWaitFailed;
        const char* const faults[3] = {messages::kRfModuleFault, messages::kSamModuleFault,
                                       messages::kContactModuleFault};
        bool first = true;
        // Index 0 is the RF module, 1 the SAM and 2 the contact module. A non-zero entry marks the
        // state byte 0xFF and adds its message.
        for (int i = 0; i < 3; ++i) {
            if (modules[i] == 0)
                continue;
            state[i] = 0xFF;
            // When every module is sound, text is never written, not even a NUL. With RF and
            // contact faults it holds the RF message followed by the contact one.
            if (text != nullptr) {
                // The first text from the start, the others after it.
                std::strcpy(first ? text : text + std::strlen(text), faults[i]);
                first = false;
            }
        }
        return kOk;
    });
}

extern "C" KT_API int32_t KT_Reader_STest(void)
{
    // Probes the transfer way with the system's settings. No handle is needed.
    return Guarded([](CReader& reader) { return reader.ProbeTransferWay(ReaderSettings::ReadSystem()); });
}

extern "C" KT_API int32_t kt_lib_version(char* output)
{
    // Not run under Guarded, so a null output gives kBadArgument without recording it.
    if (output == nullptr)
        return kBadArgument;
    // The output must hold the whole version text and its NUL.
    std::memcpy(output, messages::kLibraryVersion, std::strlen(messages::kLibraryVersion) + 1);
    return kOk;
}

extern "C" KT_API int32_t kt_dev_beep(int32_t handle, int32_t valueA, int32_t valueB)
{
    return WithHandle(handle, [&](CReader& reader) {
        // Selection byte 0x00. valueB and valueA are truncated to 8 bits and sent with 1 after
        // each.
        return reader.Link().SignalCommand(0x00, {static_cast<uint8_t>(valueB), 1, static_cast<uint8_t>(valueA), 1});
    });
}

extern "C" KT_API int32_t kt_dev_led(int32_t handle, int32_t led, int32_t colour, int32_t valueA, int32_t valueB)
{
    return WithHandle(handle, [&](CReader& reader) -> int32_t {
        if (led < 0)
            return kBadArgument;
        // The selection byte is the 8-bit result of the shift: LEDs past
        // the eighth select none.
        uint32_t base = colour == 3 ? 0x44 : 0x04;
        uint8_t selection = led < 8 ? static_cast<uint8_t>(base << led) : 0;
        // Unlike the beep, the last of the four data bytes is 0 here.
        return reader.Link().SignalCommand(selection,
                                           {static_cast<uint8_t>(valueB), 1, static_cast<uint8_t>(valueA), 0});
    });
}
