/*
 * Drives the health card through the reader binding. A reset finds the card and sets its version:
 * 1 or 2 from ATR bytes 5 to 8 after a typed reset, or 4 after a plain reset and a read of the
 * issuer record. Every later command goes through Send, which picks the reader call by that
 * version. Read and Write check the path and handle, look the file up in the version's table, find
 * the card again, select along the path and authenticate where the file's access asks it, then
 * work in records or 190-byte chunks. Authentication and MACs take a fresh card challenge to the
 * PSAM on version 4 or to the terminal's security chip otherwise, and the kept ATR supplies the
 * card identifier.
 */
#include "cards/HealthCard.h"

#include "psam/Psam.h"
#include "support/Diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace velm::pellora {
namespace {

// The MF's identifier: PathOf requires it first in every caller's path and strips it, and Read,
// Write and Lock put it back before selecting.
constexpr uint16_t kMf = 0x3F00;
constexpr uint16_t kDdf1 = 0xDDF1;
// Bit n stands for card version n, matching HealthFile::versions and the 1 << version tests in
// FindHealthFile and Serves.
constexpr uint8_t kV1 = 1 << 1, kV2 = 1 << 2, kV4 = 1 << 4;
constexpr uint8_t kAll = kV1 | kV2 | kV4;
constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kSelectedInvalidated = 0x6283;  // a SELECT of a locked application
// Sent as the second byte of the slot-and-type pair to the KT_Reader_* calls used for versions 1
// and 2.
constexpr uint8_t kCardType = 0x12;
// Le of GET CHALLENGE; the challenge must come back at exactly this length.
constexpr size_t kChallengeBytes = 8;
constexpr size_t kCryptogramInput = 16;
constexpr uint8_t kNotWritable = 0xFF;  // a write condition: the file takes no writes on that version

// clang-format off
const HealthFile kFiles[] = {
    {{0x0005}, kV1 | kV2, 64, 0, 2, 0x0020, 5},
    {{kDdf1, 0xEF05}, kAll, 0, 0, 2, 0x0021, 5, 10},
    {{kDdf1, 0xEF06}, kAll, 0, 0, 2, 0x0021, 6, 5},
    {{kDdf1, 0xEF07}, kV1 | kV2, 0, 0, 2, 0x0021, 7, 3},
    {{kDdf1, 0xEF08}, kV4, 0, 2, 2, 0x0021, 8, 6},
    {{kDdf1, 0xEF09}, kV1 | kV2, 512, 2, 2, 0x0021, 9},
    {{kDdf1, 0xEF0A}, kV1 | kV2, 0, 0, 2, 0x0021, 10, 3},
    {{kDdf1, 0xEF08}, kV1 | kV2, 3074, 0, 2, 0x0021, 8},
    {{kDdf1, 0xEF07}, kV4, 3074, 0, 2, 0x0021, 7},
    {{kDdf1, 0xDF01, 0xEF05}, kAll, 0, 0, 2, 0x0022, 5, 4},
    {{kDdf1, 0xDF01, 0xEF06}, kAll, 0, 0, 2, 0x0022, 6, 9},
    {{kDdf1, 0xDF01, 0xEF07}, kAll, 0, 0, 2, 0x0022, 7, 3},
    {{kDdf1, 0xDF01, 0xEF08}, kAll, 0, 3, 2, 0x0022, 8, 4},
    {{kDdf1, 0xDF02, 0xEF05}, kAll, 0, 2, 2, 0x0023, 5, 15},
    {{kDdf1, 0xDF02, 0xEF06}, kAll, 0, 0, 2, 0x0023, 6, 1},
    {{kDdf1, 0xDF02, 0xEF07}, kAll, 0, 0, 2, 0x0023, 7, 10},
    {{kDdf1, 0xDF02, 0xEF08}, kAll, 0, 0, 2, 0x0023, 8, 10},
    {{kDdf1, 0xDF03, 0xEF05}, kAll, 0, 0, 2, 0x0024, 5, 3},
    {{kDdf1, 0xDF03, 0xEF06}, kAll, 0, 0, 2, 0x0024, 6, 5},
    // The treatment records: on version 1 one record spread over the five
    // files of each kind, on the others one whole record in each file.
    {{kDdf1, 0xDF03, 0xEE01}, kV1, 212, 0, 2, 0x0024, 11},
    {{kDdf1, 0xDF03, 0xEE02}, kV1, 741, 0, 2, 0x0024, 12},
    {{kDdf1, 0xDF03, 0xEE03}, kV1, 52, 0, 2, 0x0024, 13},
    {{kDdf1, 0xDF03, 0xEE04}, kV1, 63, 0, 2, 0x0024, 14},
    {{kDdf1, 0xDF03, 0xEE05}, kV1, 793, 0, 2, 0x0024, 15},
    {{kDdf1, 0xDF03, 0xED01}, kV1, 156, 0, 2, 0x0024, 16},
    {{kDdf1, 0xDF03, 0xED02}, kV1, 625, 0, 2, 0x0024, 17},
    {{kDdf1, 0xDF03, 0xED03}, kV1, 1260, 0, 2, 0x0024, 18},
    {{kDdf1, 0xDF03, 0xED04}, kV1, 722, 0, 2, 0x0024, 19},
    {{kDdf1, 0xDF03, 0xED05}, kV1, 472, 0, 2, 0x0024, 20},
    {{kDdf1, 0xDF03, 0xEE01}, kV2 | kV4, 1893, 0, 2, 0x0024, 11},
    {{kDdf1, 0xDF03, 0xEE02}, kV2 | kV4, 1893, 0, 2, 0x0024, 12},
    {{kDdf1, 0xDF03, 0xEE03}, kV4, 1893, 0, 2, 0x0024, 13},
    {{kDdf1, 0xDF03, 0xEE04}, kV2 | kV4, 1893, 0, 2, 0x0024, 14},
    {{kDdf1, 0xDF03, 0xEE05}, kV2 | kV4, 1893, 0, 2, 0x0024, 15},
    {{kDdf1, 0xDF03, 0xED01}, kV2 | kV4, 3267, 0, 2, 0x0024, 16},
    {{kDdf1, 0xDF03, 0xED02}, kV2 | kV4, 3267, 0, 2, 0x0024, 17},
    {{kDdf1, 0xDF03, 0xED03}, kV4, 3267, 0, 2, 0x0024, 18},
    {{kDdf1, 0xDF03, 0xED04}, kV4, 3267, 0, 2, 0x0024, 19},
    {{kDdf1, 0xDF03, 0xED05}, kV4, 3267, 0, 2, 0x0024, 20},
};
// clang-format on

bool VersionBytesAre(const uint8_t* atr, int32_t length, const uint8_t (&expected)[4])
{
    // ATR bytes 5 to 8 tell versions 1 and 2 apart; a length below 9 never matches, so no byte
    // beyond the answer is compared.
    return length >= 9 && std::memcmp(atr + 5, expected, 4) == 0;
}

constexpr uint16_t kApplicationLocked = 0x6985;  // conditions of use not satisfied: a blocked application
constexpr uint16_t kDataCorrupted = 0x6281;      // the returned data may be corrupted: stored TLV malformed
constexpr uint16_t kKeyBlocked = 0x6983;

void Log(const char* prefix, uint16_t status)
{
    DiagnosticsLog().Write(CardStatusMessage(prefix, status));
}

}  // namespace

