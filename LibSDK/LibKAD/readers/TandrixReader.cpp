// hs_multi_card_reader: the serial multi-card reader through our Tandrix
// driver; resident ID cards and social-security cards.
#include "Backends.h"

#include "DriverFiles.h"
#include "Errors.h"
#include "NationCodes.h"

#include <atomic>

namespace velm::kad {
namespace {

enum TandrixSlot : size_t {
    kOpenPort, kClosePort, kReadIdCard, kPowerOnReset, kReadSsc, kName, kSex, kNation, kBirthday, kAddress,
    kIdCode, kDepartment, kStartDate, kEndDate, kPhoto, kSscIc, kSscType, kSscVersion, kSscSerial, kSscIssued,
    kSscValidity, kSscId, kSscUserId, kSscName, kSscSex, kSscVolk, kSscHomeplace, kSscBirth
};

constexpr const char *kTandrixFunctions[] = {
    "MultiReader_OpenPort", "MultiReader_ClosePort", "MultiReader_ReadIdCard", "Get_ICC_PowerOnReset",
    "MultiReader_ReadSSC_Card", "GetPeopleNameU", "GetPeopleSexU", "GetPeopleNationU", "GetPeopleBirthdayU",
    "GetPeopleAddressU", "GetPeopleIDCodeU", "GetDepartmentU", "GetStartDateU", "GetEndDateU",
    "Getbase64JpgData", "Get_ICC_SSC_IC", "Get_ICC_SSC_Type", "Get_ICC_SSC_Version",
    "Get_ICC_SSC_SerialNumber", "Get_ICC_SSC_TuckDate", "Get_ICC_SSC_TermOFValidity", "Get_ICC_SSC_ID",
    "Get_ICC_SSC_UserID", "Get_ICC_SSC_Name", "Get_ICC_SSC_Sex", "Get_ICC_SSC_Volk", "Get_ICC_SSC_Homeplace",
    "Get_ICC_SSC_DateOFBirth",
};

using OpenCall = int32_t (*)(int32_t, int32_t);
using IntCall = int32_t (*)(int32_t);
using VoidCall = int32_t (*)();

constexpr int32_t kBaudRate = 115200;
constexpr int32_t kLastPort = 16;
constexpr int32_t kTandrixOk = 144;

// The port of the last successful open, for the whole process: the reader
// is found at once next time.
std::atomic<int32_t> gRememberedPort{0};

class TandrixSession {
public:
    explicit TandrixSession(ReaderDriver &driver) : driver_(driver) {}
    ~TandrixSession()
    {
        if (open_)
            driver_.Fn<VoidCall>(kClosePort)();
    }

    int32_t Open()
    {
        const int32_t remembered = gRememberedPort.load();
        if (remembered >= 1 && remembered <= kLastPort) {
            if (TryPort(remembered))
                return KAD_OK;
            gRememberedPort.store(0);
        }
        for (int32_t port = 1; port <= kLastPort; ++port) {
            if (TryPort(port)) {
                gRememberedPort.store(port);
                return KAD_OK;
            }
        }
        return KAD_ERROR_OPEN_READER;
    }

    int32_t ReadIdCard(kad_id_card &card, PhotoText &photo)
    {
        const int32_t result = driver_.Fn<IntCall>(kReadIdCard)(1);
        if (result != kTandrixOk) {
            driver_.Log(u"MultiReader_ReadIdCard(1) error: %d", result);
            return KAD_ERROR_CARD_NOT_FOUND;
        }
        TakeBase64Photo(driver_, driver_.Fn<PhotoGetter>(kPhoto), photo);
        Text(kName, card.name);
        Text(kSex, card.sex);
        Text(kNation, card.nation);
        Text(kBirthday, card.birth_date);
        Text(kAddress, card.address);
        Text(kIdCode, card.id_number);
        Text(kDepartment, card.authority);
        Text(kStartDate, card.valid_from);
        Text(kEndDate, card.valid_until);
        return KAD_OK;
    }

    int32_t ReadSocialSecurityCard(kad_ssc_card &card)
    {
        int32_t result = driver_.Fn<IntCall>(kPowerOnReset)(0);
        if (result != kTandrixOk) {
            driver_.Log(u"MultiGet_ICC_PowerOnReset() error: %d", result);
            return KAD_ERROR_READ_CARD;
        }
        result = driver_.Fn<VoidCall>(kReadSsc)();
        if (result != kTandrixOk) {
            driver_.Log(u"MultiReader_ReadSSC_Card() error: %d", result);
            return KAD_ERROR_CARD_NOT_FOUND;
        }
        Text(kSscName, card.name);
        Field code = {};
        Text(kSscSex, code);
        if (code[0] == u'1' || code[0] == u'2')
            UTK_WCSCOPY(card.sex, KAD_FIELD_UNITS, code[0] == u'1' ? u"男" : u"女");
        Text(kSscVolk, code);
        const char16_t *nation = NationLongName(TwoDigitCode(code));
        UTK_WCSCOPY(card.nation, KAD_FIELD_UNITS, nation != nullptr ? nation : u"其他");
        Text(kSscBirth, card.birth_date);
        Text(kSscIc, card.identification_code);
        Text(kSscType, card.card_type);
        Text(kSscVersion, card.version);
        Text(kSscSerial, card.serial_number);
        Text(kSscIssued, card.issue_date);
        Text(kSscValidity, card.valid_until);
        Text(kSscId, card.card_number);
        Text(kSscUserId, card.social_security_number);
        return KAD_OK;
    }

private:
    bool TryPort(int32_t port)
    {
        if (driver_.Fn<OpenCall>(kOpenPort)(port, kBaudRate) < 0)
            return false;
        open_ = true;
        driver_.Log(u"MultiReader_OpenPort(%d) success", port);
        return true;
    }

    void Text(TandrixSlot slot, Field &field) { CopyDriverText(driver_.Fn<TextGetter>(slot), field); }

    ReaderDriver &driver_;
    bool open_ = false;
};

} // namespace

int32_t HsMultiCardReader(const ReadContext &context, int32_t cardType, CardRecords &records, PhotoText &photo)
{
    ReaderDriver driver(context, u"hs_multi_card_reader", drivers::kTandrix);
    driver.Resolve(kTandrixFunctions);
    return ReadMultiCard<TandrixSession>(driver, cardType, records, photo);
}

int32_t RememberedSerialPort() { return gRememberedPort.load(); }

void ForgetSerialPort() { gRememberedPort.store(0); }

} // namespace velm::kad
