// kt_multi_card_reader: the HID desk reader through the KT915P03 SDK;
// resident ID cards (through the reader's SAM) and social-security cards.
#include "Backends.h"

#include "DriverBitmap.h"
#include "DriverFiles.h"
#include "DriverPhoto.h"
#include "Errors.h"
#include "NationCodes.h"

#include <cstring>
#include <memory>
#include <vector>

namespace velm::kad {
namespace {

using QueryCall = DriverFunction<int32_t(int32_t, char*)>;
using SevenCall = DriverFunction<int32_t(char*, char*, char*, char*, char*, char*, char*)>;

// KT915P03's functions, in the order they are resolved (all required).
struct KtDriver : ReaderDriver {
    using ReaderDriver::ReaderDriver;

    // Each member resolves its export while KtDriver is being made, in this order, after the base
    // has loaded KT915P03. A missing function fails the read before KtSession can call anything.
    DriverFunction<int32_t()> kt_reader_open{*this, "kt_reader_open"};
    DriverFunction<int32_t(int32_t)> kt_reader_close{*this, "kt_reader_close"};
    DriverFunction<int32_t(int32_t)> kt_id_ResetID2Card{*this, "kt_id_ResetID2Card"};
    DriverFunction<int32_t(int32_t, int32_t)> kt_id_read_card{*this, "kt_id_read_card"};
    QueryCall kt_id_query_name{*this, "kt_id_query_name"};
    QueryCall kt_id_query_sex{*this, "kt_id_query_sex"};
    QueryCall kt_id_query_folk{*this, "kt_id_query_folk"};
    QueryCall kt_id_query_birth{*this, "kt_id_query_birth"};
    QueryCall kt_id_query_address{*this, "kt_id_query_address"};
    QueryCall kt_id_query_number{*this, "kt_id_query_number"};
    QueryCall kt_id_query_organ{*this, "kt_id_query_organ"};
    QueryCall kt_id_query_termbegin{*this, "kt_id_query_termbegin"};
    QueryCall kt_id_query_termend{*this, "kt_id_query_termend"};
    DriverFunction<int32_t(int32_t, int32_t, uint8_t*, int32_t*)> kt_id_query_photo_data{*this,
                                                                                         "kt_id_query_photo_data"};
    DriverFunction<int32_t(int32_t)> kt_rf_sb_FindCard{*this, "kt_rf_sb_FindCard"};
    SevenCall kt_rf_sb_ReadCardIssuers{*this, "kt_rf_sb_ReadCardIssuers"};
    SevenCall kt_rf_sb_ReadCardholder{*this, "kt_rf_sb_ReadCardholder"};
};

// A query's output: the longest text the reader gives, the address, takes
// 71 bytes (35 characters in code page 936 and the NUL), past a buffer of
// 64; the record field keeps 64 units of whatever fits.
constexpr size_t kQueryRoom = 128;
constexpr int32_t kPhotoRoom = 40960;
// Room for each of the seven texts of a social-security call. Every buffer gets one zeroed byte
// more, so a text that fills the room still ends.
constexpr size_t kSscRoom = 2400;

// A GBK text of the SDK into a record field; false when it cannot be converted.
bool Convert(const char* text, Field& field)
{
    // The converted text is freed through UTK_Free on every return, and a null result is taken as
    // a failed conversion.
    std::unique_ptr<char16_t, decltype(&UTK_Free)> converted(UTK_GBK_To_UNICODE(text), &UTK_Free);
    if (!converted)
        return false;
    // The copy is bounded by KAD_FIELD_UNITS, so a long address keeps only what fits.
    UTK_WCSCOPY(field, KAD_FIELD_UNITS, converted.get());
    return true;
}

// Holds the reader handle for the reads. Open must succeed before ReadIdCard, which passes handle_
// to every ID call.
class KtSession {
public:
    explicit KtSession(KtDriver& driver) : driver_(driver) {}
    ~KtSession()
    {
        // handle_ stays 0 unless kt_reader_open gave a positive value, so a failed open never
        // reaches kt_reader_close.
        if (handle_ > 0)
            driver_.kt_reader_close(handle_);
    }

    int32_t Open()
    {
        const int32_t handle = driver_.kt_reader_open();
        if (handle <= 0) {
            driver_.Log(u"kt_reader_open() error: %d", handle);
            return KAD_ERROR_OPEN_READER;
        }
        // The handle is stored before the reset, so the destructor still closes the reader when
        // kt_id_ResetID2Card fails.
        handle_ = handle;
        const int32_t result = driver_.kt_id_ResetID2Card(handle_);
        if (result != 0) {
            driver_.Log(u"kt_id_ResetID2Card() error: %d", result);
            return KAD_ERROR_EXCEPTION;
        }
        return KAD_OK;
    }

