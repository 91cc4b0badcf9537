// Pellora's health-card reads and writes over the HID reader simulator
// holding health cards of versions 1, 2 and 4 (made from the card
// description the simulator and these tests share).
#include "KT915P03_SDK.h"

#include "PelloraTestSupport.h"
#include "ReaderFixture.h"
#include "platform/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velm::pellora::test {
namespace {

using Path = std::vector<uint8_t>;
const Path kCardInfo = {0x3F, 0x00, 0x00, 0x05};
const Path kHospital = {0x3F, 0x00, 0xDD, 0xF1, 0xEF, 0x07};  // version 4: the photo
const Path kPhotoV12 = {0x3F, 0x00, 0xDD, 0xF1, 0xEF, 0x08};  // version 4: the pay file
const Path kAddress = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x01, 0xEF, 0x05};
const Path kIdCard = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x01, 0xEF, 0x08};          // never read
const Path kBiometric = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x02, 0xEF, 0x05};       // read after authentication
const Path kHospital3 = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, 0xEE, 0x03};       // not on version 2
const Path kHospital4 = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, 0xEE, 0x04};       // its export writes not on version 1
const Path kOutpatientSign = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, 0xEF, 0x06};  // five records

class HealthCardOverTheReader : public ReaderFixture {
protected:
    int32_t Read(const Path& path, int32_t record, std::vector<uint8_t>* bytes, int32_t size = 0)
    {
        bytes->assign(5000, 0);
        const int32_t result = PELLORA(kt_rf_yl_cpu_read_ef)(path.data(), static_cast<int32_t>(path.size()), handle_,
                                                             record, bytes->data(), size);
        bytes->resize(result > 0 ? static_cast<size_t>(result) : 0);
        return result;
    }
    int32_t Write(const Path& path, int32_t record, const std::vector<uint8_t>& data)
    {
        return PELLORA(kt_rf_yl_cpu_write_ef)(path.data(), static_cast<int32_t>(path.size()), handle_, record,
                                              data.data(), static_cast<int32_t>(data.size()));
    }
};

TEST_F(HealthCardOverTheReader, NothingBeforeAFindAndTheVersionsFound)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Read(kAddress, 1, &bytes), -9991);
    ASSERT_EQ(reader_->Execute("insert contact health 4 " VELM_HEALTH_CARD_DESCRIPTION), "ok");
    // A version-4 card is not one of versions 1 and 2.
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_find_cardB)(0), 0);
    EXPECT_EQ(PELLORA(kt_rf_cup_yl_GetCardVersion)(), -1);
    EXPECT_EQ(Read(kAddress, 1, &bytes), -9991);
    uint8_t atr[60] = {};
    ASSERT_EQ(PELLORA(kt_rf_yl_cpu_card_restinfo)(atr), 17);
    EXPECT_EQ(std::vector<uint8_t>(atr + 5, atr + 9), (std::vector<uint8_t>{0x48, 0x43, 0x34, 0x30}));
    uint8_t uid[16] = {};
    int32_t uidLength = 0;
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_GetCardUid)(handle_, nullptr, &uidLength), -11);
    ASSERT_EQ(PELLORA(kt_rf_cpu_yl_GetCardUid)(handle_, uid, &uidLength), 0);
    EXPECT_EQ(uidLength, 16);
    EXPECT_EQ(uid[0], 0x86);
    EXPECT_EQ(uid[8], 0x79);
    reader_->Execute("remove contact");
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_GetCardUid)(handle_, uid, &uidLength), -201);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_find_card)(0), -201);
    EXPECT_EQ(PELLORA(kt_rf_cup_yl_GetCardVersion)(), -201);
}

// Version 1 and 2 cards hold the card information under the MF and the
// photo in EF08; version 4 neither, its photo in EF07.
TEST_F(HealthCardOverTheReader, VersionsSplitTheirFiles)
{
    const struct {
        int version;
        int32_t cardInfo, photoV12, hospital;
    } cases[] = {
        {1, 64, 3074, 0}, {2, 64, 3074, 0}, {4, -10000, 0, 3074},  // 0: a record file, read as one record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Insert(c.version);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(Read(kCardInfo, 0, &bytes), c.cardInfo);
        if (c.photoV12 > 0) {
            EXPECT_EQ(Read(kPhotoV12, 0, &bytes), c.photoV12);
            EXPECT_EQ(Read(kHospital, 1, &bytes), 64);
        } else {
            EXPECT_EQ(Read(kPhotoV12, 1, &bytes), 64);
            EXPECT_EQ(Read(kHospital, 0, &bytes), c.hospital);
        }
    }
}

