// Social-security, bank, Mifare and magnetic-stripe cards through the
// loaded driver and the simulated reader.
#include "DriverFixture.h"

#include <algorithm>
#include <cstring>

namespace velm::tandrix::test {
namespace {

using CardDriver = DriverTest;

// Nothing is powered here. The social-security read and the bank-card number both refuse with
// TANDRIX_NO_CARD_POWERED, while a getter with no read behind it gives TANDRIX_NO_DATA.
TEST_F(CardDriver, SocialSecurityCardNeedsAPoweredSlot)
{
    EXPECT_EQ(driver().MultiReader_ReadSSC_Card(), TANDRIX_NO_CARD_POWERED);
    char16_t buffer[64];
    // The room is counted in bytes, not characters: 64 char16_t units give 128.
    int32_t length = sizeof(buffer);
    EXPECT_EQ(driver().Get_ICC_SSC_Name(buffer, &length), TANDRIX_NO_DATA);
    EXPECT_EQ(driver().Get_ICC_FisCardID(buffer, &length), TANDRIX_NO_CARD_POWERED);
}

TEST_F(CardDriver, SocialSecurityCardFillsEveryGetter)
{
    ASSERT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
    ASSERT_EQ(driver().MultiReader_ReadSSC_Card(), TANDRIX_OK);
    // Every getter has the same signature, a char16_t buffer and a byte length, so one table
    // drives all comparisons through GetU.
    struct Field {
        int32_t (*getter)(char16_t*, int32_t*);
        std::u16string text;
    } fields[] = {
        {driver().Get_ICC_SSC_IC, u"000501A1B2C3D4E5"},
        {driver().Get_ICC_SSC_Type, u"3"},
        {driver().Get_ICC_SSC_Version, u"2.00"},
        {driver().Get_ICC_SSC_SerialNumber, u"310000000001"},
        {driver().Get_ICC_SSC_TuckDate, u"20200101"},
        {driver().Get_ICC_SSC_TermOFValidity, u"20300101"},
        {driver().Get_ICC_SSC_ID, u"A12345678"},
        {driver().Get_ICC_SSC_UserID, u"31011519900101123X"},
        {driver().Get_ICC_SSC_Name, u"张伟"},
        {driver().Get_ICC_SSC_Sex, u"1"},
        {driver().Get_ICC_SSC_Volk, u"01"},
        {driver().Get_ICC_SSC_Homeplace, u"310115"},
        {driver().Get_ICC_SSC_DateOFBirth, u"19900101"},
    };
    for (const Field& field : fields)
        EXPECT_EQ(GetU(field.getter), field.text);
    // The A getter gives UTF-8: two three-byte characters and the terminating zero make 7 bytes.
    int32_t length = 0;
    EXPECT_EQ(Get8(driver().Get_ICC_SSC_NameA, &length), "张伟");
    EXPECT_EQ(length, 7);
}

TEST_F(CardDriver, SocialSecurityReadThatBreaksOffLeavesNothing)
{
    ASSERT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
    // The silent fault makes the driver wait out its timeout, so the timeout is shortened first.
    ASSERT_EQ(driver().MultiReader_SetTimeout(kShortTimeoutMs), TANDRIX_OK);
    reader_->SetFault(sim::Fault::kSilence, 1);
    EXPECT_EQ(driver().MultiReader_ReadSSC_Card(), TANDRIX_NO_ANSWER);
    // Pulled out after power-on: the reader's two-character "no card"
    // answer is too short for a challenge.
    reader_->Remove(sim::CardKind::kContact);
    EXPECT_EQ(driver().MultiReader_ReadSSC_Card(), TANDRIX_SHORT_CHALLENGE);
    char16_t buffer[64];
    int32_t length = sizeof(buffer);
    // Neither the unanswered read nor the short challenge leaves a name to get.
    EXPECT_EQ(driver().Get_ICC_SSC_Name(buffer, &length), TANDRIX_NO_DATA);
}

TEST_F(CardDriver, BankCardNumberOverContactAndContactless)
{
    ASSERT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
    int32_t length = 0;
    // 24 characters plus the zero are 25 UTF-16 units, so the driver reports 50 bytes.
    EXPECT_EQ(GetU(driver().Get_ICC_FisCardID, &length), u"6222021234567890123,2512");
    EXPECT_EQ(length, 50);
    EXPECT_EQ(driver().Get_NonContact_PowerOnReset(), TANDRIX_OK);
    EXPECT_EQ(GetU(driver().Get_NonContact_FisCardID), u"6222021234567890123,2512");

    // Eight units are 16 bytes, less than the 50 needed. The getter refuses with TANDRIX_NO_DATA
    // and writes the needed size back into length.
    char16_t small[8];
    length = sizeof(small);
    EXPECT_EQ(driver().Get_NonContact_FisCardID(small, &length), TANDRIX_NO_DATA);
    EXPECT_EQ(length, 50);

    reader_->Remove(sim::CardKind::kContactless);
    // A room of 64 bytes fits the 32-unit buffer, so this failure comes from the missing
    // contactless card, not from the room.
    length = 64;
    char16_t buffer[32];
    EXPECT_EQ(driver().Get_NonContact_FisCardID(buffer, &length), TANDRIX_TRANSFER_FAILED);
}

class OtherApplicationDriver : public DriverTest {
protected:
    // This runs before SetUp hands the deck to the simulator, so the bank application answers
    // under this AID.
    void ChangeDeck(sim::CardDeck& deck) override { deck.bank->aid = "A000000333010102"; }
};

TEST_F(OtherApplicationDriver, ApplicationIsTheOneTheDirectoryNames)
{
    ASSERT_EQ(driver().Get_ICC_PowerOnReset(0), TANDRIX_OK);
    // Clearing drops the power-on commands, leaving only those that the number read sends.
    reader_->ClearCommands();
    EXPECT_EQ(GetU(driver().Get_ICC_FisCardID), u"6222021234567890123,2512");
    std::vector<std::string> commands = Commands();
    // One recorded command must end in the changed AID after the select header 00A4040008, so the
    // application the driver selects follows the card.
    EXPECT_NE(std::find(commands.begin(), commands.end(), "32000D00A4040008A000000333010102"), commands.end());
}

class MifareDriver : public DriverTest {
protected:
    // Every Mifare test starts with the context made and a card requested. The serial and the
    // answer-to-request come back as ASCII hex text, 8 and 4 characters, with no terminator.
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ(driver().M1_Init(), TANDRIX_OK);
        uint8_t serial[8], answerToRequest[4];
        ASSERT_EQ(driver().M1_Request(1, serial, answerToRequest), TANDRIX_OK);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 8), "1A2B3C4D");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(answerToRequest), 4), "0400");
    }
    std::string ReadBlock(int32_t block)
    {
        uint8_t data[16];
        // Any status other than TANDRIX_OK becomes the text "<failed>", so a refused read can be
        // compared like data.
        if (driver().M1_Read(block, data, sizeof(data)) != TANDRIX_OK)
            return "<failed>";
        return std::string(reinterpret_cast<char*>(data), sizeof(data));
    }
    std::string Value(int32_t block)
    {
        // Operation 4 reads block's value into text. Nine bytes hold eight hex digits and the
        // zero, and the '#' fill shows any byte left unwritten. A failure comes back as its status
        // in angle brackets, as in "<57>".
        char value[9] = "########";
        int32_t status = driver().M1_SetValue(block, 0, 4, value, sizeof(value));
        return status == TANDRIX_OK ? std::string(value) : "<" + std::to_string(status) + ">";
    }
};

