// xt_card_reader: the xt ID card reader through its vendor's driver
// IDCardReader, which fills one fixed record of UTF-16 fields, the photo
// among them as Base64 text of the driver's own making.
#include "Backends.h"

#include "DriverFiles.h"
#include "DriverText.h"
#include "Errors.h"
#include "common/LogSafe.h"

#include <memory>

namespace velm::kad {
namespace {

// IDCardReader's functions, in the order they are resolved (all required).
struct XtDriver : ReaderDriver {
    using ReaderDriver::ReaderDriver;

    DriverFunction<int32_t()> FindCard{*this, "FindCard"};
    // (the record's bytes)
    DriverFunction<int32_t(uint8_t*)> GetIDCardInfo{*this, "GetIDCardInfo"};
};

constexpr int32_t kCardPresent = 11;
constexpr int32_t kNoCard = 10;

}  // namespace

int32_t XtCardReader(const ReadContext& context, int32_t&, CardRecords& records, PhotoText& photo)
{
    XtDriver driver(context, u"xt_card_reader", drivers::kXt);
    int32_t result = driver.FindCard();
    if (result != kCardPresent) {
        driver.Log(u"m_XT_FindCard() error: %d", result);
        return result == kNoCard ? KAD_ERROR_CARD_NOT_FOUND : KAD_ERROR_OPEN_READER;
    }
    // Cleared before the call; too large for the worker's stack.
    auto record = std::make_unique<XtCardRecord>();
    result = driver.GetIDCardInfo(reinterpret_cast<uint8_t*>(record.get()));
    if (result != 0) {
        driver.Log(u"m_XT_GetIDCardInfo() error: %d", result);
        return KAD_ERROR_READ_CARD;
    }
    const char16_t letter = record->certificateType;
    // The letter comes from the driver: any character that could break the
    // log line is escaped.
    driver.Log(u"CertType(): %s", LogSafe(std::u16string_view(&letter, letter != u'\0' ? 1 : 0)).c_str());
    if (letter != u'\0')
        return KAD_ERROR_CARD_MISMATCH;
    FillXtIdCard(*record, records.id);
    const std::u16string_view text = XtPhotoText(*record);
    if (!PhotoFromUnits(text, photo)) {
        driver.Log(u"UTK_Alloc(%d) error: Out Of Memroy", static_cast<int>(text.size()));
        return KAD_ERROR_OUT_OF_MEMORY;
    }
    return KAD_OK;
}

}  // namespace velm::kad
