/*
 * Holds page images added from files, recognises them with one lazily started Tesseract instance,
 * and exports the results. AddImageFile decodes each image into a page; Process starts Tesseract,
 * runs Recognise on each page in turn and marks the document processed, which Export needs.
 * Recognise reads a page with Tesseract's automatic layout, then uses the thresholded image
 * Tesseract keeps from that run to look for column gutters or unread ink, and may read the page
 * again by column or as a single column. Collect turns Tesseract's result iterator into the
 * blocks, lines and words of a RecognisedPage.
 */
#include "TesseractDocument.h"

#include <leptonica/allheaders.h>
#include <sys/stat.h>
#include <tesseract/baseapi.h>
#include <tesseract/renderer.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Languages.h"
#include "Writers.h"

namespace velm::ocr_engine {
namespace {

// The resolution a page has until SetPageResolution changes it; it only sizes exported pages.
constexpr int kDefaultDpi = 96;
// Marks of ink smaller than this (pixels high) are specks, not text.
constexpr int kSmallestMark = 6;
// The share of a page's ink the automatic layout may leave unread before
// the page is read again line by line.
constexpr double kUnreadInkLimit = 0.1;
// A page is looked at for columns once it has this many words, and a
// column holds at least this share of the page's ink.
constexpr size_t kFewestWordsForColumns = 12;
// For example, with 15 a gutter counts only if at least 15% of the page's ink lies to its left and
// 15% to its right.
constexpr long long kLeastColumnInkPercent = 15;

// GetUTF8Text hands back a buffer allocated with new[], which the caller must free; a null result
// becomes an empty string.
std::string WordText(tesseract::ResultIterator& it)
{
    char* text = it.GetUTF8Text(tesseract::RIL_WORD);
    std::string result = text != nullptr ? text : "";
    delete[] text;
    return result;
}

Box BoxOf(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level)
{
    Box box;
    it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
    return box;
}

// Strips spaces, tabs and line breaks at both ends, e.g. "  ab \n" becomes "ab"; text made only of
// these becomes empty.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TesseractDocument::TesseractDocument(std::string languages) : languages_(std::move(languages)) {}

// Pages own their decoded images, so each is freed here; End releases Tesseract's data only if it
// was ever started.
TesseractDocument::~TesseractDocument()
{
    for (Page& page : pages_)
        pixDestroy(&page.pix);
    if (api_)
        api_->End();
}

int32_t TesseractDocument::AddImageFile(const char* path)
{
    if (path == nullptr)
        return kInvalidArg;
    struct stat info {};
    if (stat(path, &info) != 0)
        return kFileNotFound;
    if (!S_ISREG(info.st_mode))
        return kNotAnImage;
    l_int32 format = 0, width = 0, height = 0, bps = 0, spp = 0, colormap = 0;
    // Only the header is read first, so an oversized image is refused before its pixels are
    // decoded.
    if (pixReadHeader(path, &format, &width, &height, &bps, &spp, &colormap) != 0 || width <= 0 || height <= 0)
        return kNotAnImage;
    // The product is taken in 64 bits so it cannot overflow: for example 8000 × 8000 = 64,000,000
    // exceeds the limit and is refused.
    if (static_cast<long long>(width) * height > kMaxPagePixels)
        return kImageTooLarge;
    Pix* pix = pixRead(path);
    if (pix == nullptr)
        return kNotAnImage;
    Page page;
    page.path = path;
    page.pix = pix;
    page.result.width = width;
    page.result.height = height;
    page.result.dpi = kDefaultDpi;
    pages_.push_back(std::move(page));
    // A new page has no result yet, so Export is refused until Process runs again.
    processed_ = false;
    return kOk;
}

int32_t TesseractDocument::SetPageResolution(int32_t page, int32_t dpi)
{
    // Accepts only an existing page index and a resolution from 1 to 4800.
    if (page < 0 || static_cast<size_t>(page) >= pages_.size() || dpi <= 0 || dpi > 4800)
        return kInvalidArg;
    // Recognition reads the resolution the file itself gives, or estimates
    // one from the text's size; the one set here sizes the exported pages.
    pages_[page].result.dpi = dpi;
    return kOk;
}

bool TesseractDocument::StartTesseract()
{
    // Tesseract is started once and kept for later calls; if Init fails api_ stays empty, so the
    // next Process tries again.
    if (api_)
        return true;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(TessDataPath().c_str(), languages_.c_str(), tesseract::OEM_DEFAULT) != 0)
        return false;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Tesseract's remarks ("Estimating resolution as ...") go nowhere; the
    // engine reports through its results.
    api->SetVariable("debug_file", "/dev/null");
    api_ = std::move(api);
    return true;
}

// Rebuilds the page's blocks from the last recognition. Empty or blank words are skipped, so a
// block or line is only created when its first kept word arrives, and the line's box is taken at
// that word.
void TesseractDocument::Collect(RecognisedPage* page)
{
    page->blocks.clear();
    std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
    if (!it)
        return;
    it->Begin();
    bool newBlock = true, newLine = true;
    do {
        if (it->IsAtBeginningOf(tesseract::RIL_BLOCK))
            newBlock = true;
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
            newLine = true;
        if (it->Empty(tesseract::RIL_WORD))
            continue;
        Word word;
        word.text = Trimmed(WordText(*it));
        if (word.text.empty())
            continue;
        word.box = BoxOf(*it, tesseract::RIL_WORD);
        word.confidence = it->Confidence(tesseract::RIL_WORD);
        if (newBlock || page->blocks.empty()) {
            page->blocks.emplace_back();
            newBlock = false;
            // A new block always starts a new line, even if Tesseract did not flag the word as a
            // line start.
            newLine = true;
        }
        Block& block = page->blocks.back();
        if (newLine) {
            block.lines.emplace_back();
            block.lines.back().box = BoxOf(*it, tesseract::RIL_TEXTLINE);
            newLine = false;
        }
        block.lines.back().words.push_back(std::move(word));
    } while (it->Next(tesseract::RIL_WORD));
}

int32_t TesseractDocument::Process(PageSink* sink)
{
    if (pages_.empty())
        return kInvalidArg;
    if (!StartTesseract())
        return kUnknownLanguage;
    // Pages are recognised in order and the first failure stops the run, leaving processed_ false.
    for (size_t i = 0; i < pages_.size(); ++i) {
        Page& page = pages_[i];
        const auto number = static_cast<int32_t>(i);
        if (sink != nullptr)
            sink->PageProcessed(number, kStagePrepared);
        if (!Recognise(&page, sink, number))
            return kFail;
        if (sink != nullptr)
            sink->PageProcessed(number, kStageSynthesised);
    }
    // Frees Tesseract's recognition data once all pages have their results copied out.
    api_->Clear();
    processed_ = true;
    return kOk;
}

double TesseractDocument::UnreadInk(const RecognisedPage& page)
{
    // Reads the image Tesseract thresholded in its last Recognize, so this must follow the
    // recognition that produced the page.
    Pix* binary = api_->GetThresholdedImage();
    if (binary == nullptr)
        return 0;
    // Each 8-connected mark of ink gets its bounding box.
    Boxa* marks = pixConnCompBB(binary, 8);
    pixDestroy(&binary);
    if (marks == nullptr)
        return 0;
    std::vector<Box> words;
    for (const Block& block : page.blocks)
        for (const Line& line : block.lines)
            for (const Word& word : line.words)
                words.push_back(word.box);
    int ink = 0, unread = 0;
    for (l_int32 i = 0; i < boxaGetCount(marks); ++i) {
        l_int32 x = 0, y = 0, w = 0, h = 0;
        boxaGetBoxGeometry(marks, i, &x, &y, &w, &h);
        // Specks and rules are no text.
        if (h < kSmallestMark || w < 2 || w > page.width / 2)
            continue;
        // A mark counts as read when its centre lies inside some word's box. For example, 30
        // unread out of 200 counted marks gives 0.15, above the 0.1 limit.
        ++ink;
        const int cx = x + w / 2, cy = y + h / 2;
        const bool read = std::any_of(words.begin(), words.end(), [&](const Box& box) {
            return cx >= box.left && cx <= box.right && cy >= box.top && cy <= box.bottom;
        });
        if (!read)
            ++unread;
    }
    boxaDestroy(&marks);
    return ink > 0 ? static_cast<double>(unread) / ink : 0;
}

std::vector<int> TesseractDocument::ColumnCuts(const RecognisedPage& page)
{
    std::vector<int> heights;
    for (const Block& block : page.blocks)
        for (const Line& line : block.lines)
            for (const Word& word : line.words)
                heights.push_back(word.box.bottom - word.box.top);
    if (heights.size() < kFewestWordsForColumns)
        return {};
    // The median word height sets the narrowest gap: a median of 20 pixels gives 20 * 3 / 2 = 30.
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int narrowestGap = heights[heights.size() / 2] * 3 / 2;
    Pix* binary = api_->GetThresholdedImage();
    if (binary == nullptr)
        return {};
    Numa* counts = pixCountPixelsByColumn(binary);
    const int height = pixGetHeight(binary);
    pixDestroy(&binary);
    if (counts == nullptr)
        return {};
    std::vector<int> ink(static_cast<size_t>(numaGetCount(counts)));
    for (size_t x = 0; x < ink.size(); ++x)
        numaGetIValue(counts, static_cast<l_int32>(x), &ink[x]);
    numaDestroy(&counts);
    // A few specks of noise still leave a column white.
    const int speck = std::max(2, height / 200);
    long long total = 0;
    for (int& column : ink) {
        column = column > speck ? column : 0;
        total += column;
    }
    std::vector<int> cuts;
    long long before = 0;
    size_t x = 0;
    // Walks the columns left to right, summing ink before the current position so each white run
    // knows the ink on each side.
    while (x < ink.size()) {
        if (ink[x] != 0) {
            before += ink[x++];
            continue;
        }
        const size_t start = x;
        while (x < ink.size() && ink[x] == 0)
            ++x;
        // Ink on both sides, a fair share of the page's each, and a gap
        // wider than a word's height and a half: a gutter between columns.
        const long long after = total - before;
        if (static_cast<int>(x - start) >= narrowestGap && before * 100 >= total * kLeastColumnInkPercent &&
            after * 100 >= total * kLeastColumnInkPercent)
            cuts.push_back(static_cast<int>((start + x) / 2));
    }
    return cuts;
}

bool TesseractDocument::ReadColumns(Page* page, const std::vector<int>& cuts)
{
    // Each column read on its own, left to right: Tesseract's own layout
    // reads lines straight across a narrow gutter.
    std::vector<int> edges = {0};
    // The page's edges bracket the cuts: a page 2000 wide cut at 980 is read as the strips 0 to
    // 980 and 980 to 2000.
    edges.insert(edges.end(), cuts.begin(), cuts.end());
    edges.push_back(page->result.width);
    // Copying the result keeps the page's size and resolution; only the blocks are replaced.
    RecognisedPage columns = page->result;
    columns.blocks.clear();
    api_->SetImage(page->pix);
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        api_->SetRectangle(edges[i], 0, edges[i + 1] - edges[i], page->result.height);
        if (api_->Recognize(nullptr) != 0)
            return false;
        RecognisedPage column;
        Collect(&column);
        for (Block& block : column.blocks)
            columns.blocks.push_back(std::move(block));
    }
    // The result is only replaced once every strip has been read, so a failure leaves the earlier
    // reading in place.
    page->result = std::move(columns);
    return true;
}

