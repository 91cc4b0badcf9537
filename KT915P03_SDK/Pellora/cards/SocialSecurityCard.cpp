/*
 * Reads the social-security card with text APDUs on the card slot and byte APDUs on a PSAM slot.
 * Find resets the slots and fills identification_ from the card's ATR and the first record of
 * EF05; it also stores psamSlot_. AuthenticatePhoto later uses both, so Find must come first.
 * ReadIssuers and ReadHolder select a file and pass a fixed list of record reads to ReadRecords,
 * which converts each answer by its Form. ReadPhoto selects EF08, has the PSAM answer the card's
 * random number through AuthenticatePhoto, then reads the file whole.
 */
#include "cards/SocialSecurityCard.h"

#include "convert/Conversions.h"
#include "platform/CodePage936.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <iterator>
#include <vector>

namespace velm::pellora {
namespace {

constexpr char kSelectMf[] = "00A40000023F00";
constexpr char kSelectApplication[] = "00A404000f7378312E73682EC9E7BBE1B1A3D5CF";
constexpr char kSelectCardInformation[] = "00A4000002EF05";
constexpr char kSelectCardholder[] = "00A4000002EF06";
constexpr char kSelectFingerprint[] = "00A4000002EF07";
constexpr char kSelectPhoto[] = "00A4000002EF08";
// The 00A4 commands are ISO 7816 SELECT, 00B0 is READ BINARY and 00B2 (below) is READ RECORD.
constexpr char kReadFile[] = "00B0000000";

// The PSAM's files read before the photo authentication: its terminal
// number (MF, 0016) and the head of its certificate (DF01, 001C).
const std::vector<uint8_t> kPsamFileReads[] = {
    {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00},
    {0x00, 0xA4, 0x02, 0x00, 0x02, 0x00, 0x16},
    {0x00, 0xB0, 0x00, 0x00, 0x06},
    {0x00, 0xA4, 0x00, 0x00, 0x02, 0xDF, 0x01},
    {0x00, 0xA4, 0x02, 0x00, 0x02, 0x00, 0x1C},
    {0x00, 0xB0, 0x00, 0x00, 0x0A},
};
// Length of each GET CHALLENGE random number and of the PSAM's cryptogram; each answer must be
// these bytes followed by the status 90 00.
constexpr uint8_t kRandomBytes = 8;
// SendPsam's buffer is the larger of this and kResponseBytes.
constexpr size_t kPsamAnswerBytes = 300;

// How a record's value reaches its output.
enum class Form {
    kHex,           // the value as hexadecimal text, NUL-terminated
    kBytes,         // the value's bytes, no NUL
    kBytesWithNul,  // the value's bytes and a NUL
    kSex,           // 男, 女 or 未说明性别
    kNationality,   // the name of the nationality numbered by the value's digits
};

struct Record {
    const char* command;
    // Index into the caller's outputs array.
    int output;  // 0 to 6; -1: read, answer not used
    Form form;
};

// Records 08 and 09 are sent with output -1, so their answers are never filled in.
const Record kIssuerRecords[] = {
    {"00B2010000", 0, Form::kHex},   {"00B2020000", 1, Form::kHex},  {"00B2030000", 2, Form::kHex},
    {"00B2040000", 3, Form::kHex},   {"00B2050000", 4, Form::kHex},  {"00B2060000", 5, Form::kHex},
    {"00B2070000", 6, Form::kBytes}, {"00B2080400", -1, Form::kHex}, {"00B2090400", -1, Form::kHex},
};
// Index 6 is the entry for record 07.
constexpr size_t kIssuerDecisive = 6;

const Record kHolderRecords[] = {
    {"00B2080000", 0, Form::kBytesWithNul}, {"00B2090000", 1, Form::kBytes},
    {"00B24E0000", 2, Form::kBytes},        {"00B20A0000", 3, Form::kSex},
    {"00B20B0000", 4, Form::kNationality},  {"00B20C0000", 5, Form::kBytesWithNul},
    {"00B20D0000", 6, Form::kHex},          {"00B2070400", -1, Form::kHex},
};
// Index 6 is the entry for record 0D.
constexpr size_t kHolderDecisive = 6;

// Entry 0 is never returned, so each index equals its nationality number, 1 to 56.
const char16_t* const kNationalities[57] = {
    u"",         u"汉族",     u"蒙古族", u"回族",   u"藏族",   u"维吾尔族", u"苗族",     u"彝族",     u"壮族",
    u"满族",     u"侗族",     u"瑶族",   u"白族",   u"土家族", u"哈尼族",   u"哈萨克族", u"傣族",     u"佤族",
    u"畲族",     u"高山族",   u"拉祜族", u"水族",   u"东乡族", u"纳西族",   u"景颇族",   u"达斡尔族", u"仫佬族",
    u"羌族",     u"布朗族",   u"撒拉族", u"毛南族", u"仡佬族", u"锡伯族",   u"塔吉克族", u"怒族",     u"乌孜别克族",
    u"俄罗斯族", u"鄂温克族", u"德昂族", u"保安族", u"裕固族", u"独龙族",   u"鄂伦春族", u"赫哲族",   u"门巴族",
    u"珞巴族",   u"基诺族",   u"朝鲜族", u"傈僳族", u"普米族", u"塔塔尔族", u"布依族",   u"黎族",     u"柯尔克孜族",
    u"阿昌族",   u"京族",     u"土族",
};

// The value's bytes (the text's digit pairs); empty when it has none.
std::vector<uint8_t> ValueBytes(const std::string& text)
{
    // One byte per digit pair, so a trailing odd character is dropped: "313233" gives 3 bytes, and
    // "3" or "" gives none.
    std::vector<uint8_t> bytes(text.size() / 2);
    if (bytes.empty() || AsciiToHex(text.data(), static_cast<int32_t>(text.size()), bytes.data()) < 0)
        return {};
    return bytes;
}

void Fill(char* output, Form form, const std::string& text)
{
    switch (form) {
    case Form::kHex:
        std::memcpy(output, text.c_str(), text.size() + 1);
        break;
    case Form::kBytes:
    case Form::kBytesWithNul: {
        const std::vector<uint8_t> bytes = ValueBytes(text);
        if (!bytes.empty())
            std::memcpy(output, bytes.data(), bytes.size());
        // With no bytes, the NUL still goes to output[0], so the output reads as empty.
        if (form == Form::kBytesWithNul)
            output[bytes.size()] = '\0';
        break;
    }
    case Form::kSex: {
        // The value text "31" gives 男 and "32" gives 女; anything else, even empty, gives 未说明性别.
        // The name is converted to code page 936 on every call.
        const std::string name = platform::ToCodePage936(text == "31" ? u"男" : text == "32" ? u"女" : u"未说明性别");
        std::memcpy(output, name.c_str(), name.size() + 1);
        break;
    }
    case Form::kNationality: {
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        // Only all-digit text of up to four characters reaches atoi. "01" gives 1 (汉族), "0099"
        // gives 99 and so an empty name, and text with any other character gives -1 and so an
        // empty name.
        const char* name = NationalityName(digits && text.size() <= 4 ? std::atoi(text.c_str()) : -1);
        std::memcpy(output, name, std::strlen(name) + 1);
        break;
    }
    }
}

// Reads the records in order, filling each output whose read succeeded;
// the result of the decisive record's read.
int32_t ReadRecords(SocialSecurityCard& card, const Record* records, size_t count, size_t decisive,
                    char* const outputs[7], int32_t (*send)(SocialSecurityCard&, const char*, ApduAnswer*))
{
    // Stays kApduFailed if the list has no entry at the decisive index.
    int32_t decisiveResult = kApduFailed;
    for (size_t i = 0; i < count; ++i) {
        ApduAnswer answer;
        // Every record is sent even after one fails; a failure only skips that record's output.
        const int32_t result = send(card, records[i].command, &answer);
        if (i == decisive)
            decisiveResult = result;
        if (result == 0 && records[i].output >= 0 && outputs[records[i].output] != nullptr)
            Fill(outputs[records[i].output], records[i].form, answer.value);
    }
    return decisiveResult;
}

}  // namespace

const char* NationalityName(int number)
{
    // The lambda runs once, on the first call, so the conversion happens only once per process.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> converted;
        for (const char16_t* name : kNationalities)
            converted.push_back(platform::ToCodePage936(name));
        return converted;
    }();
    // Numbers outside 1 to 56, and the unused entry 0, get a string literal instead.
    return number >= 1 && number <= 56 ? names[static_cast<size_t>(number)].c_str() : "";
}

