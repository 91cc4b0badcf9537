// The resident ID card read through the loaded driver: fields, photo,
// files and the log, and the answers that must fail.
#include "DriverFixture.h"
#include "PhotoCodec.h"
#include "platform/RuntimeDir.h"

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace velm::tandrix::test {
namespace {

using IdCardDriver = DriverTest;

// Runs a shell command and collects its standard output. If popen fails the pipe is null, the loop
// never runs and the result is empty.
std::string RunCommand(const std::string& command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char chunk[256];
    while (pipe && fgets(chunk, sizeof(chunk), pipe.get()) != nullptr)
        output += chunk;
    return output;
}

TEST_F(IdCardDriver, ReadFillsEveryGetter)
{
    // Flag 0 reads the text fields only.
    ASSERT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_OK);
    struct Field {
        int32_t (*getter)(char16_t*, int32_t*);
        std::u16string text;
    } fields[] = {
        {driver().GetPeopleNameU, u"张伟"},
        {driver().GetPeopleSexU, u"男"},
        {driver().GetPeopleNationU, u"汉"},
        {driver().GetPeopleBirthdayU, u"19900101"},
        {driver().GetPeopleAddressU, u"上海市浦东新区世纪大道100号"},
        {driver().GetPeopleIDCodeU, u"31011519900101123X"},
        {driver().GetDepartmentU, u"上海市公安局浦东分局"},
        {driver().GetStartDateU, u"20200101"},
        {driver().GetEndDateU, u"20400101"},
    };
    for (const Field& field : fields)
        EXPECT_EQ(GetU(field.getter), field.text);
    int32_t length = 0;
    EXPECT_EQ(Get8(driver().GetPeopleName, &length), "张伟");
    EXPECT_EQ(length, 7);  // two three-byte characters and the zero
    EXPECT_EQ(Get8(driver().GetEndDate), "20400101");

    // The int getters take a size in bytes. A size of 4 fits an int32_t, while 2 is refused with
    // TANDRIX_NO_DATA. Nation code 1 is 汉.
    int32_t code = 0, size = 4;
    EXPECT_EQ(driver().GetNationCode(&code, &size), TANDRIX_OK);
    EXPECT_EQ(code, 1);
    size = 2;
    EXPECT_EQ(driver().GetSexCode(&code, &size), TANDRIX_NO_DATA);
}

TEST_F(IdCardDriver, PhotoComesAsBmpJpegAndBase64)
{
    ASSERT_EQ(driver().MultiReader_ReadIdCard(4), TANDRIX_OK);
    std::vector<uint8_t> bmp(40000);
    // This room is one byte short of the photo, so the getter refuses and reports 38862, which the
    // retry then uses. That matches a 102 by 126 BMP at three bytes a pixel: 54 header bytes plus
    // 126 rows of 306 bytes, each padded to 308.
    int32_t length = 38861;
    EXPECT_EQ(driver().GetBMPData(bmp.data(), &length), TANDRIX_NO_DATA);
    EXPECT_EQ(length, 38862);
    ASSERT_EQ(driver().GetBMPData(bmp.data(), &length), TANDRIX_OK);
    // Trimmed to the reported length, the bytes must equal the zp.bmp the read wrote.
    bmp.resize(static_cast<size_t>(length));
    EXPECT_EQ(std::string(bmp.begin(), bmp.end()), ReadFile(CardFile("zp.bmp")));

    std::vector<uint8_t> jpeg(40000);
    length = static_cast<int32_t>(jpeg.size());
    ASSERT_EQ(driver().GetJpgData(jpeg.data(), &length), TANDRIX_OK);
    jpeg.resize(static_cast<size_t>(length));
    EXPECT_EQ(std::string(jpeg.begin(), jpeg.end()), ReadFile(CardFile("xp.jpg")));
    // Every photo file must be private, the coded xp.wlt included.
    for (const char* file : {"xp.wlt", "xp.bmp", "xp.jpg", "zp.bmp"})
        EXPECT_TRUE(platform::IsPrivateFile(CardFile(file))) << file;

    // Pillow reads what the driver made; the Base64 text is the same JPEG.
    std::string jpegBase64 = Get8(driver().Getbase64JpgData);
    // The Python script decodes the Base64 strictly from standard input and opens it and zp.bmp
    // with Pillow. It prints both formats and sizes, and whether the decoded bytes equal xp.jpg.
    std::string script =
        "import base64, io; from PIL import Image; "
        "j = base64.b64decode(open(0).read(), validate=True); "
        "i = Image.open(io.BytesIO(j)); b = Image.open('" +
        CardFile("zp.bmp") +
        "'); "
        "print(i.format, i.size, b.format, b.size, j == open('" +
        CardFile("xp.jpg") + "', 'rb').read())";
    // The Base64 text goes through a file in the scratch folder and reaches the script on standard
    // input.
    std::string pipeIn = folder_ + "/jpeg.b64";
    FILE* file = fopen(pipeIn.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(jpegBase64.c_str(), file);
    fclose(file);
    EXPECT_EQ(RunCommand(std::string(VELM_PYTHON) + " -c \"" + script + "\" < " + pipeIn),
              "JPEG (102, 126) BMP (102, 126) True\n");
    // 38862 bytes make 12954 groups of three, hence 51816 Base64 characters. GetU's text stops
    // before the zero.
    EXPECT_EQ(GetU(driver().Getbase64BMPDataU).size(), (38862 + 2) / 3 * 4);

    // The room is checked before anything is copied.
    std::vector<char16_t> small(16, u'#');
    // 32 bytes are the 16 units of small. The needed size comes back as the Base64 characters plus
    // the zero, two bytes each.
    length = 32;
    EXPECT_EQ(driver().Getbase64JpgDataU(small.data(), &length), TANDRIX_NO_DATA);
    EXPECT_EQ(length, static_cast<int32_t>((jpegBase64.size() + 1) * 2));
    EXPECT_EQ(small[0], u'#');
}

// Holds the raw card strings for the deck and what the getters should make of them. nameLength is
// in bytes: 张三 plus the zero is three units, so 6 bytes.
struct TextCase {
    const char* name;
    const char* sex;
    const char* nation;
    std::u16string expectedName, expectedSex, expectedNation;
    int32_t sexFlag, nationCode, nameLength;
};

// Lets gtest print a case readably; the expected name's length stands in for the name.
void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << std::u16string(c.expectedName).size() << "-character name, sex " << c.sex << ", nation " << c.nation;
}

class CardTextDriver : public DriverTest, public ::testing::WithParamInterface<TextCase> {
protected:
    // This runs before SetUp starts the reader, so the simulated card carries this case's text.
    void ChangeDeck(sim::CardDeck& deck) override
    {
        sim::IdCardContent& card = *deck.idCard;
        card.name = GetParam().name;
        card.sex = GetParam().sex;
        card.nation = GetParam().nation;
    }
};

TEST_P(CardTextDriver, DecodesTheTextBlock)
{
    const TextCase& c = GetParam();
    ASSERT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_OK);
    int32_t nameLength = 0;
    EXPECT_EQ(GetU(driver().GetPeopleNameU, &nameLength), c.expectedName);
    EXPECT_EQ(nameLength, c.nameLength);
    EXPECT_EQ(GetU(driver().GetPeopleSexU), c.expectedSex);
    EXPECT_EQ(GetU(driver().GetPeopleNationU), c.expectedNation);
    // The -5 shows whether GetSexCode wrote anything. The same size of 4 serves both calls.
    int32_t value = -5, size = 4;
    ASSERT_EQ(driver().GetSexCode(&value, &size), TANDRIX_OK);
    // Sex "1" and "9" both give flag 1, even though "9" reads 不详, and "2" gives 0.
    EXPECT_EQ(value, c.sexFlag);
    ASSERT_EQ(driver().GetNationCode(&value, &size), TANDRIX_OK);
    EXPECT_EQ(value, c.nationCode);
}