bool TesseractDocument::Recognise(Page* page, PageSink* sink, int32_t number)
{
    // The automatic layout finds columns and reading order, but now and
    // then leaves whole columns of a table unread; the page is then read
    // again as one column of lines, and the reading that misses less ink
    // is kept.
    api_->SetPageSegMode(tesseract::PSM_AUTO);
    api_->SetImage(page->pix);
    if (api_->Recognize(nullptr) != 0)
        return false;
    if (sink != nullptr) {
        sink->PageProcessed(number, kStageAnalysed);
        sink->PageProcessed(number, kStageRecognised);
    }
    Collect(&page->result);
    page->segmentation = tesseract::PSM_AUTO;
    // ColumnCuts and UnreadInk both read the thresholded image of the Recognize just above, so
    // they must run before any other recognition.
    const std::vector<int> cuts = ColumnCuts(page->result);
    // A page cut into columns is read strip by strip and the unread-ink check is skipped.
    if (!cuts.empty())
        return ReadColumns(page, cuts);
    const double unread = UnreadInk(page->result);
    if (unread <= kUnreadInkLimit)
        return true;
    RecognisedPage lines = page->result;
    api_->SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
    api_->SetImage(page->pix);
    if (api_->Recognize(nullptr) != 0)
        return false;
    Collect(&lines);
    // The single-column reading is kept only if it leaves strictly less ink unread; on a tie the
    // automatic reading stays.
    if (UnreadInk(lines) < unread) {
        page->result = std::move(lines);
        page->segmentation = tesseract::PSM_SINGLE_COLUMN;
    }
    return true;
}

