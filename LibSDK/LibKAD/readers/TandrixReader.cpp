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

// Tandrix's functions, in the order they are resolved (all required).
struct TandrixDriver : ReaderDriver {
    using ReaderDriver::ReaderDriver;

    // Called with a port number and kBaudRate. TryPort treats a negative return as failure and
    // takes the reason from errno, so this is the one call judged by sign rather than against
    // kTandrixOk.
    DriverFunction<int32_t(int32_t, int32_t)> MultiReader_OpenPort{*this, "MultiReader_OpenPort"};
    DriverFunction<int32_t()> MultiReader_ClosePort{*this, "MultiReader_ClosePort"};
    // ReadIdCard passes 1. Any result but kTandrixOk is logged with its raw value and reported as
    // KAD_ERROR_CARD_NOT_FOUND.
    DriverFunction<int32_t(int32_t)> MultiReader_ReadIdCard{*this, "MultiReader_ReadIdCard"};
    // Called with 0 before MultiReader_ReadSSC_Card. If it fails, the read ends with
    // KAD_ERROR_READ_CARD, not with card-not-found.
    DriverFunction<int32_t(int32_t)> Get_ICC_PowerOnReset{*this, "Get_ICC_PowerOnReset"};
    DriverFunction<int32_t()> MultiReader_ReadSSC_Card{*this, "MultiReader_ReadSSC_Card"};
    TextGetter GetPeopleNameU{*this, "GetPeopleNameU"};
    TextGetter GetPeopleSexU{*this, "GetPeopleSexU"};
    TextGetter GetPeopleNationU{*this, "GetPeopleNationU"};
    TextGetter GetPeopleBirthdayU{*this, "GetPeopleBirthdayU"};
    TextGetter GetPeopleAddressU{*this, "GetPeopleAddressU"};
    TextGetter GetPeopleIDCodeU{*this, "GetPeopleIDCodeU"};
    TextGetter GetDepartmentU{*this, "GetDepartmentU"};
    TextGetter GetStartDateU{*this, "GetStartDateU"};
    TextGetter GetEndDateU{*this, "GetEndDateU"};
    PhotoGetter Getbase64JpgData{*this, "Getbase64JpgData"};
    TextGetter Get_ICC_SSC_IC{*this, "Get_ICC_SSC_IC"};
    TextGetter Get_ICC_SSC_Type{*this, "Get_ICC_SSC_Type"};
    TextGetter Get_ICC_SSC_Version{*this, "Get_ICC_SSC_Version"};
    TextGetter Get_ICC_SSC_SerialNumber{*this, "Get_ICC_SSC_SerialNumber"};
    TextGetter Get_ICC_SSC_TuckDate{*this, "Get_ICC_SSC_TuckDate"};
    TextGetter Get_ICC_SSC_TermOFValidity{*this, "Get_ICC_SSC_TermOFValidity"};
    TextGetter Get_ICC_SSC_ID{*this, "Get_ICC_SSC_ID"};
    TextGetter Get_ICC_SSC_UserID{*this, "Get_ICC_SSC_UserID"};
    TextGetter Get_ICC_SSC_Name{*this, "Get_ICC_SSC_Name"};
    // Sex and Volk return codes that ReadSocialSecurityCard turns into names; their text is not
    // copied into the record as it comes.
    TextGetter Get_ICC_SSC_Sex{*this, "Get_ICC_SSC_Sex"};
    TextGetter Get_ICC_SSC_Volk{*this, "Get_ICC_SSC_Volk"};
    TextGetter Get_ICC_SSC_Homeplace{*this, "Get_ICC_SSC_Homeplace"};  // resolved, never called
    TextGetter Get_ICC_SSC_DateOFBirth{*this, "Get_ICC_SSC_DateOFBirth"};
};

constexpr int32_t kBaudRate = 115200;
// Ports are scanned from 1 to this value. A remembered port outside 1..16, such as the 0 that
// ForgetSerialPort stores, is not tried on its own.
constexpr int32_t kLastPort = 16;
// The success value for the read and power-on calls. MultiReader_OpenPort is judged by sign
// instead.
constexpr int32_t kTandrixOk = 144;

