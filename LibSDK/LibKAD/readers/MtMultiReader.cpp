// mt_multi_card_reader: the mt multi-card reader through its vendor's two
// drivers, mtx_32 for resident ID cards and SSCardDriver for social-security
// cards; a read loads only the driver of the card type asked for. Both hand
// over the card as 8-bit text with "|" between the fields.
#include "Backends.h"

#include "DriverFiles.h"
#include "DriverPhoto.h"
#include "DriverText.h"
#include "Errors.h"

#include <memory>
#include <string>
#include <vector>

namespace velm::kad {
namespace {

constexpr char16_t kBackend[] = u"mt_multi_card_reader";

// mtx_32's functions, in the order they are resolved (all required).
struct MtIdDriver : ReaderDriver {
    using ReaderDriver::ReaderDriver;

    DriverFunction<int32_t(int32_t, int32_t)> device_open{*this, "device_open"};
    // (device, photo path, card kind, text, 0)
    DriverFunction<int16_t(int32_t, const char*, int32_t*, char*, int32_t)> IDCard_ReadCard_Foreign{
        *this, "IDCard_ReadCard_Foreign"};
    DriverFunction<int32_t(int32_t)> device_close{*this, "device_close"};
};

// SSCardDriver's one function: (3, text).
struct MtSocialSecurityDriver : ReaderDriver {
    using ReaderDriver::ReaderDriver;

    DriverFunction<int32_t(int32_t, char*)> iReadCardBas{*this, "iReadCardBas"};
};

constexpr char kPhotoFile[] = "mt_hdr_image.bmp";

// What iReadCardBas's failures mean.
struct BasResult {
    int32_t driver;
    int32_t error;
};
constexpr BasResult kBasResults[] = {
    {-1, KAD_ERROR_CARD_NOT_FOUND},  {-2, KAD_ERROR_CARD_NOT_FOUND},    {-4, KAD_ERROR_CARD_NOT_FOUND},
    {-24, KAD_ERROR_PSAM_KEY_LEVEL}, {-2201, KAD_ERROR_PSAM_NOT_FOUND}, {-2202, KAD_ERROR_PSAM_ALGORITHM},
    {-2203, KAD_ERROR_PSAM_NO_KEY},
};

int32_t BasError(int32_t result)
{
    for (const BasResult& row : kBasResults)
        if (row.driver == result)
            return row.error;
    return KAD_ERROR_EXCEPTION;
}

// The driver's 8-bit text, read no further than the buffer it was given.
std::unique_ptr<char16_t, decltype(&UTK_Free)> Widen(const std::vector<char>& buffer)
{
    const std::string text(BoundedText(buffer.data(), buffer.size()));
    return {UTK_ANSI_To_UNICODE(text.c_str()), &UTK_Free};
}

int32_t ReadIdCard(const ReadContext& context, kad_id_card& card, PhotoText& photo)
{
    MtIdDriver driver(context, kBackend, drivers::kMtIdCard);
    const int32_t device = driver.device_open(0, 9600);
    if (device < 0) {
        driver.Log(u"device_open() error: %d", device);
        return KAD_ERROR_OPEN_READER;
    }
    const std::string photoPath = FreshPhotoPath(kPhotoFile);
    int32_t kind = 0;
    std::vector<char> text(kMtIdTextRoom, '\0');
    const int16_t result = driver.IDCard_ReadCard_Foreign(device, photoPath.c_str(), &kind, text.data(), 0);
    driver.device_close(device);
    if (result != 0) {
        driver.Log(u"IDCard_ReadCard_Foreign() error: %d", result);
        return KAD_ERROR_READ_CARD;
    }
    if (kind != 0) {
        driver.Log(u"IDCard_ReadCard_Foreign() type: %d", kind);
        return KAD_ERROR_CARD_NOT_FOUND;
    }
    const int32_t coded = CodePhotoFile(driver, photoPath, KAD_ERROR_OUT_OF_MEMORY, photo);
    if (coded != KAD_OK)
        return coded;
    const auto wide = Widen(text);
    if (!wide) {
        driver.Log(u"UTK_ANSI_To_UNICODE() error");
        return KAD_ERROR_OUT_OF_MEMORY;
    }
    FillMtIdCard(wide.get(), card);
    return KAD_OK;
}

int32_t ReadSocialSecurityCard(const ReadContext& context, kad_ssc_card& card)
{
    MtSocialSecurityDriver driver(context, kBackend, drivers::kMtSocialSecurity);
    std::vector<char> text(kMtSocialSecurityTextRoom, '\0');
    const int32_t result = driver.iReadCardBas(3, text.data());
    if (result != 0) {
        driver.Log(u"iReadCardBas() error: %d", result);
        return BasError(result);
    }
    const auto wide = Widen(text);
    if (!wide) {
        driver.Log(u"UTK_ANSI_To_UNICODE() error: Out Of Memory");
        return KAD_ERROR_OUT_OF_MEMORY;
    }
    FillMtSocialSecurityCard(wide.get(), card);
    return KAD_OK;
}

}  // namespace

int32_t MtMultiCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo)
{
    if (cardType == KAD_CARD_SSC)
        return ReadSocialSecurityCard(context, records.ssc);
    return ReadIdCard(context, records.id, photo);
}

}  // namespace velm::kad
