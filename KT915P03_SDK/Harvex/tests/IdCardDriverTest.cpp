// The resident ID card through the reader's SAM, as callers of the library
// see it, against the simulated reader: the fields in code page 936 (bytes
// written out here from another GBK table than ours), the fingerprints, the
// photo as a BMP read back by Pillow, the SAM, the SDT interface and the
// SAM's malformed frames.
#include "ReaderFixture.h"

#include <fstream>
#include <sys/stat.h>

namespace velm::harvex::test {

namespace {
// Gives the expected bytes as a std::string, so EXPECT_EQ compares contents rather than two
// pointers.
std::string Text(const char* bytes)
{
    return std::string(bytes);
}

// Hex of the text's bytes, so GBK bytes compare in a readable form.
std::string HexOf(const std::string& text)
{
    return HexText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A card description of a holder with a name of four characters, a sex
// code the card does not define, no fingerprints and no additional address.
const char kPlainCard[] =
    "[idcard]\n"
    "name = 欧阳三丰\n"
    "sex = 9\n"
    "nation = 03\n"
    "birth_date = 19700101\n"
    "address = 上海市黄浦区人民路一号\n"
    "id_number = 310101197001011234\n"
    "authority = 上海市公安局黄浦分局\n"
    "valid_from = 20100101\n"
    "valid_until = 长期\n"
    "photo_block = 00\n";

// Runs command through the shell and returns everything it wrote to standard output. A failed
// popen gives empty text.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[256];
    while (fgets(chunk, sizeof(chunk), pipe) != nullptr)
        output += chunk;
    pclose(pipe);
    return output;
}

// True, with size set, when path exists; otherwise false and size is left alone.
bool FileSize(const std::string& path, off_t* size)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    *size = info.st_size;
    return true;
}
}  // namespace

class IdCardTest : public ReaderTest {
protected:
    // Calls a query export with the fixture's handle into a zeroed 128-byte buffer, expects 0, and
    // returns the text up to its first NUL.
    std::string Query(int32_t (*query)(int32_t, char*))
    {
        char text[128] = {};
        EXPECT_EQ(query(handle_, text), 0);
        return text;
    }

    // The card is reset before it is read. The tests below show that mode 1 also reads the
    // fingerprints and mode 0 does not.
    void FindAndRead(int32_t mode)
    {
        ASSERT_EQ(harvex().kt_id_ResetID2Card(handle_), 0);
        ASSERT_EQ(harvex().kt_id_read_card(handle_, mode), 0);
    }

    void InsertPlainCard()
    {
        std::ofstream(root_ + "/plain.card") << kPlainCard;
        Sim("insert idcard " + root_ + "/plain.card");
    }
};

