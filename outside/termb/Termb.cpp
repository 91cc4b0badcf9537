// The termb stand-in: the single ID card reader on the USB port the card
// description file gives, with the [permit] or [idcard] lying on it.
// CVR_Read_Content answers what the file's "CVR_Read_Content = N" says, else
// 1 with a card and 2 without.
#include "termb.h"

#include "CardFile.h"
#include "common/UtkText.h"

#include <cstring>
#include <string>

using velm::outside::HolderCard;
using velm::outside::ReaderCard;

namespace {

// All the reader's state is here. Only CVR_InitComm sets open, and CVR_CloseComm puts back a
// default Reader, which drops the loaded card along with the flag.
struct Reader {
    bool open = false;
    ReaderCard card;
};

Reader gReader;

const HolderCard* Holder()
{
    // Null until CVR_InitComm has opened the reader, and null while the file describes no card.
    // Every getter goes through here, so none of them reads a card the reader does not have.
    return gReader.open && gReader.card.holder ? &*gReader.card.holder : nullptr;
}

// The member pointer picks the field to copy. The byte count includes the UTF-16 zero: a
// two-letter name needs (2 + 1) × 2 = 6 bytes. If *length is 5, the call returns 0 and leaves both
// the buffer and *length untouched. If it is 6 or more, 6 bytes are copied and *length becomes 6.
int32_t CopyText(std::string HolderCard::*field, char16_t* buffer, int32_t* length)
{
    const HolderCard* holder = Holder();
    if (buffer == nullptr || length == nullptr || holder == nullptr)
        return 0;
    const std::u16string text = velm::Utf16Of(holder->*field);
    const int32_t bytes = int32_t((text.size() + 1) * sizeof(char16_t));
    if (bytes > *length)
        return 0;
    memcpy(buffer, text.c_str(), size_t(bytes));
    *length = bytes;
    return 1;
}

}  // namespace

extern "C" {

TERMB_API int32_t CVR_InitComm(int32_t port)
{
    ReaderCard card = velm::outside::LoadReaderCard();
    // On a wrong port or a missing file, the call returns before touching gReader, so a reader
    // already open stays open.
    if (!card.attached || card.port != port)
        return 0;
    gReader.card = std::move(card);
    gReader.open = true;
    return 1;
}

TERMB_API int32_t CVR_CloseComm(void)
{
    const bool wasOpen = gReader.open;
    gReader = Reader();
    return wasOpen ? 1 : 0;
}

TERMB_API int32_t CVR_Authenticate(void)
{
    return Holder() != nullptr ? 1 : 0;
}

TERMB_API int32_t CVR_Read_Content(int32_t mode)
{
    // A closed reader gives 4 before a missing card gives 2. The file's answer is consulted only
    // once a card lies on the reader, so it can replace only the success value.
    if (!gReader.open)
        return 4;
    if (Holder() == nullptr)
        return 2;
    return gReader.card.Answer("CVR_Read_Content", 1);
}

TERMB_API int32_t GetNationCodeU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::nationCode, buffer, length);
}
TERMB_API int32_t GetPeopleNameU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::name, buffer, length);
}
TERMB_API int32_t GetPeopleSexU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::sex, buffer, length);
}
TERMB_API int32_t GetPeopleNationU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::nation, buffer, length);
}
TERMB_API int32_t GetPeopleBirthdayU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::birthDate, buffer, length);
}
TERMB_API int32_t GetPeopleAddressU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::address, buffer, length);
}
TERMB_API int32_t GetPeopleIDCodeU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::idNumber, buffer, length);
}
TERMB_API int32_t GetDepartmentU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::authority, buffer, length);
}
TERMB_API int32_t GetStartDateU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::validFrom, buffer, length);
}
TERMB_API int32_t GetEndDateU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::validUntil, buffer, length);
}
TERMB_API int32_t GetCertTypeU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::certType, buffer, length);
}
TERMB_API int32_t GetPassCheckIDU(char16_t* buffer, int32_t* length)
{
    return CopyText(&HolderCard::passNumber, buffer, length);
}

TERMB_API int32_t GetIssuesNumU(int32_t* count)
{
    // Holder() is called twice here, but nothing between the calls changes gReader, so both calls
    // give the same card.
    if (count == nullptr || Holder() == nullptr)
        return 0;
    *count = Holder()->issues;
    return 1;
}

TERMB_API int32_t Getbase64JpgData(char* buffer, int32_t* length)
{
    // *length must be at least 1 before one byte is set aside for the zero. The encoder gets the
    // room that is left.
    if (buffer == nullptr || length == nullptr || *length < 1 || Holder() == nullptr)
        return 0;
    const std::string text = velm::outside::PhotoBase64Jpeg(Holder()->photo, size_t(*length) - 1);
    // The result is checked again after encoding. An empty text, or one that leaves no room for
    // its zero, gives 0 and leaves *length as it was.
    if (text.empty() || text.size() + 1 > size_t(*length))
        return 0;
    memcpy(buffer, text.c_str(), text.size() + 1);
    *length = int32_t(text.size() + 1);
    return 1;
}

}  // extern "C"