int32_t SocialSecurityCard::Send(const char* command, ApduAnswer* answer)
{
    return SendApdu(connection_, kCardSlot, command, answer);
}

// The results are ignored; a failure shows in the next file selection.
void SocialSecurityCard::SelectApplication()
{
    ApduAnswer ignored;
    Send(kSelectMf, &ignored);
    Send(kSelectApplication, &ignored);
}

int32_t SocialSecurityCard::Find(int32_t psamSlot)
{
    uint8_t atr[512] = {};
    int32_t atrLength = 0;
    // With psamSlot 0, the slot stored by an earlier find stays in use, and no PSAM reset is made.
    if (psamSlot != 0) {
        psamSlot_ = psamSlot;
        if (!connection_.IsOpen())
            return kApduFailed;
        const int32_t reset = connection_.Harvex().ICC_Reader_Reset(connection_.Handle(), psamSlot, atr, &atrLength);
        if (reset < 0)
            return reset;
    }
    // Cleared before the card reset, so a find that stops early leaves no identification from an
    // earlier card.
    std::memset(identification_, 0, sizeof identification_);
    if (!connection_.IsOpen())
        return kApduFailed;
    std::memset(atr, 0, sizeof atr);
    connection_.Harvex().ICC_Reader_Reset(connection_.Handle(), kCardSlot, atr, &atrLength);
    // Group A is the eight ATR bytes from offset 9.
    std::memcpy(identification_[0], atr + 9, 8);
    SelectApplication();
    ApduAnswer answer;
    const int32_t selected = Send(kSelectCardInformation, &answer);
    if (selected != 0)
        return selected;
    const int32_t read = Send(kIssuerRecords[0].command, &answer);
    uint8_t first[6] = {};
    if (!answer.raw.empty())
        std::memcpy(first, answer.raw.data(), std::min<size_t>(answer.raw.size(), sizeof first));
    std::memcpy(identification_[1], first, 6);
    // For raw bytes a b c d e f, group B is a b c d e f 's' 'x' and group C is a b '0' '0' '0' '0'
    // 's' 'h'.
    std::memcpy(identification_[1] + 6, "sx", 2);
    std::memcpy(identification_[2], first, 2);
    std::memcpy(identification_[2] + 2, "0000sh", 6);
    // The identification is filled whatever this read returned; only the result reports it.
    return read;
}

