// hs_single_card_reader and hs_single_card_reader_v2: the single ID card
// reader through the vendor driver termb, on USB ports 1001 to 1016.
#include "Backends.h"

#include "DriverFiles.h"
#include "DriverText.h"
#include "Errors.h"

namespace velm::kad {
namespace {

// termb's functions, in the order they are resolved (all required).
struct TermbDriver : ReaderDriver {
    using ReaderDriver::ReaderDriver;

    // Takes a port number. Open treats only a return of 1 as success.
    DriverFunction<int32_t(int32_t)> CVR_InitComm{*this, "CVR_InitComm"};
    DriverFunction<int32_t()> CVR_CloseComm{*this, "CVR_CloseComm"};
    DriverFunction<int32_t()> CVR_Authenticate{*this, "CVR_Authenticate"};
    // Read calls this with 4. A return of 1 is success; the other returns are mapped in Read.
    DriverFunction<int32_t(int32_t)> CVR_Read_Content{*this, "CVR_Read_Content"};
    TextGetter GetNationCodeU{*this, "GetNationCodeU"};  // resolved, never called
    TextGetter GetPeopleNameU{*this, "GetPeopleNameU"};
    TextGetter GetPeopleSexU{*this, "GetPeopleSexU"};
    TextGetter GetPeopleNationU{*this, "GetPeopleNationU"};
    TextGetter GetPeopleBirthdayU{*this, "GetPeopleBirthdayU"};
    TextGetter GetPeopleAddressU{*this, "GetPeopleAddressU"};
    TextGetter GetPeopleIDCodeU{*this, "GetPeopleIDCodeU"};
    TextGetter GetDepartmentU{*this, "GetDepartmentU"};
    TextGetter GetStartDateU{*this, "GetStartDateU"};
    TextGetter GetEndDateU{*this, "GetEndDateU"};
    TextGetter GetNationCodeUAgain{*this, "GetNationCodeU"};  // the same function a second time
    // CertificateType reads this to choose between the ID card record and the permit record.
    TextGetter GetCertTypeU{*this, "GetCertTypeU"};
    PhotoGetter Getbase64JpgData{*this, "Getbase64JpgData"};
    TextGetter GetPassCheckIDU{*this, "GetPassCheckIDU"};
    // Writes the count through the pointer straight into card.issue_count.
    DriverFunction<int32_t(int32_t*)> GetIssuesNumU{*this, "GetIssuesNumU"};
};

// Sixteen ports in all, from 1001 to 1016. Every read scans them again from the first, because
// nothing is remembered between reads.
constexpr int32_t kFirstPort = 1001;
constexpr int32_t kLastPort = 1016;

// The reader open for one read; closed on every way out.
class TermbSession {
public:
    explicit TermbSession(TermbDriver& driver) : driver_(driver) {}
    ~TermbSession()
    {
        if (open_)
            driver_.CVR_CloseComm();
    }

    int32_t Open()
    {
        // Stops at the first port that returns 1. A failed scan logs nothing here.
        for (int32_t port = kFirstPort; port <= kLastPort; ++port) {
            if (driver_.CVR_InitComm(port) == 1) {
                open_ = true;
                driver_.Log(u"CVR_InitComm(%d) success", port);
                return KAD_OK;
            }
        }
        return KAD_ERROR_OPEN_READER;
    }

    int32_t Read()
    {
        // Its result is not checked. CVR_Read_Content alone decides the outcome.
        driver_.CVR_Authenticate();
        const int32_t result = driver_.CVR_Read_Content(4);
        if (result == 1)
            return KAD_OK;
        driver_.Log(u"CVR_Read_Content(4) error: %d", result);
        // 0 maps to KAD_ERROR_READ_CARD, 4 to KAD_ERROR_OPEN_READER, and any other value other
        // than 1, such as -1 or 2, to KAD_ERROR_CARD_NOT_FOUND.
        return result == 0 ? KAD_ERROR_READ_CARD : result == 4 ? KAD_ERROR_OPEN_READER : KAD_ERROR_CARD_NOT_FOUND;
    }

