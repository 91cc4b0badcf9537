// Printed text on the flat page, drawn with FreeType from the CJK font the
// system provides (WenQuanYi Zen Hei, which also carries Latin letters).
#ifndef VELM_SIM_CAMERA_TEXTPAINTER_H
#define VELM_SIM_CAMERA_TEXTPAINTER_H

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <vector>

namespace velm::sim {

// The font file and face index that fontconfig picks for Chinese text, or
// the Debian path of WenQuanYi Zen Hei when fontconfig offers nothing that
// covers Chinese.
struct FontLocation {
    std::string file;
    int faceIndex = 0;
};
FontLocation LocateCjkFont();

// Colours are BGR; ink multiplies the paper, as print and stamps do.
struct InkStyle {
    cv::Scalar colour{32, 32, 36};
    int pixelSize = 44;       // em size in canvas pixels
    double emboldenEm = 0.0;  // extra stroke width, in em, for bold titles
};

class TextPainter {
public:
    // Throws std::runtime_error when no usable font is found.
    TextPainter();
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // Width in pixels the text takes on one line.
    int Measure(const std::string& utf8, const InkStyle& style);
    // Draws one line with its baseline starting at origin. Every drawing
    // call takes a BGR page or a one channel mask (see BlendInk).
    void Draw(cv::Mat& page, const std::string& utf8, cv::Point origin, const InkStyle& style);
    // Breaks a paragraph into lines no wider than width: between words for
    // Latin text, between characters for Chinese, never before closing
    // punctuation.
    std::vector<std::string> Wrap(const std::string& utf8, int width, const InkStyle& style);
    // Draws one character turned by angle (radians, clockwise on the page)
    // and centred on its baseline at centre; stamps use it for text around
    // a ring.
    void DrawTurned(cv::Mat& page, char32_t character, cv::Point2d centre, double angle, const InkStyle& style);

private:
    struct Font;
    std::unique_ptr<Font> font_;
};

// Puts coverage (0..255, its top-left at topLeft) on the target, clipped
// at its edges: a BGR page takes it as ink of the given colour, a one
// channel mask keeps the larger coverage (for marks that are inked later
// as a whole, such as a stamp).
void BlendInk(cv::Mat& page, const cv::Mat& coverage, cv::Point topLeft, const cv::Scalar& colour);

std::u32string DecodeUtf8(const std::string& utf8);
std::string EncodeUtf8(const std::u32string& text);

}  // namespace velm::sim

#endif  // VELM_SIM_CAMERA_TEXTPAINTER_H
