// LibKAD's inner pieces: the card geometry, the nation codes, and the
// reader frame with drivers that are missing or lack a function, plus the
// serial port the Tandrix back-end remembers between reads.
#include "KadTestSupport.h"

#include "CardDeck.h"
#include "ReaderSimulator.h"
#include "compose/CardLayout.h"
#include "compose/CardTemplates.h"
#include "readers/Backends.h"
#include "readers/DriverBitmap.h"
#include "readers/NationCodes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velm::kad::test {
namespace {

// LayOutPage fills in the page size and the front and back card rectangles for layouts 0 to 2.
// Worked example for layout 2 in landscape: the front sits at x=1, the back at 1+674+2=677, and
// 677+674+2 gives the page width 1353. In portrait the back starts at y=1+425+2=428, and 428+425+2
// gives the height 855.
TEST(CardLayout, PagesOfEveryLayout)
{
    // Each row gives layout, orientation, the expected page size, then the front and back
    // rectangles as {x, y, width, height}.
    const struct {
        int32_t layout, orientation, width, height;
        SidePlace front, back;
    } pages[] = {
        {0, 0, 1968, 1386, {155, 480, 674, 425}, {1139, 480, 674, 425}},
        {0, 1, 1386, 1968, {356, 279, 674, 425}, {356, 1263, 674, 425}},
        {1, 0, 2340, 1654, {248, 614, 674, 425}, {1418, 614, 674, 425}},
        {1, 1, 1654, 2340, {490, 372, 674, 425}, {490, 1542, 674, 425}},
        {2, 0, 1353, 425, {1, 0, 674, 425}, {677, 0, 674, 425}},
        {2, 1, 674, 855, {0, 1, 674, 425}, {0, 428, 674, 425}},
        {2, -5, 1353, 425, {1, 0, 674, 425}, {677, 0, 674, 425}},  // any other value is landscape
    };
    for (const auto& p : pages) {
        PageLayout page;
        // ASSERT stops at the first layout LayOutPage refuses, because the page would not be
        // filled in to compare.
        ASSERT_TRUE(LayOutPage(p.layout, p.orientation, &page));
        EXPECT_EQ(page.width, p.width);
        EXPECT_EQ(page.height, p.height);
        // Pointers let the index loop pair sides[0] with the front and sides[1] with the back.
        const SidePlace* expected[2] = {&p.front, &p.back};
        for (int i = 0; i < 2; ++i) {
            // The layout/orientation/side label shows which row failed.
            EXPECT_EQ(page.sides[i].x, expected[i]->x) << p.layout << "/" << p.orientation << " side " << i;
            EXPECT_EQ(page.sides[i].y, expected[i]->y) << p.layout << "/" << p.orientation << " side " << i;
            EXPECT_EQ(page.sides[i].width, expected[i]->width);
            EXPECT_EQ(page.sides[i].height, expected[i]->height);
        }
    }
    PageLayout page;
    // Layouts outside 0..2 are refused whatever the orientation, both above the range (3) and
    // below it (-1).
    EXPECT_FALSE(LayOutPage(3, 0, &page));
    EXPECT_FALSE(LayOutPage(-1, 1, &page));
}

// Value-initialised, so every field other than the three copied ones is all zero units.
// UTK_WCSCOPY is bounded by KAD_FIELD_UNITS.
kad_id_card Card(const std::u16string& name, const std::u16string& birth)
{
    kad_id_card card{};
    UTK_WCSCOPY(card.name, KAD_FIELD_UNITS, name.c_str());
    UTK_WCSCOPY(card.birth_date, KAD_FIELD_UNITS, birth.c_str());
    UTK_WCSCOPY(card.id_number, KAD_FIELD_UNITS, u"31011519900101123X");
    return card;
}

// FrontItems always yields 8 items. Items 3, 4 and 5 are the year, month and day, and the month
// and day positions depend on their digit count. Worked example: a one-digit month sits at 223 and
// a two-digit one 8 units further left at 215. A one-digit day sits at 287 and a two-digit one at
// 276.
TEST(CardLayout, FrontItemsFollowTheDate)
{
    // Each row pairs a birth date with the month and day texts expected from it and their left
    // edges.
    const struct {
        const char16_t* birth;
        const char16_t* month;
        int32_t monthX;
        const char16_t* day;
        int32_t dayX;
    } dates[] = {
        {u"19900105", u"1", 223, u"5", 287},
        {u"19901231", u"12", 215, u"31", 276},
        {u"19901001", u"10", 215, u"1", 287},
    };
    for (const auto& date : dates) {
        const std::vector<gfx_text_item> items = FrontItems(Card(u"张伟", date.birth));
        // ASSERT guards the indexing of items[3] to items[5] below.
        ASSERT_EQ(items.size(), 8u);
        EXPECT_EQ(std::u16string(items[3].text), u"1990");
        EXPECT_EQ(std::u16string(items[4].text), date.month);
        EXPECT_EQ(items[4].left, date.monthX);
        EXPECT_EQ(std::u16string(items[5].text), date.day);
        EXPECT_EQ(items[5].left, date.dayX);
    }
    const std::vector<gfx_text_item> items = FrontItems(Card(u"张伟", u"19900101"));
    // The two-character name comes out spaced, as SpacedName gives it.
    EXPECT_EQ(std::u16string(items[0].text), u"张   伟");
    EXPECT_EQ(items[0].font.lfHeight, 33);
    EXPECT_EQ(items[0].font.lfCharSet, 134);
    // The last item uses its own face and weight and a fixed position, unlike the name item.
    EXPECT_EQ(std::u16string(items[7].font.lfFaceName), u"OCR-B 10 BT");
    EXPECT_EQ(items[7].font.lfWeight, 700);
    EXPECT_EQ(items[7].left, 228);
    EXPECT_EQ(items[7].top, 352);
    EXPECT_EQ(items[6].right, 405);
    EXPECT_EQ(items[6].bottom, 400);
    // The year item uses charset 0, while the name item above uses 134.
    EXPECT_EQ(items[3].font.lfCharSet, 0);
    EXPECT_EQ(items[0].alpha, 255);
}

// SpacedName counts characters, not UTF-16 units. Names of one or two characters get three spaces
// after the first character, longer names and the empty name come back unchanged, and a surrogate
// pair counts as one character.
TEST(CardLayout, NamesAndValidity)
{
    EXPECT_EQ(SpacedName(u"王"), u"王   ");
    EXPECT_EQ(SpacedName(u"张伟"), u"张   伟");
    EXPECT_EQ(SpacedName(u"欧阳娜娜"), u"欧阳娜娜");
    EXPECT_EQ(SpacedName(u""), u"");
    // 𠀋 lies beyond the basic plane: one character, two units.
    EXPECT_EQ(SpacedName(u"𠀋"), u"𠀋   ");
    EXPECT_EQ(SpacedName(u"王𠀋"), u"王   𠀋");
    EXPECT_EQ(SpacedName(u"𠀋伟"), u"𠀋   伟");
    // Four units but three characters, so the name stays as it is.
    EXPECT_EQ(SpacedName(u"𠀋伟明"), u"𠀋伟明");
    // Each YYYYMMDD date becomes YYYY.MM.DD, joined by a hyphen. An end value that is not a date
    // is passed through as it stands.
    EXPECT_EQ(ValidityPeriod(u"20200101", u"20400101"), u"2020.01.01-2040.01.01");
    EXPECT_EQ(ValidityPeriod(u"20150101", u"长期"), u"2015.01.01-长期");
}

// The extension is matched case-insensitively, and .jpg and .jpeg both give Jpeg. Only the last
// extension counts, so "a.png.gif" is Unknown, as is a path with no extension.
TEST(CardLayout, FormatsByExtension)
{
    EXPECT_EQ(FormatOfPath(u"/tmp/a.JPG"), ImageFormat::Jpeg);
    EXPECT_EQ(FormatOfPath(u"/tmp/a.jpeg"), ImageFormat::Jpeg);
    EXPECT_EQ(FormatOfPath(u"a.Bmp"), ImageFormat::Bmp);
    EXPECT_EQ(FormatOfPath(u"a.png"), ImageFormat::Png);
    EXPECT_EQ(FormatOfPath(u"a.tif"), ImageFormat::Unknown);
    EXPECT_EQ(FormatOfPath(u"card"), ImageFormat::Unknown);
    EXPECT_EQ(FormatOfPath(u"a.png.gif"), ImageFormat::Unknown);
}

TEST(CardTemplates, LinkedInAndTurnedTopRowFirst)
{
    ResourceBytes bytes;
    // The resource is looked up by both name and numeric type.
    ASSERT_TRUE(FindResource("ID200DPI_FRONT", 102, &bytes));
    // 54 header bytes plus 425 rows. Each row holds 674 pixels × 3 bytes = 2022 bytes, padded to
    // the next multiple of 4, which is 2024.
    EXPECT_EQ(bytes.size, 54u + 2024u * 425u);
    EXPECT_EQ(bytes.data[0], 'B');
    // A wrong type or a name under the wrong type finds nothing.
    EXPECT_FALSE(FindResource("ID200DPI_FRONT", 103, &bytes));
    EXPECT_FALSE(FindResource("ID200DPI_BACK", 102, &bytes));
    CardTemplates templates;
    // Load(nullptr) still loads the linked-in templates.
    templates.Load(nullptr);
    ASSERT_TRUE(templates.Loaded());
    EXPECT_EQ(templates.back.width, 674);
    EXPECT_EQ(templates.back.height, 425);
    // The emblem's red ring crosses column 105 near the top of the back; the
    // same column near the bottom is bare paper.
    const auto pixel = [&](int x, int y) { return &templates.back.pixels[size_t(y) * kCardStride + size_t(x) * 3]; };
    // Byte 2 is checked high and byte 1 low, as for red in blue-green-red order.
    EXPECT_GT(pixel(105, 35)[2], 150);
    EXPECT_LT(pixel(105, 35)[1], 80);
    EXPECT_GT(pixel(105, 389)[1], 200);
    templates.Release();
    // Release leaves the templates reporting unloaded.
    EXPECT_FALSE(templates.Loaded());
}

// A 2 x 3 bitmap, rows bottom first: row values 1, 2, 3 from the bottom.
std::vector<uint8_t> SmallBitmap()
{
    // 54 header bytes plus three rows. Each row holds 2 pixels × 3 bytes = 6 bytes, padded to 8.
    std::vector<uint8_t> bmp(54 + 8 * 3, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Header fields are little-endian. Byte 10 holds the pixel data offset, 54.
    bmp[10] = 54;
    // Width at byte 18 and height at byte 22.
    bmp[18] = 2;
    bmp[22] = 3;
    // 24 bits per pixel.
    bmp[28] = 24;
    // The six pixel bytes of each row get row+1, and the two padding bytes stay zero.
    for (int row = 0; row < 3; ++row)
        std::fill_n(bmp.begin() + 54 + row * 8, 6, uint8_t(row + 1));
    return bmp;
}

TEST(DriverBitmapTest, TurnsRowsAndRefusesHeadersBeyondTheBytes)
{
    std::vector<uint8_t> bmp = SmallBitmap();
    DriverBitmap bitmap;
    // TurnUpright writes the rows top first into DriverBitmap, keeping the 8-byte stride. So the
    // last stored row (value 3) comes first and the first stored row (value 1) starts at
    // pixels[16].
    ASSERT_TRUE(TurnUpright(bmp.data(), bmp.size(), &bitmap));
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.height, 3);
    EXPECT_EQ(bitmap.pixels[0], 3);
    EXPECT_EQ(bitmap.pixels[8], 2);
    EXPECT_EQ(bitmap.pixels[16], 1);

    // Each row overwrites one header byte with a value that breaks the header. Worked examples:
    // byte 11 set to 1 makes the offset 54+256=310, past the 78-byte buffer. Byte 10 set to 20
    // points inside the headers. A height of 4 needs 54+4×8=86 bytes. 0x80 in byte 25 sets the
    // high bit of the height, making it negative.
    const struct {
        const char* what;
        size_t at;
        uint8_t value;
    } broken[] = {
        {"offset beyond the buffer", 11, 1},
        {"offset inside the headers", 10, 20},
        {"32-bit pixels", 28, 32},
        {"taller than the bytes", 22, 4},
        {"no width", 18, 0},
        {"negative height", 25, 0x80},
        {"not a bitmap", 0, 'X'},
    };
    for (const auto& b : broken) {
        std::vector<uint8_t> bad = SmallBitmap();
        bad[b.at] = b.value;
        // The copy checks that a refused bitmap is left untouched.
        const std::vector<uint8_t> before = bad;
        EXPECT_FALSE(TurnUpright(bad.data(), bad.size(), &bitmap)) << b.what;
        EXPECT_EQ(bad, before) << b.what;
    }
    std::vector<uint8_t> truncated = SmallBitmap();
    // A length one byte short of the 78 needed is refused, even though the header is intact.
    EXPECT_FALSE(TurnUpright(truncated.data(), truncated.size() - 1, &bitmap));
}

TEST(NationCodes, BothForms)
{
    // Codes 1 to 56 have both a short name and a long name ending in 族. Code 0 and code 97 give
    // null.
    EXPECT_EQ(std::u16string(NationShortName(1)), u"汉");
    EXPECT_EQ(std::u16string(NationLongName(1)), u"汉族");
    EXPECT_EQ(std::u16string(NationShortName(37)), u"仡佬");
    EXPECT_EQ(std::u16string(NationLongName(37)), u"仡佬族");
    EXPECT_EQ(std::u16string(NationLongName(56)), u"基诺族");
    EXPECT_EQ(NationLongName(97), nullptr);
    EXPECT_EQ(NationShortName(0), nullptr);
    // TwoDigitCode reads exactly the first two units and ignores what follows. A text with only
    // one digit gives -1.
    EXPECT_EQ(TwoDigitCode(u"01"), 1);
    EXPECT_EQ(TwoDigitCode(u"97x"), 97);
    EXPECT_EQ(TwoDigitCode(u"1"), -1);
}

// A folder laid out like bin/ whose DIDUD holds what a test puts there.
class DriverFolder : public testing::Test {
protected:
    // name: the driver's path below DIDUD ("hs/libtermb.so").
    void Link(const std::string& name, const std::string& target)
    {
        // The path is relative to the folder's DIDUD, so it can be passed to the back-ends through
        // Context().
        const std::filesystem::path path = folder_ / ("DIDUD/" + name);
        std::filesystem::create_directories(path.parent_path());
        // Any earlier file or link at the path is removed first, because create_symlink throws if
        // the path already exists.
        std::filesystem::remove(path);
        std::filesystem::create_symlink(target, path);
    }
    // Back-ends given this context look for their drivers under this folder's DIDUD and write to
    // this test's log.
    ReadContext Context() const { return {folder_.Path(), log_}; }
    std::string Log() const { return ReadText(folder_ / "kad.log"); }
    // Each test gets its own log file in its own folder, so Log() sees only that test's lines.
    void SetUp() override { log_ = UTK_Log_Create(Utf16Of(folder_ / "kad.log").c_str()); }
    void TearDown() override { UTK_Log_Delete(log_); }

