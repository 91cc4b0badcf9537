// kt_multi_card_reader: the HID desk reader through the KT915P03 SDK;
// resident ID cards (through the reader's SAM) and social-security cards.
#include "Backends.h"

#include "DriverBitmap.h"
#include "DriverFiles.h"
#include "Errors.h"
#include "NationCodes.h"
#include "common/LibIMK.h"

#include <cstring>
#include <memory>
#include <vector>

namespace velm::kad {
namespace {

enum KtSlot : size_t {
    kOpen, kClose, kReset, kReadCard, kName, kSex, kFolk, kBirth, kAddress, kNumber, kOrgan, kTermBegin,
    kTermEnd, kPhotoData, kSbFindCard, kSbIssuers, kSbHolder
};

constexpr const char *kKtFunctions[] = {
    "kt_reader_open", "kt_reader_close", "kt_id_ResetID2Card", "kt_id_read_card", "kt_id_query_name",
    "kt_id_query_sex", "kt_id_query_folk", "kt_id_query_birth", "kt_id_query_address", "kt_id_query_number",
    "kt_id_query_organ", "kt_id_query_termbegin", "kt_id_query_termend", "kt_id_query_photo_data",
    "kt_rf_sb_FindCard", "kt_rf_sb_ReadCardIssuers", "kt_rf_sb_ReadCardholder",
};

using OpenCall = int32_t (*)();
using HandleCall = int32_t (*)(int32_t);
using ReadCall = int32_t (*)(int32_t, int32_t);
using QueryCall = int32_t (*)(int32_t, char *);
using PhotoCall = int32_t (*)(int32_t, int32_t, uint8_t *, int32_t *);
using SevenCall = int32_t (*)(char *, char *, char *, char *, char *, char *, char *);

constexpr size_t kQueryRoom = 64;
constexpr int32_t kPhotoRoom = 40960;
constexpr size_t kSscRoom = 2400;

// A GBK text of the SDK into a record field; false when it cannot be converted.
bool Convert(const char *text, Field &field)
{
    std::unique_ptr<char16_t, decltype(&UTK_Free)> converted(UTK_GBK_To_UNICODE(text), &UTK_Free);
    if (!converted)
        return false;
    UTK_WCSCOPY(field, KAD_FIELD_UNITS, converted.get());
    return true;
}

class KtSession {
public:
    explicit KtSession(ReaderDriver &driver) : driver_(driver) {}
    ~KtSession()
    {
        if (handle_ > 0)
            driver_.Fn<HandleCall>(kClose)(handle_);
    }

    int32_t Open()
    {
        const int32_t handle = driver_.Fn<OpenCall>(kOpen)();
        if (handle <= 0) {
            driver_.Log(u"kt_reader_open() error: %d", handle);
            return KAD_ERROR_OPEN_READER;
        }
        handle_ = handle;
        const int32_t result = driver_.Fn<HandleCall>(kReset)(handle_);
        if (result != 0) {
            driver_.Log(u"kt_id_ResetID2Card() error: %d", result);
            return KAD_ERROR_EXCEPTION;
        }
        return KAD_OK;
    }

    int32_t ReadIdCard(kad_id_card &card, PhotoText &photo)
    {
        const int32_t result = driver_.Fn<ReadCall>(kReadCard)(handle_, 0);
        if (result != 0) {
            driver_.Log(u"kt_id_read_card() error: %d", result);
            return KAD_ERROR_READ_CARD;
        }
        char texts[9][kQueryRoom + 1] = {};
        const KtSlot queries[9] = {kName, kSex, kFolk, kBirth, kAddress, kNumber, kOrgan, kTermBegin, kTermEnd};
        for (size_t i = 0; i < 9; ++i)
            driver_.Fn<QueryCall>(queries[i])(handle_, texts[i]);
        const int32_t photoResult = ReadPhoto(photo);
        if (photoResult != KAD_OK)
            return photoResult;
        Field *const targets[9] = {&card.name, nullptr, nullptr, &card.birth_date, &card.address,
                                   &card.id_number, &card.authority, &card.valid_from, &card.valid_until};
        for (size_t i = 0; i < 9; ++i) {
            if (targets[i] != nullptr && !Convert(texts[i], *targets[i])) {
                photo.Reset();
                return KAD_ERROR_OUT_OF_MEMORY;
            }
        }
        if (texts[1][0] == '1' || texts[1][0] == '2')
            UTK_WCSCOPY(card.sex, KAD_FIELD_UNITS, texts[1][0] == '1' ? u"男" : u"女");
        const char16_t folk[3] = {static_cast<char16_t>(texts[2][0]), static_cast<char16_t>(texts[2][0] ? texts[2][1] : 0), 0};
        const char16_t *nation = NationShortName(TwoDigitCode(folk));
        UTK_WCSCOPY(card.nation, KAD_FIELD_UNITS, nation != nullptr ? nation : u"其他");
        return KAD_OK;
    }

