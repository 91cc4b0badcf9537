// hs_multi_card_reader: the serial multi-card reader through our Tandrix
// driver; resident ID cards and social-security cards.
#include "Backends.h"

#include "DriverFiles.h"
#include "Errors.h"
#include "NationCodes.h"
#include "platform/ComPort.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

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
        failures_.clear();
        for (int32_t port = 1; port <= kLastPort; ++port) {
            if (TryPort(port)) {
                gRememberedPort.store(port);
                return KAD_OK;
            }
        }
        LogNoReader();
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
    struct Failure {
        int32_t port;
        std::string path;
        int error;
    };

    bool TryPort(int32_t port)
    {
        errno = 0;
        if (driver_.Fn<OpenCall>(kOpenPort)(port, kBaudRate) < 0) {
            failures_.push_back({port, platform::ComPortPath(port), errno != 0 ? errno : EIO});
            return false;
        }
        open_ = true;
        driver_.Log(u"MultiReader_OpenPort(%d) success", port);
        return true;
    }

    // One line for the whole scan, naming every device tried and why it
    // would not open; ports in a row that failed alike share one entry:
    // "COM1 (/dev/ttyUSB0): no permission; COM2 to COM16 (/dev/velm/COM2
    // to /dev/velm/COM16): no such device".
    void LogNoReader() const
    {
        std::string text;
        for (size_t first = 0; first < failures_.size();) {
            size_t last = first;
            while (last + 1 < failures_.size() && failures_[last + 1].error == failures_[first].error &&
                   failures_[last + 1].port == failures_[last].port + 1)
                ++last;
            const Failure &a = failures_[first], &b = failures_[last];
            text += text.empty() ? "" : "; ";
            text += first == last ? "COM" + std::to_string(a.port) + " (" + a.path + ")"
                                  : "COM" + std::to_string(a.port) + " to COM" + std::to_string(b.port) + " (" +
                                        a.path + " to " + b.path + ")";
            text += ": " + platform::ComPortProblem(a.error);
            first = last + 1;
        }
        driver_.Log(u"MultiReader_OpenPort() error: no reader; %hs", text.c_str());
    }

    void Text(TandrixSlot slot, Field &field) { CopyDriverText(driver_.Fn<TextGetter>(slot), field); }

    ReaderDriver &driver_;
    bool open_ = false;
    std::vector<Failure> failures_;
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