// Records and transparent files written after the security chip's
// cryptogram opened them, read back; version 1 by short identifiers.
TEST_F(HealthCardOverTheReader, WritesReadBack)
{
    for (int version : {1, 2, 4}) {
        SCOPED_TRACE(version);
        Insert(version);
        const std::vector<uint8_t> data = {'1', '2', '3', 0x00, 0xFE};
        reader_->Execute("clear");
        ASSERT_EQ(Write(kAddress, 2, data), 0);
        // The cryptogram from the PSAM on version 4 (80 FC, key index 0022), else from the chip.
        EXPECT_EQ(reader_->Execute("history").find("80fc0000120022") != std::string::npos, version == 4);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(Read(kAddress, 2, &bytes), 128);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5), data);
        EXPECT_EQ(bytes[5], 0xFF);
        const Path photo = version == 4 ? kHospital : kPhotoV12;
        std::vector<uint8_t> image(400);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<uint8_t>(i * 7);
        ASSERT_EQ(Write(photo, 0, image), 0);
        ASSERT_EQ(Read(photo, 0, &bytes, 400), 400);
        EXPECT_EQ(bytes, image);
    }
}

TEST_F(HealthCardOverTheReader, AccessConditionsAndVersionRestrictions)
{
    Insert(2);
    std::vector<uint8_t> bytes;
    reader_->Execute("clear");
    EXPECT_EQ(Read(kHospital3, 1, &bytes), -10000);
    EXPECT_EQ(Read(kIdCard, 1, &bytes), -207);
    EXPECT_EQ(Read(kBiometric, 1, &bytes), 64);  // opened by external authentication
    EXPECT_EQ(Write(kHospital4, 1, {1}), 0);
    Insert(1);
    // A part of the hospital-stay record: written by its path (the exchange
    // text does), though not by its file's export (below).
    EXPECT_EQ(Read(kHospital3, 1, &bytes), 52);
    EXPECT_EQ(Write(kHospital4, 1, {1}), 0);
    EXPECT_EQ(Read(kHospital4, 1, &bytes), 63);
    // Past the file's records: the card says so on version 1, Pellora on the others.
    EXPECT_EQ(Read(kOutpatientSign, 6, &bytes), -205);
    Insert(4);
    EXPECT_EQ(Read(kOutpatientSign, 6, &bytes), -11);
}

// A blocked application answers nothing until unblocked; the others go on.
// A blocked card is found no more.
TEST_F(HealthCardOverTheReader, ApplicationAndCardLocks)
{
    const Path allergies = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x02, 0xEF, 0x07};
    Insert(1);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_AppcationLock_df02)(handle_, 1), -9992);
    Insert(4);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(PELLORA(kt_rf_cpu_yl_AppcationLock_df02)(handle_, 1), 0);
    EXPECT_EQ(Read(allergies, 1, &bytes), -205);
    EXPECT_EQ(Read(kAddress, 1, &bytes), 128);
    ASSERT_EQ(PELLORA(kt_rf_cpu_yl_AppcationUnLock_df02)(handle_), 0);
    EXPECT_EQ(Read(allergies, 1, &bytes), 120);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_AppcationLock_ddf1)(handle_ + 1, 1), -202);

    ASSERT_EQ(PELLORA(kt_rf_cpu_yl_CardLock)(handle_), 0);
    EXPECT_EQ(Read(kAddress, 1, &bytes), -201);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_find_card)(0), -201);
}

