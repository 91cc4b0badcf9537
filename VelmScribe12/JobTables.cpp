/*
 * Maps the integer values of an OCR request to what the engine and the log need. Paper sizes and
 * output formats are found by searching on their value field, so their table order does not
 * matter. PDF modes, PDF/A levels and spreadsheet papers are indexed by the request value itself,
 * so position in those tables is the key. Each lookup has a fallback for values outside its table,
 * and KindOfStage turns engine stages into the progress message kinds 0 to 3.
 */
#include "JobTables.h"

#include <cstddef>

namespace velm::scribe {
namespace {

constexpr PaperSize kPaperSizes[] = {
    {0, "ImageSize", 0, 0, 0}, {1, "Auto", 4, 0, 0},       {2, "A3", 2, 16838, 23811}, {3, "A4", 2, 11909, 16834},
    {4, "A5", 2, 8391, 11909}, {5, "B3", 2, 20013, 28346}, {6, "B4", 2, 14173, 20013}, {7, "B5", 2, 9978, 14173},
};

constexpr OutputFormat kOutputFormats[] = {
    {1, ocr_engine::kFormatText, "TextExtraction_Accuracy", "ExportTxt", kTextExportParams},
    {2, ocr_engine::kFormatRtf, "DocumentConversion_Accuracy", "ExportDoc", kRtfExportParams},
    {3, ocr_engine::kFormatPdf, "DocumentArchiving_Accuracy", "ExportPdf", kPdfExportParams},
    {4, ocr_engine::kFormatXls, "DocumentConversion_Accuracy", "ExportXLS", kXlExportParams},
    {6, ocr_engine::kFormatDocx, "DocumentConversion_Accuracy", "ExportDocx", kRtfExportParams},
    {7, ocr_engine::kFormatXlsx, "DocumentConversion_Accuracy", "ExportXLSX", kXlExportParams},
};

constexpr NamedValue kPdfExportModes[] = {{"TextOnImage", 1}, {"ImageOnText", 2}, {"TextOnly", 4}};
constexpr NamedValue kPdfaCompliance[] = {{"None", 0},     {"PDF/A-1a", 1}, {"PDF/A-1b", 2},
                                          {"PDF/A-2a", 3}, {"PDF/A-2b", 5}, {"PDF/A-3a", 6},
                                          {"PDF/A-3b", 8}, {"PDF/A-2u", 4}, {"PDF/A-3u", 7}};
constexpr int32_t kSheetPapers[] = {0, 1, 7, 8, 9, 1, 10, 9};

// Position, not the name or the engine value, selects the entry: in kPdfaCompliance, value 4 gives
// {"PDF/A-2b", 5}, while -1 or 9 gives a null name with the fallback.
template <size_t N>
NamedValue Lookup(const NamedValue (&table)[N], int32_t value, int32_t fallback)
{
    if (value >= 0 && static_cast<size_t>(value) < N)
        return table[value];
    return {nullptr, fallback};
}

}  // namespace

PaperSize PaperSizeOf(int32_t value)
{
    for (const PaperSize& size : kPaperSizes)
        if (size.value == value)
            return size;
    // A value missing from the table, such as 20000, gives a fixed page of 20000 by 20000 twips
    // with a null name.
    return {value, nullptr, 2, value, value};
}

const OutputFormat* OutputFormatOf(int32_t value)
{
    for (const OutputFormat& format : kOutputFormats)
        if (format.value == value)
            return &format;
    return nullptr;
}

NamedValue PdfExportModeOf(int32_t value)
{
    // Values 0 to 2 give engine values 1, 2 and 4; any other value gives 2 with a null name.
    return Lookup(kPdfExportModes, value, 2);
}

NamedValue PdfaComplianceOf(int32_t value)
{
    return Lookup(kPdfaCompliance, value, 0);
}

int32_t SheetPaperOf(int32_t paperSize)
{
    // Indexes kSheetPapers directly, so the bounds 0 to 7 match its eight entries.
    return paperSize >= 0 && paperSize <= 7 ? kSheetPapers[paperSize] : 0;
}

int32_t KindOfStage(int32_t stage)
{
    switch (stage) {
    case ocr_engine::kStagePrepared:
        return 0;
    case ocr_engine::kStageAnalysed:
        return 1;
    case ocr_engine::kStageRecognised:
        return 2;
    case ocr_engine::kStageSynthesised:
        return 3;
    default:
        return -1;
    }
}

}  // namespace velm::scribe
