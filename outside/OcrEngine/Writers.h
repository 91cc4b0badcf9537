// The document formats the engine exports its recognised pages to. Each
// writes the whole file at `path` and returns an engine result.
#ifndef VELM_OUTSIDE_OCRENGINE_WRITERS_H
#define VELM_OUTSIDE_OCRENGINE_WRITERS_H

#include <string>
#include <vector>

#include "RecognisedPage.h"
#include "common/OcrEngine.h"

namespace velm::ocr_engine {

// Plain UTF-8 text; pages separated by a form feed.
int32_t WriteText(const std::string& path, const std::vector<RecognisedPage>& pages);
// RTF with the page size of the parameters (twips), Unicode escapes.
int32_t WriteRtf(const std::string& path, const std::vector<RecognisedPage>& pages, const ExportParams& params);
// WordprocessingML in a ZIP package, the page size as for RTF.
int32_t WriteDocx(const std::string& path, const std::vector<RecognisedPage>& pages, const ExportParams& params);
// One worksheet per page, one row per line, the line's cells in columns.
int32_t WriteXlsx(const std::string& path, const std::vector<RecognisedPage>& pages, const ExportParams& params);
// The same as an Excel 97 (BIFF8) workbook.
int32_t WriteXls(const std::string& path, const std::vector<RecognisedPage>& pages, const ExportParams& params);

// Excel's paper code for the engine's spreadsheet paper value (0: the
// printer's default).
int ExcelPaperOf(int32_t sheetPaper);

// The page size in twips the parameters give for a page: the fixed size, or
// the image's size at its resolution.
void PageTwips(const ExportParams& params, const RecognisedPage& page, int* width, int* height);

}  // namespace velm::ocr_engine

#endif  // VELM_OUTSIDE_OCRENGINE_WRITERS_H