std::string CardStatusMessage(const char* prefix, uint16_t status)
{
    char text[16];
    // Four upper-case hex digits, e.g. 0x6985 gives "6985"; the 16-byte buffer leaves room for
    // them and the terminator.
    std::snprintf(text, sizeof text, "%04X", status);
    std::string message = std::string(prefix) + "卡片返回错误状态代码为," + text;
    // 6985 and 6283 both get the locked-application note, 6281 gets the malformed-TLV note, and
    // other statuses get none.
    if (status == kApplicationLocked || status == kSelectedInvalidated)
        message += "卡片对应的此应用已锁定！";
    else if (status == kDataCorrupted)
        message += "卡片中的存储的TLV不符合规范！";
    return message;
}

int32_t AuthenticationRefusal(uint16_t status)
{
    if (status == kKeyBlocked)
        return kHealthKeyBlocked;
    // The low nibble of a 63Cx status is the number of tries left.
    const int tries = status & 0x0F;
    // For example 0x63C3 gives -26300 - 3 = -26303, while 63C0 or 63C6 fall through to
    // kHealthSelectFailed.
    if ((status & 0xFFF0) == 0x63C0 && tries >= 1 && tries <= 5)
        return kHealthKeyTriesLeft - tries;
    return kHealthSelectFailed;
}

// Reads ATR bytes 9 to 16 and 8 challenge bytes; Authenticate checks both lengths before calling.
std::vector<uint8_t> CryptogramRequest(const uint8_t* atr, const uint8_t* challenge)
{
    std::vector<uint8_t> request(kCryptogramInput);
    for (size_t i = 0; i < kChallengeBytes; ++i) {
        // The first half is the challenge XOR the identifier bytes; the second half is the
        // terminal value XOR their complement, the same complement Uid reports.
        request[i] = static_cast<uint8_t>(challenge[i] ^ atr[9 + i]);
        request[8 + i] = static_cast<uint8_t>(HealthCard::kTerminalValue[i] ^ static_cast<uint8_t>(~atr[9 + i]));
    }
    return request;
}

std::vector<uint8_t> Cryptogram(const uint8_t* result)
{
    // Folds byte i of the 16-byte result with byte 8 + i.
    std::vector<uint8_t> cryptogram(8);
    for (size_t i = 0; i < cryptogram.size(); ++i)
        cryptogram[i] = static_cast<uint8_t>(result[i] ^ result[8 + i]);
    return cryptogram;
}

