// The CommonInterface stand-in: the kt single reader with the [permit] or
// [idcard] of the card description file on it. OpenDevice and IdReadCard
// answer what the file's "NAME = N" says, else their own results.
#include "CommonInterface.h"

#include "CardFile.h"
#include "common/UtkText.h"

#include <algorithm>
#include <cstring>
#include <string>

using velm::outside::HolderCard;
using velm::outside::ReaderCard;

namespace {

// The caller's 819200-byte buffer counted in UTF-16 units, which is 409600.
constexpr size_t kTextUnits = 819200 / sizeof(char16_t);
constexpr char kModel[] = "KT-S100 (stand-in)";
// Fills the English-name slot, which therefore always comes out empty.
const std::string kUnused;

ReaderCard gCard;
bool gOpen = false;

std::u16string CardText(const HolderCard& holder, bool separated)
{
    const bool permit = holder.certType == "J";
    const std::u16string separator = separated ? u":" : u"";
    // The card's letter is certType's first character, or A when certType is empty.
    std::u16string text(1, holder.certType.empty() ? u'A' : char16_t(holder.certType[0]));
    text += separator;
    // Residence permits ("J") carry no photo. Other cards get a JPEG whose Base64 text takes at
    // most half the buffer, 204800 units.
    const std::string photo = permit ? "" : velm::outside::PhotoBase64Jpeg(holder.photo, kTextUnits / 2);
    for (const std::string* field :
         {&holder.name, &kUnused, &holder.sex, &holder.sexCode, &holder.nation, &holder.passNumber, &holder.birthDate,
          &holder.address, &holder.idNumber, &holder.authority, &holder.validFrom, &holder.validUntil})
        text += velm::Utf16Of(*field) + separator;
    text += velm::Utf16Of(std::to_string(holder.issues)) + separator;
    text += std::u16string(photo.begin(), photo.end()) + separator;
    return text;
}

}  // namespace

extern "C" {

KTS_API int32_t OpenDevice(const char* port, const char* device, const char* parameters)
{
    // Each open reloads the card file, so an edited file shows on the next OpenDevice.
    gCard = velm::outside::LoadReaderCard();
    gOpen = gCard.attached && port != nullptr && strcmp(port, "USB") == 0;
    // A file line such as OpenDevice = 5 replaces the 0, 1 or -1 worked out here.
    return gCard.Answer("OpenDevice", !gCard.attached ? 0 : gOpen ? 1 : -1);
}

KTS_API int32_t CloseDevice(void)
{
    const bool wasOpen = gOpen;
    gOpen = false;
    return wasOpen ? 0 : -1;
}

KTS_API int32_t TerminalGetModel(char* model)
{
    if (model == nullptr || !gOpen)
        return -1;
    memcpy(model, kModel, sizeof kModel);
    return 0;
}

KTS_API int32_t IdReadCard(char16_t* text)
{
    int32_t result = !gOpen || text == nullptr ? -1 : gCard.holder ? 0 : -2;
    if (result == 0 && gCard.Fault("unterminated")) {
        // Every unit becomes A, and no terminating zero is written.
        std::fill(text, text + kTextUnits, u'A');
    } else if (result == 0) {
        const std::u16string card = CardText(*gCard.holder, !gCard.Fault("unseparated"));
        // One unit is kept back for the terminating zero.
        const size_t length = std::min(card.size(), kTextUnits - 1);
        std::copy(card.begin(), card.begin() + length, text);
        text[length] = u'\0';
    }
    // An answer from the file replaces the result after the text is written, so a forced error can
    // still come with a filled buffer.
    return gCard.Answer("IdReadCard", result);
}

}  // extern "C"