TEST_F(IdCardTest, ReadsTheFieldsInCodePage936)
{
    ClearFrames();
    FindAndRead(0);
    std::vector<std::string> expected = {
        "ff0041130100",       "ff0042000100", "ff0043000101", "ff00460000",  // find and select
        "ff10320000",                                                        // text and photo
        "ff0040aa0401010101",                                                // the success signal
    };
    EXPECT_EQ(Frames(), expected);
    HarvexLibrary& h = harvex();
    // Six bytes: three two-byte characters.
    EXPECT_EQ(HexOf(Query(h.kt_id_query_name)), "cdf586b488d2") << "王喆堃: 喆 and 堃 only in GBK";
    std::string address = Query(h.kt_id_query_address);
    // 35 two-byte characters give 70 bytes.
    EXPECT_EQ(address.size(), 70u) << "all 35 characters";
    EXPECT_EQ(HexOf(address),
              "b1b1bea9cad0baa3b5edc7f8d6d0b9d8b4e5c4cfb4f3bdd6bcd7cee5caaebec5bac5d4baab68d4b7d0a1c7f8caaeb6fe"
              "bac5c2a5c8fdb5a5d4aad2bbb6fec1e3d2bbbac5cad2");
    EXPECT_EQ(Query(h.kt_id_query_sex), "1");
    EXPECT_EQ(Query(h.kt_id_query_sexL), Text("\xC4\xD0"));
    EXPECT_EQ(Query(h.kt_id_query_folk), "01");
    EXPECT_EQ(Query(h.kt_id_query_folkL), Text("\xBA\xBA"));
    EXPECT_EQ(Query(h.kt_id_query_birth), "19880808");
    EXPECT_EQ(Query(h.kt_id_query_number), "11010819880808123X");
    EXPECT_EQ(Query(h.kt_id_query_organ), Text("\xb1\xb1\xbe\xa9\xca\xd0\xb9\xab\xb0\xb2\xbe\xd6\xba\xa3\xb5\xed"
                                               "\xb7\xd6\xbe\xd6"));
    EXPECT_EQ(Query(h.kt_id_query_termbegin), "20180808");
    EXPECT_EQ(Query(h.kt_id_query_termend), "20380808");
    EXPECT_EQ(Query(h.kt_id_query_newaddress),
              Text("\xb1\xb1\xbe\xa9\xca\xd0\xb3\xaf\xd1\xf4\xc7\xf8\xcd\xfb\xbe\xa9\xbd\xd6\xb5\xc0\xe9\x46\xea\xc9"
                   "\xd4\xb0\xc8\xfd\xba\xc5\xc2\xa5"))
        << "镕 of the additional address: GBK only";

    uint8_t coded[KT_ID_PHOTO_BYTES] = {};
    // Returns 1024, the coded photo's length, and the same bytes that the photo query gives in
    // mode 0 below.
    EXPECT_EQ(h.kt_id_query_IDBaseInfo_text(handle_, coded), 1024);
    uint8_t photo[KT_ID_PHOTO_BYTES] = {};
    int32_t length = 0;
    EXPECT_EQ(h.kt_id_query_photo_data(handle_, 0, photo, &length), 0);
    EXPECT_EQ(length, 1024);
    EXPECT_EQ(HexText(photo, 1024), HexText(coded, 1024));
    EXPECT_EQ(HexText(photo, 2), "5657") << "the coded photo's own mark";

    // The record stays the last card's after the card has gone.
    Sim("remove idcard");
    // After removal the queries still answer from the last card read.
    EXPECT_EQ(HexOf(Query(h.kt_id_query_name)), "cdf586b488d2");
    char text[8] = {};
    // Any handle other than the open one gives -8, which also becomes the last error; so does a
    // null output.
    EXPECT_EQ(h.kt_id_query_name(handle_ + 1, text), -8);
    EXPECT_EQ(h.ICC_Reader_GetLastError(), -8);
    EXPECT_EQ(h.kt_id_query_name(handle_, nullptr), -8);
}

TEST_F(IdCardTest, APlainCardsFieldsAndWhatItLacks)
{
    InsertPlainCard();
    FindAndRead(1);
    HarvexLibrary& h = harvex();
    // Four characters take 8 bytes with no padding.
    EXPECT_EQ(Query(h.kt_id_query_name), Text("\xc5\xb7\xd1\xf4\xc8\xfd\xb7\xe1")) << "four characters, no padding";
    char sex[8] = {};
    // A sex code with no text gives -22.
    EXPECT_EQ(h.kt_id_query_sexL(handle_, sex), -22) << "sex code 9";
    EXPECT_EQ(Query(h.kt_id_query_folkL), Text("\xBB\xD8")) << "03";
    EXPECT_EQ(Query(h.kt_id_query_newaddress), "") << "no additional address";
    uint8_t prints[KT_ID_FINGERPRINT_BYTES];
    std::fill(std::begin(prints), std::end(prints), 0xEE);
    int32_t length = -1;
    // Length 0. The first four bytes of the buffer are zeroed and the fifth stays EE.
    EXPECT_EQ(h.kt_id_GetFPMsg(handle_, prints, &length), 0);
    EXPECT_EQ(length, 0) << "read with fingerprints, but the card has none";
    EXPECT_EQ(HexText(prints, 5), "00000000ee");

    uint32_t rawLength = 99;
    uint8_t raw[KT_ID_NEW_ADDRESS_BYTES] = {};
    EXPECT_EQ(h.SDT_ReadNewAppMsg(1001, raw, &rawLength, 1), SDT_NO_CONTENT);
}