const HealthFile* FindHealthFile(int version, const std::vector<uint16_t>& path)
{
    // Only versions 1 to 7 have a bit in the 8-bit mask; anything else finds nothing.
    if (version < 1 || version > 7)
        return nullptr;
    // Table order decides, and paths such as DDF1/EF07 and DDF1/EF08 appear twice, told apart only
    // by their version bits (a record file on one set, a 3074-byte transparent file on the other).
    for (const HealthFile& file : kFiles) {
        if ((file.versions & (1 << version)) == 0)
            continue;
        size_t depth = 0;
        // A table path's depth is its ids up to the first 0, at most 4.
        while (depth < 4 && file.path[depth] != 0)
            ++depth;
        // The caller's path must equal the table path id for id and in length; a prefix does not
        // match.
        if (std::equal(path.begin(), path.end(), file.path, file.path + depth) && path.size() == depth)
            return &file;
    }
    return nullptr;
}

HealthCard::Answer HealthCard::Send(const std::vector<uint8_t>& command)
{
    // A status of 0 means nothing came back; callers compare against 9000, so it counts as a
    // failure.
    Answer answer;
    HarvexBinding& harvex = connection_.Harvex();
    if (!connection_.IsOpen() || !harvex.IsBound())
        return answer;
    std::vector<uint8_t> response(KT_MAX_ANSWER, 0);
    int32_t length = 0;
    const int32_t count = static_cast<int32_t>(command.size());
    int32_t result = -1;
    // Version 4 uses the ICC reader call on slot 0 and the others the KT call with the card type;
    // when the KT call is not bound, result stays -1 and the send fails.
    if (version_ == 4) {
        result =
            harvex.ICC_Reader_Application(connection_.Handle(), 0, count, command.data(), response.data(), &length);
    } else if (harvex.KT_Reader_Application != nullptr) {
        const uint8_t slotAndType[2] = {0, kCardType};
        result = harvex.KT_Reader_Application(connection_.Handle(), slotAndType, count, command.data(), response.data(),
                                              &length);
    }
    // At least the two status bytes must come back, and never more than the buffer holds.
    if (result < 0 || length < 2 || static_cast<size_t>(length) > response.size()) {
        DiagnosticsLog().Write(" 提示：发送数据错误,");
        return answer;
    }
    // Data is everything before the status word: e.g. 5 bytes ending 90 00 give 3 data bytes and
    // status 0x9000.
    answer.data.assign(response.begin(), response.begin() + length - 2);
    answer.status = static_cast<uint16_t>(response[length - 2] << 8 | response[length - 1]);
    return answer;
}

void HealthCard::Forget()
{
    // The ATR bytes stay in atr_, but a zero length makes RestInfo and Authenticate treat them as
    // absent.
    found_ = false;
    atrLength_ = 0;
}

int32_t HealthCard::FindB()
{
    Forget();
    // Set before any check, so a failed search leaves no earlier version for Read and Write to act
    // on.
    version_ = kHealthNoCard;
    HarvexBinding& harvex = connection_.Harvex();
    if (!connection_.IsOpen() || !harvex.IsBound() || harvex.KT_Reader_Reset == nullptr)
        return kHealthNoCard;
    const uint8_t slotAndType[2] = {0, kCardType};
    uint8_t atr[KT_MAX_ANSWER] = {};
    int32_t length = 0;
    if (harvex.KT_Reader_Reset(connection_.Handle(), slotAndType, atr, &length) < 0 || length <= 0)
        return kHealthNoCard;
    static const uint8_t kVersion1[4] = {0xDA, 0xBC, 0x19, 0x10};
    static const uint8_t kVersion2[4] = {0x51, 0x00, 0x01, 0x13};
    // An unknown card still counts as found, with version -1, and FindB returns 0; Read, Write and
    // EraseOrRewrite then refuse it with kHealthNoVersion.
    version_ = VersionBytesAre(atr, length, kVersion1) ? 1 : VersionBytesAre(atr, length, kVersion2) ? 2 : -1;
    // Longer answers are cut to kMaxAtr (60) bytes.
    atrLength_ = std::min<int32_t>(length, static_cast<int32_t>(kMaxAtr));
    std::memcpy(atr_, atr, static_cast<size_t>(atrLength_));
    found_ = true;
    return 0;
}