// Two-character names are padded with 13 spaces on the card.
INSTANTIATE_TEST_SUITE_P(Cards, CardTextDriver,
                         ::testing::Values(TextCase{"张三", "1", "01", u"张三", u"男", u"汉", 1, 1, 6},
                                           TextCase{"张三", "1", "57", u"张三", u"男", u"其他", 1, 57, 6},
                                           TextCase{"张三", "2", "98", u"张三", u"女", u"外国血统中国籍人士", 0, 98, 6},
                                           TextCase{"张三", "9", "01", u"张三", u"不详", u"汉", 1, 1, 6},
                                           TextCase{"张三丰", "1", "01", u"张三丰", u"男", u"汉", 1, 1, 8}));

TEST_F(IdCardDriver, FlagsNineWriteTheTextAndFingerprintFiles)
{
    // With flags 9, wz.txt holds the fields on CRLF lines with the two dates joined by '-', and
    // fp.dat holds 1024 zero bytes. No zp.bmp appears, and the folder itself must have mode 0700.
    ASSERT_EQ(driver().MultiReader_ReadIdCard(9), TANDRIX_OK);
    EXPECT_EQ(ReadFile(CardFile("wz.txt")),
              "张伟\r\n男\r\n汉\r\n19900101\r\n上海市浦东新区世纪大道100号\r\n31011519900101123X\r\n"
              "上海市公安局浦东分局\r\n20200101-20400101\r\n");
    EXPECT_EQ(ReadFile(CardFile("fp.dat")), std::string(1024, '\0'));
    struct stat info {};
    EXPECT_NE(stat(CardFile("zp.bmp").c_str(), &info), 0);
    for (const char* file : {"wz.txt", "fp.dat", "sdtapi.log"})
        EXPECT_TRUE(platform::IsPrivateFile(CardFile(file))) << file;
    ASSERT_EQ(stat((folder_ + "/velm/duzovoziriv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(IdCardDriver, LogTellsTheReadInOrder)
{
    ASSERT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_OK);
    std::string bytes = ReadFile(CardFile("sdtapi.log"));
    ASSERT_GT(bytes.size(), 2u);
    // The log must start with the UTF-16LE byte-order mark FF FE.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    std::u16string text = LogText(bytes);
    size_t at = 0;
    // Each entry is searched for from the end of the one before, so order counts. The answer entry
    // is only its first 21 characters: the header, the status and reserved digits, the text length
    // 0100 and the start of the photo length.
    for (std::u16string entry :
         {std::u16string(u"  准备发送读卡指令，需要发送的指令在下一行\r\n"), std::u16string(u"  D&C00040101\r\n"),
          std::u16string(u"  读卡指令发送成功\r\n"), std::u16string(u"  读卡指令有返回数据，数据在下一行\r\n"),
          std::u16string(u"  D&C0A1400000000010004"), std::u16string(u"  读完数据\r\n\r\n")}) {
        size_t found = text.find(entry, at);
        ASSERT_NE(found, std::u16string::npos) << "entry missing or out of order";
        at = found + entry.size();
    }
}

TEST_F(IdCardDriver, FailureAnswerAndWrongLengthFieldsLeaveNothingToGet)
{
    ASSERT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_OK);
    // With the card gone the reader sends its failure answer. The read fails, and the data of the
    // earlier successful read is gone too.
    reader_->Remove(sim::CardKind::kIdCard);
    EXPECT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_ID_CARD_FAILED);
    char16_t buffer[64];
    int32_t length = sizeof(buffer);
    EXPECT_EQ(driver().GetPeopleNameU(buffer, &length), TANDRIX_NO_DATA);
    EXPECT_NE(LogText(ReadFile(CardFile("sdtapi.log"))).find(u"读卡失败，读卡指令有返回数据，数据在下一行\r\n"),
              std::u16string::npos);

    reader_->Insert(sim::CardKind::kIdCard);
    // Length fields that do not match the frame fail the transfer and leave nothing to get.
    reader_->SetFault(sim::Fault::kIdLengthFields, 1);
    EXPECT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_TRANSFER_FAILED);
    EXPECT_EQ(driver().GetPeopleNameU(buffer, &length), TANDRIX_NO_DATA);

    // Shortened so that the garbage read fails quickly.
    ASSERT_EQ(driver().MultiReader_SetTimeout(kShortTimeoutMs), TANDRIX_OK);
    reader_->SetFault(sim::Fault::kGarbage, 1);
    EXPECT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_TRANSFER_FAILED);
    // An answer that arrives split, with a 100 ms pause, still makes a full read.
    reader_->SetFault(sim::Fault::kSplit, 1, 100);
    EXPECT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_OK);
    EXPECT_EQ(GetU(driver().GetPeopleNameU), u"张伟");

    // Closing the port clears the data as well, and later reads report TANDRIX_PORT_NOT_OPEN.
    driver().MultiReader_ClosePort();
    EXPECT_EQ(driver().GetPeopleNameU(buffer, &length), TANDRIX_NO_DATA);
    EXPECT_EQ(driver().MultiReader_ReadIdCard(0), TANDRIX_PORT_NOT_OPEN);
}