TEST_F(IdCardTest, ReadWithFingerprints)
{
    HarvexLibrary& h = harvex();
    FindAndRead(1);
    uint8_t prints[KT_ID_FINGERPRINT_BYTES] = {};
    int32_t length = 0;
    EXPECT_EQ(h.kt_id_GetFPMsg(handle_, prints, &length), 0);
    // Two 512-byte templates: the second starts at 512 with the same header byte 43.
    ASSERT_EQ(length, 1024);
    EXPECT_EQ(HexText(prints, 2), "4301") << "the first template's header";
    EXPECT_EQ(prints[512], 0x43) << "the second template";

    FindAndRead(0);
    EXPECT_EQ(h.kt_id_GetFPMsg(handle_, prints, &length), 0);
    // A later read in mode 0 reports no fingerprints.
    EXPECT_EQ(length, 0) << "a read without fingerprints forgets them";
}

TEST_F(IdCardTest, TheSamsStatusAndIdentifier)
{
    HarvexLibrary& h = harvex();
    ClearFrames();
    EXPECT_EQ(h.kt_id_GetSAMStatus(handle_), 0);
    EXPECT_EQ(Frames(), (std::vector<std::string>{"ff0041130100", "ff10350000"}));
    uint8_t id[KT_ID_SAM_ID_BYTES] = {};
    int32_t length = 0;
    EXPECT_EQ(h.kt_id_GetSAMno(handle_, &length, id), 0);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(HexText(id, 16), "01000200030000000400000005000000");
    char text[64] = {};
    EXPECT_EQ(h.SDT_GetSAMIDToStr(1001, text, 1), SDT_OK);
    // The 16 bytes read as little-endian fields of 2, 2, 4, 4 and 4 bytes: 1, 2, 3, 4, 5. The
    // first two print with two digits, the third right-aligned in eight places, the last two as
    // ten zero-padded digits.
    EXPECT_STREQ(text, "01.02-       3-0000000004-0000000005");
    EXPECT_EQ(h.SDT_GetSAMID(1001, id, 1), SDT_OK);
    EXPECT_EQ(h.SDT_GetSAMID(1001, nullptr, 1), SDT_NULL_OUTPUT);
    EXPECT_EQ(h.SDT_GetSAMStatus(1001, 1), SDT_OK);

    Sim("sam id 0100020003000000040000000500");  // two bytes short
    // With a 14-byte identifier the call still returns 0, but it reports length 1 and leaves -5 as
    // the last error.
    EXPECT_EQ(h.kt_id_GetSAMno(handle_, &length, id), 0);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(h.ICC_Reader_GetLastError(), -5);

    Sim("sam fault");
    // A SAM fault gives -49, and the SDT calls give SDT_SAM_NOT_READY.
    EXPECT_EQ(h.kt_id_GetSAMStatus(handle_), -49);
    EXPECT_EQ(h.SDT_GetSAMStatus(1001, 1), SDT_SAM_NOT_READY);
    EXPECT_EQ(h.SDT_ResetSAM(1001, 1), SDT_SAM_NOT_READY);
}

TEST_F(IdCardTest, MalformedSamFramesAreRefused)
{
    HarvexLibrary& h = harvex();
    FindAndRead(0);
    for (const char* fault : {"nodata", "lengths", "preamble", "framelength"}) {
        Sim(std::string("sam answers ") + fault);
        EXPECT_EQ(h.kt_id_read_card(handle_, 0), -48) << fault;
        EXPECT_EQ(h.kt_id_read_card(handle_, 1), -48) << fault;
        EXPECT_EQ(h.ICC_Reader_GetLastError(), -48) << fault;
        uint32_t textLength = 0, photoLength = 0;
        uint8_t text[KT_ID_TEXT_BYTES], photo[KT_ID_PHOTO_BYTES];
        // The SDT read of the same frames fails too.
        EXPECT_EQ(h.SDT_ReadBaseMsg(1001, text, &textLength, photo, &photoLength, 1), SDT_FAILED) << fault;
    }
    // What was read before stays.
    EXPECT_EQ(Query(h.kt_id_query_number), "11010819880808123X");
}