TEST_F(MifareDriver, ReadsAndWritesBlocksOfAnAuthenticatedSector)
{
    // The first argument picks the key, 0 here and 4 for key B below, and the second picks the
    // sector: sector 1 holds blocks 4 to 7.
    ASSERT_EQ(driver().M1_Auth(0, 1, "FFFFFFFFFFFF", 12), TANDRIX_OK);
    EXPECT_EQ(ReadBlock(4), std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16));
    // Write takes the block as 32 hex digits, while read gives back the 16 raw bytes.
    ASSERT_EQ(driver().M1_Write(6, "0102030405060708090A0B0C0D0E0F10", 32), TANDRIX_OK);
    EXPECT_EQ(ReadBlock(6), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10", 16));
    // Block 8 lies in sector 2, which is not authenticated.
    EXPECT_EQ(driver().M1_Write(8, "0102030405060708090A0B0C0D0E0F10", 32), TANDRIX_M1_WRITE);
    EXPECT_EQ(ReadBlock(8), "<failed>");

    // Each call below is refused before anything reaches the reader, as the empty command list
    // shows. Block 64 is out of range, a room of 15 is short of a block, 6 is no key selector, and
    // sector 16 is out of range.
    reader_->ClearCommands();
    uint8_t data[16];
    EXPECT_EQ(driver().M1_Read(64, data, sizeof(data)), TANDRIX_TRANSFER_FAILED);
    EXPECT_EQ(driver().M1_Read(4, data, 15), TANDRIX_BAD_POINTER);
    EXPECT_EQ(driver().M1_Auth(6, 1, "FFFFFFFFFFFF", 12), TANDRIX_TRANSFER_FAILED);
    EXPECT_EQ(driver().M1_Auth(0, 16, "FFFFFFFFFFFF", 12), TANDRIX_TRANSFER_FAILED);
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MifareDriver, KeysDecideWhichSectorOpens)
{
    // A wrong key fails in authentication, while a key of only four digits already fails when it
    // is loaded.
    EXPECT_EQ(driver().M1_Auth(0, 2, "000000000000", 12), TANDRIX_M1_AUTH);
    EXPECT_EQ(driver().M1_Auth(0, 2, "FFFF", 4), TANDRIX_M1_LOAD_KEY);
    EXPECT_EQ(driver().M1_Auth(4, 2, "A0A1A2A3A4A5", 12), TANDRIX_OK);  // key B
    // Block 11 is sector 2's trailer: bytes 0 to 5 hold key A and bytes 10 to 15 hold key B.
    std::string trailer = ReadBlock(11);
    // Key A never reads back; key B does.
    EXPECT_EQ(trailer.substr(0, 6), std::string(6, '\0'));
    EXPECT_EQ(trailer.substr(10), "\xA0\xA1\xA2\xA3\xA4\xA5");
}

