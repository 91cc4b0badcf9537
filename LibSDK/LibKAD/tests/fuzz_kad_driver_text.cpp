// Any bytes a driver writes as its card text, in the buffers the drivers
// are given: mt's "|" texts (8-bit, widened as the back-end widens them),
// xt's record and kt single's ":" text. The first byte picks the driver;
// the rest fills its buffer from the start, without a zero where it fills it.
#include "readers/DriverText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace velm::kad;

namespace {

void MtText(const uint8_t* data, size_t size, size_t room, bool socialSecurity)
{
    std::vector<char> buffer(room, '\0');
    memcpy(buffer.data(), data, std::min(size, room));
    const std::string text(BoundedText(buffer.data(), buffer.size()));
    std::unique_ptr<char16_t, decltype(&UTK_Free)> wide(UTK_ANSI_To_UNICODE(text.c_str()), &UTK_Free);
    if (!wide)
        return;
    CardRecords records{};
    if (socialSecurity)
        FillMtSocialSecurityCard(wide.get(), records.ssc);
    else
        FillMtIdCard(wide.get(), records.id);
}

void XtRecord(const uint8_t* data, size_t size)
{
    auto record = std::make_unique<XtCardRecord>();
    memcpy(record.get(), data, std::min(size, sizeof(XtCardRecord)));
    CardRecords records{};
    FillXtIdCard(*record, records.id);
    PhotoText photo;
    PhotoFromUnits(XtPhotoText(*record), photo);
    photo.Reset();
}

void KtSingle(const uint8_t* data, size_t size)
{
    // The driver's buffer is far larger; the scan stops at its end all the same.
    std::vector<char16_t> buffer(size / 2);
    if (!buffer.empty())
        memcpy(buffer.data(), data, buffer.size() * 2);
    const KtSingleText text = ParseKtSingleText(BoundedText(buffer.data(), buffer.size()));
    CardRecords records{};
    FillKtSingleIdCard(text, records.id);
    FillKtSinglePermit(text, records.permit);
    PhotoText photo;
    PhotoFromUnits(text.Field(14), photo);
    photo.Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 4) {
    case 0:
        MtText(data + 1, size - 1, kMtIdTextRoom, false);
        break;
    case 1:
        MtText(data + 1, size - 1, kMtSocialSecurityTextRoom, true);
        break;
    case 2:
        XtRecord(data + 1, size - 1);
        break;
    default:
        KtSingle(data + 1, size - 1);
        break;
    }
    return 0;
}