int32_t HealthCard::Find()
{
    Forget();
    version_ = kHealthNoCard;
    HarvexBinding& harvex = connection_.Harvex();
    if (!connection_.IsOpen() || !harvex.IsBound())
        return kHealthNoCard;
    uint8_t atr[KT_MAX_ANSWER] = {};
    int32_t length = 0;
    if (harvex.ICC_Reader_Reset(connection_.Handle(), 0, atr, &length) < 0 || length <= 0)
        return kHealthNoCard;
    // Set before the commands below because Send picks the reader call by version_.
    version_ = 4;
    // The card's identification: its issuer record (DDF1 / EF05, record 1).
    for (const std::vector<uint8_t>& command : {std::vector<uint8_t>{0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00},
                                                {0x00, 0xA4, 0x00, 0x00, 0x02, 0xDD, 0xF1},
                                                {0x00, 0xA4, 0x00, 0x00, 0x02, 0xEF, 0x05},
                                                {0x00, 0xB2, 0x01, 0x04, 0x00}}) {
        // Selects MF, DDF1 and EF05, then reads record 1 of the current file (P2 04); any status
        // other than 9000 means no version-4 card.
        if (Send(command).status != kOk) {
            version_ = kHealthNoCard;
            return kHealthNoCard;
        }
    }
    // The ATR is stored only after the issuer record is read, so atrLength_ is still 0 during
    // those commands.
    atrLength_ = std::min<int32_t>(length, static_cast<int32_t>(kMaxAtr));
    std::memcpy(atr_, atr, static_cast<size_t>(atrLength_));
    found_ = true;
    return 0;
}

int32_t HealthCard::RestInfo(uint8_t* output) const
{
    if (output == nullptr)
        return kHealthNullBuffer;
    // The output must hold up to kMaxAtr (60) bytes; after Forget or a failed search nothing is
    // copied and 0 is returned.
    std::memcpy(output, atr_, static_cast<size_t>(atrLength_));
    return atrLength_;
}

int32_t HealthCard::Redetect(int32_t handle)
{
    if (version_ != 1 && version_ != 2 && version_ != 4)
        return kHealthNoVersion;
    if (handle != connection_.Handle())
        return kHealthNotOpenHandle;
    const int32_t version = version_;
    // The card is reset the same way it was found. Finding a different version now, e.g. a
    // version-2 card where a version-1 card was, gives kHealthNoCard, though version_ keeps the
    // new value.
    const int32_t found = version == 4 ? Find() : FindB();
    if (found != 0 || version_ != version)
        return kHealthNoCard;
    return 0;
}

// Version 4: the PSAM, made ready with the stored PIN; the others: the
// terminal's security chip.
int32_t HealthCard::Encrypt(uint16_t keyIndex, const std::vector<uint8_t>& input, std::vector<uint8_t>* result)
{
    if (version_ == 4) {
        Psam& psam = TerminalPsam();
        // The PSAM is reset and its PIN verified before each encryption, which uses mode 0 of the
        // key-index operation.
        if (psam.ResetAndVerifyPin(nullptr, 0) != 0 || psam.KeyIndexOperation(0, keyIndex, input, result) != 0) {
            DiagnosticsLog().Write(" 提示：外部认证,计算MAC出错,");
            return kHealthNoChallenge;
        }
        return 0;
    }
    KtEsamKeyIndexRequest request = {};
    // The key index goes to the chip high byte first.
    request.keyIndex[0] = static_cast<uint8_t>(keyIndex >> 8);
    request.keyIndex[1] = static_cast<uint8_t>(keyIndex);
    // The request's data area must hold the whole input; Authenticate passes 16 bytes.
    std::copy(input.begin(), input.end(), request.data);
    request.dataLength = static_cast<int32_t>(input.size());
    HarvexBinding& harvex = connection_.Harvex();
    uint8_t output[sizeof request.data] = {};
    // The chip is reset before each encryption; only the encryption's result is checked.
    harvex.kt_THM07AC_ESAM_Reset(connection_.Handle());
    const int32_t length = harvex.kt_THM07AC_ESAM_EncryptWithKeyIndex(connection_.Handle(), &request, output);
    if (length < 0)
        return kHealthNoChallenge;
    // A negative length is a failure, and a length longer than the buffer is cut to it;
    // Authenticate then wants exactly 16 bytes.
    result->assign(output, output + std::min<size_t>(static_cast<size_t>(length), sizeof output));
    return 0;
}

int32_t HealthCard::Authenticate(uint16_t keyIndex)
{
    const Answer challenge = Send({0x00, 0x84, 0x00, 0x00, kChallengeBytes});
    // atrLength_ must reach 17 because CryptogramRequest reads ATR bytes 9 to 16.
    if (challenge.status != kOk || challenge.data.size() != kChallengeBytes || atrLength_ < 17) {
        DiagnosticsLog().Write(" 提示：取随机数异常，");
        return kHealthNoChallenge;
    }
    const std::vector<uint8_t> input = CryptogramRequest(atr_, challenge.data.data());
    std::vector<uint8_t> result;
    if (int32_t code = Encrypt(keyIndex, input, &result); code != 0)
        return code;
    if (result.size() != kCryptogramInput)
        return kHealthWrongResultLength;
    // P2 is the key index's low byte. Lc 0x11 counts 17 bytes: the 8-byte cryptogram, the 8-byte
    // terminal value and one trailing byte.
    std::vector<uint8_t> command = {0x00, 0x82, 0x00, static_cast<uint8_t>(keyIndex), 0x11};
    const std::vector<uint8_t> cryptogram = Cryptogram(result.data());
    command.insert(command.end(), cryptogram.begin(), cryptogram.end());
    command.insert(command.end(), kTerminalValue, kTerminalValue + 8);
    // The trailing byte is 1 on version 4 and 0 on the others.
    command.push_back(version_ == 4 ? 1 : 0);
    const Answer answer = Send(command);
    if (answer.status != kOk) {
        Log(" 提示：外部认证异常，", answer.status);
        const int32_t refusal = AuthenticationRefusal(answer.status);
        // Tries left and a blocked key are passed on; any other refusal becomes
        // kHealthAuthenticationFailed.
        return refusal != kHealthSelectFailed ? refusal : kHealthAuthenticationFailed;
    }
    return 0;
}

