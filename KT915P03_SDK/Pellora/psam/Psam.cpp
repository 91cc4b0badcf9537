/*
 * Drives the terminal's PSAM through the connection's Harvex calls. ResetModule resets the module
 * on slot_, keeps its ATR and sets ready_. Send carries each APDU to slot 1 and splits off the
 * status word; Select and SelectPath then choose a folder and file before VERIFY, CHANGE PIN, READ
 * BINARY, the SM3 and SM2 commands or 80 FC are sent. storedPin_ starts from the settings and
 * follows each PIN accepted by Verify or ChangePin. VerifyPin and ChangePin reset the module first
 * when ready_ is false; the digest, signature and key commands only select.
 */
#include "psam/Psam.h"

#include "platform/CodePage936.h"
#include "platform/TrustedSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velm::pellora {
namespace {

// Every APDU goes to this slot, whatever slot Reset was given; only the module's reset uses slot_.
constexpr int32_t kCommandSlot = 1;
// Send sizes its response buffer to this, so a length reported beyond it is treated as a failure.
constexpr size_t kAnswerBytes = KT_MAX_ANSWER;  // what Harvex may write
constexpr uint16_t kMasterFile = 0x3F00;
constexpr uint16_t kApplication = 0xDF01;
constexpr char kPinSetting[] = "psam_pin";

// One public file: its folder, its file id, and the byte count asked for in a single READ BINARY
// (one byte, so at most 255).
struct FileEntry {
    uint16_t folder;
    uint16_t file;
    uint8_t bytes;
};
// Indexed by PsamFile's value, so the order must match the enum: kPublic is 3F00/0015 with 14
// bytes, and so on, up to kCertificate, which is DF01/001C with 190 bytes.
const FileEntry kFiles[] = {
    {kMasterFile, 0x0015, 14},   {kMasterFile, 0x0016, 6},    {kApplication, 0x001A, 25},
    {kApplication, 0x001B, 180}, {kApplication, 0x001C, 190},
};

// Copies the code-page-936 text with its terminator, so errorText must have room for the converted
// size plus one.
void WriteError(char* errorText, const char16_t* text)
{
    const std::string gbk = platform::ToCodePage936(text);
    std::memcpy(errorText, gbk.c_str(), gbk.size() + 1);
}

// The settings' load error is ignored: a missing setting gives the default through Get, and a
// setting PackPin refuses (for example "12a4") also falls back to kDefaultPsamPin.
std::string InitialPin()
{
    platform::Settings settings;
    std::string error;
    platform::LoadTrustedSettings(platform::kSystemSettingsFile, &settings, &error);
    std::string pin = settings.Get(kPinSetting, kDefaultPsamPin);
    std::vector<uint8_t> packed;
    return PackPin(pin, &packed) ? pin : std::string(kDefaultPsamPin);
}

}  // namespace

