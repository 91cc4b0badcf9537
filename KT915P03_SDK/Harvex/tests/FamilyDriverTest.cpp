// The card families through the exports: Mifare Classic, the SLE memory
// cards, the terminal's security chip and the device tests.
#include "ReaderFixture.h"

#include "SecurityChip.h"

#include <cstring>

namespace velm::harvex::test {

namespace {
// The key passed as key type 0 below. The simulated card's sector for block 4 accepts it, so
// authentication with it succeeds.
const uint8_t kDefaultKey[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Reads a value block's first four bytes, least significant first, as a signed number: 6B 00 00 00
// gives 107. block[3] is widened to uint32_t before the shift by 24, because an int byte of 0x80
// or more shifted there would pass into the sign bit.
int32_t ValueOf(const uint8_t block[16])
{
    return static_cast<int32_t>(block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24);
}
}  // namespace

TEST_F(ReaderTest, MifareAuthenticateReadWriteValuesAndCopy)
{
    HarvexLibrary& h = harvex();
    // Eight hex digits of the UID plus the terminating NUL.
    char uid[9] = {};
    ASSERT_EQ(h.kt_CardMifare_GetUID(handle_, uid), 0);
    EXPECT_STREQ(uid, "A1B2C3D4");
    // Empties the sim's frame record so the list checked below holds only the authentication and
    // the read.
    ClearFrames();
    ASSERT_EQ(h.kt_CardMifare_Authentication(handle_, 0, 4, kDefaultKey), 0);
    uint8_t block[16] = {};
    ASSERT_EQ(h.kt_CardMifare_ReadBlock(handle_, 4, block), 0);
    // Only 15 bytes are compared; the text fills 15 of the block's 16.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 15), "VELM SIM MIFARE");
    // Two frames, in order: the authentication, with the six key bytes after its five-byte header,
    // then the read of block 4.
    std::vector<std::string> expected = {"ff88046006ffffffffffff", "ffb0000410" + std::string(32, '0')};
    EXPECT_EQ(Frames(), expected);

    // Fifteen characters and the terminating NUL fill the 16-byte block exactly, so all 16 bytes
    // are compared after the read-back.
    uint8_t text[16] = "written by test";
    ASSERT_EQ(h.kt_CardMifare_WriteBlock(handle_, 4, text), 0);
    ASSERT_EQ(h.kt_CardMifare_ReadBlock(handle_, 4, block), 0);
    EXPECT_EQ(std::memcmp(block, text, 16), 0);

    ClearFrames();
    // Increment and Decrement each send two frames, the operation and a transfer into the same
    // block, as the list below shows.
    ASSERT_EQ(h.kt_CardMifare_Increment(handle_, 5, 10), 0);
    ASSERT_EQ(h.kt_CardMifare_Decrement(handle_, 5, 3), 0);
    // Increment by 10 and transfer, decrement by 3 and transfer.
    expected = {"ffd7000505010a000000", "ffd7000505020a000000", "ffd70005050003000000", "ffd70005050203000000"};
    EXPECT_EQ(Frames(), expected);
    ASSERT_EQ(h.kt_CardMifare_ReadBlock(handle_, 5, block), 0);
    // Reading 107 after +10 and -3 means block 5 held the value 100 before.
    EXPECT_EQ(ValueOf(block), 107);

    ClearFrames();
    ASSERT_EQ(h.kt_CardMifare_Copy(handle_, 5, 6), 0);
    // The copy also takes two frames. The second is a transfer into block 6 shaped like the
    // transfers above, with a zero value.
    EXPECT_EQ(Frames(), (std::vector<std::string>{"ffd80005020306", "ffd70006050200000000"}));
    ASSERT_EQ(h.kt_CardMifare_ReadBlock(handle_, 6, block), 0);
    EXPECT_EQ(ValueOf(block), 107);

    const uint8_t wrongKey[6] = {1, 2, 3, 4, 5, 6};
    // A wrong key reaches the card and fails with -5. The argument errors of the next test give -8
    // instead.
    EXPECT_EQ(h.kt_CardMifare_Authentication(handle_, 1, 8, wrongKey), -5);
    // Block 8 lies in the sector whose authentication just failed. The earlier success on block 4
    // does not cover it.
    EXPECT_EQ(h.kt_CardMifare_ReadBlock(handle_, 8, block), -5) << "its sector is not authenticated";
}

TEST_F(ReaderTest, MifareArgumentsRefusedWithoutSending)
{
    HarvexLibrary& h = harvex();
    // The card is reset before the record is cleared, so only frames from the refused calls below
    // could show.
    ASSERT_EQ(h.kt_CardMifare_Reset(handle_), 0);
    ClearFrames();
    uint8_t block[16] = {};
    // Each export runs, in order, as the array is initialised; the loop only checks the results
    // afterwards.
    const std::pair<const char*, int32_t> cases[] = {
        {"block 63", h.kt_CardMifare_Authentication(handle_, 0, 63, kDefaultKey)},
        {"key type 2", h.kt_CardMifare_Authentication(handle_, 2, 4, kDefaultKey)},
        {"no key", h.kt_CardMifare_Authentication(handle_, 0, 4, nullptr)},
        {"copy across sectors", h.kt_CardMifare_Copy(handle_, 4, 8)},
        {"copy to itself", h.kt_CardMifare_Copy(handle_, 5, 5)},
        {"read block 64", h.kt_CardMifare_ReadBlock(handle_, 64, block)},
        {"increment block 300", h.kt_CardMifare_Increment(handle_, 300, 1)},
        {"write without data", h.kt_CardMifare_WriteBlock(handle_, 4, nullptr)},
    };
    for (const auto& [what, result] : cases)
        EXPECT_EQ(result, -8) << what;
    // The record stays empty, so every refused call was stopped before any frame went out.
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ReaderTest, Sle4442CountsTheWrongPscs)
{
    HarvexLibrary& h = harvex();
    Sim("insert contact sle4442");
    uint8_t atr[64];
    int32_t length = 0;
    // This card's reset answer is four bytes long.
    ASSERT_EQ(h.kt_sle_reset_card(handle_, 0, atr, &length), 0);
    EXPECT_EQ(HexText(atr, static_cast<size_t>(length)), "a2131091");
    uint8_t memory[300] = {};
    ClearFrames();
    // Twenty bytes from address 32. The frame below ends in 20 (32) and 14 (20).
    ASSERT_EQ(h.kt_sle4442_read_card(handle_, 0, 32, memory, 20), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory), 20), "VELM SIM MEMORY CARD");
    // Asking for 300 bytes makes a frame that asks for 256, written as the length byte 00. The
    // buffer is 300 bytes, so nothing overruns.
    ASSERT_EQ(h.kt_sle4442_read_card(handle_, 0, 0, memory, 300), 0);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"ff300100022014", "ff300100020000"}))
        << "300 bytes ask for the most, 256";

    // Presenting the PSC: the reader's memory-card frame, sent raw.
    auto present = [&](const char* psc) {
        // Sends the PSC-presentation frame as raw bytes through the device-test export, which
        // takes no handle, and returns the answer's hex text with its status word.
        Bytes frame = HexBytes(std::string("ff30030003") + psc);
        uint8_t answer[KT_MAX_ANSWER];
        int32_t answerLength = 0;
        EXPECT_EQ(h.kt_DeviceTest_SendAndRecv(frame.data(), static_cast<int32_t>(frame.size()), answer, &answerLength),
                  0);
        return HexText(answer, static_cast<size_t>(answerLength));
    };
    // Reads four bytes of area 2 as hex. Its first byte follows the tries left; the other three
    // show the PSC only after a correct presentation.
    auto security = [&] {
        uint8_t area[8] = {};
        EXPECT_EQ(h.kt_sle4442_read_card(handle_, 2, 0, area, 4), 0);
        return HexText(area, 4);
    };
    // The protection area answers 4 bytes; no more than the 2 asked for are written.
    uint8_t protection[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(h.kt_sle4442_read_card(handle_, 1, 0, protection, 2), 0);
    EXPECT_EQ(HexText(protection, 4), "00ffeeee") << "bytes 0 to 7 protected, 8 to 15 not";
    EXPECT_EQ(present("123456"), "63c2");
    EXPECT_EQ(security(), "03000000") << "two tries left";
    // The right PSC, all FF on this card, answers 90 00 and restores the count of tries.
    EXPECT_EQ(present("ffffff"), "9000");
    EXPECT_EQ(security(), "07ffffff") << "all tries back, the PSC readable";
    // Three wrong PSCs in a row answer 63c2, then 63c1, then 6983 once no tries are left. After
    // that even the right PSC is refused.
    EXPECT_EQ(present("000000"), "63c2");
    EXPECT_EQ(present("000000"), "63c1");
    EXPECT_EQ(present("000000"), "6983");
    EXPECT_EQ(present("ffffff"), "6983") << "locked for good";
    EXPECT_EQ(security(), "00000000");
    EXPECT_EQ(SimReply("sle"), "tries 0");
}