int32_t SocialSecurityCard::ReadIssuers(char* const outputs[7])
{
    SelectApplication();
    ApduAnswer answer;
    const int32_t selected = Send(kSelectCardInformation, &answer);
    if (selected != 0)
        return selected;
    // The lambda, defined inside a member function, can call the private Send on behalf of the
    // free function ReadRecords.
    return ReadRecords(
        *this, kIssuerRecords, std::size(kIssuerRecords), kIssuerDecisive, outputs,
        [](SocialSecurityCard& card, const char* command, ApduAnswer* out) { return card.Send(command, out); });
}

int32_t SocialSecurityCard::ReadHolder(char* const outputs[7])
{
    ApduAnswer answer;
    const int32_t selected = Send(kSelectCardholder, &answer);
    if (selected != 0)
        return selected;
    return ReadRecords(
        *this, kHolderRecords, std::size(kHolderRecords), kHolderDecisive, outputs,
        [](SocialSecurityCard& card, const char* command, ApduAnswer* out) { return card.Send(command, out); });
}

int32_t SocialSecurityCard::ReadWhole(char* output)
{
    ApduAnswer answer;
    const int32_t read = Send(kReadFile, &answer);
    if (read == 0 && output != nullptr)
        std::memcpy(output, answer.value.c_str(), answer.value.size() + 1);
    return read;
}

int32_t SocialSecurityCard::ReadFingerprint(char* output)
{
    ApduAnswer answer;
    const int32_t selected = Send(kSelectFingerprint, &answer);
    if (selected != 0)
        return selected;
    return ReadWhole(output);
}

// The card decides: without a good authentication it refuses the read.
int32_t SocialSecurityCard::ReadPhoto(char* output)
{
    SelectApplication();
    ApduAnswer answer;
    const int32_t selected = Send(kSelectPhoto, &answer);
    if (selected != 0)
        return selected;
    // Runs after EF08 is selected, so the read that follows is the one the card allows or refuses.
    const int32_t authenticated = AuthenticatePhoto();
    if (authenticated != 0)
        return authenticated;
    return ReadWhole(output);
}

