// Reads through LibKAD's exports, with the real drivers of bin/DIDUD: the
// Tandrix driver over a pseudo-terminal to the reader simulator, and the
// termb stand-in answering from a card description file.
#include "KadReaderFixture.h"

#include "CardDeck.h"
#include "ReaderSimulator.h"

#include <gtest/gtest.h>

#include <memory>

namespace velm::kad::test {
namespace {

// These are the model numbers KAD_Reader takes. The checks below show that 7 is refused, while
// kt_multi_card_reader's fixture uses 6.
constexpr uint32_t kTermbModel = 0;
constexpr uint32_t kTandrixModel = 1;

// ---- Checks and texts ------------------------------------------------------

TEST(KadChecks, ReaderRefusesWhatNoModelReads)
{
    // The instance is created but never started, so every call below either fails a check or
    // cannot post.
    void* kad = KAD_Create();
    ASSERT_NE(kad, nullptr);
    Outcomes outcomes;
    // The rows walk the checks in turn: a null instance, a null callback, an unknown model, a card
    // type the model does not read (type 2 for models 3 and 0, type 0 for model 1, type 3 for
    // model 6), and finally a valid request that cannot be posted.
    const struct {
        void* instance;
        uint32_t model;
        int32_t cardType;
        kad_read_callback callback;
        int32_t expected;
    } cases[] = {
        {nullptr, 1, 1, &Outcomes::Callback, KAD_ERROR_INVALID_HANDLE},
        {kad, 1, 1, nullptr, KAD_ERROR_NULL_POINTER},
        {kad, 7, 1, &Outcomes::Callback, KAD_ERROR_READER_MODEL},
        {kad, 3, 2, &Outcomes::Callback, KAD_ERROR_CARD_TYPE},
        {kad, 0, 2, &Outcomes::Callback, KAD_ERROR_CARD_TYPE},
        {kad, 1, 0, &Outcomes::Callback, KAD_ERROR_CARD_TYPE},
        {kad, 6, 3, &Outcomes::Callback, KAD_ERROR_CARD_TYPE},
        // Created but never started: nothing would ever take the request.
        {kad, 1, 1, &Outcomes::Callback, KAD_ERROR_POST_REQUEST},
    };
    for (const auto& c : cases) {
        // Each refusal comes back as the return value, and none of them reaches the callback.
        EXPECT_EQ(KAD_Reader(c.instance, c.model, c.cardType, c.callback, &outcomes), c.expected)
            << "model " << c.model << " card type " << c.cardType;
    }
    // Cleanup is repeatable: a second call on the same never-started instance still returns
    // KAD_OK.
    EXPECT_EQ(KAD_Cleanup(kad), KAD_OK);
    EXPECT_EQ(KAD_Cleanup(kad), KAD_OK);
    // Delete follows cleanup on the same pointer.
    EXPECT_EQ(KAD_Delete(kad), KAD_OK);
    // No callback ran for any refused request.
    EXPECT_TRUE(outcomes.All().empty());
}

TEST(KadChecks, ErrorTexts)
{
    // Codes without a text, such as 5 and 26 here, give nullptr. Callers must check for it before
    // building a string, as the ASSERT_NE below does.
    EXPECT_EQ(KAD_GetErrorStr(26), nullptr);
    EXPECT_EQ(KAD_GetErrorStr(5), nullptr);
    ASSERT_NE(KAD_GetErrorStr(24), nullptr);
    EXPECT_EQ(std::u16string(KAD_GetErrorStr(24)), u"unknown image format");
    EXPECT_EQ(std::u16string(KAD_GetErrorStr(15)), u"card type does not match");
}

// ---- The serial multi-card reader through Tandrix --------------------------

class TandrixRead : public KadReader {
protected:
    // StartReader loads the sample deck, optionally spoils its photo, and runs the simulator under
    // the scratch folder on the given port. Each test picks its own port, and the log line check
    // uses that number.
    void StartReader(int port, bool foreignPhoto = false)
    {
        sim::CardDeck deck;
        std::string error;
        // KAD_SAMPLE_CARD is the deck file; a load failure stops the test here, together with the
        // loader's message.
        ASSERT_TRUE(sim::LoadCardDeck(KAD_SAMPLE_CARD, &deck, &error)) << error;
        // LibKAD powers the contact card in slot 0.
        deck.contact.slot = 0;
        // A photo block in a form the decoder does not take.
        if (foreignPhoto)
            for (size_t i = 0; i < deck.idCard->photo.size(); ++i)
                deck.idCard->photo[i] = static_cast<uint8_t>(i);
        // The simulator takes ownership of the deck, so the deck must be edited before this line.
        reader_ = std::make_unique<sim::ReaderSimulator>(std::move(deck));
        // Starting under folder_.Path() places the reader among the COMn paths that LibKAD tries,
        // as the no-reader test shows.
        ASSERT_TRUE(reader_->Start(folder_.Path(), port, &error)) << error;
    }
    // KadReader::TearDown runs before the simulator stops. reader_ stays null in tests that never
    // call StartReader, such as the no-reader test.
    void TearDown() override
    {
        KadReader::TearDown();
        if (reader_)
            reader_->Stop();
    }

