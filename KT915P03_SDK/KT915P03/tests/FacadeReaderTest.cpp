// libKT915P03.so as LibKAD loads it, over the HID reader simulator: its
// exports against the shared header, and LibKAD's call sequence for an ID
// card through the facade alone.
#include "KT915P03_SDK.h"

#include "HidReaderSimulator.h"
#include "platform/CodePage936.h"
#include "platform/DynamicLibrary.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velm::kt915p03::test {
namespace {

using velm::test::ScopedVariable;

// The Harvex names the facade forwards are the header's declarations.
#define KT915P03_TEST_DECLARED(name) static_assert(sizeof(&::name) != 0, #name);
KT_FACADE_HARVEX_EXPORTS(KT915P03_TEST_DECLARED)
#undef KT915P03_TEST_DECLARED

platform::DynamicLibrary& Facade()
{
    static platform::DynamicLibrary* library = [] {
        auto* opened = new platform::DynamicLibrary;
        const char* bin = getenv("VELM_BIN");
        if (!opened->Open(std::string(bin != nullptr ? bin : "bin") + "/DIDUD/kt/libKT915P03.so"))
            ADD_FAILURE() << opened->LastError();
        return opened;
    }();
    return *library;
}

template <class F>
F* Export(const char* name)
{
    F* function = Facade().Function<F*>(name);
    EXPECT_NE(function, nullptr) << name;
    return function;
}
#define KT_EXPORT(name) Export<std::remove_pointer_t<decltype(&::name)>>(#name)

std::string Gbk(const char16_t* text)
{
    return platform::ToCodePage936(text);
}

class FacadeReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        reader_ = std::make_unique<sim::hid::HidReaderSimulator>();
        std::string error;
        ASSERT_TRUE(reader_->Start(root_.Path(), &error)) << error;
    }
    void TearDown() override { reader_->Stop(); }

    platform::test::TempFolder root_;
    ScopedVariable rootVariable_{"VELM_HID_ROOT", root_.Path()};
    ScopedVariable tmpdir_{"TMPDIR", root_.Path()};
    std::unique_ptr<sim::hid::HidReaderSimulator> reader_;
};

TEST(FacadeExports, EveryListedNameAndNoOther)
{
    std::vector<const char*> names;
#define KT915P03_TEST_NAME(name) names.push_back(#name);
    KT_FACADE_HARVEX_EXPORTS(KT915P03_TEST_NAME)
    KT_FACADE_UNTARGETED_EXPORTS(KT915P03_TEST_NAME)
    KT_FACADE_PELLORA_EXPORTS(KT915P03_TEST_NAME)
#undef KT915P03_TEST_NAME
    EXPECT_EQ(names.size(), 254u);
    for (const char* name : names)
        EXPECT_NE(Facade().Symbol(name), nullptr) << name;
    // Harvex's and Pellora's functions the facade does not forward.
    for (const char* name : {"KT_Reader_Open", "SDT_OpenPort", "kt_THM07AC_ESAM_Reset", "kt_DeviceTest_RF",
                             "KT_DeviceTest_ResetSAM1", "kt_lib_version", "KT_Reader_STest"})
        EXPECT_EQ(Facade().Symbol(name), nullptr) << name;
}

TEST(FacadeExports, UntargetedNamesReturnTheirCode)
{
    auto* testModel = Export<int32_t()>("Test_HIDModel");
    auto* trackData = Export<int32_t(int32_t, char*, char*, char*)>("kt_mc_gettrackdata");
    ASSERT_NE(testModel, nullptr);
    ASSERT_NE(trackData, nullptr);
    char tracks[3][16] = {};
    EXPECT_EQ(testModel(), KT_FACADE_NO_FUNCTION);
    EXPECT_EQ(trackData(1, tracks[0], tracks[1], tracks[2]), KT_FACADE_NO_FUNCTION);
}

