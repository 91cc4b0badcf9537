/*
 * Checks a reader's ID card answer of fixed size and hex-decodes its text and photo blocks, each
 * only after the length field that announces it. DecodeTextBlock then cuts the text block into
 * fields of little-endian UTF-16 units at positions from the layout table and maps the sex and
 * nation codes to names.
 */
#include "cards/IdCardAnswer.h"

#include "cards/NationCodes.h"
#include "protocol/Hex.h"

#include <algorithm>
#include <vector>

namespace velm::tandrix {

namespace {
constexpr uint32_t kTextLength = idcard::kTextBytes;
constexpr uint32_t kPhotoLength = idcard::kPhotoBytes;

// The field is kLengthDigits hex digits read as a number, which must equal the block size.
bool LengthFieldReads(std::string_view answer, size_t at, uint32_t expected)
{
    uint32_t value = 0;
    return ParseHexNumber(answer.substr(at, idcard::kLengthDigits), &value) && value == expected;
}

template <size_t N>
bool DecodeBlock(std::string_view answer, size_t at, std::array<uint8_t, N>* block)
{
    std::vector<uint8_t> bytes;
    // A block cut short by the end of the answer decodes to fewer than N bytes and is rejected.
    if (!DecodeHex(answer.substr(at, 2 * N), &bytes) || bytes.size() != N)
        return false;
    std::copy(bytes.begin(), bytes.end(), block->begin());
    return true;
}

std::u16string Field(const std::array<uint8_t, idcard::kTextBytes>& block, idcard::TextField field)
{
    std::u16string text;
    for (size_t unit = field.firstUnit; unit < field.firstUnit + field.units; ++unit)
        text.push_back(static_cast<char16_t>(block[2 * unit] | (block[2 * unit + 1] << 8)));
    // The card pads with spaces; a zero unit is taken as padding too.
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\0'))
        text.pop_back();
    return text;
}

// Leading decimal digits as a number, 0 when there are none.
int LeadingNumber(std::u16string_view text)
{
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c - u'0');
    }
    return value;
}
}  // namespace

bool DecodeIdCardAnswer(std::string_view answer, IdCardBlocks* blocks)
{
    if (answer.size() != idcard::kAnswerSize)
        return false;
    // Each length field is checked before the block it announces.
    return LengthFieldReads(answer, idcard::kTextLengthAt, kTextLength) &&
           DecodeBlock(answer, idcard::kTextAt, &blocks->text) &&
           LengthFieldReads(answer, idcard::kPhotoLengthAt, kPhotoLength) &&
           DecodeBlock(answer, idcard::kPhotoAt, &blocks->photo);
}

IdCardText DecodeTextBlock(const std::array<uint8_t, idcard::kTextBytes>& block)
{
    IdCardText text;
    text.name = Field(block, idcard::kName);
    text.birthDate = Field(block, idcard::kBirthDate);
    text.address = Field(block, idcard::kAddress);
    text.idNumber = Field(block, idcard::kIdNumber);
    text.authority = Field(block, idcard::kAuthority);
    text.validFrom = Field(block, idcard::kValidFrom);
    text.validUntil = Field(block, idcard::kValidUntil);
    int sexCode = LeadingNumber(Field(block, idcard::kSexCode));
    // The codes are leading digits, so "1" gives 男, "2" gives 女 and any other value, blank
    // included, gives 不详; sexFlag is 0 only for code 2.
    text.sex = sexCode == 1 ? u"男" : sexCode == 2 ? u"女" : u"不详";
    text.sexFlag = sexCode == 2 ? 0 : 1;
    text.nationCode = LeadingNumber(Field(block, idcard::kNationCode));
    text.nation = NationName(text.nationCode);
    return text;
}

}  // namespace velm::tandrix