    std::unique_ptr<sim::ReaderSimulator> reader_;
};

// The card's photo comes as Base64 text of a JPEG.
TEST_F(TandrixRead, IdCardGivesTheFieldsAndAJpegPhoto)
{
    StartReader(3);
    const ReadOutcome card = Read(kTandrixModel, KAD_CARD_ID);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(card.cardType, KAD_CARD_ID);
    EXPECT_EQ(FieldOf(card.id.name), u"张伟");
    EXPECT_EQ(FieldOf(card.id.sex), u"男");
    EXPECT_EQ(FieldOf(card.id.nation), u"汉");
    EXPECT_EQ(FieldOf(card.id.birth_date), u"19900101");
    EXPECT_EQ(FieldOf(card.id.address), u"上海市浦东新区世纪大道100号");
    EXPECT_EQ(FieldOf(card.id.id_number), u"31011519900101123X");
    EXPECT_EQ(FieldOf(card.id.authority), u"上海市公安局浦东分局");
    EXPECT_EQ(FieldOf(card.id.valid_from), u"20200101");
    EXPECT_EQ(FieldOf(card.id.valid_until), u"20400101");
    ASSERT_TRUE(card.photoGiven);
    void* jpeg = nullptr;
    size_t size = 0;
    ASSERT_EQ(UTK_DecBase64(card.photo.data(), card.photo.size(), &jpeg, &size), UTK_OK);
    ASSERT_GE(size, 2u);
    // FF D8 is the JPEG start-of-image marker, which shows the photo was re-coded and not passed
    // through.
    EXPECT_EQ(static_cast<uint8_t*>(jpeg)[0], 0xFF);
    EXPECT_EQ(static_cast<uint8_t*>(jpeg)[1], 0xD8);
    UTK_Free(jpeg);
    // This line shows that LibKAD found the reader on port 3, the one StartReader was given.
    EXPECT_NE(Log().find("KAD::hs_multi_card_reader::MultiReader_OpenPort(3) success"), std::string::npos);
}

// Photo bytes 0, 1, 2 and so on are not a form the decoder accepts. The read still succeeds with
// every field and simply omits the photo.
TEST_F(TandrixRead, IdCardWhosePhotoTheDecoderRefusesGivesItsFieldsWithoutAPhoto)
{
    StartReader(5, true);
    const ReadOutcome card = Read(kTandrixModel, KAD_CARD_ID);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(card.cardType, KAD_CARD_ID);
    EXPECT_FALSE(card.photoGiven);
    EXPECT_EQ(FieldOf(card.id.name), u"张伟");
    EXPECT_EQ(FieldOf(card.id.valid_until), u"20400101");
    // The refused photo writes no error line to the log.
    EXPECT_EQ(Log().find("error"), std::string::npos) << Log();
}

// A social-security read through the same reader hands on no photo.
TEST_F(TandrixRead, SocialSecurityCardGivesItsFieldsWithoutAPhoto)
{
    StartReader(4);
    const ReadOutcome card = Read(kTandrixModel, KAD_CARD_SSC);
    ASSERT_EQ(card.error, KAD_OK) << Log();
    EXPECT_EQ(card.cardType, KAD_CARD_SSC);
    EXPECT_FALSE(card.photoGiven);
    EXPECT_EQ(FieldOf(card.ssc.name), u"张伟");
    EXPECT_EQ(FieldOf(card.ssc.sex), u"男");
    EXPECT_EQ(FieldOf(card.ssc.nation), u"汉族");
    EXPECT_EQ(FieldOf(card.ssc.birth_date), u"19900101");
    EXPECT_EQ(FieldOf(card.ssc.card_number), u"A12345678");
    EXPECT_EQ(FieldOf(card.ssc.social_security_number), u"31011519900101123X");
    EXPECT_EQ(FieldOf(card.ssc.issue_date), u"20200101");
    EXPECT_EQ(FieldOf(card.ssc.valid_until), u"20300101");
    EXPECT_EQ(FieldOf(card.ssc.version), u"2.00");
}

// A missing card and a reader that stays silent both give CARD_NOT_FOUND, with cardType 0 and no
// record.
TEST_F(TandrixRead, FailuresReportCodesAndNoRecord)
{
    StartReader(2);
    reader_->Remove(sim::CardKind::kIdCard);
    ReadOutcome card = Read(kTandrixModel, KAD_CARD_ID);
    EXPECT_EQ(card.error, KAD_ERROR_CARD_NOT_FOUND);
    EXPECT_EQ(card.cardType, 0);
    EXPECT_FALSE(card.recordSet);

    reader_->Insert(sim::CardKind::kIdCard);
    reader_->SetFault(sim::Fault::kSilence);
    card = Read(kTandrixModel, KAD_CARD_ID);
    EXPECT_EQ(card.error, KAD_ERROR_CARD_NOT_FOUND);
    EXPECT_FALSE(card.recordSet);
    // A silent reader leaves an error line from the ID-card read step.
    EXPECT_NE(Log().find("KAD::hs_multi_card_reader::MultiReader_ReadIdCard(1) error:"), std::string::npos);

    // The reader stays usable: the next read after the silence succeeds.
    reader_->SetFault(sim::Fault::kNone);
    // After the fault is cleared, the same LibKAD instance reads again without being restarted.
    card = Read(kTandrixModel, KAD_CARD_ID);
    EXPECT_EQ(card.error, KAD_OK);
}

// No reader: error 12, and one line that names every device tried and why
// it would not open, ports that failed alike in a row sharing one entry.
TEST_F(TandrixRead, NoReaderOnAnyPortIsAnOpenFailureThatNamesThePaths)
{
    // No simulator was started, so LibKAD tries COM1 to COM16 under the scratch folder. Sixteen
    // ports that fail the same way share one entry.
    ReadOutcome card = Read(kTandrixModel, KAD_CARD_ID);
    EXPECT_EQ(card.error, KAD_ERROR_OPEN_READER);
    EXPECT_FALSE(card.recordSet);
    EXPECT_EQ(Log().find("success"), std::string::npos);
    const std::string folder = folder_.Path();
    EXPECT_NE(Log().find("KAD::hs_multi_card_reader::MultiReader_OpenPort() error: no reader; COM1 to COM16 (" +
                         folder + "/COM1 to " + folder + "/COM16): no such device"),
              std::string::npos)
        << Log();

    // A setting that names something other than a serial line.
    ScopedVariable setting("VELM_COM2", "/dev/null");
    // VELM_COM2 overrides COM2's path, and /dev/null exists but is not a serial line. The single
    // run therefore splits into three entries: COM1, COM2, and COM3 to COM16.
    card = Read(kTandrixModel, KAD_CARD_ID);
    EXPECT_EQ(card.error, KAD_ERROR_OPEN_READER);
    EXPECT_NE(Log().find("no reader; COM1 (" + folder +
                         "/COM1): no such device; COM2 (/dev/null): not a serial "
                         "port; COM3 to COM16 (" +
                         folder + "/COM3 to " + folder + "/COM16): no such device"),
              std::string::npos)
        << Log();
}

// Requests still waiting when the clean-up begins are dropped without a
// callback; the read in progress finishes and calls back.
TEST_F(TandrixRead, CleanupDropsQueuedReads)
{
    // The callback reaches its state only through the user pointer, because a lambda without
    // captures is needed to convert to kad_read_callback.
    struct Flood {
        void* kad;
        Outcomes outcomes;
        int posted = 0;
    } flood{kad_, {}, 0};
    // The first callback records its own outcome and then keeps posting until KAD_Reader stops
    // returning KAD_OK, which ends the loop once cleanup has begun.
    const kad_read_callback first = [](int32_t error, uint32_t length, const char* photo, const kad_result* result,
                                       void* user) {
        auto* state = static_cast<Flood*>(user);
        Outcomes::Callback(error, length, photo, result, &state->outcomes);
        // Keep queueing until the clean-up has begun: every request queued
        // here waits behind this callback.
        while (KAD_Reader(state->kad, kTandrixModel, KAD_CARD_ID, &Outcomes::Callback, &state->outcomes) == KAD_OK)
            ++state->posted;
    };
    // Only this first request can start the flood.
    ASSERT_EQ(KAD_Reader(kad_, kTandrixModel, KAD_CARD_ID, first, &flood), KAD_OK);
    // Waiting for the first callback means cleanup begins while requests are queued or still being
    // posted.
    ASSERT_TRUE(flood.outcomes.WaitFor(1));
    // Cleanup returns while the flooding callback may still be posting; the refusals it then gets
    // end its loop.
    EXPECT_EQ(KAD_Cleanup(kad_), KAD_OK);
    // Any number of queued requests is allowed, including none.
    EXPECT_GE(flood.posted, 0);
    // Only the first callback arrives, because none of the queued requests calls back.
    EXPECT_EQ(flood.outcomes.All().size(), 1u);
}

// ---- The single reader through the termb stand-in --------------------------

using TermbRead = KadReader;

// The reader answers only on port 1003. Sex "2" and nation "03" are codes, which come back as 女
// and 回, while valid_until 长期 passes through as text.
const char kIdCardOn1003[] = R"([reader]
port = 1003
[idcard]
name = 李四
sex = 2
nation = 03
birth_date = 19851231
address = 北京市东城区景山前街4号
id_number = 110101198512311234
authority = 北京市公安局东城分局
valid_from = 20150101
valid_until = 长期
)";

// The id_number begins with "82", which sets the region, and issues gives issue_count.
const char kPermitOn1001[] = R"([permit]
name = 陈大文
sex = 男
birth_date = 19800808
address = 广东省珠海市
id_number = 820000198008080011
authority = 公安部
valid_from = 20190101
valid_until = 20240101
pass_number = H12345678
issues = 2
)";

