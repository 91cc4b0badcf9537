// The SSCardDriver stand-in: the [ssc] of the card description file in the
// mt reader's contact slot. iReadCardBas answers what the file's
// "iReadCardBas = N" says, else its own result.
#include "SSCardDriver.h"

#include "CardFile.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kTextRoom = 1024;
constexpr int32_t kNoCard = -1;
constexpr int32_t kNoReader = -11;

void WriteText(const velm::outside::ReaderCard& card, char* out)
{
    if (card.Fault("unterminated")) {
        memset(out, '7', kTextRoom);
        return;
    }
    const velm::outside::SocialSecurityCard& ssc = *card.socialSecurity;
    const char* separator = card.Fault("unseparated") ? "" : "|";
    std::string text;
    for (const std::string& field : {ssc.AreaCode(), ssc.socialSecurityNumber, ssc.cardNumber, ssc.identificationCode,
                                     ssc.name, card.atr, ssc.version, ssc.issueDate, ssc.validUntil})
        text += field + separator;
    const size_t length = std::min(text.size(), kTextRoom - 1);
    memcpy(out, text.data(), length);
    out[length] = '\0';
}

}  // namespace

extern "C" SSC_API int32_t iReadCardBas(int32_t type, char* text)
{
    const velm::outside::ReaderCard card = velm::outside::LoadReaderCard();
    int32_t result = 0;
    if (!card.attached)
        result = kNoReader;
    else if (!card.socialSecurity || text == nullptr)
        result = kNoCard;
    if (result == 0)
        WriteText(card, text);
    return card.Answer("iReadCardBas", result);
}