namespace {

bool PassedOn(int32_t code)
{
    // True for -26983 and for -26301 to -26305, the codes AuthenticationRefusal makes from the
    // card's answer.
    return code == kHealthKeyBlocked || (code >= kHealthKeyTriesLeft - 5 && code <= kHealthKeyTriesLeft - 1);
}

}  // namespace

int32_t HealthCard::Open(const std::vector<uint16_t>& path, const HealthFile& file, bool write)
{
    // Each id is selected in turn with SELECT 00 A4 00 00 and two bytes, so the path must start at
    // the MF.
    for (uint16_t id : path) {
        const Answer answer =
            Send({0x00, 0xA4, 0x00, 0x00, 0x02, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)});
        // A 6283 status still selects the file, so it is only logged and the walk goes on.
        if (answer.status == kSelectedInvalidated)
            Log(" 提示：选择文件异常，", answer.status);  // selected, its application locked
        if (answer.status != kOk && answer.status != kSelectedInvalidated) {
            Log(" 提示：选择文件异常，", answer.status);
            return kHealthSelectFailed;
        }
    }
    // Access 2 asks for authentication; 0 and 1 open without it.
    const bool authenticate = write ? file.write == 2 : file.read == 2;
    if (!authenticate)
        return 0;
    if (const int32_t result = Authenticate(file.keyIndex); result != 0) {
        DiagnosticsLog().Write(" 提示：选择文件或做外部认证失败，");
        // Failures other than tries left or a blocked key, such as no challenge, are reported as
        // kHealthSelectFailed.
        return PassedOn(result) ? result : kHealthSelectFailed;
    }
    return 0;
}

uint8_t HealthCard::RecordP2(const HealthFile& file) const
{
    // Version 1 names the record file by its short identifier in bits 7 to 3 (e.g. SFI 11 gives 11
    // << 3 | 4 = 0x5C); other versions use 04, the file just selected.
    return version_ == 1 ? static_cast<uint8_t>(file.sfi << 3 | 0x04) : 0x04;
}

int32_t HealthCard::ReadRecords(const HealthFile& file, int32_t record, std::vector<uint8_t>* bytes)
{
    const Answer answer = Send({0x00, 0xB2, static_cast<uint8_t>(record), RecordP2(file), 0x00});
    if (answer.status != kOk) {
        Log(" 提示：读取记录文件异常，", answer.status);
        return kHealthReadFailed;
    }
    *bytes = answer.data;
    return 0;
}

int32_t HealthCard::ReadTransparent(const HealthFile& file, size_t offset, size_t wanted, std::vector<uint8_t>* bytes)
{
    // end is clamped to the file size: e.g. a 3074-byte file, offset 3000 and wanted 5000 give end
    // 3074. An offset at or past the size reads nothing and returns 0.
    const size_t end = offset + std::min<size_t>(wanted, file.bytes > offset ? file.bytes - offset : 0);
    for (size_t at = offset; at < end;) {
        // Reads in chunks of at most kChunk (190) bytes, with the offset's high byte in P1 and its
        // low byte in P2.
        const size_t chunk = std::min(kChunk, end - at);
        const Answer answer =
            Send({0x00, 0xB0, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), static_cast<uint8_t>(chunk)});
        // A short chunk fails the whole read rather than leave a gap.
        if (answer.status != kOk || answer.data.size() != chunk) {
            Log(" 提示：读", answer.status);
            return kHealthReadFailed;
        }
        // Appends, so bytes keeps whatever the caller put in before.
        bytes->insert(bytes->end(), answer.data.begin(), answer.data.end());
        at += chunk;
    }
    return 0;
}

namespace {

// The path below the MF, or a code.
int32_t PathOf(const uint8_t* path, int32_t pathLength, std::vector<uint16_t>* ids)
{
    if (path == nullptr)
        return kHealthNullPath;
    // An even length from 4 to 10 bytes: the MF and one to four ids, the table's deepest path.
    if (pathLength < 4 || pathLength % 2 != 0 || pathLength > 10)
        return kHealthBadPathLength;
    for (int32_t i = 0; i < pathLength; i += 2)
        ids->push_back(static_cast<uint16_t>(path[i] << 8 | path[i + 1]));
    if ((*ids)[0] != kMf)
        return kHealthBadPathLength;
    // e.g. 3F 00 DD F1 EF 05 leaves {DDF1, EF05}.
    ids->erase(ids->begin());
    return 0;
}

}  // namespace