    ScratchFolder folder_;
    UTK_LOG log_ = nullptr;
    // records_ and photo_ are reused by every RunBackend call of a test.
    CardRecords records_{};
    PhotoText photo_;
};

TEST_F(DriverFolder, MissingDriverAndMissingFunction)
{
    int32_t cardType = KAD_CARD_ID;
    // With nothing in DIDUD, model 1 cannot load hs/libTandrix.so, and the log names the full path
    // it tried.
    EXPECT_EQ(RunBackend(Context(), 1, cardType, records_, photo_), KAD_ERROR_LOAD_DRIVER);
    EXPECT_NE(
        Log().find("KAD::hs_multi_card_reader::LoadLibraryEx(" + folder_.Path() + "/DIDUD/hs/libTandrix.so) error:"),
        std::string::npos);
    // A driver without the termb functions: every read fails with 8, also
    // resident ID card reads.
    Link("hs/libtermb.so", BinFolder() + "/DIDUD/hs/libTandrix.so");
    for (int32_t type : {KAD_CARD_ID, KAD_CARD_DETECT}) {
        cardType = type;
        EXPECT_EQ(RunBackend(Context(), 0, cardType, records_, photo_), KAD_ERROR_DRIVER_FUNCTION);
    }
    // Model 0 logs a failure for both hs_single_card_reader and hs_single_card_reader_v2.
    EXPECT_NE(Log().find("KAD::hs_single_card_reader::GetProcAddress() error:"), std::string::npos);
    // The functions are resolved in the order termb's list gives them.
    EXPECT_NE(Log().find("KAD::hs_single_card_reader::GetProcAddress() missing: CVR_InitComm"), std::string::npos);
    EXPECT_NE(Log().find("KAD::hs_single_card_reader_v2::GetProcAddress() error:"), std::string::npos);
}

// The vendors' drivers: a missing one fails the read with 7, another
// vendor's driver in its place (which has none of its functions) with 8.
TEST_F(DriverFolder, VendorDriversMissingOrWithoutTheirFunctions)
{
    // Each row gives the model, the card type, the driver path under DIDUD, another vendor's
    // driver to link in its place, the back-end name the log uses, and the first function that
    // back-end looks up.
    const struct {
        uint32_t model;
        int32_t cardType;
        const char* driver;
        const char* other;
        const char* backend;
        const char* first;
    } cases[] = {
        {2, KAD_CARD_ID, "mt/libmtx_32.so", "mt/libSSCardDriver.so", "mt_multi_card_reader", "device_open"},
        {2, KAD_CARD_SSC, "mt/libSSCardDriver.so", "mt/libmtx_32.so", "mt_multi_card_reader", "iReadCardBas"},
        {3, KAD_CARD_ID, "zz/libReadNonContactCard.so", "xt/libIDCardReader.so", "zz_card_reader", "Mx_ReadIDCard"},
        {4, KAD_CARD_ID, "xt/libIDCardReader.so", "kt/libCommonInterface.so", "xt_card_reader", "FindCard"},
        {5, KAD_CARD_DETECT, "kt/libCommonInterface.so", "xt/libIDCardReader.so", "kt_single_card_reader",
         "OpenDevice"},
        {5, KAD_CARD_PERMIT, "kt/libCommonInterface.so", "zz/libReadNonContactCard.so", "kt_single_card_reader",
         "OpenDevice"},
    };
    for (const auto& c : cases) {
        const std::string backend = std::string("KAD::") + c.backend;
        int32_t cardType = c.cardType;
        // Clears any link an earlier row left, such as the kt link of the DETECT row that the
        // PERMIT row uses again, so that the load really fails.
        std::filesystem::remove(folder_ / (std::string("DIDUD/") + c.driver));
        EXPECT_EQ(RunBackend(Context(), c.model, cardType, records_, photo_), KAD_ERROR_LOAD_DRIVER) << c.driver;
        // The log line names the back-end and the full driver path.
        EXPECT_NE(Log().find(backend + "::LoadLibraryEx(" + folder_ / (std::string("DIDUD/") + c.driver) + ") error:"),
                  std::string::npos)
            << Log();
        Link(c.driver, BinFolder() + "/DIDUD/" + c.other);
        cardType = c.cardType;
        EXPECT_EQ(RunBackend(Context(), c.model, cardType, records_, photo_), KAD_ERROR_DRIVER_FUNCTION) << c.driver;
        EXPECT_NE(Log().find(backend + "::GetProcAddress() missing: " + c.first), std::string::npos) << Log();
        // A failed read leaves the photo null.
        EXPECT_EQ(photo_.data, nullptr);
    }
}

// Every function of a back-end's list is resolved before the reader is
// touched: a driver that lacks only the last one is never called.
TEST_F(DriverFolder, ADriverLackingItsLastFunctionIsNeverCalled)
{
    // The calls file is expected to stay empty, which shows the reader was never driven.
    ScopedVariable calls("VELM_PARTIAL_CALLS", folder_ / "calls");
    // Both vendors' drivers point at the same partial driver.
    Link("mt/libmtx_32.so", KAD_PARTIAL_DRIVER);
    Link("kt/libCommonInterface.so", KAD_PARTIAL_DRIVER);
    const struct {
        uint32_t model;
        int32_t cardType;
        const char* line;
    } cases[] = {
        {2, KAD_CARD_ID, "KAD::mt_multi_card_reader::GetProcAddress() missing: device_close"},
        {5, KAD_CARD_ID, "KAD::kt_single_card_reader::GetProcAddress() missing: IdReadCard"},
    };
    for (const auto& c : cases) {
        int32_t cardType = c.cardType;
        EXPECT_EQ(RunBackend(Context(), c.model, cardType, records_, photo_), KAD_ERROR_DRIVER_FUNCTION);
        EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    }
    // ReadText gives an empty string both when the file was never made and when it is empty.
    EXPECT_EQ(ReadText(folder_ / "calls"), "");
}

// After a read on port 3 the next read opens port 3 first; when that port is
// gone, the ports are scanned again.
TEST_F(DriverFolder, TandrixRemembersThePortThatOpened)
{
    // Ports and temporary files both go to the scratch folder.
    ScopedVariable comFolder("VELM_COM_DIR", folder_.Path());
    ScopedVariable tmpdir("TMPDIR", folder_.Path());
    sim::CardDeck deck;
    std::string error;
    // The error text is shown if the sample deck cannot be loaded.
    ASSERT_TRUE(sim::LoadCardDeck(KAD_SAMPLE_CARD, &deck, &error)) << error;
    // LibKAD powers the contact card in slot 0.
    deck.contact.slot = 0;
    // Clears any port remembered from an earlier read in this process, so the first read has to
    // scan.
    ForgetSerialPort();
    // Unlike Context(), this context uses the real drivers of the build folder.
    const ReadContext bin{BinFolder(), log_};
    {
        sim::ReaderSimulator reader(deck);
        ASSERT_TRUE(reader.Start(folder_.Path(), 3, &error)) << error;
        int32_t cardType = KAD_CARD_SSC;
        // A successful read on the simulator's port 3.
        EXPECT_EQ(RunBackend(bin, 1, cardType, records_, photo_), KAD_OK) << Log();
        EXPECT_EQ(RememberedSerialPort(), 3);
        reader.Stop();
    }
    // The remembered port 3 is no longer served, so the read finds port 9 by scanning again.
    sim::ReaderSimulator moved(deck);
    ASSERT_TRUE(moved.Start(folder_.Path(), 9, &error)) << error;
    int32_t cardType = KAD_CARD_SSC;
    EXPECT_EQ(RunBackend(bin, 1, cardType, records_, photo_), KAD_OK) << Log();
    EXPECT_EQ(RememberedSerialPort(), 9);
    moved.Stop();
    // Resets the card type before the next read, as before every read.
    cardType = KAD_CARD_SSC;
    // With no simulator running, the read fails to open a reader and the remembered port goes back
    // to 0.
    EXPECT_EQ(RunBackend(bin, 1, cardType, records_, photo_), KAD_ERROR_OPEN_READER);
    EXPECT_EQ(RememberedSerialPort(), 0);
    // Frees the photo kept from the successful reads.
    photo_.Reset();
}

}  // namespace
}  // namespace velm::kad::test
