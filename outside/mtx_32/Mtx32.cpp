// The mtx_32 stand-in: the mt reader's ID card side, with the [permit] or
// [idcard] of the card description file on it. Each function answers what
// the file's "NAME = N" says, else its own result.
#include "mtx_32.h"

#include "CardFile.h"

#include <algorithm>
#include <cstring>
#include <string>

using velm::outside::HolderCard;
using velm::outside::ReaderCard;

namespace {

constexpr int32_t kDevice = 1;
constexpr size_t kTextRoom = 4096;

ReaderCard gCard;
bool gOpen = false;

int32_t CardKind(const HolderCard& holder)
{
    return holder.certType.empty() ? 0 : holder.certType == "I" ? 1 : 2;
}

// The card's text as the reader gives it, in the faults the file asks for.
void WriteText(const HolderCard& holder, char* out)
{
    if (gCard.Fault("unterminated")) {
        memset(out, 'A', kTextRoom);
        return;
    }
    const char* separator = gCard.Fault("unseparated") ? "" : "|";
    std::string text;
    for (const std::string* field : {&holder.name, &holder.sex, &holder.nation, &holder.birthDate, &holder.address,
                                     &holder.idNumber, &holder.authority, &holder.validFrom, &holder.validUntil})
        text += *field + separator;
    const size_t length = std::min(text.size(), kTextRoom - 1);
    memcpy(out, text.data(), length);
    out[length] = '\0';
}

}  // namespace

extern "C" {

MTX_API int32_t device_open(int32_t port, int32_t baud)
{
    gCard = velm::outside::LoadReaderCard();
    gOpen = gCard.attached;
    return gCard.Answer("device_open", gOpen ? kDevice : -1);
}

MTX_API int32_t device_close(int32_t device)
{
    const bool wasOpen = gOpen && device == kDevice;
    gOpen = false;
    return gCard.Answer("device_close", wasOpen ? 0 : -1);
}

MTX_API int16_t IDCard_ReadCard_Foreign(int32_t device, const char* photo_path, int32_t* kind, char* text,
                                        int32_t options)
{
    int32_t result = 0;
    if (!gOpen || device != kDevice || kind == nullptr || text == nullptr || photo_path == nullptr)
        result = -1;
    else if (!gCard.holder)
        result = -3;
    if (result == 0) {
        const HolderCard& holder = *gCard.holder;
        *kind = CardKind(holder);
        WriteText(holder, text);
        if (!gCard.Fault("photo_unwritten"))
            velm::outside::WritePrivateFile(photo_path, velm::outside::PhotoBitmapFile(holder.photo));
    }
    return static_cast<int16_t>(gCard.Answer("IDCard_ReadCard_Foreign", result));
}

}  // extern "C"