// Example: "12345" packs to 12 34 5F. packed is cleared first, so on false it is left empty.
bool PackPin(const std::string& pin, std::vector<uint8_t>* packed)
{
    packed->clear();
    if (pin.empty() || pin.size() > 16 || pin.find_first_not_of("0123456789") != std::string::npos)
        return false;
    for (size_t i = 0; i < pin.size(); i += 2) {
        const uint8_t high = static_cast<uint8_t>(pin[i] - '0');
        const uint8_t low = i + 1 < pin.size() ? static_cast<uint8_t>(pin[i + 1] - '0') : 0x0F;
        packed->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// Only a reference to the connection is held, so the connection must outlive this object.
Psam::Psam(ReaderConnection& connection) : connection_(connection), storedPin_(InitialPin()) {}

bool Psam::HandleIsOpen(int32_t handle) const
{
    return connection_.IsOpen() && connection_.Harvex().IsBound() && handle == connection_.Handle();
}

// ready_ is cleared first, so any failure below leaves it false. The ATR must be 1 to KT_MAX_ATR
// bytes long, and the buffer has one spare byte.
int32_t Psam::ResetModule()
{
    ready_ = false;
    uint8_t atr[KT_MAX_ATR + 1] = {};
    int32_t length = 0;
    const int32_t result = connection_.Harvex().ICC_Reader_Reset(connection_.Handle(), slot_, atr, &length);
    if (result < 0 || length <= 0 || length > KT_MAX_ATR)
        return kPsamResetFailed;
    atr_.assign(atr, atr + length);
    ready_ = true;
    return 0;
}

// A reply shorter than 2 bytes carries no status word. Example: the reply 6F 00 90 00 gives status
// 0x9000 and data 6F 00. A negative Harvex result is kept, and other malformed replies become
// kPsamReadFailed.
Psam::Answer Psam::Send(const std::vector<uint8_t>& command)
{
    Answer answer;
    std::vector<uint8_t> response(kAnswerBytes, 0);
    int32_t length = 0;
    answer.result = connection_.Harvex().ICC_Reader_Application(connection_.Handle(), kCommandSlot,
                                                                static_cast<int32_t>(command.size()), command.data(),
                                                                response.data(), &length);
    if (answer.result < 0 || length < 2 || static_cast<size_t>(length) > response.size()) {
        answer.result = answer.result < 0 ? answer.result : kPsamReadFailed;
        return answer;
    }
    answer.status = static_cast<uint16_t>(response[length - 2] << 8 | response[length - 1]);
    answer.data.assign(response.begin(), response.begin() + length - 2);
    return answer;
}

// SELECT by file id. A 61xx reply is followed by GET RESPONSE with Le = xx, and 9000 or 6283
// counts as selected.
bool Psam::Select(uint16_t file)
{
    Answer answer = Send({0x00, 0xA4, 0x00, 0x00, 0x02, static_cast<uint8_t>(file >> 8), static_cast<uint8_t>(file)});
    if (answer.result < 0)
        return false;
    if ((answer.status >> 8) == 0x61)
        answer = Send({0x00, 0xC0, 0x00, 0x00, static_cast<uint8_t>(answer.status)});
    return answer.result >= 0 && (answer.status == 0x9000 || answer.status == 0x6283);
}

// A second id of 0 selects the first id only; the first failure stops the path.
int32_t Psam::SelectPath(uint16_t first, uint16_t second)
{
    if (!Select(first) || (second != 0 && !Select(second)))
        return kPsamSelectFailed;
    return 0;
}

// VERIFY with the packed PIN as data. On 63Cx the count x goes to triesLeft, for example 63C2
// gives 2. Any other status only fails.
int32_t Psam::Verify(const std::string& pin, uint8_t* triesLeft)
{
    std::vector<uint8_t> packed;
    if (!PackPin(pin, &packed))
        return kPsamPinFailed;
    std::vector<uint8_t> command = {0x00, 0x20, 0x00, 0x00, static_cast<uint8_t>(packed.size())};
    command.insert(command.end(), packed.begin(), packed.end());
    const Answer answer = Send(command);
    if (answer.result >= 0 && answer.status == 0x9000) {
        storedPin_ = pin;
        return 0;
    }
    if (triesLeft != nullptr && answer.result >= 0 && (answer.status & 0xFFF0) == 0x63C0)
        *triesLeft = static_cast<uint8_t>(answer.status & 0x0F);
    return kPsamPinFailed;
}

// With a null errorText the code is returned without text. atr receives atr_.size() bytes, so it
// needs room for KT_MAX_ATR.
int32_t Psam::Reset(int32_t handle, int32_t slot, uint8_t* atr, char* errorText)
{
    if (errorText == nullptr)
        return kPsamBadArgument;
    if (!HandleIsOpen(handle) || slot < 1 || slot > 3 || atr == nullptr) {
        WriteError(errorText, u"参数错误");
        return kPsamBadArgument;
    }
    slot_ = slot;
    if (ResetModule() != 0) {
        // The message is cut to 19 bytes plus its terminator.
        std::snprintf(errorText, 20, "%s%d%s", platform::ToCodePage936(u"复位SAM").c_str(), slot,
                      platform::ToCodePage936(u"错误").c_str());
        return kPsamResetFailed;
    }
    std::memcpy(atr, atr_.data(), atr_.size());
    return 0;
}

int32_t Psam::VerifyPin(int32_t handle, const char* pin, uint8_t* triesLeft, char* errorText)
{
    if (errorText == nullptr)
        return kPsamBadArgument;
    if (!HandleIsOpen(handle) || pin == nullptr || triesLeft == nullptr) {
        WriteError(errorText, u"参数错误");
        return kPsamBadArgument;
    }
    // A module not yet reset is reset first. That reset's result is not returned; the selection
    // that follows decides.
    if (!ready_)
        ResetModule();
    if (SelectPath(kApplication, 0) != 0)
        return kPsamSelectFailed;
    return Verify(pin, triesLeft);
}

int32_t Psam::ChangePin(int32_t handle, const char* oldPin, const char* newPin, char* errorText)
{
    if (errorText == nullptr)
        return kPsamBadArgument;
    if (!HandleIsOpen(handle) || oldPin == nullptr || newPin == nullptr) {
        WriteError(errorText, u"参数错误");
        return kPsamBadArgument;
    }
    if (!ready_)
        ResetModule();
    if (SelectPath(kApplication, 0) != 0)
        return kPsamSelectFailed;
    std::vector<uint8_t> oldPacked, newPacked;
    if (!PackPin(oldPin, &oldPacked) || !PackPin(newPin, &newPacked))
        return kPsamPinFailed;
    // CHANGE PIN data: the old packed PIN, FF, then the new one. Example: "1234" to "123456" gives
    // Lc = 2 + 1 + 3 = 6.
    std::vector<uint8_t> command = {0x80, 0x5E, 0x01, 0x00,
                                    static_cast<uint8_t>(oldPacked.size() + 1 + newPacked.size())};
    command.insert(command.end(), oldPacked.begin(), oldPacked.end());
    command.push_back(0xFF);
    command.insert(command.end(), newPacked.begin(), newPacked.end());
    const Answer answer = Send(command);
    if (answer.result < 0 || answer.status != 0x9000)
        return kPsamPinFailed;
    storedPin_ = newPin;
    return 0;
}

int32_t Psam::ReadFile(int32_t handle, PsamFile file, uint8_t* output, char* errorText)
{
    if (errorText == nullptr)
        return kPsamBadArgument;
    if (!HandleIsOpen(handle) || output == nullptr) {
        WriteError(errorText, u"参数错误");
        return kPsamBadArgument;
    }
    // PsamFile's value selects the row in kFiles.
    const FileEntry& entry = kFiles[static_cast<int>(file)];
    if (SelectPath(entry.folder, entry.file) != 0)
        return kPsamSelectFailed;
    // READ BINARY with Le set to the table's count. A 6Cxx reply is sent again with Le = xx.
    Answer answer = Send({0x00, 0xB0, 0x00, 0x00, entry.bytes});
    if (answer.result >= 0 && (answer.status >> 8) == 0x6C)
        answer = Send({0x00, 0xB0, 0x00, 0x00, static_cast<uint8_t>(answer.status)});
    if (answer.result < 0 || answer.status != 0x9000) {
        WriteError(errorText, u"读二进制文件错误");
        return kPsamReadFailed;
    }
    // At most the table's count is copied, and a shorter answer copies only what came back.
    if (!answer.data.empty())
        std::memcpy(output, answer.data.data(), std::min<size_t>(answer.data.size(), entry.bytes));
    return 0;
}

// Blocks of 192 bytes, every one but the last with P2 = 1; the last (192
// bytes when the data is an exact multiple) with P2 = 0, asking for the
// 32-byte digest.
int32_t Psam::Sm3Digest(int32_t handle, const uint8_t* data, int32_t length, uint8_t* digest, int32_t* digestLength,
                        char* errorText)
{
    if (errorText == nullptr)
        return kPsamBadArgument;
    if (!HandleIsOpen(handle) || data == nullptr || digest == nullptr || digestLength == nullptr || length <= 0) {
        WriteError(errorText, u"参数错误");
        return kPsamBadArgument;
    }
    if (SelectPath(kApplication, 0) != 0)
        return kPsamSelectFailed;
    const size_t total = static_cast<size_t>(length);
    Answer answer;
    // Example: 400 bytes go as 192 (P2 = 1), 192 (P2 = 1) and 16 (P2 = 0). 384 bytes go as 192 (P2
    // = 1) and 192 (P2 = 0).
    for (size_t offset = 0; offset < total; offset += kSm3BlockBytes) {
        const size_t size = std::min(kSm3BlockBytes, total - offset);
        const bool last = offset + size == total;
        std::vector<uint8_t> command = {0x80, 0xCC, 0x00, static_cast<uint8_t>(last ? 0 : 1),
                                        static_cast<uint8_t>(size)};
        command.insert(command.end(), data + offset, data + offset + size);
        // Le 0x20 on the last block asks for the 32-byte digest.
        if (last)
            command.push_back(0x20);
        answer = Send(command);
        if (answer.result < 0 || answer.status != 0x9000)
            return kPsamNoDigest;
    }
    // Only the last block's answer holds the digest, and it must be exactly 32 bytes.
    if (answer.data.size() != 32)
        return kPsamNoDigest;
    std::memcpy(digest, answer.data.data(), 32);
    *digestLength = 32;
    return 0;
}

int32_t Psam::Sm2SignHash(int32_t handle, const uint8_t* hash, int32_t hashLength, uint8_t* signature,
                          int32_t* signatureLength, char* errorText)
{
    if (errorText == nullptr)
        return kPsamBadArgument;
    if (!HandleIsOpen(handle) || hash == nullptr || signature == nullptr || signatureLength == nullptr) {
        WriteError(errorText, u"参数错误");
        return kPsamBadArgument;
    }
    if (SelectPath(kApplication, 0) != 0)
        return kPsamSelectFailed;
    if (hashLength != 32)
        return kPsamNoSignature;
    // Lc 0x20 with the 32-byte hash, then Le 0x40 for the 64-byte signature.
    std::vector<uint8_t> command = {0x80, 0xC2, 0x00, 0x01, 0x20};
    command.insert(command.end(), hash, hash + 32);
    command.push_back(0x40);
    const Answer answer = Send(command);
    if (answer.result < 0 || answer.status != 0x9000 || answer.data.size() != 64)
        return kPsamNoSignature;
    std::memcpy(signature, answer.data.data(), 64);
    *signatureLength = 64;
    return 0;
}

// Checks only the connection, not a handle, and does not reset the module. The PIN ends at length
// bytes or at its first NUL.
int32_t Psam::VerifyPinOnly(const char* pin, int32_t length)
{
    if (!connection_.IsOpen() || !connection_.Harvex().IsBound() || pin == nullptr || length <= 0)
        return kPsamPinFailed;
    if (SelectPath(kApplication, 0) != 0)
        return kPsamSelectFailed;
    return Verify(std::string(pin, strnlen(pin, static_cast<size_t>(length))), nullptr);
}

int32_t Psam::ResetAndVerifyPin(const char* pin, int32_t length)
{
    if (!connection_.IsOpen() || !connection_.Harvex().IsBound() || ResetModule() != 0)
        return kPsamResetFailed;
    ready_ = false;
    if (SelectPath(kApplication, 0) != 0)
        return kPsamSelectFailed;
    // A null pin or a length of 0 or less verifies storedPin_ instead.
    const std::string chosen =
        pin != nullptr && length > 0 ? std::string(pin, strnlen(pin, static_cast<size_t>(length))) : storedPin_;
    const int32_t result = Verify(chosen, nullptr);
    // ready_ is true only after a successful verification, so a failure makes VerifyPin and
    // ChangePin reset again.
    ready_ = result == 0;
    return result;
}

// No selection or handle check is made here. At most 250 data bytes keep Lc (data plus the 2 index
// bytes) within one byte.
int32_t Psam::KeyIndexOperation(uint8_t operation, uint16_t keyIndex, const std::vector<uint8_t>& data,
                                std::vector<uint8_t>* result)
{
    if (data.empty() || data.size() > 250)
        return kPsamBadArgument;
    // The key index goes big-endian before the data: for example 0x0102 becomes 01 02.
    std::vector<uint8_t> command = {0x80,
                                    0xFC,
                                    operation,
                                    0x00,
                                    static_cast<uint8_t>(data.size() + 2),
                                    static_cast<uint8_t>(keyIndex >> 8),
                                    static_cast<uint8_t>(keyIndex)};
    command.insert(command.end(), data.begin(), data.end());
    Answer answer = Send(command);
    if (answer.result >= 0 && (answer.status >> 8) == 0x61)
        answer = Send({0x00, 0xC0, 0x00, 0x00, static_cast<uint8_t>(answer.status)});
    if (answer.result < 0 || answer.status != 0x9000)
        return answer.result < 0 ? answer.result : kPsamReadFailed;
    *result = answer.data;
    return 0;
}

// Built on first use from Connection(); every later call shares this object's storedPin_, ready_
// and ATR.
Psam& TerminalPsam()
{
    static Psam psam(Connection());
    return psam;
}

}  // namespace velm::pellora