TEST_F(MifareDriver, ValueBlockOperations)
{
    ASSERT_EQ(driver().M1_Auth(0, 1, "FFFFFFFFFFFF", 12), TANDRIX_OK);
    EXPECT_EQ(Value(5), "64000000");  // 100, lowest byte first
    struct Step {
        int32_t operation;
        const char* value;
        int32_t block;
        const char* after;
    } steps[] = {
        {1, nullptr, 5, "65000000"},      {2, nullptr, 5, "64000000"},
        {0, "C8", 5, "C8000000"},          // filled with zeros to eight digits
        {0, "E8030000FF", 5, "E8030000"},  // cut to eight
        {3, nullptr, 6, "E8030000"},       // copied to block 6
    };
    for (const Step& step : steps) {
        // Operations without an operand get an empty, zero-filled text.
        char text[16] = {};
        if (step.value != nullptr)
            std::strcpy(text, step.value);
        // Block 5 is the one operated on, and block 6 is the target of the copy in operation 3.
        // Each step starts from the value the step before it left.
        ASSERT_EQ(driver().M1_SetValue(5, 6, step.operation, text, sizeof(text)), TANDRIX_OK) << step.operation;
        EXPECT_EQ(Value(step.block), step.after) << step.operation;
    }
    EXPECT_EQ(Value(4), "<57>");  // not a value block
    char text[16] = {};
    // The driver knows no operation 5.
    EXPECT_EQ(driver().M1_SetValue(5, 6, 5, text, sizeof(text)), TANDRIX_TRANSFER_FAILED);
    // A seven-byte room for the text is refused.
    EXPECT_EQ(driver().M1_SetValue(5, 6, 4, text, 7), TANDRIX_BAD_POINTER);
}

