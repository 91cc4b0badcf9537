/*
 * Builds the ID card's 256-byte text block and the reader's answer bodies. IdCardTextBlock first
 * fills all 128 UTF-16 units with spaces, then writes each field of kIdTextPlaces at its unit
 * offset, low byte first, failing on a field longer than its place. ParseCardDeck calls it to
 * reject a deck whose text would not fit. IdCardAnswerBody joins the status, the two block lengths
 * and both blocks as hexadecimal.
 */
#include "IdCardSide.h"

#include "ReaderFrames.h"
#include "common/LibUTK.h"

#include <memory>

namespace velm::sim {

// Each place ends where the next one begins, e.g. name 0 + 15 = 15, where sex starts; the last
// ends at unit 110. The keys are also the description-file keys that SetIdCard matches.
const std::array<IdTextPlace, 9> kIdTextPlaces = {{
    {"name", &IdCardContent::name, 0, 15},
    {"sex", &IdCardContent::sex, 15, 1},
    {"nation", &IdCardContent::nation, 16, 2},
    {"birth_date", &IdCardContent::birthDate, 18, 8},
    {"address", &IdCardContent::address, 26, 35},
    {"id_number", &IdCardContent::idNumber, 61, 18},
    {"authority", &IdCardContent::authority, 79, 15},
    {"valid_from", &IdCardContent::validFrom, 94, 8},
    {"valid_until", &IdCardContent::validUntil, 102, 8},
}};

namespace {
constexpr size_t kTextUnits = kIdTextBytes / 2;

// Low byte first: a space (0x0020) becomes bytes 0x20, 0x00.
void PutUnit(IdTextBlock* block, size_t unit, char16_t value)
{
    (*block)[2 * unit] = static_cast<uint8_t>(value & 0xFF);
    (*block)[2 * unit + 1] = static_cast<uint8_t>(value >> 8);
}

// The length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane takes
// two. A failed conversion counts as empty and leaves the field as spaces.
bool PutField(const IdCardContent& card, const IdTextPlace& place, IdTextBlock* block, std::string* error)
{
    const std::string& value = card.*place.field;
    std::unique_ptr<char16_t, void (*)(void*)> wide(UTK_UTF8_To_UNICODE(value.c_str()), UTK_Free);
    const std::u16string text = wide ? std::u16string(wide.get()) : std::u16string();
    if (text.size() > place.units) {
        *error = std::string(place.key) + " is longer than " + std::to_string(place.units) + " characters";
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i)
        PutUnit(block, place.firstUnit + i, text[i]);
    return true;
}
}  // namespace

// On failure the block is left partly written, with the fields before the failing one already in
// it.
bool IdCardTextBlock(const IdCardContent& card, IdTextBlock* block, std::string* error)
{
    for (size_t unit = 0; unit < kTextUnits; ++unit)
        PutUnit(block, unit, u' ');
    for (const IdTextPlace& place : kIdTextPlaces)
        if (!PutField(card, place, block, error))
            return false;
    return true;
}

// Length check: 2 + 6 + 4 + 4 + 512 hex digits of text + 2048 of photo + 2 = 2578 characters.
std::string IdCardAnswerBody(const IdTextBlock& text, const IdCardContent::PhotoBlock& photo, bool wrongTextLength)
{
    std::string body =
        "00"
        "000000";
    body += wrongTextLength ? "0101" : "0100";
    body += "0400";
    body += HexOf(text.data(), text.size());
    body += HexOf(photo.data(), photo.size());
    body += "00";
    return body;
}

std::string IdCardFailureBody()
{
    return "80"
           "00000000";
}

}  // namespace velm::sim