TEST_F(IdCardTest, AFrameEndingLikeAReaderStatusIsStillTheSamsFrame)
{
    // The SAM's frame ends in its last data byte and its check byte, not in
    // a status word: a photo ending in 70 whose frame's check byte is 13
    // must not read as the reader's status 70 13.
    HarvexLibrary& h = harvex();
    // A 1024-byte photo that is all zero except its last byte, 70.
    Bytes photo(1024, 0);
    photo[1023] = 0x70;
    auto insert = [&] {
        std::ofstream(root_ + "/crafted.card") << kPlainCard << "photo_block = " << HexText(photo) << "\n";
        Sim("insert idcard " + root_ + "/crafted.card");
    };
    // The first insertion only serves to learn the 256 text bytes that the check covers.
    insert();
    uint8_t text[KT_ID_TEXT_BYTES] = {}, coded[KT_ID_PHOTO_BYTES] = {};
    uint32_t textLength = 0, photoLength = 0;
    uint8_t manager[8] = {};
    ASSERT_EQ(h.SDT_StartFindIDCard(1001, manager, 1), SDT_CARD_FOUND);
    ASSERT_EQ(h.SDT_ReadBaseMsg(1001, text, &textLength, coded, &photoLength, 1), SDT_OK);
    // The check byte: the length 0508, the status 000090, the header 01000400, text and photo.
    uint8_t check = 0x05 ^ 0x08 ^ 0x90 ^ 0x01 ^ 0x04;
    for (uint8_t byte : text)
        check ^= byte;
    for (uint8_t byte : photo)
        check ^= byte;
    // photo[1022] was 0, so setting it to check ^ 0x13 makes the frame's check byte check ^ (check
    // ^ 0x13) = 13. The frame now ends in 70 13.
    photo[1022] = static_cast<uint8_t>(check ^ 0x13);
    insert();
    FindAndRead(0);
    int32_t length = 0;
    ASSERT_EQ(h.kt_id_query_photo_data(handle_, 0, coded, &length), 0);
    // The photo's last two bytes come back as placed, so 70 13 was read as data and check byte.
    EXPECT_EQ(HexText(coded + 1022, 2), HexText(Bytes{static_cast<uint8_t>(check ^ 0x13), 0x70}));
}

TEST_F(IdCardTest, TheSdtInterface)
{
    HarvexLibrary& h = harvex();
    // The fixture's handle is closed before SDT_OpenPort opens port 1001.
    ASSERT_EQ(h.ICC_Reader_Close(handle_), 0);
    EXPECT_EQ(h.SDT_OpenPort(1001), SDT_OK);
    uint8_t manager[8] = {};
    EXPECT_EQ(h.SDT_StartFindIDCard(1001, manager, 1), SDT_CARD_FOUND);
    uint8_t text[KT_ID_TEXT_BYTES] = {}, photo[KT_ID_PHOTO_BYTES] = {}, prints[KT_ID_FINGERPRINT_BYTES] = {};
    uint32_t textLength = 0, photoLength = 0, printLength = 0;
    EXPECT_EQ(h.SDT_ReadBaseMsg(1001, text, &textLength, photo, &photoLength, 1), SDT_OK);
    EXPECT_EQ(textLength, 256u);
    EXPECT_EQ(photoLength, 1024u);
    // The name as the card stores it, unlike the GBK bytes cdf586… that the query gives.
    EXPECT_EQ(HexText(text, 6), "8b7386550358") << "王喆堃 as the card holds it";
    EXPECT_EQ(h.SDT_ReadBaseFPMsg(1001, text, &textLength, photo, &photoLength, prints, &printLength, 1), SDT_OK);
    EXPECT_EQ(printLength, 1024u);
    uint8_t raw[KT_ID_NEW_ADDRESS_BYTES] = {};
    uint32_t rawLength = 0;
    EXPECT_EQ(h.SDT_ReadNewAppMsg(1001, raw, &rawLength, 1), SDT_OK);
    EXPECT_EQ(rawLength, 70u);
    EXPECT_EQ(HexText(raw, 2), "1753") << "北";
    uint32_t baud = 7;
    EXPECT_EQ(h.SDT_GetCOMBaud(1001, &baud), SDT_OK);
    // The call returns SDT_OK and baud reads 7 afterwards.
    EXPECT_EQ(baud, 7u);

    Sim("remove idcard");
    EXPECT_EQ(h.SDT_StartFindIDCard(1001, manager, 1), SDT_FIND_FAILED);
    EXPECT_EQ(h.SDT_ClosePort(1001), SDT_OK);
    // Unplugged, the port does not open. The reader is plugged back at the end.
    Sim("unplug");
    EXPECT_EQ(h.SDT_OpenPort(1001), SDT_FAILED);
    Sim("plug");
}