TEST_F(TermbRead, IdCardOnTheFirstAnsweringPort)
{
    Describe(kIdCardOn1003);
    // Asking for an ID card and asking for detection give the same ID card record.
    for (int32_t cardType : {KAD_CARD_ID, KAD_CARD_DETECT}) {
        const ReadOutcome card = Read(kTermbModel, cardType);
        ASSERT_EQ(card.error, KAD_OK) << Log();
        EXPECT_EQ(card.cardType, KAD_CARD_ID);
        EXPECT_EQ(FieldOf(card.id.name), u"李四");
        EXPECT_EQ(FieldOf(card.id.sex), u"女");
        EXPECT_EQ(FieldOf(card.id.nation), u"回");
        EXPECT_EQ(FieldOf(card.id.valid_until), u"长期");
        // A card described without a photo carries a plain one.
        EXPECT_TRUE(card.photoGiven);
    }
    // Across the two reads, hs_single_card_reader and hs_single_card_reader_v2 each log a
    // successful open on 1003.
    EXPECT_NE(Log().find("KAD::hs_single_card_reader::CVR_InitComm(1003) success"), std::string::npos);
    EXPECT_NE(Log().find("KAD::hs_single_card_reader_v2::CVR_InitComm(1003) success"), std::string::npos);
}

