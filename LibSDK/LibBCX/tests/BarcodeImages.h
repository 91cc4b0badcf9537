// Barcode images for the tests: one or more codes drawn by ZXing's writer
// on a white page, encoded by LibIMK as the page would send them.
#ifndef VELM_LIBSDK_LIBBCX_TESTS_BARCODEIMAGES_H
#define VELM_LIBSDK_LIBBCX_TESTS_BARCODEIMAGES_H

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/TextUtfEncoding.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/LibIMK.h"
#include "common/LibUTK.h"

namespace velm::bcx::images {

// A white grey page, one byte a pixel, rows padded to 4 bytes.
struct Page {
    int width, height;
    std::vector<uint8_t> pixels;
    // Every byte starts at 255, so the page is white, padding bytes included.
    Page(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(Stride()) * h, 255) {}
    // Width rounded up to a multiple of 4: a width of 10 gives (13 & ~3) = 12 bytes a row.
    int Stride() const { return (width + 3) & ~3; }

    // Draws the code with its top-left corner at (x, y).
    void Draw(ZXing::BarcodeFormat format, const std::string& text, int x, int y, int w, int h)
    {
        ZXing::MultiFormatWriter writer(format);
        // No quiet zone, so the code's first module lands exactly on (x, y).
        writer.setMargin(0);
        const ZXing::BitMatrix matrix = writer.encode(ZXing::TextUtfEncoding::FromUtf8(text), w, h);
        // Both loops stop at the page edge, so a code that does not fit is cut off instead of
        // written past its row or the buffer; only dark modules are written, as 0.
        for (int row = 0; row < matrix.height() && y + row < height; ++row)
            for (int column = 0; column < matrix.width() && x + column < width; ++column)
                if (matrix.get(column, row))
                    pixels[static_cast<size_t>(y + row) * Stride() + x + column] = 0;
    }
};

enum class Encoding { Jpeg, Png, Bmp };

inline std::vector<uint8_t> Encode(const Page& page, Encoding encoding, const std::string& folder)
{
    void* imk = IMK_Create();
    std::vector<uint8_t> bytes;
    int32_t result = IMK_OK;
    // JPEG comes back in memory, while PNG and BMP are written to a file in folder and read back.
    if (encoding == Encoding::Jpeg) {
        void* data = nullptr;
        uint32_t length = 0;
        result = IMK_DIB_To_JPEG(imk, IMK_LAYOUT_GREY, page.width, page.height, page.pixels.data(), 95, 300, 300, &data,
                                 &length);
        if (result == IMK_OK)
            bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
        // The buffer from IMK is released whether or not the encoding succeeded.
        UTK_Free(data);
    } else {
        const std::string path = folder + (encoding == Encoding::Png ? "/page.png" : "/page.bmp");
        // Widened byte by byte, which keeps the path right only when it is plain ASCII.
        std::u16string wide(path.begin(), path.end());
        result = encoding == Encoding::Png ? IMK_DIB_To_PNG(imk, IMK_LAYOUT_GREY, page.width, page.height,
                                                            page.pixels.data(), wide.c_str(), 300, 300)
                                           : IMK_DIB_To_BMP(imk, IMK_LAYOUT_GREY, page.width, page.height,
                                                            page.pixels.data(), wide.c_str(), 300, 300);
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The IMK instance is deleted before any throw, so a failed encoding does not leak it.
    IMK_Delete(imk);
    // An empty result also covers a file that was never written or could not be opened.
    if (result != IMK_OK || bytes.empty())
        throw std::runtime_error("the test image could not be encoded");
    return bytes;
}

}  // namespace velm::bcx::images

#endif  // VELM_LIBSDK_LIBBCX_TESTS_BARCODEIMAGES_H