TEST_F(ReaderTest, Sle4428ReadsAreBoundedBothWays)
{
    HarvexLibrary& h = harvex();
    Sim("insert contact sle4428");
    uint8_t atr[64];
    int32_t length = 0;
    ASSERT_EQ(h.kt_sle_reset_card(handle_, 0, atr, &length), 0);
    // Pre-filled with EE and larger than the card, so both the bytes written and the bytes left
    // alone can be checked.
    std::vector<uint8_t> memory(2000, 0xEE);
    ClearFrames();
    ASSERT_EQ(h.kt_sle4428_read_card(handle_, 0, 0, memory.data(), 2000), 0);
    ASSERT_EQ(h.kt_sle4428_read_card(handle_, 1, 0x123, memory.data() + 1500, 4), 0);
    // The first frame asks for 0400, that is 1024 bytes, not 2000. The second carries the address
    // 0123 and the length 0004.
    EXPECT_EQ(Frames(), (std::vector<std::string>{"ff3101000400000400", "ff3101010401230004"}));
    EXPECT_EQ(HexText(memory.data(), 4), "92231091");
    EXPECT_EQ(memory[1023], 0xFF);
    // Only the 1024 bytes the card gave were written, although 2000 were asked for.
    EXPECT_EQ(memory[1024], 0xEE) << "the card gave 1024 bytes";
    EXPECT_EQ(HexText(memory.data() + 1500, 4), "00000000") << "no protected byte there";
    // Four bytes were asked and four written; the byte after them stays EE.
    EXPECT_EQ(memory[1504], 0xEE);

    uint8_t small[4] = {};
    ASSERT_EQ(h.kt_sle4428_read_card(handle_, 1, 0, small, 4), 0);
    EXPECT_EQ(HexText(small, 4), "01010101");
    EXPECT_EQ(h.kt_sle4428_read_card(handle_, 0, 0, nullptr, 4), -8);
    // The 4442 read on a 4428 card still sends its frame. The reader answers 70 11 and the library
    // returns -4.
    EXPECT_EQ(h.kt_sle4442_read_card(handle_, 0, 0, small, 4), -4) << "not a 4442: the reader's status 70 11";
}