    int32_t ReadIdCard(kad_id_card& card, PhotoText& photo)
    {
        const int32_t result = driver_.kt_id_read_card(handle_, 0);
        if (result != 0) {
            driver_.Log(u"kt_id_read_card() error: %d", result);
            return KAD_ERROR_READ_CARD;
        }
        // Nine zeroed texts, one per query, with one byte past kQueryRoom. The query results are
        // not checked, so each text is taken as its buffer holds it.
        char texts[9][kQueryRoom + 1] = {};
        const QueryCall* const queries[9] = {
            &driver_.kt_id_query_name,  &driver_.kt_id_query_sex,       &driver_.kt_id_query_folk,
            &driver_.kt_id_query_birth, &driver_.kt_id_query_address,   &driver_.kt_id_query_number,
            &driver_.kt_id_query_organ, &driver_.kt_id_query_termbegin, &driver_.kt_id_query_termend,
        };
        for (size_t i = 0; i < 9; ++i)
            (*queries[i])(handle_, texts[i]);
        // The photo is read before the fields are converted. A later conversion failure resets it,
        // so an out-of-memory result never comes with a photo.
        const int32_t photoResult = ReadPhoto(photo);
        if (photoResult != KAD_OK)
            return photoResult;
        // Matches queries index for index. Sex and folk come back as codes and are turned into
        // text below, so they have no target here.
        Field* const targets[9] = {&card.name,      nullptr,         nullptr,          &card.birth_date, &card.address,
                                   &card.id_number, &card.authority, &card.valid_from, &card.valid_until};
        for (size_t i = 0; i < 9; ++i) {
            if (targets[i] != nullptr && !Convert(texts[i], *targets[i])) {
                photo.Reset();
                return KAD_ERROR_OUT_OF_MEMORY;
            }
        }
        // Sex code '1' gives 男 and '2' gives 女. Any other first byte leaves the field as it was.
        if (texts[1][0] == '1' || texts[1][0] == '2')
            UTK_WCSCOPY(card.sex, KAD_FIELD_UNITS, texts[1][0] == '1' ? u"男" : u"女");
        // The folk code's two bytes are widened one by one. The second is taken only when the
        // first is not the end, so the text "8" gives {'8', 0, 0}, which TwoDigitCode rejects.
        const char16_t folk[3] = {static_cast<char16_t>(texts[2][0]),
                                  static_cast<char16_t>(texts[2][0] ? texts[2][1] : 0), 0};
        const char16_t* nation = NationShortName(TwoDigitCode(folk));
        // Codes outside 1 to 56, or texts that are not two digits, are stored as 其他. For example,
        // "08" gives 8 and so 壮.
        UTK_WCSCOPY(card.nation, KAD_FIELD_UNITS, nation != nullptr ? nation : u"其他");
        return KAD_OK;
    }

    int32_t ReadSocialSecurityCard(kad_ssc_card& card)
    {
        int32_t result = driver_.kt_rf_sb_FindCard(0);
        if (result != 0) {
            driver_.Log(u"kt_rf_sb_FindCard() error: %d", result);
            return KAD_ERROR_CARD_NOT_FOUND;
        }
        std::vector<std::vector<char>> issuer(7, std::vector<char>(kSscRoom + 1, '\0'));
        std::vector<std::vector<char>> holder(7, std::vector<char>(kSscRoom + 1, '\0'));
        result = CallSeven(driver_.kt_rf_sb_ReadCardIssuers, issuer);
        if (result != 0) {
            driver_.Log(u"kt_rf_sb_ReadCardIssuers() error: %d", result);
            return KAD_ERROR_READ_CARD;
        }
        result = CallSeven(driver_.kt_rf_sb_ReadCardholder, holder);
        if (result != 0) {
            driver_.Log(u"kt_rf_sb_ReadCardholder() error: %d", result);
            return KAD_ERROR_READ_CARD;
        }
        // References into the two call outputs, in the order the driver fills them. Holder texts 2
        // and 5 are not stored.
        const struct {
            const std::vector<char>& text;
            Field& field;
        } fields[] = {
            {issuer[0], card.identification_code},
            {issuer[1], card.card_type},
            {issuer[2], card.version},
            {issuer[3], card.serial_number},
            {issuer[4], card.issue_date},
            {issuer[5], card.valid_until},
            {issuer[6], card.card_number},
            {holder[0], card.social_security_number},
            {holder[1], card.name},
            {holder[3], card.sex},
            {holder[4], card.nation},
            {holder[6], card.birth_date},
        };
        // The first text that fails to convert ends the read as out of memory, and the fields
        // before it stay filled.
        for (const auto& entry : fields) {
            if (!Convert(entry.text.data(), entry.field))
                return KAD_ERROR_OUT_OF_MEMORY;
        }
        return KAD_OK;
    }

private:
    static int32_t CallSeven(const SevenCall& call, std::vector<std::vector<char>>& out)
    {
        return call(out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data(), out[5].data(),
                    out[6].data());
    }

    // The photo as a BMP file image, turned top row first, coded as JPEG
    // and Base64. A bitmap whose header does not fit its bytes gives no photo.
    int32_t ReadPhoto(PhotoText& photo)
    {
        std::vector<uint8_t> bmp(kPhotoRoom, 0);
        int32_t length = 0;
        driver_.kt_id_query_photo_data(handle_, 1, bmp.data(), &length);
        DriverBitmap bitmap;
        // The header is checked against the whole buffer, not the length the driver reports. A bad
        // bitmap is logged and the read still succeeds without a photo.
        if (!TurnUpright(bmp.data(), bmp.size(), &bitmap)) {
            driver_.Log(u"kt_id_query_photo_data() error: not a 24-bit bitmap");
            return KAD_OK;
        }
        // A failure while coding the pixels is passed on, and ReadIdCard then returns it before
        // any field is converted.
        return CodePhotoPixels(driver_, bitmap.width, bitmap.height, bitmap.pixels, photo);
    }

    KtDriver& driver_;
    int32_t handle_ = 0;
};

}  // namespace

// The session is declared after the driver, so it is destroyed first and kt_reader_close runs
// while the library is still loaded. A load or resolve failure in KtDriver's constructor fails the
// read before any session exists.
int32_t KtMultiCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo)
{
    KtDriver driver(context, u"kt_multi_card_reader", drivers::kKt915P03);
    KtSession session(driver);
    return ReadMultiCard(session, cardType, records, photo);
}

}  // namespace velm::kad