TEST_F(CardDriver, MifareNeedsItsContextAndAnOpenPort)
{
    uint8_t serial[8], answerToRequest[4];
    // Without M1_Init the request answers TANDRIX_PORT_NOT_OPEN, although the fixture opened the
    // port. A null serial is still caught first, as TANDRIX_BAD_POINTER.
    EXPECT_EQ(driver().M1_Request(1, serial, answerToRequest), TANDRIX_PORT_NOT_OPEN);
    EXPECT_EQ(driver().M1_Request(1, nullptr, answerToRequest), TANDRIX_BAD_POINTER);
    // With no Mifare card the context still starts, but the request fails with TANDRIX_M1_REQUEST.
    reader_->Remove(sim::CardKind::kMifare);
    ASSERT_EQ(driver().M1_Init(), TANDRIX_OK);
    EXPECT_EQ(driver().M1_Request(1, serial, answerToRequest), TANDRIX_M1_REQUEST);
    driver().MultiReader_ClosePort();
    // Closing the port also drops the context. M1_Init then finds no port, and the request is back
    // to TANDRIX_PORT_NOT_OPEN.
    EXPECT_EQ(driver().M1_Init(), TANDRIX_NO_PORT_FOR_CONTEXT);
    EXPECT_EQ(driver().M1_Request(1, serial, answerToRequest), TANDRIX_PORT_NOT_OPEN);
}

TEST_F(CardDriver, StripeTracksAndCardNumber)
{
    char buffer[256];
    EXPECT_EQ(driver().Mag_Read(buffer, sizeof(buffer), 2), 1);  // no Mag_Init yet
    ASSERT_EQ(driver().Mag_Init(), TANDRIX_OK);
    std::string track2 = "006222021234567890123D2512101000000000";
    // On success Mag_Read returns the track's length in characters, here 38, and terminates the
    // text.
    ASSERT_EQ(driver().Mag_Read(buffer, sizeof(buffer), 2), static_cast<int32_t>(track2.size()));
    EXPECT_EQ(std::string(buffer), track2);
    ASSERT_GT(driver().Mag_Read(buffer, sizeof(buffer), 1), 0);
    EXPECT_EQ(std::string(buffer, 4), "0042");  // "B", the format code

    for (int32_t track : {1, 2, 3}) {
        char number[256];
        // Mag_GetCardID returns 0 on success. Tracks 1 and 2 give the same number, and track 3
        // gives it with 99 in front.
        EXPECT_EQ(driver().Mag_GetCardID(number, sizeof(number), track), 0) << track;
        EXPECT_EQ(std::string(number), track == 3 ? "996222021234567890123" : "6222021234567890123") << track;
    }
    // Rooms too small: nothing beyond the room is written.
    std::memset(buffer, '#', sizeof(buffer));
    // A ten-byte room is too small for track 2. Mag_Read reports 0 and Mag_GetCardID 10, and byte
    // 10, the first past the room, must keep its '#'.
    EXPECT_EQ(driver().Mag_Read(buffer, 10, 2), 0);
    EXPECT_EQ(driver().Mag_GetCardID(buffer, 10, 2), 10);
    EXPECT_EQ(buffer[10], '#');
    EXPECT_EQ(driver().Mag_Read(nullptr, 10, 2), TANDRIX_BAD_POINTER);

    reader_->Remove(sim::CardKind::kMagStripe);
    // With no stripe the read returns the two-character answer "01" and its length.
    EXPECT_EQ(driver().Mag_Read(buffer, sizeof(buffer), 2), 2);
    EXPECT_EQ(std::string(buffer), "01");
}

}  // namespace
}  // namespace velm::tandrix::test
