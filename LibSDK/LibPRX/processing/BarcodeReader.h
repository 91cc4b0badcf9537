// Every barcode printed on an image ("bcr").
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_BARCODEREADER_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_BARCODEREADER_H

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace velm::prx {

struct Barcode {
    std::string type;  // symbology name: "QRCode", "Code128", "EAN-13", ...
    std::string text;  // the content, UTF-8
};

class BarcodeReader {
public:
    // Reads every code of an 8-bit BGR image, each once, matrix codes
    // first, as LibBCX's barcode worker reads them: all symbologies in one
    // reading per image, in a worker process that a broken image can end
    // without taking the caller along (the image then yields no code). The
    // worker is started by the first reading and serves every later one of
    // the process, one at a time.
    std::vector<Barcode> ReadAll(const cv::Mat& bgr) const;
};

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_BARCODEREADER_H