int32_t HealthCard::Read(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record, uint8_t* output,
                         int32_t size, size_t offset)
{
    std::vector<uint16_t> ids;
    if (int32_t result = PathOf(path, pathLength, &ids); result != 0)
        return result;
    if (handle < 1)
        return kHealthBadHandle;
    if (output == nullptr)
        return kHealthNullBuffer;
    if (version_ != 1 && version_ != 2 && version_ != 4)
        return kHealthNoVersion;
    const HealthFile* file = FindHealthFile(version_, ids);
    if (file == nullptr)
        return kHealthNotOnVersion;
    // The checks run in a fixed order: a bad path is reported before a bad handle, and the card is
    // found again before the access rules are looked at.
    if (int32_t result = Redetect(handle); result != 0)
        return result;
    if (file->read == 3)
        return kHealthNoAccess;
    // On versions other than 1, a record number (its low byte) above the file's record count is
    // refused with kHealthNullPath; record 0 passes.
    if (file->bytes == 0 && version_ != 1 && (record & 0xFF) > file->records)
        return kHealthNullPath;
    // wanted is 5000 when size is 0 or negative, else at most 5000; e.g. size 10000 gives 5000.
    const size_t wanted = size <= 0 ? kDefaultSize : std::min<size_t>(static_cast<size_t>(size), kDefaultSize);
    // Open selects from the MF, so the stripped MF goes back in front.
    std::vector<uint16_t> full = {kMf};
    full.insert(full.end(), ids.begin(), ids.end());
    if (int32_t result = Open(full, *file, false); result != 0)
        return result;
    std::vector<uint8_t> bytes;
    const int32_t result =
        file->bytes == 0 ? ReadRecords(*file, record & 0xFF, &bytes) : ReadTransparent(*file, offset, wanted, &bytes);
    if (result != 0)
        return result;
    // The output must hold wanted bytes; the count copied is returned.
    const size_t copied = std::min(bytes.size(), wanted);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(copied), output);
    return static_cast<int32_t>(copied);
}

int32_t HealthCard::UpdateBinary(size_t at, const uint8_t* data, size_t count)
{
    // UPDATE BINARY with the offset in P1 and P2 and a one-byte Lc; callers keep count within
    // kChunk or the header.
    std::vector<uint8_t> command = {0x00, 0xD6, static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at),
                                    static_cast<uint8_t>(count)};
    command.insert(command.end(), data, data + count);
    const Answer answer = Send(command);
    if (answer.status != kOk) {
        Log(" 提示：更新二进制文件异常，写二进制文件失败，", answer.status);
        return kHealthWriteFailed;
    }
    return 0;
}

int32_t HealthCard::Write(const uint8_t* path, int32_t pathLength, int32_t handle, int32_t record, const uint8_t* data,
                          int32_t length, size_t header, size_t offset)
{
    std::vector<uint16_t> ids;
    if (int32_t result = PathOf(path, pathLength, &ids); result != 0)
        return result;
    if (handle < 1)
        return kHealthBadHandle;
    if (data == nullptr)
        return kHealthNullBuffer;
    if (length <= 0)
        return kHealthZeroLength;
    if (version_ != 1 && version_ != 2 && version_ != 4)
        return kHealthNoVersion;
    const HealthFile* file = FindHealthFile(version_, ids);
    if (file == nullptr)
        return kHealthNotOnVersion;
    if (int32_t result = Redetect(handle); result != 0)
        return result;
    if (file->write == kNotWritable)
        return kHealthNotOnVersion;
    if (file->write > 2 && file->read == 3)
        return kHealthNoAccess;
    // Record writes are limited to 255 bytes by the one-byte Lc, and transparent writes must end
    // within the file; e.g. offset 100 and length 3000 on a 3074-byte file are refused.
    if (file->bytes == 0 ? length > 255 : offset + static_cast<size_t>(length) > file->bytes)
        return kHealthWriteFailed;
    std::vector<uint16_t> full = {kMf};
    full.insert(full.end(), ids.begin(), ids.end());
    if (int32_t result = Open(full, *file, true); result != 0)
        return result;
    const size_t total = static_cast<size_t>(length);
    if (file->bytes == 0) {
        // UPDATE RECORD with the record number in P1 and the same P2 that reads use.
        std::vector<uint8_t> command = {0x00, 0xDC, static_cast<uint8_t>(record), RecordP2(*file),
                                        static_cast<uint8_t>(total)};
        command.insert(command.end(), data, data + total);
        const Answer answer = Send(command);
        if (answer.status != kOk) {
            Log(" 提示：更新记录异常，写记录文件失败，", answer.status);
            return kHealthWriteFailed;
        }
        return 0;
    }
    header = std::min(header, total);
    const std::vector<uint8_t> nothing(header, 0xFF);
    // FF goes in the header's place at offset 0 first, so a write cut short leaves a header that
    // says nothing.
    if (header > 0 && UpdateBinary(0, nothing.data(), header) != 0)
        return kHealthWriteFailed;
    // The body after the header goes in chunks of kChunk (190) bytes, each at offset plus its
    // position in data.
    for (size_t at = header; at < total;) {
        const size_t chunk = std::min(kChunk, total - at);
        if (UpdateBinary(offset + at, data + at, chunk) != 0)
            return kHealthWriteFailed;
        at += chunk;
    }
    // The real header goes last. For example, the photo file's 3074 bytes with a 2-byte header go
    // as FF FF, then bytes 2 to 3073 in 16 chunks of 190 and one of 32, then the two header bytes.
    return header > 0 ? UpdateBinary(0, data, header) : 0;
}

