// The request values' tables and the layout of the records on the socket,
// pinned by the values the front end and the worker agree on.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "JobTables.h"
#include "common/ScribeLink.h"

namespace velm::scribe {
namespace {

// Returns "null" for a table entry with no name, so a missing name compares as text with the
// expected names below.
std::string Name(const char* name)
{
    return name != nullptr ? name : "null";
}

// Values 9 and -3 have no entry: they get a null name and mode 2, and their width and height equal
// the requested value itself. Value 8 is not checked here.
TEST(JobTables, PaperSizes)
{
    const struct {
        int32_t value;
        const char* name;
        int32_t mode, width, height;
    } cases[] = {
        {0, "ImageSize", 0, 0, 0}, {1, "Auto", 4, 0, 0},       {2, "A3", 2, 16838, 23811}, {3, "A4", 2, 11909, 16834},
        {4, "A5", 2, 8391, 11909}, {5, "B3", 2, 20013, 28346}, {6, "B4", 2, 14173, 20013}, {7, "B5", 2, 9978, 14173},
        {9, "null", 2, 9, 9},      {-3, "null", 2, -3, -3},
    };
    for (const auto& c : cases) {
        const PaperSize size = PaperSizeOf(c.value);
        EXPECT_EQ(Name(size.name), c.name) << c.value;
        EXPECT_EQ(size.sizeMode, c.mode) << c.value;
        EXPECT_EQ(size.width, c.width) << c.value;
        EXPECT_EQ(size.height, c.height) << c.value;
    }
}

// Each accepted output format gives an engine format, a predefined profile and a parameter failure
// code. Values 0, 5, 8 and -1 give a null pointer.
TEST(JobTables, OutputFormats)
{
    const struct {
        int32_t value;
        int32_t engineFormat;
        const char* profile;
        int32_t paramsFailure;
    } cases[] = {
        {1, 6, "TextExtraction_Accuracy", 50},     {2, 0, "DocumentConversion_Accuracy", 52},
        {3, 4, "DocumentArchiving_Accuracy", 54},  {4, 3, "DocumentConversion_Accuracy", 55},
        {6, 8, "DocumentConversion_Accuracy", 52}, {7, 9, "DocumentConversion_Accuracy", 55},
    };
    for (const auto& c : cases) {
        const OutputFormat* format = OutputFormatOf(c.value);
        ASSERT_NE(format, nullptr) << c.value;
        EXPECT_EQ(format->engineFormat, c.engineFormat) << c.value;
        EXPECT_STREQ(format->profile, c.profile) << c.value;
        EXPECT_EQ(format->paramsFailure, c.paramsFailure) << c.value;
    }
    for (int32_t none : {0, 5, 8, -1})
        EXPECT_EQ(OutputFormatOf(none), nullptr) << none;
    EXPECT_STREQ(kDefaultProfile, "DocumentConversion_Accuracy");
}

// An unknown export mode gets a null name but engine value 2, the same as ImageOnText. An unknown
// compliance level gets engine value 0, like None. Compliance engine values do not follow request
// order: 4 maps to 5 and 7 maps to 4.
TEST(JobTables, PdfModesAndCompliance)
{
    const struct {
        int32_t value;
        const char* name;
        int32_t engine;
    } modes[] = {{0, "TextOnImage", 1}, {1, "ImageOnText", 2}, {2, "TextOnly", 4}, {3, "null", 2}, {-1, "null", 2}};
    for (const auto& c : modes) {
        EXPECT_EQ(Name(PdfExportModeOf(c.value).name), c.name) << c.value;
        EXPECT_EQ(PdfExportModeOf(c.value).engineValue, c.engine) << c.value;
    }
    const struct {
        int32_t value;
        const char* name;
        int32_t engine;
    } levels[] = {{0, "None", 0},     {1, "PDF/A-1a", 1}, {2, "PDF/A-1b", 2}, {3, "PDF/A-2a", 3},
                  {4, "PDF/A-2b", 5}, {5, "PDF/A-3a", 6}, {6, "PDF/A-3b", 8}, {7, "PDF/A-2u", 4},
                  {8, "PDF/A-3u", 7}, {9, "null", 0},     {-1, "null", 0}};
    for (const auto& c : levels) {
        EXPECT_EQ(Name(PdfaComplianceOf(c.value).name), c.name) << c.value;
        EXPECT_EQ(PdfaComplianceOf(c.value).engineValue, c.engine) << c.value;
    }
}

// Values 0 to 7 map through the table and 8 maps to 0. Stages 1, 2 and 6 give kind -1.
TEST(JobTables, SheetPaperAndStages)
{
    const int32_t papers[] = {0, 1, 7, 8, 9, 1, 10, 9};
    for (int32_t value = 0; value < 8; ++value)
        EXPECT_EQ(SheetPaperOf(value), papers[value]) << value;
    EXPECT_EQ(SheetPaperOf(8), 0);
    const int32_t kinds[] = {0, -1, -1, 1, 2, 3, -1};
    for (int32_t stage = 0; stage < 7; ++stage)
        EXPECT_EQ(KindOfStage(stage), kinds[stage]) << stage;
}

// Both sides of the socket must see these byte offsets. The gaps give the field sizes. Engine runs
// from 4 to 2052, which is 2048 bytes or 1024 UTF-16 units. The output path runs from 4120 to
// 6168, and bodyBytes ends the request at 6172. In the message, the path starts at 12 and takes
// 16384 bytes.
TEST(ScribeLink, RecordLayout)
{
    EXPECT_EQ(sizeof(ScribeRequest), 6172u);
    EXPECT_EQ(offsetof(ScribeRequest, engine), 4u);
    EXPECT_EQ(offsetof(ScribeRequest, language), 2052u);
    EXPECT_EQ(offsetof(ScribeRequest, paperSizeMode), 4100u);
    EXPECT_EQ(offsetof(ScribeRequest, quality), 4104u);
    EXPECT_EQ(offsetof(ScribeRequest, outputFormat), 4108u);
    EXPECT_EQ(offsetof(ScribeRequest, pdfExportMode), 4112u);
    EXPECT_EQ(offsetof(ScribeRequest, pdfaCompliance), 4116u);
    EXPECT_EQ(offsetof(ScribeRequest, outputPath), 4120u);
    EXPECT_EQ(offsetof(ScribeRequest, bodyBytes), 6168u);
    EXPECT_EQ(sizeof(ScribeMessage), 16396u);
    EXPECT_EQ(offsetof(ScribeMessage, kind), 8u);
    EXPECT_EQ(offsetof(ScribeMessage, path), 12u);
    // The socket's name: the pipe's prefix and an upper-case GUID.
    const std::string name = kSocketName;
    // The name is the fixed prefix followed by the 36 characters of a GUID's text form.
    ASSERT_EQ(name.size(), std::string("VELM_OCR_PIPE_NAME_").size() + 36);
    EXPECT_EQ(name.rfind("VELM_OCR_PIPE_NAME_", 0), 0u);
}

}  // namespace
}  // namespace velm::scribe