    // 1 for a resident ID card, 3 for a residence permit, 0 for anything else.
    int32_t CertificateType()
    {
        Field type = {};
        CopyDriverText(driver_.GetCertTypeU, type);
        // An empty type is logged as a space, so the line always shows one character.
        driver_.Log(u"CVR_GetCertTypeU(): %c", static_cast<int>(type[0] != u'\0' ? type[0] : u' '));
        // An empty type means a resident ID card and 'J' a permit. Any other letter gives 0, which
        // ReadTermb rejects as a mismatch.
        if (type[0] == u'\0')
            return KAD_CARD_ID;
        if (type[0] == u'J')
            return KAD_CARD_PERMIT;
        return 0;
    }

    void FillIdCard(kad_id_card& card)
    {
        CopyDriverText(driver_.GetPeopleNameU, card.name);
        CopyDriverText(driver_.GetPeopleSexU, card.sex);
        CopyDriverText(driver_.GetPeopleNationU, card.nation);
        CopyDriverText(driver_.GetPeopleBirthdayU, card.birth_date);
        CopyDriverText(driver_.GetPeopleAddressU, card.address);
        CopyDriverText(driver_.GetPeopleIDCodeU, card.id_number);
        CopyDriverText(driver_.GetDepartmentU, card.authority);
        CopyDriverText(driver_.GetStartDateU, card.valid_from);
        CopyDriverText(driver_.GetEndDateU, card.valid_until);
    }

    void FillPermit(kad_permit_card& card)
    {
        CopyDriverText(driver_.GetPeopleNameU, card.name);
        CopyDriverText(driver_.GetPeopleSexU, card.sex);
        CopyDriverText(driver_.GetPeopleBirthdayU, card.birth_date);
        CopyDriverText(driver_.GetPeopleAddressU, card.address);
        CopyDriverText(driver_.GetPeopleIDCodeU, card.id_number);
        // A permit has no nation getter here. SetPermitRegion fills the permit's own field in its
        // place.
        SetPermitRegion(card);
        CopyDriverText(driver_.GetDepartmentU, card.authority);
        CopyDriverText(driver_.GetStartDateU, card.valid_from);
        CopyDriverText(driver_.GetEndDateU, card.valid_until);
        CopyDriverText(driver_.GetPassCheckIDU, card.pass_number);
        // Its return value is not looked at.
        driver_.GetIssuesNumU(&card.issue_count);
    }

private:
    TermbDriver& driver_;
    bool open_ = false;
};

// The sequence both back-ends share; wanted is 0 for "whatever it is".
int32_t ReadTermb(const ReadContext& context, const char16_t* backend, int32_t wanted, int32_t& cardType,
                  CardRecords& records, PhotoText& photo)
{
    // The session is declared after the driver, so it is destroyed first and closes the port while
    // the driver is still alive.
    TermbDriver driver(context, backend, drivers::kTermb);
    TermbSession session(driver);
    // Open, Read, then CertificateType. Each failure returns early, and the session's destructor
    // closes any port already opened.
    int32_t result = session.Open();
    if (result != KAD_OK)
        return result;
    result = session.Read();
    if (result != KAD_OK)
        return result;
    const int32_t found = session.CertificateType();
    // Example: wanted is KAD_CARD_ID but the card is a permit, so the result is
    // KAD_ERROR_CARD_MISMATCH. A wanted of 0 accepts either ID or permit.
    if (found == 0 || (wanted != 0 && found != wanted))
        return KAD_ERROR_CARD_MISMATCH;
    // cardType is written only once the type is accepted, so the caller learns the type actually
    // found.
    cardType = found;
    TakeBase64Photo(driver, driver.Getbase64JpgData, photo);
    if (found == KAD_CARD_ID)
        session.FillIdCard(records.id);
    else
        session.FillPermit(records.permit);
    return KAD_OK;
}

}  // namespace

int32_t HsSingleCardReader(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo)
{
    // The caller's cardType is passed both as the type wanted and as the output, so only the
    // requested type is accepted.
    return ReadTermb(context, u"hs_single_card_reader", cardType, cardType, records, photo);
}

int32_t HsSingleCardReaderV2(const ReadContext& context, int32_t& cardType, CardRecords& records, PhotoText& photo)
{
    // Passes 0, so either card type is read. The model table sends KAD_CARD_DETECT here, and
    // cardType comes back as the type found.
    return ReadTermb(context, u"hs_single_card_reader_v2", 0, cardType, records, photo);
}

}  // namespace velm::kad