// A photo block in a form the decoder does not take, as on every card from
// the street while only our stand-in decoder is installed.
class ForeignPhotoDriver : public DriverTest {
protected:
    void ChangeDeck(sim::CardDeck& deck) override
    {
        // Fills the photo with the bytes 0, 1, 2 and so on, wrapping at 256. Byte 255 of xp.wlt
        // below checks that they were kept.
        for (size_t i = 0; i < deck.idCard->photo.size(); ++i)
            deck.idCard->photo[i] = static_cast<uint8_t>(i);
    }
};

TEST_F(ForeignPhotoDriver, ReadGivesTheFieldsAndNoPhoto)
{
    // Flags 2 | 4 ask for photo output, yet the text fields still come.
    ASSERT_EQ(driver().MultiReader_ReadIdCard(2 | 4), TANDRIX_OK);
    EXPECT_EQ(GetU(driver().GetPeopleNameU), u"张伟");
    EXPECT_EQ(GetU(driver().GetEndDateU), u"20400101");
    uint8_t bytes[64];
    int32_t length = sizeof(bytes);
    EXPECT_EQ(driver().GetJpgData(bytes, &length), TANDRIX_NO_DATA);
    EXPECT_EQ(driver().GetBMPData(bytes, &length), TANDRIX_NO_DATA);
    struct Case {
        int32_t (*getter)(char*, int32_t*);
        const char* what;
    } texts[] = {{driver().Getbase64JpgData, "JPEG"}, {driver().Getbase64BMPData, "BMP"}};
    for (const Case& c : texts) {
        // With no photo the Base64 getters give an empty text of length 1, the zero alone.
        length = 0;
        EXPECT_EQ(Get8(c.getter, &length), "") << c.what;
        EXPECT_EQ(length, 1) << c.what;
    }
    EXPECT_EQ(GetU(driver().Getbase64JpgDataU), u"");
    // The coded photo is kept as it came; no picture is made of it.
    std::string coded = ReadFile(CardFile("xp.wlt"));
    ASSERT_EQ(coded.size(), 1024u);
    EXPECT_EQ(static_cast<uint8_t>(coded[255]), 255);
    struct stat info {};
    // None of the picture files is made.
    for (const char* file : {"xp.bmp", "xp.jpg", "zp.bmp"})
        EXPECT_NE(stat(CardFile(file).c_str(), &info), 0) << file;
}

