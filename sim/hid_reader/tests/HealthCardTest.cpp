// The health cards of versions 1, 2 and 4, spoken to APDU by APDU as a
// terminal does, with its security chip (the simulator's ESAM arithmetic)
// making the cryptograms and MACs by the rules of the card description.
#include "HealthCard.h"
#include "SecurityChip.h"

#include "platform/Settings.h"

#include <gtest/gtest.h>

namespace velm::sim::hid {
namespace {

const Bytes kSerial = Hex("8611223344556601");

class HealthCardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(description_.Load(VELM_HEALTH_CARD_DESCRIPTION, &error_)) << error_; }

    std::unique_ptr<FileSystemCard> Card(int version)
    {
        std::unique_ptr<FileSystemCard> card = MakeHealthCard(VELM_HEALTH_CARD_DESCRIPTION, version, kSerial, &error_);
        EXPECT_TRUE(card) << error_;
        return card;
    }

    Bytes Vector(const std::string& name) const { return Hex(description_.Get(name, "")); }

    static Bytes Status(const Bytes& answer) { return Bytes(answer.end() - 2, answer.end()); }

    static Bytes Challenge(FileSystemCard& card)
    {
        Bytes answer = card.Answer(Hex("0084000008"));
        EXPECT_EQ(Status(answer), Hex("9000"));
        return Bytes(answer.begin(), answer.end() - 2);
    }

    // The terminal's part of EXTERNAL AUTHENTICATE, by the description's rules.
    Bytes Authenticate(FileSystemCard& card, uint16_t keyIndex, const Bytes& cardId)
    {
        const Bytes challenge = Challenge(card);
        const Bytes terminal = Vector("terminal_value");
        Bytes request(16);
        for (size_t i = 0; i < 8; ++i) {
            request[i] = static_cast<uint8_t>(challenge[i] ^ cardId[i]);
            request[8 + i] = static_cast<uint8_t>(terminal[i] ^ cardId[8 + i]);
        }
        const Bytes result = SecurityChip::Transform(0, SecurityChip::KeyOfIndex(keyIndex), request);
        Bytes command = {0x00, 0x82, 0x00, static_cast<uint8_t>(keyIndex), 0x11};
        for (size_t i = 0; i < 8; ++i)
            command.push_back(static_cast<uint8_t>(result[i] ^ result[8 + i]));
        command = Concat(Concat(command, terminal), {0x00});
        return Status(card.Answer(command));
    }

    // A command of class 04 or 84: header (its length counting the MAC),
    // data, the MAC over the card's fresh challenge; then Le if any.
    static Bytes WithMac(FileSystemCard& card, uint16_t keyIndex, const Bytes& header, const Bytes& data,
                         const Bytes& le = {})
    {
        Bytes full = Concat(header, {static_cast<uint8_t>(data.size() + 4)});
        const Bytes mac =
            SecurityChip::Transform(2, SecurityChip::KeyOfIndex(keyIndex), Concat(Concat(Challenge(card), full), data));
        return Concat(Concat(Concat(full, data), mac), le);
    }

    static Bytes Select(FileSystemCard& card, const std::vector<std::string>& path)
    {
        Bytes status;
        for (const std::string& id : path)
            status = Status(card.Answer(Concat(Hex("00A4000002"), Hex(id))));
        return status;
    }

    platform::Settings description_;
    std::string error_;
};

// The key rules' vectors: the card identifier from the answer to reset, the
// chip's results for the requests a terminal makes.
TEST_F(HealthCardTest, DescriptionVectorsHoldForTheChip)
{
    const Bytes atr = Vector("vector_atr");
    EXPECT_EQ(HealthCardAtr(1, kSerial), atr);
    Bytes cardId(atr.begin() + 9, atr.begin() + 17);
    for (size_t i = 9; i < 17; ++i)
        cardId.push_back(static_cast<uint8_t>(~atr[i]));
    EXPECT_EQ(cardId, Vector("vector_card_id"));
    const Bytes result = SecurityChip::Transform(0, SecurityChip::KeyOfIndex(0x0021), Vector("vector_auth_request"));
    EXPECT_EQ(result, Vector("vector_auth_result"));
    Bytes cryptogram;
    for (size_t i = 0; i < 8; ++i)
        cryptogram.push_back(static_cast<uint8_t>(result[i] ^ result[8 + i]));
    EXPECT_EQ(cryptogram, Vector("vector_cryptogram"));
    EXPECT_EQ(Concat(Vector("vector_mac_challenge"), Vector("vector_mac_command")), Vector("vector_mac_request"));
    EXPECT_EQ(SecurityChip::Transform(2, SecurityChip::KeyOfIndex(0x0024), Vector("vector_mac_request")),
              Vector("vector_mac"));
}