// Copies every page's result, so the writers work on their own copy.
std::vector<RecognisedPage> TesseractDocument::Results() const
{
    std::vector<RecognisedPage> results;
    for (const Page& page : pages_)
        results.push_back(page.result);
    return results;
}

int32_t TesseractDocument::ExportPdf(const std::string& path, const ExportParams& params)
{
    // The PDF renderer needs PDF/A's colour profile and metadata, which it
    // does not write: a PDF/A export is refused rather than mislabelled.
    if (params.pdfaCompliance != 0)
        return kUnsupported;
    // Tesseract's renderer names its file <base>.pdf.
    const bool own = EndsWith(path, ".pdf");
    // A path not ending in ".pdf" is written under a temporary base and renamed: "out.doc" becomes
    // "out.doc.velm-part.pdf", then "out.doc".
    const std::string base = own ? path.substr(0, path.size() - 4) : path + ".velm-part";
    // With mode 4 the renderer is told to write text only.
    const bool textOnly = params.pdfExportMode == 4;
    api_->SetVariable("jpg_quality", std::to_string(params.imageQuality).c_str());
    tesseract::TessPDFRenderer renderer(base.c_str(), api_->GetDatapath(), textOnly);
    if (!renderer.happy() || !renderer.BeginDocument("OCR"))
        return kWriteFailed;
    for (size_t i = 0; i < pages_.size(); ++i) {
        // Tesseract recognises each page again for the PDF, using the segmentation mode stored
        // with that page's result.
        api_->SetPageSegMode(static_cast<tesseract::PageSegMode>(pages_[i].segmentation));
        if (!api_->ProcessPage(pages_[i].pix, static_cast<int>(i), pages_[i].path.c_str(), nullptr, 0, &renderer))
            return kFail;
    }
    if (!renderer.EndDocument() || !renderer.happy())
        return kWriteFailed;
    api_->Clear();
    // If the rename fails the temporary file is removed so nothing is left beside the target.
    if (!own && std::rename((base + ".pdf").c_str(), path.c_str()) != 0) {
        unlink((base + ".pdf").c_str());
        return kWriteFailed;
    }
    return kOk;
}

int32_t TesseractDocument::Export(const char* path, int32_t format, const ExportParams& params)
{
    // Exports need a non-empty path and a finished Process.
    if (path == nullptr || *path == 0 || !processed_)
        return kInvalidArg;
    switch (format) {
    case kFormatText:
        return WriteText(path, Results());
    case kFormatRtf:
        return WriteRtf(path, Results(), params);
    case kFormatDocx:
        return WriteDocx(path, Results(), params);
    case kFormatXlsx:
        return WriteXlsx(path, Results(), params);
    case kFormatXls:
        return WriteXls(path, Results(), params);
    case kFormatPdf:
        return ExportPdf(path, params);
    default:
        return kInvalidArg;
    }
}

// The text is kept in a member so the returned pointer stays valid until the next call or until
// the document is destroyed; pages are separated by form feeds.
const char* TesseractDocument::Text()
{
    text_.clear();
    for (const Page& page : pages_) {
        if (!text_.empty())
            text_ += '\f';
        text_ += page.result.Text();
    }
    return text_.c_str();
}

}  // namespace velm::ocr_engine