// The port of the last successful open, for the whole process: the reader
// is found at once next time.
std::atomic<int32_t> gRememberedPort{0};

// Keeps one port open from a successful Open until destruction. The destructor closes it only if a
// TryPort succeeded, so a session whose Open failed closes nothing.
class TandrixSession {
public:
    explicit TandrixSession(TandrixDriver& driver) : driver_(driver) {}
    ~TandrixSession()
    {
        if (open_)
            driver_.MultiReader_ClosePort();
    }

    // The remembered port is tried first. If it fails, it is forgotten and ports 1 to 16 are
    // scanned. Example: remembered 5 fails, gRememberedPort becomes 0, and the scan finds port 7
    // and remembers 7.
    int32_t Open()
    {
        const int32_t remembered = gRememberedPort.load();
        if (remembered >= 1 && remembered <= kLastPort) {
            if (TryPort(remembered))
                return KAD_OK;
            // Cleared before the scan, so if the scan fails too, the next read does not start with
            // the dead port again.
            gRememberedPort.store(0);
        }
        // Drops the entry left by the remembered try. LogNoReader then sees the scanned ports in
        // rising order, which its grouping of consecutive ports relies on.
        failures_.clear();
        for (int32_t port = 1; port <= kLastPort; ++port) {
            if (TryPort(port)) {
                gRememberedPort.store(port);
                return KAD_OK;
            }
        }
        // Reached only after every port failed, so failures_ holds one entry per port from 1 to
        // 16.
        LogNoReader();
        return KAD_ERROR_OPEN_READER;
    }

    int32_t ReadIdCard(kad_id_card& card, PhotoText& photo)
    {
        const int32_t result = driver_.MultiReader_ReadIdCard(1);
        if (result != kTandrixOk) {
            driver_.Log(u"MultiReader_ReadIdCard(1) error: %d", result);
            return KAD_ERROR_CARD_NOT_FOUND;
        }
        // The photo is taken before the text fields, straight after the successful read.
        TakeBase64Photo(driver_, driver_.Getbase64JpgData, photo);
        CopyDriverText(driver_.GetPeopleNameU, card.name);
        CopyDriverText(driver_.GetPeopleSexU, card.sex);
        CopyDriverText(driver_.GetPeopleNationU, card.nation);
        CopyDriverText(driver_.GetPeopleBirthdayU, card.birth_date);
        CopyDriverText(driver_.GetPeopleAddressU, card.address);
        CopyDriverText(driver_.GetPeopleIDCodeU, card.id_number);
        CopyDriverText(driver_.GetDepartmentU, card.authority);
        CopyDriverText(driver_.GetStartDateU, card.valid_from);
        CopyDriverText(driver_.GetEndDateU, card.valid_until);
        return KAD_OK;
    }