int32_t HealthCard::Uid(int32_t handle, uint8_t* output, int32_t* length)
{
    if (output == nullptr || length == nullptr)
        return kHealthNullPath;
    // Always runs Find, the version-4 search, whatever version was found before.
    if (handle < 1 || Find() != 0)
        return kHealthNoCard;
    if (atrLength_ < 17)
        return kHealthNoIdentifier;
    // The identifier is ATR bytes 9 to 16 followed by their complement; the output must hold 16
    // bytes.
    for (size_t i = 0; i < 8; ++i) {
        output[i] = atr_[9 + i];
        output[8 + i] = static_cast<uint8_t>(~atr_[9 + i]);
    }
    *length = 16;
    return 0;
}

int32_t HealthCard::ReadPhotoFile(int32_t handle, uint8_t* output, int32_t size)
{
    // The version found last chooses the file: EF07 under DDF1 on version 4, EF08 on the others.
    const uint8_t path[] = {0x3F, 0x00, 0xDD, 0xF1, 0xEF, static_cast<uint8_t>(version_ == 4 ? 0x07 : 0x08)};
    return Read(path, sizeof path, handle, 0, output, size);
}

int32_t HealthCard::WritePhotoFile(int32_t handle, const uint8_t* data, int32_t length)
{
    // More than kPhotoBytes (3072) is refused with kHealthBadHandle, -13.
    if (data != nullptr && length > static_cast<int32_t>(kPhotoBytes))
        return kHealthBadHandle;
    // The whole 3074-byte file is written, with FF past the photo.
    std::vector<uint8_t> content(kPhotoFileBytes, 0xFF);
    if (data != nullptr && length > 0) {
        // The length goes high byte first: e.g. 1000 bytes give 03 E8.
        content[0] = static_cast<uint8_t>(length >> 8);
        content[1] = static_cast<uint8_t>(length);
        std::copy(data, data + length, content.begin() + 2);
    }
    const uint8_t path[] = {0x3F, 0x00, 0xDD, 0xF1, 0xEF, static_cast<uint8_t>(version_ == 4 ? 0x07 : 0x08)};
    // Null data reaches Write as null (kHealthNullBuffer), and a length of 0 or less arrives as it
    // is (kHealthZeroLength); otherwise the full file goes with a 2-byte header.
    return Write(path, sizeof path, handle, 0, data == nullptr ? nullptr : content.data(),
                 length <= 0 ? length : static_cast<int32_t>(content.size()), 2);
}

int32_t HealthCard::EraseOrRewrite(uint16_t fileId, int32_t handle, int32_t record, bool erase)
{
    if (handle < 1)
        return kHealthBadHandle;
    if (version_ != 1 && version_ != 2 && version_ != 4)
        return kHealthNoVersion;
    // Only files under DDF1/DF03 are looked up, and the file must exist on the version found.
    const std::vector<uint16_t> ids = {kDdf1, 0xDF03, fileId};
    const HealthFile* file = FindHealthFile(version_, ids);
    if (file == nullptr)
        return kHealthNotOnVersion;
    if (int32_t result = Redetect(handle); result != 0)
        return result;
    if (int32_t result = Open({kMf, kDdf1, 0xDF03, fileId}, *file, true); result != 0)
        return result;
    // CLA 84 with the record number in P1, P2 04 and Lc 4, which counts the MAC that AppendMac
    // adds.
    std::vector<uint8_t> command = {0x84, static_cast<uint8_t>(erase ? 0x0C : 0xD2), static_cast<uint8_t>(record), 0x04,
                                    0x04};
    if (int32_t result = AppendMac(file->keyIndex, &command); result != 0)
        return result;
    const Answer answer = Send(command);
    if (answer.status != kOk) {
        Log(erase ? " 提示：擦除记录异常，" : " 提示：改写记录异常，", answer.status);
        return erase ? kHealthEraseFailed : kHealthWriteFailed;
    }
    return 0;
}

bool HealthCard::Serves(uint8_t versions) const
{
    // With no valid version found this is true, so ReadOn and WriteOn go on to Read and Write,
    // which report kHealthNoVersion; e.g. mask kV1|kV2 on a version-4 card gives false.
    return (version_ != 1 && version_ != 2 && version_ != 4) || (versions & (1 << version_)) != 0;
}

