#include "cards/SocialSecurityCard.h"

#include "common/LibUTK.h"
#include "protocol/Hex.h"
#include "support/Status.h"

#include <memory>
#include <vector>

namespace velm::tandrix {

namespace {
constexpr const char* kGetChallenge = "32%02d050084000008";
constexpr const char* kSelectApplication = "32%02d1400A404000F7378312E73682EC9E7BBE1B1A3D5CF";
constexpr const char* kReadRecordFile5 = "32%02d0500B2%02d2c00";
constexpr const char* kReadRecordFile6 = "32%02d0500B2%02d3400";
constexpr int kRecordsPerFile = 7;
constexpr size_t kMinChallengeAnswer = 6;

constexpr size_t kValueAt = 6;      // after reader status, tag and length
constexpr size_t kStatusWords = 4;  // SW1 SW2 after the value

enum class Extraction {
    kAnswerSlice,    // fixed answer positions [from, to]
    kValueText,      // value bytes as 8-bit text up to the first zero
    kValueHex,       // the value's hexadecimal digits
    kValueHexNoPad,  // the same with every "FFFFFF" removed
};

struct RecordRule {
    SscField field;
    Extraction extraction;
    size_t from = 0;  // answer positions for kAnswerSlice, both included
    size_t to = 0;
};

// By the tag's second digit: 1 to D.
constexpr RecordRule kRules[] = {
    {SscField::kIdentificationCode, Extraction::kAnswerSlice, 18, 33},
    {SscField::kCardType, Extraction::kValueText},
    {SscField::kVersion, Extraction::kValueText},
    {SscField::kSerialNumber, Extraction::kAnswerSlice, 16, 27},
    {SscField::kIssueDate, Extraction::kValueHex},
    {SscField::kValidUntil, Extraction::kValueHex},
    {SscField::kCardNumber, Extraction::kValueText},
    {SscField::kSocialSecurityNumber, Extraction::kValueText},
    {SscField::kName, Extraction::kValueText},
    {SscField::kSex, Extraction::kValueText},
    {SscField::kNation, Extraction::kAnswerSlice, 6, 7},
    {SscField::kBirthplace, Extraction::kValueHexNoPad},
    {SscField::kBirthDate, Extraction::kValueHex},
};

std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Cards write their text in code page 936, the card issuers' code page.
std::u16string CardText(const std::vector<uint8_t>& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    std::unique_ptr<char16_t, void (*)(void*)> converted(UTK_GBK_To_UNICODE(text.c_str()), UTK_Free);
    return converted ? std::u16string(converted.get()) : std::u16string();
}

std::string WithoutPadding(std::string hex)
{
    for (size_t at = hex.find("FFFFFF"); at != std::string::npos; at = hex.find("FFFFFF"))
        hex.erase(at, 6);
    return hex;
}
}  // namespace

bool StoreSscRecordAnswer(std::string_view answer, SscStore* store)
{
    uint32_t length = 0;
    if (answer.size() < kValueAt || !ParseHexNumber(answer.substr(4, 2), &length))
        return false;
    size_t valueEnd = kValueAt + 2 * static_cast<size_t>(length);
    if (answer.size() < valueEnd + kStatusWords)
        return false;
    int digit = HexDigitValue(answer[3]);
    if (digit < 1 || digit > 13)
        return false;
    const RecordRule& rule = kRules[digit - 1];
    std::string_view value = answer.substr(kValueAt, valueEnd - kValueAt);
    std::vector<uint8_t> bytes;
    std::u16string text;
    switch (rule.extraction) {
    case Extraction::kAnswerSlice:
        // The positions must lie inside the value this record carries.
        if (rule.to >= valueEnd)
            return false;
        text = Widen(answer.substr(rule.from, rule.to - rule.from + 1));
        break;
    case Extraction::kValueText:
        if (!DecodeHex(value, &bytes))
            return false;
        text = CardText(bytes);
        break;
    case Extraction::kValueHex:
        text = Widen(value);
        break;
    case Extraction::kValueHexNoPad:
        text = Widen(WithoutPadding(std::string(value)));
        break;
    }
    store->fields[static_cast<size_t>(rule.field)] = std::move(text);
    return true;
}

int32_t ReadSocialSecurityCard(CardSlotContext& slot, SscStore* store)
{
    store->Clear();
    if (slot.Slot() < 0) {
        slot.SetLastStatus(kNoCardPowered);
        return kNoCardPowered;
    }
    auto challenge = slot.Exchange(FormatBody(kGetChallenge, slot.Slot()));
    if (!challenge)
        return slot.LastStatus();
    if (challenge->text.size() < kMinChallengeAnswer)
        return kShortChallenge;
    if (!slot.Exchange(FormatBody(kSelectApplication, slot.Slot())))
        return slot.LastStatus();
    for (int record = 1; record <= kRecordsPerFile; ++record)
        for (const char* command : {kReadRecordFile5, kReadRecordFile6}) {
            auto answer = slot.Exchange(FormatBody(command, slot.Slot(), record));
            if (!answer)
                return slot.LastStatus();
            // The record comes after the card named its length (6C) or
            // offered it (61); a direct answer carries no record.
            if (answer->statusTurns > 0)
                StoreSscRecordAnswer(answer->text, store);
        }
    store->valid = true;
    return kOk;
}

}  // namespace velm::tandrix
