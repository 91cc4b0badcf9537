// hs_single_card_reader and hs_single_card_reader_v2: the single ID card
// reader through the vendor driver termb, on USB ports 1001 to 1016.
#include "Backends.h"

#include "DriverFiles.h"
#include "Errors.h"

namespace velm::kad {
namespace {

enum TermbSlot : size_t {
    kInitComm, kCloseComm, kAuthenticate, kReadContent, kNationCode, kName, kSex, kNation, kBirthday,
    kAddress, kIdCode, kDepartment, kStartDate, kEndDate, kNationCode2, kCertType, kPhoto, kPassCheckId,
    kIssuesNum
};

constexpr const char *kTermbFunctions[] = {
    "CVR_InitComm", "CVR_CloseComm", "CVR_Authenticate", "CVR_Read_Content", "GetNationCodeU",
    "GetPeopleNameU", "GetPeopleSexU", "GetPeopleNationU", "GetPeopleBirthdayU", "GetPeopleAddressU",
    "GetPeopleIDCodeU", "GetDepartmentU", "GetStartDateU", "GetEndDateU", "GetNationCodeU",
    "GetCertTypeU", "Getbase64JpgData", "GetPassCheckIDU", "GetIssuesNumU",
};

using IntCall = int32_t (*)(int32_t);
using VoidCall = int32_t (*)();
using IssuesCall = int32_t (*)(int32_t *);

constexpr int32_t kFirstPort = 1001;
constexpr int32_t kLastPort = 1016;

// The reader open for one read; closed on every way out.
class TermbSession {
public:
    explicit TermbSession(ReaderDriver &driver) : driver_(driver) {}
    ~TermbSession()
    {
        if (open_)
            driver_.Fn<VoidCall>(kCloseComm)();
    }

    int32_t Open()
    {
        for (int32_t port = kFirstPort; port <= kLastPort; ++port) {
            if (driver_.Fn<IntCall>(kInitComm)(port) == 1) {
                open_ = true;
                driver_.Log(u"CVR_InitComm(%d) success", port);
                return KAD_OK;
            }
        }
        return KAD_ERROR_OPEN_READER;
    }

    int32_t Read()
    {
        driver_.Fn<VoidCall>(kAuthenticate)();
        const int32_t result = driver_.Fn<IntCall>(kReadContent)(4);
        if (result == 1)
            return KAD_OK;
        driver_.Log(u"CVR_Read_Content(4) error: %d", result);
        return result == 0 ? KAD_ERROR_READ_CARD : result == 4 ? KAD_ERROR_OPEN_READER : KAD_ERROR_CARD_NOT_FOUND;
    }

    // 1 for a resident ID card, 3 for a residence permit, 0 for anything else.
    int32_t CertificateType()
    {
        Field type = {};
        CopyDriverText(driver_.Fn<TextGetter>(kCertType), type);
        driver_.Log(u"CVR_GetCertTypeU(): %c", static_cast<int>(type[0] != u'\0' ? type[0] : u' '));
        if (type[0] == u'\0')
            return KAD_CARD_ID;
        if (type[0] == u'J')
            return KAD_CARD_PERMIT;
        return 0;
    }

    void FillIdCard(kad_id_card &card)
    {
        Text(kName, card.name);
        Text(kSex, card.sex);
        Text(kNation, card.nation);
        Text(kBirthday, card.birth_date);
        Text(kAddress, card.address);
        Text(kIdCode, card.id_number);
        Text(kDepartment, card.authority);
        Text(kStartDate, card.valid_from);
        Text(kEndDate, card.valid_until);
    }

    void FillPermit(kad_permit_card &card)
    {
        Text(kName, card.name);
        Text(kSex, card.sex);
        Text(kBirthday, card.birth_date);
        Text(kAddress, card.address);
        Text(kIdCode, card.id_number);
        if (card.id_number[0] == u'8' && card.id_number[1] >= u'1' && card.id_number[1] <= u'3')
            card.region = card.id_number[1] - u'0';
        Text(kDepartment, card.authority);
        Text(kStartDate, card.valid_from);
        Text(kEndDate, card.valid_until);
        Text(kPassCheckId, card.pass_number);
        driver_.Fn<IssuesCall>(kIssuesNum)(&card.issue_count);
    }

private:
    void Text(TermbSlot slot, Field &field) { CopyDriverText(driver_.Fn<TextGetter>(slot), field); }

    ReaderDriver &driver_;
    bool open_ = false;
};

// The sequence both back-ends share; wanted is 0 for "whatever it is".
int32_t ReadTermb(const ReadContext &context, const char16_t *backend, int32_t wanted, int32_t &cardType,
                  CardRecords &records, PhotoText &photo)
{
    ReaderDriver driver(context, backend, drivers::kTermb);
    driver.Resolve(kTermbFunctions);
    TermbSession session(driver);
    int32_t result = session.Open();
    if (result != KAD_OK)
        return result;
    result = session.Read();
    if (result != KAD_OK)
        return result;
    const int32_t found = session.CertificateType();
    if (found == 0 || (wanted != 0 && found != wanted))
        return KAD_ERROR_CARD_MISMATCH;
    cardType = found;
    TakeBase64Photo(driver, driver.Fn<PhotoGetter>(kPhoto), photo);
    if (found == KAD_CARD_ID)
        session.FillIdCard(records.id);
    else
        session.FillPermit(records.permit);
    return KAD_OK;
}

} // namespace

int32_t HsSingleCardReader(const ReadContext &context, int32_t cardType, CardRecords &records, PhotoText &photo)
{
    int32_t read = cardType;
    return ReadTermb(context, u"hs_single_card_reader", cardType, read, records, photo);
}

int32_t HsSingleCardReaderV2(const ReadContext &context, int32_t &cardType, CardRecords &records, PhotoText &photo)
{
    return ReadTermb(context, u"hs_single_card_reader_v2", 0, cardType, records, photo);
}

} // namespace velm::kad