TEST_F(IdCardDriver, MissingPhotoDecoderLeavesTheReadSuccessful)
{
    // A driver folder without the decoder.
    std::string copy = folder_ + "/libTandrix.so";
    // Copying the built library into the scratch folder leaves it with no decoder beside it.
    ASSERT_EQ(system(("cp '" + DriverLibrary::BuiltPath() + "' '" + copy + "'").c_str()), 0);
    // The shared driver lets go of the port before the copy opens it.
    driver().MultiReader_ClosePort();
    DriverLibrary alone;
    std::string error;
    ASSERT_TRUE(alone.Load(copy, &error)) << error;
    ASSERT_GE(alone.MultiReader_OpenPort(kPort, 115200), 0);
    // The read succeeds although no photo can be decoded, and the log names the missing
    // CVR_GetBmp.
    EXPECT_EQ(alone.MultiReader_ReadIdCard(0), TANDRIX_OK);
    EXPECT_EQ(GetU(alone.GetPeopleNameU), u"张伟");
    uint8_t jpeg[64];
    int32_t length = sizeof(jpeg);
    EXPECT_EQ(alone.GetJpgData(jpeg, &length), TANDRIX_NO_DATA);
    EXPECT_EQ(GetU(alone.Getbase64JpgDataU), u"");
    EXPECT_NE(LogText(ReadFile(CardFile("sdtapi.log"))).find(u"  Could not get CVR_GetBmp address!"),
              std::u16string::npos);
    alone.MultiReader_ClosePort();
}

}  // namespace
}  // namespace velm::tandrix::test