int32_t HealthCard::ReadOn(uint8_t versions, int32_t otherwise, const uint8_t* path, int32_t pathLength, int32_t handle,
                           int32_t record, uint8_t* output, int32_t size)
{
    return Serves(versions) ? Read(path, pathLength, handle, record, output, size) : otherwise;
}

int32_t HealthCard::WriteOn(uint8_t versions, int32_t otherwise, const uint8_t* path, int32_t pathLength,
                            int32_t handle, int32_t record, const uint8_t* data, int32_t length)
{
    return Serves(versions) ? Write(path, pathLength, handle, record, data, length) : otherwise;
}

int32_t HealthCard::AppendMac(uint16_t keyIndex, std::vector<uint8_t>* command)
{
    const Answer challenge = Send({0x00, 0x84, 0x00, 0x00, kChallengeBytes});
    if (challenge.status != kOk || challenge.data.size() != kChallengeBytes) {
        DiagnosticsLog().Write(" 提示：取随机数异常，");
        return kHealthNoChallenge;
    }
    // The MAC input is the card's challenge followed by the command as built so far.
    std::vector<uint8_t> input = challenge.data;
    input.insert(input.end(), command->begin(), command->end());
    std::vector<uint8_t> mac;
    if (version_ == 4) {
        // Mode 2 of the PSAM key-index operation; unlike Encrypt, no PSAM reset or PIN check
        // happens here.
        if (TerminalPsam().KeyIndexOperation(2, keyIndex, input, &mac) != 0)
            mac.clear();
    } else {
        KtEsamKeyIndexRequest request = {};
        request.keyIndex[0] = static_cast<uint8_t>(keyIndex >> 8);
        request.keyIndex[1] = static_cast<uint8_t>(keyIndex);
        std::copy(input.begin(), input.end(), request.data);
        request.dataLength = static_cast<int32_t>(input.size());
        uint8_t output[4] = {};
        // Only a 4-byte result counts as a MAC.
        if (connection_.Harvex().kt_THM07AC_ESAM_MACWithKeyIndex(connection_.Handle(), &request, output) == 4)
            mac.assign(output, output + 4);
    }
    if (mac.size() != 4) {
        DiagnosticsLog().Write(" 提示：计算MAC出错,");
        return kHealthNoChallenge;
    }
    // The 4 MAC bytes become the command's data, which the callers' Lc of 4 already counts.
    command->insert(command->end(), mac.begin(), mac.end());
    return 0;
}

int32_t HealthCard::Lock(int32_t handle, uint16_t df, bool block, uint8_t p2)
{
    if (version_ != 3 && version_ != 4)
        return kHealthNoLocking;
    // Blocking the whole card (df 0) is not offered on version 3.
    if (df == 0 && version_ == 3)
        return kHealthNotOnVersion;
    if (int32_t result = Redetect(handle); result != 0)
        return result;
    // The MF alone for the card, MF/DDF1 for DDF1, and MF/DDF1/DF0x for a DF below it.
    std::vector<uint16_t> path = {kMf};
    if (df != 0)
        path.push_back(kDdf1);
    if (df != 0 && df != kDdf1)
        path.push_back(df);
    // The key index per level is MF 0x20, DDF1 0x21, and DF01 to DF03 0x22 to 0x24, the indexes
    // the file table gives files there.
    const uint16_t keyIndex = df == 0 ? 0x0020 : df == kDdf1 ? 0x0021 : static_cast<uint16_t>(0x0022 + (df - 0xDF01));
    // Not a table entry: its read access of 2 makes Open authenticate with this key after
    // selecting.
    const HealthFile key = {{0}, 0, 0, 2, 2, keyIndex, 0};
    if (Open(path, key, false) != 0)
        return kHealthLockAuthenticationFailed;
    // 84 16 blocks the card, 84 1E blocks the application with the caller's P2, and 84 18 unblocks
    // it; each Lc of 4 is the MAC.
    std::vector<uint8_t> command = df == 0 ? std::vector<uint8_t>{0x84, 0x16, 0x00, 0x00, 0x04}
                                   : block ? std::vector<uint8_t>{0x84, 0x1E, 0x00, p2, 0x04}
                                           : std::vector<uint8_t>{0x84, 0x18, 0x00, 0x00, 0x04};
    if (int32_t result = AppendMac(keyIndex, &command); result != 0)
        return result;
    const Answer answer = Send(command);
    if (answer.status != kOk) {
        Log(df == 0 ? " 提示：卡锁定异常，" : block ? " 提示：应用锁定异常，" : " 提示：应用解锁异常，", answer.status);
        return kHealthWriteFailed;
    }
    return 0;
}

HealthCard& Health()
{
    // Built on the first call around the process's connection and shared by every later caller.
    static HealthCard card(Connection());
    return card;
}

}  // namespace velm::pellora
