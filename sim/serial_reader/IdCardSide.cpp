#include "IdCardSide.h"

#include "common/LibUTK.h"
#include "protocol/Hex.h"
#include "protocol/IdCardLayout.h"

#include <memory>

namespace velm::sim {

namespace {
namespace layout = tandrix::idcard;

bool PutField(const std::string& value, layout::TextField field, const char* what, std::array<uint8_t, 256>* block,
              std::string* error)
{
    std::unique_ptr<char16_t, void (*)(void*)> wide(UTK_UTF8_To_UNICODE(value.c_str()), UTK_Free);
    std::u16string text = wide ? std::u16string(wide.get()) : std::u16string();
    if (text.size() > field.units) {
        *error = std::string(what) + " is longer than " + std::to_string(field.units) + " characters";
        return false;
    }
    text.resize(field.units, u' ');
    for (size_t i = 0; i < field.units; ++i) {
        (*block)[2 * (field.firstUnit + i)] = static_cast<uint8_t>(text[i] & 0xFF);
        (*block)[2 * (field.firstUnit + i) + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return true;
}
}  // namespace

bool IdCardTextBlock(const IdCardContent& card, std::array<uint8_t, 256>* block, std::string* error)
{
    // Units past the fields are spaces too, as on the card.
    for (size_t i = 0; i < block->size(); i += 2) {
        (*block)[i] = ' ';
        (*block)[i + 1] = 0;
    }
    return PutField(card.name, layout::kName, "name", block, error) &&
           PutField(card.sex, layout::kSexCode, "sex", block, error) &&
           PutField(card.nation, layout::kNationCode, "nation", block, error) &&
           PutField(card.birthDate, layout::kBirthDate, "birth_date", block, error) &&
           PutField(card.address, layout::kAddress, "address", block, error) &&
           PutField(card.idNumber, layout::kIdNumber, "id_number", block, error) &&
           PutField(card.authority, layout::kAuthority, "authority", block, error) &&
           PutField(card.validFrom, layout::kValidFrom, "valid_from", block, error) &&
           PutField(card.validUntil, layout::kValidUntil, "valid_until", block, error);
}

std::string IdCardAnswerBody(const std::array<uint8_t, 256>& text, const wlt::CodedPhoto& photo, bool wrongTextLength)
{
    // Positions 7 to 14 of the answer: reader status and reserved digits.
    std::string body = "00000000";
    body += wrongTextLength ? "0101" : "0100";
    body += "0400";
    body += tandrix::EncodeHex(text.data(), text.size());
    body += tandrix::EncodeHex(photo.data(), photo.size());
    body += "00";  // positions 2583 and 2584, then the check
    return body;
}

std::string IdCardFailureBody()
{
    return "8000000000";
}

}  // namespace velm::sim
