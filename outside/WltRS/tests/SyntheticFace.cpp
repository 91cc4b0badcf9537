/*
 * Draws a test face shape by shape into a photo-sized DIB, and measures luma PSNR between two such
 * DIBs.
 */
#include "SyntheticFace.h"

#include "PhotoCodec.h"

#include <cmath>

namespace velm::wlt::test {

namespace {
struct Colour {
    double r, g, b;
};

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry)
{
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Later shapes paint over earlier ones, so the order decides what shows: hair and eyes lie over
// the face, and the face lies over the shoulders.
Colour PixelAt(int x, int y)
{
    Colour c{235 - y * 0.2, 240 - y * 0.2, 250};  // pale blue-white backdrop
    // Centred at row 140, below the 126-row picture, so only the top of the ellipse shows.
    if (InEllipse(x, y, 51, 140, 60, 40))
        c = {40, 50, 90};  // shoulders
    if (InEllipse(x, y, 51, 60, 32, 42)) {
        // Brightness falls from 1 on the centre line to 0.75 at the sides of the face.
        double shade = 1.0 - 0.25 * std::fabs(x - 51) / 32.0;
        c = {230 * shade, 190 * shade, 160 * shade};  // face
    }
    if (InEllipse(x, y, 51, 30, 34, 20) && y < 36)
        c = {30, 25, 20};  // hair
    if (InEllipse(x, y, 39, 56, 5, 3) || InEllipse(x, y, 63, 56, 5, 3))
        c = {25, 20, 20};  // eyes
    if (InEllipse(x, y, 51, 88, 10, 3))
        c = {170, 60, 60};  // mouth
    return c;
}
}  // namespace

// The 2 padding bytes at the end of each row (308 - 306) stay zero. Colours are truncated to
// bytes.
std::vector<uint8_t> DrawFace()
{
    std::vector<uint8_t> dib(kDibSize, 0);
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x) {
            Colour c = PixelAt(x, y);
            uint8_t* p = dib.data() + y * kDibStride + x * 3;
            p[0] = static_cast<uint8_t>(c.b);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.r);
        }
    return dib;
}

double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double squared = 0;
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x) {
            const uint8_t* p = a.data() + y * kDibStride + x * 3;
            const uint8_t* q = b.data() + y * kDibStride + x * 3;
            double la = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
            double lb = 0.114 * q[0] + 0.587 * q[1] + 0.299 * q[2];
            squared += (la - lb) * (la - lb);
        }
    double mse = squared / (kPhotoWidth * kPhotoHeight);
    // Identical pictures return 99 dB instead of dividing by zero; a mean squared error of 1 gives
    // about 48.1 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace velm::wlt::test
