// Every barcode printed on an image ("bcr").
#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace velm::prx {

struct Barcode {
    std::string type; // symbology name: "QRCode", "Code128", "EAN-13", ...
    std::string text; // the content, UTF-8
    std::vector<cv::Point> corners; // where it lies, pixels, top-left first
};

class BarcodeReader {
public:
    // Reads QR (and Micro QR), DataMatrix, PDF417, Aztec, Code 128, Code 39,
    // Code 93, Codabar, EAN-13/8, UPC-A/E, ITF and DataBar codes of an 8-bit
    // BGR image, each code once, in the order of that list. Each symbology
    // is searched on its own: ZXing 1.4 stops the process on an internal
    // assertion when a two-dimensional and a linear format are sought
    // together and a Code 128 spans several rows, and linear codes are
    // sought on the image itself only, not on reduced copies, for the same
    // reason.
    //
    // The search runs in a child process (platform/IsolatedCall.h): the
    // ZXing of the distribution keeps its internal assertions, and some
    // images still trip one. A search that dies that way costs its own
    // symbology only; the others are searched in a fresh child.
    std::vector<Barcode> ReadAll(const cv::Mat &bgr) const;
};

} // namespace velm::prx