    int32_t ReadSocialSecurityCard(kad_ssc_card& card)
    {
        // The power-on step must succeed before the social-security read is attempted.
        int32_t result = driver_.Get_ICC_PowerOnReset(0);
        if (result != kTandrixOk) {
            driver_.Log(u"MultiGet_ICC_PowerOnReset() error: %d", result);
            return KAD_ERROR_READ_CARD;
        }
        result = driver_.MultiReader_ReadSSC_Card();
        if (result != kTandrixOk) {
            driver_.Log(u"MultiReader_ReadSSC_Card() error: %d", result);
            return KAD_ERROR_CARD_NOT_FOUND;
        }
        CopyDriverText(driver_.Get_ICC_SSC_Name, card.name);
        // Scratch space for the two coded fields, sex and then nation.
        Field code = {};
        CopyDriverText(driver_.Get_ICC_SSC_Sex, code);
        // '1' stores 男 and '2' stores 女. Any other first character leaves card.sex as it was.
        if (code[0] == u'1' || code[0] == u'2')
            UTK_WCSCOPY(card.sex, KAD_FIELD_UNITS, code[0] == u'1' ? u"男" : u"女");
        CopyDriverText(driver_.Get_ICC_SSC_Volk, code);
        // When NationLongName returns null for a code, 其他 is stored in its place.
        const char16_t* nation = NationLongName(TwoDigitCode(code));
        UTK_WCSCOPY(card.nation, KAD_FIELD_UNITS, nation != nullptr ? nation : u"其他");
        CopyDriverText(driver_.Get_ICC_SSC_DateOFBirth, card.birth_date);
        CopyDriverText(driver_.Get_ICC_SSC_IC, card.identification_code);
        CopyDriverText(driver_.Get_ICC_SSC_Type, card.card_type);
        CopyDriverText(driver_.Get_ICC_SSC_Version, card.version);
        CopyDriverText(driver_.Get_ICC_SSC_SerialNumber, card.serial_number);
        CopyDriverText(driver_.Get_ICC_SSC_TuckDate, card.issue_date);
        CopyDriverText(driver_.Get_ICC_SSC_TermOFValidity, card.valid_until);
        CopyDriverText(driver_.Get_ICC_SSC_ID, card.card_number);
        CopyDriverText(driver_.Get_ICC_SSC_UserID, card.social_security_number);
        return KAD_OK;
    }

private:
    // One failed open: the port number, its device path from ComPortPath, and the errno recorded
    // for it.
    struct Failure {
        int32_t port;
        std::string path;
        int error;
    };

    bool TryPort(int32_t port)
    {
        // errno is reset first, so a value left by an earlier call is not blamed. A failure that
        // sets no errno is recorded as EIO.
        errno = 0;
        if (driver_.MultiReader_OpenPort(port, kBaudRate) < 0) {
            failures_.push_back({port, platform::ComPortPath(port), errno != 0 ? errno : EIO});
            return false;
        }
        // Set so the destructor closes the port. Open stops at the first success, so one port at
        // most is open.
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
        // last grows while the next entry has the same error and the next port number, and first
        // then jumps past the run. Example: ports 1 to 3 no device, 4 no permission, 5 to 16 no
        // device gives three groups, because a run must be unbroken.
        for (size_t first = 0; first < failures_.size();) {
            size_t last = first;
            while (last + 1 < failures_.size() && failures_[last + 1].error == failures_[first].error &&
                   failures_[last + 1].port == failures_[last].port + 1)
                ++last;
            const Failure &a = failures_[first], &b = failures_[last];
            // The separator goes only between groups, never before the first one.
            text += text.empty() ? "" : "; ";
            text += first == last ? "COM" + std::to_string(a.port) + " (" + a.path + ")"
                                  : "COM" + std::to_string(a.port) + " to COM" + std::to_string(b.port) + " (" +
                                        a.path + " to " + b.path + ")";
            text += ": " + platform::ComPortProblem(a.error);
            first = last + 1;
        }
        // The grouped text is 8-bit and goes in through %hs.
        driver_.Log(u"MultiReader_OpenPort() error: no reader; %hs", text.c_str());
    }

    TandrixDriver& driver_;
    bool open_ = false;
    std::vector<Failure> failures_;
};

}  // namespace

// A fresh driver and session for each read. The session is declared after the driver, so it is
// destroyed first and closes the port while the driver's functions are still resolved.
int32_t HsMultiCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo)
{
    TandrixDriver driver(context, u"hs_multi_card_reader", drivers::kTandrix);
    TandrixSession session(driver);
    return ReadMultiCard(session, cardType, records, photo);
}

// Returns 0 when no port is remembered: before any success, after ForgetSerialPort, or after a
// remembered port failed to open.
int32_t RememberedSerialPort()
{
    return gRememberedPort.load();
}

void ForgetSerialPort()
{
    // The next Open then skips straight to the full scan from port 1.
    gRememberedPort.store(0);
}

}  // namespace velm::kad