    int32_t ReadSocialSecurityCard(kad_ssc_card &card)
    {
        int32_t result = driver_.Fn<HandleCall>(kSbFindCard)(0);
        if (result != 0) {
            driver_.Log(u"kt_rf_sb_FindCard() error: %d", result);
            return KAD_ERROR_CARD_NOT_FOUND;
        }
        std::vector<std::vector<char>> issuer(7, std::vector<char>(kSscRoom + 1, '\0'));
        std::vector<std::vector<char>> holder(7, std::vector<char>(kSscRoom + 1, '\0'));
        result = CallSeven(kSbIssuers, issuer);
        if (result != 0) {
            driver_.Log(u"kt_rf_sb_ReadCardIssuers() error: %d", result);
            return KAD_ERROR_READ_CARD;
        }
        result = CallSeven(kSbHolder, holder);
        if (result != 0) {
            driver_.Log(u"kt_rf_sb_ReadCardholder() error: %d", result);
            return KAD_ERROR_READ_CARD;
        }
        const struct {
            const std::vector<char> &text;
            Field &field;
        } fields[] = {
            {issuer[0], card.identification_code}, {issuer[1], card.card_type}, {issuer[2], card.version},
            {issuer[3], card.serial_number}, {issuer[4], card.issue_date}, {issuer[5], card.valid_until},
            {issuer[6], card.card_number}, {holder[0], card.social_security_number}, {holder[1], card.name},
            {holder[3], card.sex}, {holder[4], card.nation}, {holder[6], card.birth_date},
        };
        for (const auto &entry : fields) {
            if (!Convert(entry.text.data(), entry.field))
                return KAD_ERROR_OUT_OF_MEMORY;
        }
        return KAD_OK;
    }

private:
    int32_t CallSeven(KtSlot slot, std::vector<std::vector<char>> &out)
    {
        return driver_.Fn<SevenCall>(slot)(out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                           out[4].data(), out[5].data(), out[6].data());
    }

    // The photo as a BMP file image, turned top row first, coded as JPEG
    // and Base64. A bitmap whose header does not fit its bytes gives no photo.
    int32_t ReadPhoto(PhotoText &photo)
    {
        std::vector<uint8_t> bmp(kPhotoRoom, 0);
        int32_t length = 0;
        driver_.Fn<PhotoCall>(kPhotoData)(handle_, 1, bmp.data(), &length);
        DriverBitmap bitmap;
        if (!TurnUpright(bmp.data(), bmp.size(), &bitmap)) {
            driver_.Log(u"kt_id_query_photo_data() error: not a 24-bit bitmap");
            return KAD_OK;
        }
        return EncodePhoto(bitmap.width, bitmap.height, bitmap.pixels, photo);
    }

    int32_t EncodePhoto(int32_t width, int32_t height, const uint8_t *pixels, PhotoText &photo)
    {
        std::unique_ptr<void, int32_t (*)(void *)> imk(IMK_Create(), &IMK_Delete);
        if (!imk) {
            driver_.Log(u"IMK_Create() error: Out Of Memory");
            return KAD_ERROR_OUT_OF_MEMORY;
        }
        IMK_Startup(imk.get());
        void *jpeg = nullptr;
        uint32_t jpegLength = 0;
        int32_t result = IMK_DIB_To_JPEG(imk.get(), 3, width, height, pixels, 85, 96, 96, &jpeg, &jpegLength);
        IMK_Cleanup(imk.get());
        if (result != IMK_OK) {
            driver_.Log(u"IMK_DIB_To_JPEG() error: %s", IMK_GetErrorStr(result));
            return result == IMK_ERROR_OUT_OF_MEMORY ? KAD_ERROR_OUT_OF_MEMORY : KAD_ERROR_EXCEPTION;
        }
        char *text = nullptr;
        size_t textLength = 0;
        result = UTK_EncBase64(jpeg, jpegLength, &text, &textLength);
        UTK_Free(jpeg);
        if (result != UTK_OK) {
            driver_.Log(u"UTK_EncBase64() error: %s", UTK_GetErrorStr(result));
            return result == UTK_ERROR_OUT_OF_MEMORY ? KAD_ERROR_OUT_OF_MEMORY : KAD_ERROR_EXCEPTION;
        }
        photo.Reset();
        photo.data = text;
        photo.length = static_cast<uint32_t>(textLength);
        return KAD_OK;
    }

    ReaderDriver &driver_;
    int32_t handle_ = 0;
};

} // namespace

int32_t KtMultiCardReader(const ReadContext &context, int32_t cardType, CardRecords &records, PhotoText &photo)
{
    ReaderDriver driver(context, u"kt_multi_card_reader", drivers::kKt915P03);
    driver.Resolve(kKtFunctions);
    return ReadMultiCard<KtSession>(driver, cardType, records, photo);
}

} // namespace velm::kad