TEST_F(ReaderTest, TheSecurityChipGetsItsRequestInChunks)
{
    HarvexLibrary& h = harvex();
    ASSERT_EQ(h.kt_THM07AC_ESAM_Reset(handle_), 0);
    // Key index 00 07, the key 7 that the expected MAC is computed with below.
    KtEsamKeyIndexRequest request{};
    request.keyIndex[0] = 0x00;
    request.keyIndex[1] = 0x07;
    // The data runs 0 to 255 and repeats, since i is cut to its low byte.
    for (int i = 0; i < 1000; ++i)
        request.data[i] = static_cast<uint8_t>(i);
    request.dataLength = 1000;
    request.wordA = 0x11223344;
    request.wordB = 0x55667788;
    request.wordC = 0x99AABBCC;
    uint8_t mac[4] = {};
    // The MAC call returns 4, the number of MAC bytes written.
    ASSERT_EQ(h.kt_THM07AC_ESAM_MACWithKeyIndex(handle_, &request, mac), 4);
    std::string esam = SimReply("esam");
    Bytes data(request.data, request.data + 1000);
    // The message the chip got, reassembled from its chunks: the two key-index bytes, the 1000
    // data bytes, then wordC, wordA and wordB in that order, each least significant byte first.
    std::string message = "0007" + HexText(data) +
                          "ccbbaa99"
                          "44332211"
                          "88776655";
    EXPECT_EQ(esam, message + "\n51 52 53 54 55");
    // The sim's own transform, mode 2 with key 7 over the same data, gives the four bytes the MAC
    // must equal.
    Bytes expected = sim::hid::SecurityChip::Transform(2, sim::hid::SecurityChip::KeyOfIndex(7), data);
    EXPECT_EQ(HexText(mac, 4), HexText(expected));

    // Encrypting and decrypting give the data back.
    request.dataLength = 16;
    uint8_t cipher[16], plain[16];
    ASSERT_EQ(h.kt_THM07AC_ESAM_EncryptWithKeyIndex(handle_, &request, cipher), 16);
    // The cipher goes back in as data, with the key index and words unchanged, so decryption must
    // return the data bytes 0 to 15.
    std::memcpy(request.data, cipher, 16);
    ASSERT_EQ(h.kt_THM07AC_ESAM_DecryptWithKeyIndex(handle_, &request, plain), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(plain[i], i);

    // 236 bytes make a message of exactly 250: one chunk, and the chip is told one.
    request.dataLength = 236;
    uint8_t out[250];
    // 236 data bytes, 2 key-index bytes and 12 bytes of words make 250.
    ASSERT_EQ(h.kt_THM07AC_ESAM_EncryptWithKeyIndex(handle_, &request, out), 236);
    EXPECT_EQ(SimReply("esam").substr(SimReply("esam").rfind('\n') + 1), "51 52 53 54 55 11 11 11");

    request.dataLength = 251;
    // Cleared so the last check shows that none of the three refused calls sent a frame.
    ClearFrames();
    EXPECT_EQ(h.kt_THM07AC_ESAM_EncryptWithKeyIndex(handle_, &request, out), -8);
    request.dataLength = 1021;
    // The MAC took 1000 bytes above; 1021 is refused.
    EXPECT_EQ(h.kt_THM07AC_ESAM_MACWithKeyIndex(handle_, &request, mac), -8);
    request.dataLength = -1;
    EXPECT_EQ(h.kt_THM07AC_ESAM_MACWithKeyIndex(handle_, &request, mac), -8);
    EXPECT_TRUE(Frames().empty());
}

TEST_F(ReaderTest, TheSecurityChipWithAKeyOfTheCallers)
{
    HarvexLibrary& h = harvex();
    ASSERT_EQ(h.kt_THM07AC_ESAM_Reset(handle_), 0);
    uint8_t key[16];
    for (int i = 0; i < 16; ++i)
        key[i] = static_cast<uint8_t>(0xA0 + i);
    uint8_t data[230], cipher[230], plain[230];
    for (int i = 0; i < 230; ++i)
        data[i] = static_cast<uint8_t>(i * 3);
    ClearFrames();
    ASSERT_EQ(h.kt_THM07AC_ESAM_EncryptWithKeyData(handle_, key, data, 230, cipher), 230);
    std::vector<std::string> frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    // f6 is 246: the 16 key bytes and the 230 data bytes go in one frame.
    EXPECT_EQ(frames[0].substr(0, 10), "00500000f6") << "16 bytes of key and 230 of data";
    // The second frame asks for e6, that is 230 bytes, back.
    EXPECT_EQ(frames[1], "00510010e6");
    ASSERT_EQ(h.kt_THM07AC_ESAM_DecryptWithKeyData(handle_, key, cipher, 230, plain), 230);
    EXPECT_EQ(std::memcmp(plain, data, 230), 0);
    // One byte more than the 230 accepted above is refused.
    EXPECT_EQ(h.kt_THM07AC_ESAM_EncryptWithKeyData(handle_, key, data, 231, cipher), -8);
    EXPECT_EQ(h.kt_THM07AC_ESAM_EncryptWithKeyData(handle_, nullptr, data, 16, cipher), -8);
}

TEST_F(ReaderTest, DeviceTestsOnTheOpenReader)
{
    HarvexLibrary& h = harvex();
    // Cleared so the list below holds exactly what the following device-test calls send, in order.
    ClearFrames();
    EXPECT_EQ(h.kt_DeviceTest_SelectSlot(1, 0), 0);
    EXPECT_EQ(h.kt_DeviceTest_PowerOnOrOff(1), 0);
    uint8_t atr[64];
    int32_t length = 0;
    ASSERT_EQ(h.kt_DeviceTest_Reset(0, 1, atr, &length), 0);
    EXPECT_EQ(length, 13);
    EXPECT_EQ(h.kt_DeviceTest_PowerOnOrOff(0), 0);
    // HexBytes's temporary lives until the end of the full expression, so its data pointer stays
    // valid for the call.
    EXPECT_EQ(h.kt_DeviceTest_SetLedAndBuzzer(0x55, HexBytes("01020304").data(), 4), 0);
    std::vector<std::string> expected = {"ff0041000101", "ff0042000100", "ff0043000101",
                                         "ff00460100",   "ff0042000101", "ff0040550401020304"};
    // Five calls send six frames, and the list fixes their order.
    EXPECT_EQ(Frames(), expected);
    EXPECT_EQ(h.kt_DeviceTest_SetLedAndBuzzer(0x55, nullptr, 4), -8);
    EXPECT_EQ(h.kt_DeviceTest_SelectSlot(5, 0), -8);
    EXPECT_EQ(h.kt_DeviceTest_GetCurrSlot(0), 0);

    ASSERT_EQ(h.KT_DeviceTest_ResetSAM1(atr, &length), 0);
    // The SAM was reset and recorded: APDUs reach it.
    uint8_t response[KT_MAX_ANSWER];
    const uint8_t verify[] = {0x00, 0x20, 0x00, 0x00, 0x02, 0x12, 0x34};  // the PSAM's PIN, packed
    // VERIFY through the handle to slot 1 answers 90 00, so the APDU reached the SAM that was just
    // reset.
    ASSERT_EQ(h.ICC_Reader_Application(handle_, 1, 7, verify, response, &length), 0);
    EXPECT_EQ(HexText(response, static_cast<size_t>(length)), "9000");

    // The Mifare card in the field answers the RF activation.
    ASSERT_EQ(h.kt_DeviceTest_SelectSlot(0, 0x15), 0);
    ClearFrames();
    EXPECT_EQ(h.kt_DeviceTest_RF(0), 0);
    // The second frame is the same one the ID card test records as its success signal.
    EXPECT_EQ(Frames(), (std::vector<std::string>{"ff0043000101", "ff0040aa0401010101"}));
    uint8_t raw[KT_MAX_ANSWER];
    // The answer is the reader's text followed by the status word 90 00. The NUL is appended as
    // its own string, because it would end a literal.
    EXPECT_EQ(h.kt_DeviceTest_SendAndRecv(HexBytes("ff00480000").data(), 5, raw, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), static_cast<size_t>(length)),
              std::string("KT915P03-HID SIM V2.08") + "\x90" + std::string(1, '\0'));
    // A length of 3001 is refused with -8.
    EXPECT_EQ(h.kt_DeviceTest_SendAndRecv(raw, 3001, raw, &length), -8);
}

}  // namespace velm::harvex::test