// Version 1 keeps the hospital file at EF07 and the photo in EF08 and has
// 0005 under the MF; version 4 the pay file at EF08 and the photo in EF07.
TEST_F(HealthCardTest, VersionsSplitTheirFiles)
{
    struct Case {
        int version;
        std::string atrVersion;
        bool cardInfo, photoInEf08, ee03;
    };
    for (const Case& c : {Case{1, "DABC1910", true, true, true}, Case{2, "51000113", true, true, false},
                          Case{4, "48433430", false, false, true}}) {
        SCOPED_TRACE(c.version);
        std::unique_ptr<FileSystemCard> card = Card(c.version);
        EXPECT_EQ(Bytes(card->Atr().begin() + 5, card->Atr().begin() + 9), Hex(c.atrVersion));
        EXPECT_EQ(Select(*card, {"3F00", "0005"}), c.cardInfo ? Hex("9000") : Hex("6A82"));
        ASSERT_EQ(Select(*card, {"3F00", "DDF1", "EF08"}), Hex("9000"));
        // A transparent photo file or a record file.
        EXPECT_EQ(Status(card->Answer(Hex("00B00000BE"))), c.photoInEf08 ? Hex("9000") : Hex("6986"));
        EXPECT_EQ(Select(*card, {"3F00", "DDF1", "DF03", "EE03"}), c.ee03 ? Hex("9000") : Hex("6A82"));
    }
}

// Version 1 reads and writes records by short identifier (P2 = SFI * 8 + 4).
TEST_F(HealthCardTest, RecordsWrittenAfterAuthenticationAndReadBack)
{
    std::unique_ptr<FileSystemCard> card = Card(1);
    const Bytes cardId = Vector("vector_card_id");
    ASSERT_EQ(Select(*card, {"3F00", "DDF1", "DF01"}), Hex("9000"));
    // EF05 of DF01, short identifier 5, write condition 2.
    EXPECT_EQ(Status(card->Answer(Hex("00DC012C03414243"))), Hex("6982"));
    EXPECT_EQ(Authenticate(*card, 0x0022, cardId), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00DC012C03414243"))), Hex("9000"));
    Bytes read = card->Answer(Hex("00B2012C00"));
    ASSERT_EQ(read.size(), 130u);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 4), Hex("414243FF"));
    // Another key does not open the file.
    card->Reset();
    ASSERT_EQ(Select(*card, {"3F00", "DDF1", "DF01"}), Hex("9000"));
    EXPECT_EQ(Authenticate(*card, 0x0023, cardId), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00DC012C03444546"))), Hex("6982"));
}

TEST_F(HealthCardTest, WrongCryptogramAndTamperedMacRefused)
{
    std::unique_ptr<FileSystemCard> card = Card(4);
    Bytes wrongId = Vector("vector_card_id");
    wrongId[0] ^= 0x01;
    ASSERT_EQ(Select(*card, {"3F00", "DDF1", "DF03"}), Hex("9000"));
    EXPECT_EQ(Authenticate(*card, 0x0024, wrongId), Hex("63C5"));
    ASSERT_EQ(Select(*card, {"EF05"}), Hex("9000"));
    Bytes command = WithMac(*card, 0x0024, Hex("04DC0104"), Hex("0102"));
    Bytes tampered = command;
    tampered[5] ^= 0x80;  // the data changed after the MAC was made
    EXPECT_EQ(Status(card->Answer(tampered)), Hex("6988"));
    // The challenge served that command: the good MAC is stale now.
    EXPECT_EQ(Status(card->Answer(command)), Hex("6988"));
    EXPECT_EQ(Status(card->Answer(WithMac(*card, 0x0024, Hex("04DC0104"), Hex("0102")))), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(WithMac(*card, 0x0024, Hex("04B20104"), {}, Hex("00")))), Hex("9000"));
}

// Each wrong cryptogram costs one of the key's tries; a good one gives them
// all back; none left blocks the key for good, good cryptograms included.
// Another key keeps its own tries.
TEST_F(HealthCardTest, WrongCryptogramsBlockTheKey)
{
    std::unique_ptr<FileSystemCard> card = Card(2);
    const Bytes cardId = Vector("vector_card_id");
    Bytes wrongId = cardId;
    wrongId[15] ^= 0x10;
    ASSERT_EQ(Select(*card, {"3F00", "DDF1", "DF03"}), Hex("9000"));
    EXPECT_EQ(Authenticate(*card, 0x0024, wrongId), Hex("63C5"));
    EXPECT_EQ(Authenticate(*card, 0x0024, wrongId), Hex("63C4"));
    EXPECT_EQ(Authenticate(*card, 0x0024, cardId), Hex("9000"));
    for (const char* status : {"63C5", "63C4", "63C3", "63C2", "63C1", "6983"})
        EXPECT_EQ(Authenticate(*card, 0x0024, wrongId), Hex(status));
    EXPECT_EQ(Authenticate(*card, 0x0024, cardId), Hex("6983"));
    card->Reset();
    EXPECT_EQ(Authenticate(*card, 0x0024, cardId), Hex("6983"));
    EXPECT_EQ(Authenticate(*card, 0x0023, cardId), Hex("9000"));
    // A card of other keys refuses the terminal's cryptogram.
    std::unique_ptr<FileSystemCard> other = Card(2);
    other->SetOtherKeys(true);
    EXPECT_EQ(Authenticate(*other, 0x0024, cardId), Hex("63C5"));
}

