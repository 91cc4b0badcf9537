/*
 * Turns recognised pages into text, RTF, DOCX and XLSX files. Text goes straight to disk; RTF and
 * WordprocessingML are built as strings, with text escaped for each format and the page size from
 * PageTwips; DOCX is packed into a ZIP with libzip, and XLSX is written with libxlsxwriter from
 * each page's table rows. The writers here return kOk or kWriteFailed.
 */
#include "Writers.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "Utf.h"

namespace velm::ocr_engine {
namespace {

constexpr int kTwipsPerInch = 1440;

int32_t WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return kWriteFailed;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream is checked after close, so a failed final flush is also reported.
    return out ? kOk : kWriteFailed;
}

std::string RtfEscaped(const std::string& utf8)
{
    std::string out;
    for (char16_t unit : Utf16FromUtf8(utf8)) {
        // Braces and backslashes are RTF syntax and get escaped; other control characters below
        // 0x20, except tab, are dropped.
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit == u'\t') {
            out += "\\tab ";
        } else if (unit >= 0x80) {
            out += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "?";
        }
    }
    return out;
}

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters other than tab are dropped, since XML 1.0 does not allow them;
            // UTF-8 bytes pass through unchanged.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string DocxBody(const std::vector<RecognisedPage>& pages, const ExportParams& params)
{
    std::string body;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Pages after the first start with a paragraph holding a page break.
        if (i > 0)
            body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        for (const Block& block : pages[i].blocks)
            for (const std::string& line : block.ReadingOrder())
                body += "<w:p><w:r><w:t xml:space=\"preserve\">" + XmlEscaped(line) + "</w:t></w:r></w:p>";
    }
    int width = 0, height = 0;
    // A single section sizes every page by the first page, or by the defaults when there are no
    // pages.
    PageTwips(params, pages.empty() ? RecognisedPage{} : pages.front(), &width, &height);
    body +=
        "<w:sectPr><w:pgSz w:w=\"" + std::to_string(width) + "\" w:h=\"" + std::to_string(height) + "\"/></w:sectPr>";
    return body;
}

const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
const char kRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

bool AddZipEntry(zip_t* archive, const char* name, const std::string& bytes)
{
    // libzip reads the buffer only when the archive is closed, so the caller's bytes must stay
    // alive until zip_close.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr)
        return false;
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // A source that zip_file_add did not take is still the caller's to free.
        zip_source_free(source);
        return false;
    }
    return true;
}

}  // namespace

int ExcelPaperOf(int32_t sheetPaper)
{
    switch (sheetPaper) {
    case 1:
        return 1;  // letter
    case 7:
        return 8;  // A3
    case 8:
        return 9;  // A4
    case 9:
        return 11;  // A5
    case 10:
        return 12;  // B4
    default:
        return 0;  // the printer's default
    }
}

void PageTwips(const ExportParams& params, const RecognisedPage& page, int* width, int* height)
{
    if (params.paperSizeMode == 2) {
        *width = params.paperWidth;
        *height = params.paperHeight;
        return;
    }
    // The image's size converted at its resolution: 1240 pixels at 96 dpi is 1240 * 1440 / 96 =
    // 18600 twips.
    const int dpi = page.dpi > 0 ? page.dpi : 96;
    *width = page.width > 0 ? page.width * kTwipsPerInch / dpi : 11909;
    *height = page.height > 0 ? page.height * kTwipsPerInch / dpi : 16834;
}

int32_t WriteText(const std::string& path, const std::vector<RecognisedPage>& pages)
{
    std::string text;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            text += '\f';
        text += pages[i].Text();
    }
    return WriteFile(path, text);
}

int32_t WriteRtf(const std::string& path, const std::vector<RecognisedPage>& pages, const ExportParams& params)
{
    int width = 0, height = 0;
    PageTwips(params, pages.empty() ? RecognisedPage{} : pages.front(), &width, &height);
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n";
    rtf += "\\paperw" + std::to_string(width) + "\\paperh" + std::to_string(height) + "\n";
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            rtf += "\\page\n";
        for (const Block& block : pages[i].blocks) {
            for (const std::string& line : block.ReadingOrder())
                rtf += "\\pard\\f0 " + RtfEscaped(line) + "\\par\n";
            // An empty paragraph after each block keeps blocks apart.
            rtf += "\\pard\\par\n";
        }
    }
    rtf += "}\n";
    return WriteFile(path, rtf);
}

int32_t WriteDocx(const std::string& path, const std::vector<RecognisedPage>& pages, const ExportParams& params)
{
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        DocxBody(pages, params) + "</w:body></w:document>";
    // These strings live until zip_close, which is when libzip reads the buffers added from them.
    const std::string types = kContentTypes, relationships = kRelationships;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return kWriteFailed;
    if (!AddZipEntry(archive, "[Content_Types].xml", types) || !AddZipEntry(archive, "_rels/.rels", relationships) ||
        !AddZipEntry(archive, "word/document.xml", document)) {
        zip_discard(archive);
        return kWriteFailed;
    }
    return zip_close(archive) == 0 ? kOk : kWriteFailed;
}

int32_t WriteXlsx(const std::string& path, const std::vector<RecognisedPage>& pages, const ExportParams& params)
{
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (workbook == nullptr)
        return kWriteFailed;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Sheets are named "Page 1", "Page 2" and so on; if one cannot be added, the pages before
        // it are still written.
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, ("Page " + std::to_string(i + 1)).c_str());
        if (sheet == nullptr)
            break;
        if (const int paper = ExcelPaperOf(params.sheetPaper); paper != 0)
            worksheet_set_paper(sheet, static_cast<uint8_t>(paper));
        lxw_row_t row = 0;
        for (const auto& cells : pages[i].TableRows()) {
            lxw_col_t column = 0;
            for (const std::string& cell : cells)
                worksheet_write_string(sheet, row, column++, cell.c_str(), nullptr);
            ++row;
        }
    }
    // libxlsxwriter writes the file only on close, so a write error shows up here.
    return workbook_close(workbook) == LXW_NO_ERROR ? kOk : kWriteFailed;
}

}  // namespace velm::ocr_engine