// What LibKAD's kt_multi_card_reader calls for an ID card, in its order.
TEST_F(FacadeReader, LibKadSequenceReadsTheIdCard)
{
    const int32_t handle = KT_EXPORT(kt_reader_open)();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(KT_EXPORT(kt_id_ResetID2Card)(handle), 0);
    ASSERT_EQ(KT_EXPORT(kt_id_read_card)(handle, 0), 0);
    const struct {
        decltype(&::kt_id_query_name) query;
        const char16_t* expected;
    } fields[] = {
        {KT_EXPORT(kt_id_query_name), u"王喆堃"},
        {KT_EXPORT(kt_id_query_sex), u"1"},
        {KT_EXPORT(kt_id_query_folk), u"01"},
        {KT_EXPORT(kt_id_query_birth), u"19880808"},
        {KT_EXPORT(kt_id_query_address), u"北京市海淀区中关村南大街甲五十九号院玥苑小区十二号楼三单元一二零一号室"},
        {KT_EXPORT(kt_id_query_number), u"11010819880808123X"},
        {KT_EXPORT(kt_id_query_organ), u"北京市公安局海淀分局"},
        {KT_EXPORT(kt_id_query_termbegin), u"20180808"},
        {KT_EXPORT(kt_id_query_termend), u"20380808"},
    };
    for (const auto& field : fields) {
        char text[KT_ID_TEXT_BYTES] = {};
        field.query(handle, text);
        EXPECT_EQ(std::string(text), Gbk(field.expected));
    }
    std::vector<uint8_t> bmp(KT_ID_BITMAP_ROOM, 0);
    int32_t length = 0;
    EXPECT_EQ(KT_EXPORT(kt_id_query_photo_data)(handle, 1, bmp.data(), &length), 0);
    ASSERT_GT(length, 54);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(KT_EXPORT(kt_reader_close)(handle), 0);
}

// What LibKAD calls for a social-security card: the sample holder's card
// on the contactless slot, read through Pellora.
TEST_F(FacadeReader, LibKadSequenceReadsTheSocialSecurityCard)
{
    const int32_t handle = KT_EXPORT(kt_reader_open)();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(KT_EXPORT(kt_id_ResetID2Card)(handle), 0);
    ASSERT_EQ(KT_EXPORT(kt_rf_sb_FindCard)(0), 0);
    auto readSeven = [](decltype(&::kt_rf_sb_ReadCardIssuers) read, std::vector<std::string>* texts) {
        std::vector<std::vector<char>> outputs(7, std::vector<char>(2400, '\0'));
        const int32_t result = read(outputs[0].data(), outputs[1].data(), outputs[2].data(), outputs[3].data(),
                                    outputs[4].data(), outputs[5].data(), outputs[6].data());
        for (const auto& output : outputs)
            texts->push_back(output.data());
        return result;
    };
    std::vector<std::string> issuer;
    ASSERT_EQ(readSeven(KT_EXPORT(kt_rf_sb_ReadCardIssuers), &issuer), 0);
    EXPECT_EQ(issuer, (std::vector<std::string>{"110000D15600000501A1B2C3D4E5F600", "33", "332E3030", "110000000001",
                                                "20190101", "20290101", "B12345678"}));
    std::vector<std::string> holder;
    ASSERT_EQ(readSeven(KT_EXPORT(kt_rf_sb_ReadCardholder), &holder), 0);
    EXPECT_EQ(holder, (std::vector<std::string>{"11010819880808123X", Gbk(u"王喆堃"), "", Gbk(u"男"), Gbk(u"汉族"),
                                                "110108", "19880808"}));
    EXPECT_EQ(KT_EXPORT(kt_reader_close)(handle), 0);
}

// Without the card's application (an ID card alone in the field), the
// selection of its file fails with the card's status.
TEST_F(FacadeReader, FindWithoutTheCardFails)
{
    reader_->Execute("remove contactless");
    const int32_t handle = KT_EXPORT(kt_reader_open)();
    ASSERT_GT(handle, 0);
    EXPECT_LT(KT_EXPORT(kt_rf_sb_FindCard)(0), 0);
    EXPECT_EQ(KT_EXPORT(kt_reader_close)(handle), 0);
}

TEST_F(FacadeReader, OpenWithoutAReaderFails)
{
    reader_->Stop();
    EXPECT_EQ(KT_EXPORT(kt_reader_open)(), KT_PELLORA_READER_FAILED);
}

}  // namespace
}  // namespace velm::kt915p03::test