// The exports of the files: their versions, and no card command for a file
// the card's version does not serve.
TEST_F(HealthCardOverTheReader, NamedFilesServeTheirVersions)
{
    std::vector<uint8_t> bytes(200);
    Insert(2);
    reader_->Execute("clear");
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_HospitalInformation3)(handle_, 1, bytes.data(), 200), -10000);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_OutpatientExpenses)(handle_, 1, bytes.data(), 200), -10000);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_PayInfoFile)(handle_, 1, bytes.data(), 200), -6);
    EXPECT_EQ(reader_->Execute("history").find("00a4"), std::string::npos);
    const uint8_t allergy[] = {'A', 'B'};
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_write_AllergicReaction)(handle_, allergy, 2), 0);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_AllergicReaction)(handle_, 1, bytes.data(), 200), 120);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_write_HospitalInformation4)(handle_, 1, allergy, 2), 0);

    Insert(1);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_PayInfoFile)(handle_, 1, bytes.data(), 200), -6);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_write_HospitalInformation4)(handle_, 1, allergy, 2), -10000);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_HospitalInformation4)(handle_, 1, bytes.data(), 200), 63);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_cardInfo)(handle_, bytes.data(), 0), 64);

    Insert(4);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_cardInfo)(handle_, bytes.data(), 0), -6);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_read_PayInfoFile)(handle_, 1, bytes.data(), 200), 64);  // after authentication
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_hospital)(handle_, 1, bytes.data(), 200), -6);
}

// The photo file holds the data after its length, FF after it.
TEST_F(HealthCardOverTheReader, BinaryPhotoStoredAfterItsLength)
{
    Insert(2);
    const std::vector<uint8_t> image = {0x52, 0x49, 0x46, 0x46, 0x01};
    std::vector<uint8_t> tooLong(3073, 0x11);
    EXPECT_EQ(PELLORA(kt_rf_cpu_yl_write_Binaryphoto)(handle_, tooLong.data(), 3073), -13);
    ASSERT_EQ(PELLORA(kt_rf_cpu_yl_write_Binaryphoto)(handle_, image.data(), 5), 0);
    std::vector<uint8_t> bytes(5000);
    ASSERT_EQ(PELLORA(kt_rf_cpu_yl_read_Binaryphoto)(handle_, bytes.data(), 0), 3074);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x00, 0x05, 0x52, 0x49, 0x46, 0x46, 0x01, 0xFF}));
    EXPECT_EQ(bytes[3073], 0xFF);
}

// An effective sign erased (the record all FF) and rewritten (its sign 01),
// each with a MAC the card checks.
TEST_F(HealthCardOverTheReader, EffectiveSignErasedAndRewritten)
{
    const Path sign = {0x3F, 0x00, 0xDD, 0xF1, 0xDF, 0x03, 0xEF, 0x05};
    for (int version : {1, 4}) {
        SCOPED_TRACE(version);
        Insert(version);
        ASSERT_EQ(Write(sign, 2, {0x01, 0x20, 0x21}), 0);
        ASSERT_EQ(PELLORA(kt_rf_yl_cpu_EraseRecord_HospitalEffectiveSign)(handle_, 2), 0);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(Read(sign, 2, &bytes), 16);
        EXPECT_EQ(bytes, std::vector<uint8_t>(16, 0xFF));
        ASSERT_EQ(PELLORA(kt_rf_yl_cpu_RewriteRecord_HospitalEffectiveSign)(handle_, 2), 0);
        ASSERT_EQ(Read(sign, 2, &bytes), 16);
        EXPECT_EQ(bytes[0], 0x01);
        EXPECT_EQ(PELLORA(kt_rf_yl_cpu_EraseRecord_OutpatientServiceEffectiveSign)(handle_, 9), -210);
    }
}

TEST_F(HealthCardOverTheReader, BadArguments)
{
    Insert(1);
    std::vector<uint8_t> bytes(10);
    const Path odd = {0x3F, 0x00, 0xDD};
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_ef)(nullptr, 4, handle_, 1, bytes.data(), 10), -11);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_ef)(odd.data(), 3, handle_, 1, bytes.data(), 10), -12);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_ef)(kAddress.data(), 8, 0, 1, bytes.data(), 10), -13);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_ef)(kAddress.data(), 8, handle_, 1, nullptr, 10), -15);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_ef)(kAddress.data(), 8, handle_ + 1, 1, bytes.data(), 10), -202);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_write_ef)(kAddress.data(), 8, handle_, 1, bytes.data(), 0), -16);
    EXPECT_EQ(PELLORA(kt_rf_yl_cpu_read_ef)(kAddress.data(), 8, handle_, 1, bytes.data(), 10), 10);
}

}  // namespace
}  // namespace velm::pellora::test
