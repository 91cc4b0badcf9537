// The error texts of every library: each code of its table has one, no other
// code has any, and the texts the callers match on read exactly as fixed.
#include "LibraryTable.h"
#include "LibraryTestSupport.h"

#include "common/LibFCX.h"
#include "common/LibKAD.h"
#include "common/LibPNX.h"
#include "common/LibTMB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>

namespace {

using namespace velm::test;

// gtest uses the returned string as each instance's name suffix, so every library name must be
// non-empty, unique, and made of letters, digits or underscores.
std::string TableName(const testing::TestParamInfo<ErrorTable>& info)
{
    return info.param.library;
}

class ErrorTableTest : public testing::TestWithParam<ErrorTable> {};

TEST_P(ErrorTableTest, EveryCodeOfTheTableAndNoOtherHasAText)
{
    const ErrorTable& table = GetParam();
    // Besides the four extremes, only -64 to 320 are probed, so a code listed outside that span is
    // never looked up here.
    std::vector<int32_t> probes = {INT32_MIN, INT32_MIN + 1, -1000, INT32_MAX};
    for (int32_t code = -64; code <= 320; ++code)
        probes.push_back(code);
    for (int32_t code : probes) {
        const bool listed = std::find(table.codes.begin(), table.codes.end(), code) != table.codes.end();
        const char16_t* text = table.text(code);
        // A null text means the code has none. Any text that is given must still narrow to
        // something non-empty.
        EXPECT_EQ(text != nullptr, listed) << table.library << " code " << code;
        if (text) {
            EXPECT_FALSE(Narrow(text).empty()) << table.library << " code " << code;
        }
    }
}

// The three codes every library shares read the same everywhere.
TEST_P(ErrorTableTest, SharedCodesReadTheSame)
{
    const ErrorTable& table = GetParam();
    // Codes 0, 1 and 2 must have a text in every table; ASSERT_NE stops the instance at the first
    // that lacks one.
    const std::pair<int32_t, const char*> shared[] = {{0, "no error"}, {1, "exception error"}, {2, "invalid handle"}};
    for (const auto& [code, expected] : shared) {
        const char16_t* text = table.text(code);
        ASSERT_NE(text, nullptr) << table.library << " code " << code;
        EXPECT_EQ(Narrow(text), expected) << table.library;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, ErrorTableTest, testing::ValuesIn(ErrorTables()), TableName);

// Our own tables say one thing once, so a log line names its cause. (The
// documented tables of this system repeat some texts on purpose.)
class OutsideErrorTable : public testing::TestWithParam<ErrorTable> {};

// Each text maps to the first code that gave it. When emplace finds it already there, previous
// points at that earlier code, and the failure message names it beside the new one.
TEST_P(OutsideErrorTable, TextsAreDistinct)
{
    const ErrorTable& table = GetParam();
    std::map<std::string, int32_t> seen;
    for (int32_t code : table.codes) {
        const std::string text = Narrow(table.text(code));
        const auto [previous, fresh] = seen.emplace(text, code);
        EXPECT_TRUE(fresh) << table.library << " codes " << previous->second << " and " << code << ": " << text;
    }
}

// Only tables with ownedByThisSystem false are checked for distinct texts. The fixed texts below
// show the system's own tables sharing texts, such as TMB codes 20 and 21.
std::vector<ErrorTable> OutsideTables()
{
    std::vector<ErrorTable> outside;
    for (const ErrorTable& table : ErrorTables()) {
        if (!table.ownedByThisSystem)
            outside.push_back(table);
    }
    return outside;
}

INSTANTIATE_TEST_SUITE_P(Libraries, OutsideErrorTable, testing::ValuesIn(OutsideTables()), TableName);

// Texts the system's own libraries fix word for word, spelling included.
struct FixedText {
    // The library's lookup function, taken by pointer so one list can cover all four libraries.
    const char16_t* (*text)(int32_t);
    int32_t code;
    const char* expected;
};

const FixedText kFixedTexts[] = {
    {KAD_GetErrorStr, 7, "load ID Reader dynamic library failed"},
    {KAD_GetErrorStr, 11, "failed to delivery of OCR data packets"},
    {KAD_GetErrorStr, 20, "there is no RKSSSE key in the PSAM card"},
    {KAD_GetErrorStr, 24, "unknown image format"},
    {PNX_GetErrorStr, 6, "PNX is not initialized"},
    {PNX_GetErrorStr, 9, "failed to create INK process"},
    {PNX_GetErrorStr, 12, "device is on"},
    {PNX_GetErrorStr, 19, "no sign data"},
    {TMB_GetErrorStr, 5, "user cancels current operation"},
    {TMB_GetErrorStr, 12, "failed to initializes all data members"},
    {TMB_GetErrorStr, 20, "invalid fingerprint data long"},
    {TMB_GetErrorStr, 21, "invalid fingerprint data long"},
    {TMB_GetErrorStr, 38, "ZKFPM_DBMerge failure"},
    {FCX_GetErrorStr, 9, "failed to delivery of Facix data packets"},
    {FCX_GetErrorStr, 13, "failed to open feadb.db file"},
    {FCX_GetErrorStr, 17, "THFI_Create failure"},
    {FCX_GetErrorStr, 18, "THFI_Create failure"},
    {FCX_GetErrorStr, 22, "GetProcAddress failure"},
};

// ASSERT_NE ends the test at the first code without a text, so Narrow is never given a null
// pointer.
TEST(FixedErrorTexts, ReadExactlyAsDocumented)
{
    for (const FixedText& fixed : kFixedTexts) {
        const char16_t* text = fixed.text(fixed.code);
        ASSERT_NE(text, nullptr) << fixed.expected;
        EXPECT_EQ(Narrow(text), fixed.expected) << "code " << fixed.code;
    }
}

}  // namespace