// Condition 3: the identity-card file of DF01 is never read, authenticated
// or not; DF02's biometric file (condition 2) only after authentication.
TEST_F(HealthCardTest, ReadConditionsHold)
{
    std::unique_ptr<FileSystemCard> card = Card(2);
    const Bytes cardId = Vector("vector_card_id");
    ASSERT_EQ(Select(*card, {"3F00", "DDF1", "DF01", "EF08"}), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00B2010400"))), Hex("6982"));
    EXPECT_EQ(Authenticate(*card, 0x0022, cardId), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00B2010400"))), Hex("6982"));
    EXPECT_EQ(Status(card->Answer(WithMac(*card, 0x0022, Hex("04B20104"), {}, Hex("00")))), Hex("6982"));
    ASSERT_EQ(Select(*card, {"3F00", "DDF1", "DF02", "EF05"}), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00B2010400"))), Hex("6982"));
    EXPECT_EQ(Authenticate(*card, 0x0023, cardId), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00B2010400"))), Hex("9000"));
}

// An application blocked with its key's MAC selects with 62 83 and serves
// nothing until unblocked; a blocked card answers nothing but 6A 81.
TEST_F(HealthCardTest, ApplicationAndCardLocks)
{
    std::unique_ptr<FileSystemCard> card = Card(4);
    ASSERT_EQ(Select(*card, {"3F00", "DDF1", "DF02"}), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(WithMac(*card, 0x0022, Hex("841E0001"), {}))), Hex("6988"));
    EXPECT_EQ(Status(card->Answer(WithMac(*card, 0x0023, Hex("841E0001"), {}))), Hex("9000"));
    card->Reset();
    EXPECT_EQ(Select(*card, {"3F00", "DDF1", "DF02"}), Hex("6283"));
    EXPECT_EQ(Select(*card, {"EF06"}), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00B2010400"))), Hex("6985"));
    EXPECT_EQ(Select(*card, {"3F00", "DDF1", "DF01", "EF05"}), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00B2010400"))), Hex("9000"));
    EXPECT_EQ(Select(*card, {"3F00", "DDF1", "DF02"}), Hex("6283"));
    EXPECT_EQ(Status(card->Answer(WithMac(*card, 0x0023, Hex("84180000"), {}))), Hex("9000"));
    EXPECT_EQ(Select(*card, {"EF06"}), Hex("9000"));
    EXPECT_EQ(Status(card->Answer(Hex("00B2010400"))), Hex("9000"));

    EXPECT_EQ(Status(card->Answer(WithMac(*card, 0x0020, Hex("84160000"), {}))), Hex("9000"));
    EXPECT_TRUE(card->CardBlocked());
    EXPECT_EQ(Select(*card, {"3F00"}), Hex("6A81"));
    card->Reset();
    EXPECT_EQ(Status(card->Answer(Hex("0084000008"))), Hex("6A81"));
}

TEST_F(HealthCardTest, BadDescriptionsAndVersionsRefused)
{
    for (const auto& [text, version] : std::vector<std::pair<std::string, int>>{
             {"terminal_value = 56454C4D5445524D\n", 3},
             {"terminal_value = 5645\n", 1},
             {"terminal_value = 56454C4D5445524D\nkey_tries = 6\ndf = DDF1:k0021\nfile = "
              "1:DDF1/EF05:1x64:r0:w2:k0021\n",
              1},
             {"terminal_value = 56454C4D5445524D\nkey_tries = 6\nfile = 1:DDF1/EF05:1x64:r0:w2:k0021:s5\n", 1},
             {"terminal_value = 56454C4D5445524D\nkey_tries = 6\ndf = DDF1:k0021\nfile = "
              "1:DDF1/EF05:0x64:r0:w2:k0021:s5\n",
              1},
             {"terminal_value = 56454C4D5445524D\nkey_tries = 0\n", 1},
             {"terminal_value = 56454C4D5445524D\n", 1},  // no key_tries
         }) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(MakeHealthCardFromText(text, version, kSerial, &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace velm::sim::hid