TEST_F(IdCardTest, ThePhotoAsABitmapReadByPillow)
{
    FindAndRead(0);
    std::vector<uint8_t> bmp(KT_ID_BITMAP_ROOM, 0);
    int32_t length = 0;
    ASSERT_EQ(harvex().kt_id_query_photo_data(handle_, 1, bmp.data(), &length), 0);
    // 38862 is 54 header bytes plus 126 rows of 308 bytes: 102 pixels × 3 bytes = 306, padded to a
    // multiple of 4.
    ASSERT_EQ(length, 38862);
    const std::string path = root_ + "/photo.bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), length);
    // Soft bands: blue 60 + x, green 40 + y, red 200, through a lossy code.
    std::string script = "from PIL import Image; i = Image.open('" + path +
                         "'); r, g, b = i.getpixel((51, 70)); "
                         "print(i.format, i.size[0], i.size[1], i.mode, abs(r - 200) < 16, abs(g - 110) < 16, "
                         "abs(b - 111) < 16)";
    EXPECT_EQ(RunCommand(std::string(VELM_PYTHON) + " -c \"" + script + "\""), "BMP 102 126 RGB True True True\n");
    off_t size = 0;
    // The coded photo is kept in the private folder and the bitmap is not.
    EXPECT_TRUE(FileSize(root_ + "/velm/id2.wlt", &size)) << "the coded photo stays, in the private folder";
    EXPECT_EQ(size, 1024);
    EXPECT_FALSE(FileSize(root_ + "/velm/id2.bmp", &size)) << "the bitmap does not";
}

TEST_F(IdCardTest, ThePhotoAsFiles)
{
    FindAndRead(0);
    HarvexLibrary& h = harvex();
    const std::string base = root_ + "/photos/new/holder";
    // Type 1 writes base-id2.wlt and base-id2.bmp.
    ASSERT_EQ(h.kt_id_query_photo_file(0, 1, base.c_str()), 0);
    off_t size = 0;
    EXPECT_TRUE(FileSize(base + "-id2.wlt", &size));
    EXPECT_EQ(size, 1024);
    EXPECT_TRUE(FileSize(base + "-id2.bmp", &size));
    EXPECT_EQ(size, 38862);
    EXPECT_EQ(h.kt_id_query_photo_file(0, 0, (root_ + "/other").c_str()), 0);
    EXPECT_FALSE(FileSize(root_ + "/other-id2.bmp", &size)) << "type 0: the coded photo only";
    // A relative path, a path ending in a slash, type 2 and a null path each give -8.
    EXPECT_EQ(h.kt_id_query_photo_file(0, 1, "photos/holder"), -8) << "a relative path";
    EXPECT_EQ(h.kt_id_query_photo_file(0, 1, (root_ + "/").c_str()), -8);
    EXPECT_EQ(h.kt_id_query_photo_file(0, 2, base.c_str()), -8);
    EXPECT_EQ(h.kt_id_query_photo_file(0, 1, nullptr), -8);

    // A photo the decoder does not take: its result less 40, and no coded file left.
    InsertPlainCard();
    FindAndRead(0);
    // The plain card's photo block is 00, which the decoder refuses. -42 is its result -2 less 40,
    // and no coded file is left behind.
    EXPECT_EQ(h.kt_id_query_photo_file(0, 1, (root_ + "/plain").c_str()), -42);
    EXPECT_FALSE(FileSize(root_ + "/plain-id2.wlt", &size));
    uint8_t bmp[16];
    int32_t length = 0;
    // The bitmap read of the same photo into 16 bytes fails too, with -41.
    EXPECT_EQ(h.kt_id_query_photo_data(handle_, 1, bmp, &length), -41);
}

}  // namespace velm::harvex::test
