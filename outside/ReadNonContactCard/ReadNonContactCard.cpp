// The ReadNonContactCard stand-in: the zz reader with the [permit] or
// [idcard] of the card description file on it. Mx_ReadIDCard,
// Mx_IDCard_GetIDCardType and Mx_IDCard_SavePhotoFile answer what the
// file's "NAME = N" says, else their own results.
#include "ReadNonContactCard.h"

#include "CardFile.h"

#include <cstring>
#include <string>

using velm::outside::HolderCard;
using velm::outside::ReaderCard;

namespace {

ReaderCard gCard;
bool gRead = false;
// What a getter hands out when the file asks for texts without their zero.
char gUnterminated[4096];

const HolderCard* Holder()
{
    return gRead && gCard.holder ? &*gCard.holder : nullptr;
}

const char* Text(std::string HolderCard::*field)
{
    if (gCard.Fault("unterminated") && Holder() != nullptr) {
        memset(gUnterminated, 'A', sizeof gUnterminated);
        return gUnterminated;
    }
    return Holder() != nullptr ? (Holder()->*field).c_str() : "";
}

}  // namespace

extern "C" {

ZZ_API int32_t Mx_ReadIDCard(void)
{
    gCard = velm::outside::LoadReaderCard();
    gRead = gCard.attached && gCard.holder;
    return gCard.Answer("Mx_ReadIDCard", !gCard.attached ? -102 : gRead ? 0 : -1);
}

ZZ_API int32_t Mx_IDCard_GetIDCardType(void)
{
    const HolderCard* holder = Holder();
    const int32_t type = holder == nullptr ? -1 : holder->certType.empty() ? 0 : holder->certType == "J" ? 1 : 2;
    return gCard.Answer("Mx_IDCard_GetIDCardType", type);
}

ZZ_API const char* Mx_IDCard_GetName(void)
{
    return Text(&HolderCard::name);
}
ZZ_API const char* Mx_IDCard_GetSex(void)
{
    return Text(&HolderCard::sex);
}
ZZ_API const char* Mx_IDCard_GetNation(void)
{
    return Text(&HolderCard::nation);
}
ZZ_API const char* Mx_IDCard_GetBirthday(void)
{
    return Text(&HolderCard::birthDate);
}
ZZ_API const char* Mx_IDCard_GetAddress(void)
{
    return Text(&HolderCard::address);
}
ZZ_API const char* Mx_IDCard_GetID(void)
{
    return Text(&HolderCard::idNumber);
}
ZZ_API const char* Mx_IDCard_GetDepartment(void)
{
    return Text(&HolderCard::authority);
}
ZZ_API const char* Mx_IDCard_GetStartDate(void)
{
    return Text(&HolderCard::validFrom);
}
ZZ_API const char* Mx_IDCard_GetEndDate(void)
{
    return Text(&HolderCard::validUntil);
}

ZZ_API int32_t Mx_IDCard_SavePhotoFile(const char* path)
{
    int32_t result = Holder() == nullptr || path == nullptr ? -1 : 0;
    if (result == 0 && !gCard.Fault("photo_unwritten") &&
        !velm::outside::WritePrivateFile(path, velm::outside::PhotoBitmapFile(Holder()->photo)))
        result = -2;
    return gCard.Answer("Mx_IDCard_SavePhotoFile", result);
}

}  // extern "C"
