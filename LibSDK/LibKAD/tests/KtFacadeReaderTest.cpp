// kt_multi_card_reader through the real KT915P03 facade of bin/DIDUD/kt
// (Harvex and Pellora inside it) and the HID reader simulator below a
// scratch root.
#include "HidReaderSimulator.h"
#include "KtBackendFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace velm::kad::test {
namespace {

class KtFacadeReader : public KtBackendFixture {
protected:
    void SetUp() override
    {
        Install(BinFolder() + "/DIDUD/kt/libKT915P03.so");
        std::filesystem::create_directories(folder_ / "root");
        std::string error;
        ASSERT_TRUE(reader_.Start(folder_ / "root", &error)) << error;
    }
    void TearDown() override
    {
        KtBackendFixture::TearDown();
        reader_.Stop();
    }

    ScopedVariable root_{"VELM_HID_ROOT", folder_ / "root"};
    ScopedVariable tmpdir_{"TMPDIR", folder_ / "root"};
    sim::hid::HidReaderSimulator reader_;
};

// The simulator's card: a name with characters outside GB 2312 and an
// address of 35 characters (70 bytes in code page 936, the longest the
// reader gives).
TEST_F(KtFacadeReader, IdCardThroughTheFacade)
{
    ASSERT_EQ(Read(KAD_CARD_ID), KAD_OK) << Log();
    EXPECT_EQ(FieldOf(records_.id.name), u"王喆堃");
    EXPECT_EQ(FieldOf(records_.id.sex), u"男");
    EXPECT_EQ(FieldOf(records_.id.nation), u"汉");
    EXPECT_EQ(FieldOf(records_.id.birth_date), u"19880808");
    EXPECT_EQ(FieldOf(records_.id.address), u"北京市海淀区中关村南大街甲五十九号院玥苑小区十二号楼三单元一二零一号室");
    EXPECT_EQ(FieldOf(records_.id.id_number), u"11010819880808123X");
    EXPECT_EQ(FieldOf(records_.id.authority), u"北京市公安局海淀分局");
    EXPECT_EQ(FieldOf(records_.id.valid_from), u"20180808");
    EXPECT_EQ(FieldOf(records_.id.valid_until), u"20380808");
    ASSERT_NE(photo_.data, nullptr);
    EXPECT_GT(photo_.length, 100u);
    // The facade stays usable for the next read.
    ASSERT_EQ(Read(KAD_CARD_ID), KAD_OK) << Log();
    EXPECT_EQ(FieldOf(records_.id.id_number), u"11010819880808123X");
}

// The contactless card's social-security application, through Pellora.
TEST_F(KtFacadeReader, SocialSecurityCardThroughTheFacade)
{
    ASSERT_EQ(Read(KAD_CARD_SSC), KAD_OK) << Log();
    EXPECT_EQ(photo_.data, nullptr);
    EXPECT_EQ(FieldOf(records_.ssc.identification_code), u"110000D15600000501A1B2C3D4E5F600");
    EXPECT_EQ(FieldOf(records_.ssc.card_type), u"33");
    EXPECT_EQ(FieldOf(records_.ssc.version), u"332E3030");
    EXPECT_EQ(FieldOf(records_.ssc.serial_number), u"110000000001");
    EXPECT_EQ(FieldOf(records_.ssc.issue_date), u"20190101");
    EXPECT_EQ(FieldOf(records_.ssc.valid_until), u"20290101");
    EXPECT_EQ(FieldOf(records_.ssc.card_number), u"B12345678");
    EXPECT_EQ(FieldOf(records_.ssc.social_security_number), u"11010819880808123X");
    EXPECT_EQ(FieldOf(records_.ssc.name), u"王喆堃");
    EXPECT_EQ(FieldOf(records_.ssc.sex), u"男");
    EXPECT_EQ(FieldOf(records_.ssc.nation), u"汉族");
    EXPECT_EQ(FieldOf(records_.ssc.birth_date), u"19880808");
}

TEST_F(KtFacadeReader, NoReaderIsAnOpenFailure)
{
    reader_.Stop();
    EXPECT_EQ(Read(KAD_CARD_ID), KAD_ERROR_OPEN_READER);
    EXPECT_NE(Log().find("KAD::kt_multi_card_reader::kt_reader_open() error: -30001"), std::string::npos) << Log();
}

}  // namespace
}  // namespace velm::kad::test
