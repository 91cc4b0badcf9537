// The IDCardReader stand-in: the xt reader with the [permit] or [idcard] of
// the card description file on it. FindCard and GetIDCardInfo answer what
// the file's "NAME = N" says, else their own results.
#include "IDCardReader.h"

#include "CardFile.h"
#include "common/UtkText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

using velm::outside::HolderCard;

static_assert(sizeof(xt_card_info) == 19546);
static_assert(offsetof(xt_card_info, valid_until) == 512);
static_assert(offsetof(xt_card_info, cert_type) == 808);
static_assert(offsetof(xt_card_info, photo) == 3162);

namespace {

constexpr int32_t kCardPresent = 11;
constexpr int32_t kNoCard = 10;

// A text into its room: cut to leave its zero, or filling the whole room
// when the file asks for texts without their zero.
template <size_t N>
void Put(char16_t (&room)[N], const std::u16string& text, bool unterminated)
{
    if (unterminated) {
        std::fill(room, room + N, u'A');
        return;
    }
    const size_t length = std::min(text.size(), N - 1);
    std::copy(text.begin(), text.begin() + length, room);
    room[length] = u'\0';
}

template <size_t N>
void Put(char16_t (&room)[N], const std::string& text, bool unterminated)
{
    Put(room, velm::Utf16Of(text), unterminated);
}

}  // namespace

extern "C" {

XT_API int32_t FindCard(void)
{
    const velm::outside::ReaderCard card = velm::outside::LoadReaderCard();
    return card.Answer("FindCard", !card.attached ? -1 : card.holder ? kCardPresent : kNoCard);
}

XT_API int32_t GetIDCardInfo(uint8_t* bytes)
{
    const velm::outside::ReaderCard card = velm::outside::LoadReaderCard();
    const int32_t result = card.Answer("GetIDCardInfo", card.holder && bytes != nullptr ? 0 : -1);
    if (result != 0 || !card.holder || bytes == nullptr)
        return result;
    const HolderCard& holder = *card.holder;
    auto filled = std::make_unique<xt_card_info>();
    xt_card_info* info = filled.get();
    const bool unterminated = card.Fault("unterminated");
    Put(info->name, holder.name, unterminated);
    Put(info->sex, holder.sex, unterminated);
    Put(info->nation, holder.nation, unterminated);
    Put(info->birth_date, holder.birthDate, unterminated);
    Put(info->address, holder.address, unterminated);
    Put(info->id_number, holder.idNumber, unterminated);
    Put(info->authority, holder.authority, unterminated);
    Put(info->valid_from, holder.validFrom, unterminated);
    Put(info->valid_until, holder.validUntil, unterminated);
    info->cert_type = holder.certType.empty() ? u'\0' : char16_t(holder.certType[0]);
    const std::string photo = velm::outside::PhotoBase64Jpeg(holder.photo, std::size(info->photo) - 1);
    Put(info->photo, std::u16string(photo.begin(), photo.end()), unterminated);
    memcpy(bytes, info, sizeof(xt_card_info));
    return 0;
}

}  // extern "C"
