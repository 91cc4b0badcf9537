// A document of the engine stand-in: page images recognised by Tesseract.
#ifndef VELM_OUTSIDE_OCRENGINE_TESSERACTDOCUMENT_H
#define VELM_OUTSIDE_OCRENGINE_TESSERACTDOCUMENT_H

#include <memory>
#include <string>
#include <vector>

#include "RecognisedPage.h"
#include "common/OcrEngine.h"

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace velm::ocr_engine {

// The largest page the engine takes, in pixels.
constexpr long long kMaxPagePixels = 60LL * 1000 * 1000;

class TesseractDocument final : public Document {
public:
    explicit TesseractDocument(std::string languages);
    ~TesseractDocument();

    int32_t AddImageFile(const char* path) override;
    int32_t SetPageResolution(int32_t page, int32_t dpi) override;
    int32_t Process(PageSink* sink) override;
    int32_t Export(const char* path, int32_t format, const ExportParams& params) override;
    const char* Text() override;
    void Release() override { delete this; }

private:
    struct Page {
        std::string path;
        Pix* pix = nullptr;
        RecognisedPage result;
        int segmentation = 3;  // the Tesseract page segmentation mode the result came from
    };

    bool StartTesseract();
    void Collect(RecognisedPage* page);
    // Recognises the page with the layout that leaves the least of its ink unread.
    bool Recognise(Page* page, PageSink* sink, int32_t number);
    // Where white gutters cut the page last thresholded into columns of
    // text (none for a page of one column).
    std::vector<int> ColumnCuts(const RecognisedPage& page);
    bool ReadColumns(Page* page, const std::vector<int>& cuts);
    // The share (0 to 1) of the ink of the image Tesseract last thresholded
    // that lies outside the words found.
    double UnreadInk(const RecognisedPage& page);
    int32_t ExportPdf(const std::string& path, const ExportParams& params);
    std::vector<RecognisedPage> Results() const;

    std::string languages_;
    std::vector<Page> pages_;
    std::unique_ptr<tesseract::TessBaseAPI> api_;
    bool processed_ = false;
    std::string text_;
};

}  // namespace velm::ocr_engine

#endif  // VELM_OUTSIDE_OCRENGINE_TESSERACTDOCUMENT_H