std::vector<uint8_t> SocialSecurityCard::Challenge()
{
    const std::vector<uint8_t> command{0x00, 0x84, 0x00, 0x00, kRandomBytes};
    std::vector<uint8_t> answer(kResponseBytes, 0);
    int32_t length = 0;
    const int32_t result = connection_.Harvex().ICC_Reader_Application(
        connection_.Handle(), kCardSlot, static_cast<int32_t>(command.size()), command.data(), answer.data(), &length);
    // Anything but exactly 8 bytes plus 90 00 counts as no random number.
    if (result < 0 || length != static_cast<int32_t>(kRandomBytes + 2) || answer[kRandomBytes] != 0x90 ||
        answer[kRandomBytes + 1] != 0x00)
        return {};
    return std::vector<uint8_t>(answer.begin(), answer.begin() + kRandomBytes);
}

std::vector<uint8_t> SocialSecurityCard::SendPsam(const std::vector<uint8_t>& command)
{
    std::vector<uint8_t> answer(std::max(kPsamAnswerBytes, kResponseBytes), 0);
    int32_t length = 0;
    const int32_t result = connection_.Harvex().ICC_Reader_Application(
        connection_.Handle(), psamSlot_, static_cast<int32_t>(command.size()), command.data(), answer.data(), &length);
    // A length outside the buffer is treated the same as a failed send.
    if (result < 0 || length < 0 || static_cast<size_t>(length) > answer.size())
        return {};
    answer.resize(static_cast<size_t>(length));
    return answer;
}

// The card's two random numbers; the PSAM disperses the card's key with
// the identification data and the second, and answers the first; the card
// checks that answer.
int32_t SocialSecurityCard::AuthenticatePhoto()
{
    if (!connection_.IsOpen())
        return kApduFailed;
    const std::vector<uint8_t> first = Challenge();
    // The second random number goes into the key dispersal; the PSAM encrypts the first.
    const std::vector<uint8_t> second = Challenge();
    if (first.empty() || second.empty())
        return kApduFailed;
    // The answers are not checked.
    for (const auto& command : kPsamFileReads)
        SendPsam(command);
    // Five header bytes, then the three contiguous 8-byte identification groups (24 bytes) and the
    // second random number (8 bytes): 32 data bytes, matching 0x20.
    std::vector<uint8_t> session{0xBF, 0xDE, 0x67, 0x0A, 0x20};
    session.insert(session.end(), &identification_[0][0], &identification_[0][0] + sizeof identification_);
    session.insert(session.end(), second.begin(), second.end());
    const std::vector<uint8_t> dispersed = SendPsam(session);
    if (dispersed.size() < 2 || dispersed[1] != 0x00)
        return kApduFailed;
    std::vector<uint8_t> encrypt{0x80, 0xFA, 0x00, 0x00, kRandomBytes};
    encrypt.insert(encrypt.end(), first.begin(), first.end());
    // The answer is ignored; the cryptogram is fetched by the 00C0 command next.
    SendPsam(encrypt);
    const std::vector<uint8_t> cryptogram = SendPsam({0x00, 0xC0, 0x00, 0x00, kRandomBytes});
    if (cryptogram.size() != kRandomBytes + 2 || cryptogram[kRandomBytes] != 0x90 ||
        cryptogram[kRandomBytes + 1] != 0x00)
        return kApduFailed;
    // 16 data bytes: the PSAM's 8-byte cryptogram, then the first random number.
    std::vector<uint8_t> authenticate{0x00, 0x82, 0x00, 0x0A, 2 * kRandomBytes};
    authenticate.insert(authenticate.end(), cryptogram.begin(), cryptogram.begin() + kRandomBytes);
    authenticate.insert(authenticate.end(), first.begin(), first.end());
    // The card's verdict shows in the photo's read.
    std::vector<uint8_t> answer(kResponseBytes, 0);
    int32_t length = 0;
    connection_.Harvex().ICC_Reader_Application(connection_.Handle(), kCardSlot,
                                                static_cast<int32_t>(authenticate.size()), authenticate.data(),
                                                answer.data(), &length);
    // Returns 0 once the command is sent, whatever the card answered.
    return 0;
}

SocialSecurityCard& SocialSecurity()
{
    // A single card for the process, on the process's connection, built on the first call.
    static SocialSecurityCard card(Connection());
    return card;
}

}  // namespace velm::pellora
