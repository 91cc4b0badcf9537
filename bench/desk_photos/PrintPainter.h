// Print on a document: lines of made-up words, tables, pictures, codes.
#ifndef VELM_BENCH_DESK_PHOTOS_PRINTPAINTER_H
#define VELM_BENCH_DESK_PHOTOS_PRINTPAINTER_H

#include <opencv2/core.hpp>

#include <string>

namespace velm::deskphotos {

class PrintPainter {
public:
    PrintPainter(cv::Mat& canvas, cv::RNG& rng) : canvas_(canvas), rng_(rng) {}

    // Made-up words, as many as fill width, their letters height pixels tall.
    void TextLine(cv::Point origin, int width, double height, const cv::Scalar& ink, int font = -1);
    // A paragraph of lines filling the box; returns the height it took.
    int Paragraph(const cv::Rect& box, double height, const cv::Scalar& ink);
    void Table(const cv::Rect& box, double textHeight);
    // A photo-like picture of smooth colours and shapes.
    void Photo(const cv::Rect& box);
    void Signature(const cv::Rect& box, const cv::Scalar& ink);
    void Stamp(const cv::Point& centre, int radius);
    // Black modules of a QR code of text, the code's side in pixels.
    void QrCode(const std::string& text, const cv::Point& topLeft, int side);
    // A Code 128 of text, the bars box given.
    void Barcode(const std::string& text, const cv::Rect& box);

    std::string Words(int count);

private:
    cv::Mat& canvas_;
    cv::RNG& rng_;
};

// Paper of colour with faint blotches; size in pixels.
cv::Mat BlankPaper(cv::RNG& rng, cv::Size size, const cv::Scalar& colour, double blotches);

}  // namespace velm::deskphotos

#endif  // VELM_BENCH_DESK_PHOTOS_PRINTPAINTER_H
