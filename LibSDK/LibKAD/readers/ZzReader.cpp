// zz_card_reader: the zz contactless ID card reader through its vendor's
// driver ReadNonContactCard: one getter per field, each giving 8-bit text,
// and the photo written to a bitmap file.
#include "Backends.h"

#include "DriverFiles.h"
#include "DriverPhoto.h"
#include "DriverText.h"
#include "Errors.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velm::kad {
namespace {

using TextCall = DriverFunction<const char*()>;

// ReadNonContactCard's functions, in the order they are resolved (all required).
struct ZzDriver : ReaderDriver {
    using ReaderDriver::ReaderDriver;

    DriverFunction<int32_t()> Mx_ReadIDCard{*this, "Mx_ReadIDCard"};
    DriverFunction<int32_t()> Mx_IDCard_GetIDCardType{*this, "Mx_IDCard_GetIDCardType"};
    TextCall Mx_IDCard_GetName{*this, "Mx_IDCard_GetName"};
    TextCall Mx_IDCard_GetSex{*this, "Mx_IDCard_GetSex"};
    TextCall Mx_IDCard_GetNation{*this, "Mx_IDCard_GetNation"};
    TextCall Mx_IDCard_GetBirthday{*this, "Mx_IDCard_GetBirthday"};
    TextCall Mx_IDCard_GetAddress{*this, "Mx_IDCard_GetAddress"};
    TextCall Mx_IDCard_GetID{*this, "Mx_IDCard_GetID"};
    TextCall Mx_IDCard_GetDepartment{*this, "Mx_IDCard_GetDepartment"};
    TextCall Mx_IDCard_GetStartDate{*this, "Mx_IDCard_GetStartDate"};
    TextCall Mx_IDCard_GetEndDate{*this, "Mx_IDCard_GetEndDate"};
    DriverFunction<int32_t(const char*)> Mx_IDCard_SavePhotoFile{*this, "Mx_IDCard_SavePhotoFile"};
};

constexpr char kPhotoFile[] = "zz_hdr_image.bmp";
constexpr int32_t kNoReader = -102;
// The getters' texts live in the driver, whose room we do not know: at most
// this much of each is read, enough for a field's 63 characters in UTF-8.
constexpr size_t kGetterTextRoom = 256;

// The nine texts in record order, widened; false when one cannot be.
bool ReadTexts(ZzDriver& driver, kad_id_card& card)
{
    const struct {
        const TextCall& call;
        Field& field;
    } getters[] = {
        {driver.Mx_IDCard_GetName, card.name},
        {driver.Mx_IDCard_GetSex, card.sex},
        {driver.Mx_IDCard_GetNation, card.nation},
        {driver.Mx_IDCard_GetBirthday, card.birth_date},
        {driver.Mx_IDCard_GetAddress, card.address},
        {driver.Mx_IDCard_GetID, card.id_number},
        {driver.Mx_IDCard_GetDepartment, card.authority},
        {driver.Mx_IDCard_GetStartDate, card.valid_from},
        {driver.Mx_IDCard_GetEndDate, card.valid_until},
    };
    using Wide = std::unique_ptr<char16_t, decltype(&UTK_Free)>;
    std::vector<Wide> texts;
    for (const auto& getter : getters) {
        const char* text = getter.call();
        const std::string bounded(text != nullptr ? BoundedText(text, kGetterTextRoom) : std::string_view());
        texts.emplace_back(UTK_ANSI_To_UNICODE(bounded.c_str()), &UTK_Free);
        if (!texts.back())
            return false;
    }
    for (size_t i = 0; i < texts.size(); ++i)
        StoreField(texts[i].get(), getters[i].field);
    return true;
}

}  // namespace

int32_t ZzCardReader(const ReadContext& context, int32_t&, CardRecords& records, PhotoText& photo)
{
    ZzDriver driver(context, u"zz_card_reader", drivers::kZz);
    int32_t result = driver.Mx_ReadIDCard();
    if (result != 0) {
        driver.Log(u"m_Mx_ReadIDCard() error: %d", result);
        return result == kNoReader ? KAD_ERROR_OPEN_READER : KAD_ERROR_CARD_NOT_FOUND;
    }
    result = driver.Mx_IDCard_GetIDCardType();
    if (result != 0) {
        driver.Log(u"m_Mx_IDCard_GetIDCardType() error: %d", result);
        return KAD_ERROR_CARD_NOT_FOUND;
    }
    const std::string photoPath = FreshPhotoPath(kPhotoFile);
    result = driver.Mx_IDCard_SavePhotoFile(photoPath.c_str());
    if (result != 0) {
        driver.Log(u"m_Mx_IDCard_SavePhotoFile() error: %d", result);
        return KAD_ERROR_READ_CARD;
    }
    if (!ReadTexts(driver, records.id)) {
        driver.Log(u"UTK_ANSI_To_UNICODE() error");
        return KAD_ERROR_READ_CARD;
    }
    return CodePhotoFile(driver, photoPath, KAD_ERROR_READ_CARD, photo);
}

}  // namespace velm::kad
