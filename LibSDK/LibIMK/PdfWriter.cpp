/*
 * Builds single-page PDFs with libharu from JPEG bytes, and sizes pages from pixel counts and
 * resolution. pdfFromJpeg creates a document, sets its page size and embeds the JPEG drawn over
 * the whole page. It then serialises the document to memory. PdfDocument frees the document on
 * every exit, including the throws from failUnless.
 */
#include "Pdf.h"

#include <algorithm>
#include <hpdf.h>

namespace velm::imk {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMinPagePoints = HPDF_MIN_PAGE_SIZE;
constexpr double kMaxPagePoints = HPDF_MAX_PAGE_SIZE;
// Size of each read when copying the saved document out of libharu's stream.
constexpr HPDF_UINT32 kStreamChunk = 64 * 1024;

struct PdfDocument {
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    PdfDocument() = default;
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    ~PdfDocument()
    {
        if (doc)
            HPDF_Free(doc);
    }
};

std::vector<uint8_t> serialise(HPDF_Doc doc)
{
    // SaveToStream writes the document into libharu's memory stream. ResetStream rewinds that
    // stream so reading starts at its first byte.
    failUnless(HPDF_SaveToStream(doc) == HPDF_OK, IMK_ERROR_PDF_SAVE);
    failUnless(HPDF_ResetStream(doc) == HPDF_OK, IMK_ERROR_PDF_SAVE);
    std::vector<uint8_t> bytes;
    bytes.reserve(HPDF_GetStreamSize(doc));
    std::vector<HPDF_BYTE> chunk(kStreamChunk);
    for (;;) {
        HPDF_UINT32 got = kStreamChunk;
        // got comes back as the number of bytes actually read. The last chunk arrives together
        // with HPDF_STREAM_EOF, so it is appended before the status is checked.
        HPDF_STATUS status = HPDF_ReadFromStream(doc, chunk.data(), &got);
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
        if (status == HPDF_STREAM_EOF)
            return bytes;
        failUnless(status == HPDF_OK, IMK_ERROR_PDF_SAVE);
    }
}

}  // namespace

PageSize pageSizeFor(int32_t widthPx, int32_t heightPx, Resolution resolution)
{
    if (!resolution.present())
        resolution = {kDefaultPdfDpi, kDefaultPdfDpi};
    // Points are pixels over dots per inch times 72: 1700 px at 200 dpi gives 612 points. No
    // resolution means kDefaultPdfDpi on both axes.
    PageSize page{widthPx * kPointsPerInch / resolution.x, heightPx * kPointsPerInch / resolution.y};
    const double longer = std::max(page.width, page.height);
    const double shorter = std::min(page.width, page.height);
    double scale = 1.0;
    // An oversize page shrinks until its long side fits. An undersize one grows, but never so far
    // that the long side passes the maximum; aspect is kept in both cases.
    if (longer > kMaxPagePoints)
        scale = kMaxPagePoints / longer;
    else if (shorter < kMinPagePoints)
        scale = std::min(kMinPagePoints / shorter, kMaxPagePoints / longer);
    // A strip too thin for both bounds keeps the long side and is widened.
    page.width = std::clamp(page.width * scale, kMinPagePoints, kMaxPagePoints);
    page.height = std::clamp(page.height * scale, kMinPagePoints, kMaxPagePoints);
    return page;
}

std::vector<uint8_t> pdfFromJpeg(const uint8_t* jpeg, size_t size, PageSize pageSize)
{
    PdfDocument pdf;
    failUnless(pdf.doc != nullptr, IMK_ERROR_PDF_DOCUMENT);
    HPDF_Page page = HPDF_AddPage(pdf.doc);
    failUnless(page != nullptr, IMK_ERROR_PDF_PAGE);
    failUnless(HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(pageSize.width)) == HPDF_OK &&
                   HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(pageSize.height)) == HPDF_OK,
               IMK_ERROR_PDF_PAGE);
    HPDF_Image image = HPDF_LoadJpegImageFromMem(pdf.doc, jpeg, static_cast<HPDF_UINT>(size));
    failUnless(image != nullptr, IMK_ERROR_PDF_IMAGE);
    failUnless(HPDF_Page_DrawImage(page, image, 0, 0, static_cast<HPDF_REAL>(pageSize.width),
                                   static_cast<HPDF_REAL>(pageSize.height)) == HPDF_OK,
               IMK_ERROR_PDF_IMAGE);
    // Reached only when every libharu step above returned success.
    return serialise(pdf.doc);
}

}  // namespace velm::imk
