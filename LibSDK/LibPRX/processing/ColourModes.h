// The colour modes a capture asks for (0 to 6). Every mode takes and gives
// 8-bit BGR of the same size, so that the result goes into any output
// format alike; grey and black-and-white results carry equal channels.
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_COLOURMODES_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_COLOURMODES_H

#include <opencv2/core.hpp>

#include <cstdint>

namespace velm::prx {

enum class ColourMode : int32_t {
    // The photo as taken.
    Colour = 0,
    // Luminance only (ITU-R BT.601 weights), equal in all three channels.
    Grey = 1,
    // Pure black print on pure white (only 0 and 255): uneven light is
    // divided out first; print is what lies below one level (Otsu's, kept
    // within 96..224) plus thin strokes clearly darker than their
    // neighbourhood; black specks of one or two pixels are dropped.
    BlackWhite = 2,
    // A scanned-looking document: the paper's own shading (shadow of the
    // hand, fall-off of the lamp) is divided out channel by channel and the
    // contrast stretched, so the paper turns white and print stays in its
    // colour.
    DocumentEnhance = 3,
    // Photos, forms with coloured fields ("magic colour"): the lighting is
    // evened out as in DocumentEnhance, then colours are made stronger
    // (saturation raised by half) and local contrast lifted.
    ColourEnhance = 4,
    // BlackWhite, except that red ink (seals, stamps, signatures in red)
    // stays pure red (BGR 0, 0, 255) on top of the black-and-white text.
    RedStampOnBlackWhite = 5,
    // The negative: every channel value v becomes 255 - v, for film and
    // white-on-black prints.
    Negative = 6,
};

constexpr int32_t kColourModeCount = 7;

class ColourModes {
public:
    // Fails with PRX_ERROR_INVALID_ARGUMENT for a mode outside 0 to 6 and
    // with PRX_ERROR_PROCESSING for an empty or non-BGR image.
    cv::Mat Apply(const cv::Mat& bgr, ColourMode mode) const;
    cv::Mat Apply(const cv::Mat& bgr, int32_t mode) const;

    // The paper's shading of one 8-bit plane: what the page would look like
    // with its print taken off (a closing wider than any printed area of up
    // to a fifth of the page, smoothed).
    static cv::Mat Background(const cv::Mat& grey);
    // Pixels of red ink, as a mask.
    static cv::Mat RedInk(const cv::Mat& bgr);
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_COLOURMODES_H