TEST_F(TermbRead, ResidencePermitByCertificateTypeJ)
{
    Describe(kPermitOn1001);
    // A permit read as an ID card is refused as a mismatch, not as a missing card.
    EXPECT_EQ(Read(kTermbModel, KAD_CARD_ID).error, KAD_ERROR_CARD_MISMATCH);
    for (int32_t cardType : {KAD_CARD_PERMIT, KAD_CARD_DETECT}) {
        const ReadOutcome card = Read(kTermbModel, cardType);
        ASSERT_EQ(card.error, KAD_OK) << Log();
        EXPECT_EQ(card.cardType, KAD_CARD_PERMIT);
        EXPECT_EQ(card.permit.region, 2);  // "82": Macao
        EXPECT_EQ(FieldOf(card.permit.name), u"陈大文");
        EXPECT_EQ(FieldOf(card.permit.pass_number), u"H12345678");
        EXPECT_EQ(card.permit.issue_count, 2);
    }
    // The certificate type J the driver reports is what makes the read a permit.
    EXPECT_NE(Log().find("KAD::hs_single_card_reader::CVR_GetCertTypeU(): J"), std::string::npos);
}

// Each row replaces the card description and reads once.
TEST_F(TermbRead, FailuresOfTheSingleReader)
{
    const struct {
        const char* description;
        int32_t cardType;
        int32_t expected;
    } cases[] = {
        {"[reader]\nattached = no\n", KAD_CARD_ID, KAD_ERROR_OPEN_READER},          // no reader on 1001-1016
        {"[reader]\nport = 1017\n[idcard]\n", KAD_CARD_ID, KAD_ERROR_OPEN_READER},  // not on a port it tries
        {"[reader]\nport = 1016\n", KAD_CARD_ID, KAD_ERROR_CARD_NOT_FOUND},         // no card
        {"[reader]\nCVR_Read_Content = 0\n[idcard]\n", KAD_CARD_ID, KAD_ERROR_READ_CARD},
        {"[permit]\ncert_type = I\n", KAD_CARD_DETECT, KAD_ERROR_CARD_MISMATCH},
        {"[idcard]\n", KAD_CARD_PERMIT, KAD_ERROR_CARD_MISMATCH},  // an ID card, a permit asked for
    };
    for (const auto& c : cases) {
        Describe(c.description);
        const ReadOutcome card = Read(kTermbModel, c.cardType);
        EXPECT_EQ(card.error, c.expected) << c.description;
        // No failing row leaves a record.
        EXPECT_FALSE(card.recordSet);
    }
}

}  // namespace
}  // namespace velm::kad::test
