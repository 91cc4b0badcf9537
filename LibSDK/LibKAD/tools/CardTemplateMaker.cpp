// Draws the blank card front and back that LibKAD composes card images on,
// 674 x 425 pixels at 200 dots per inch, as 24-bit BMP files:
//
//   velm-card-template-maker FRONT.bmp BACK.bmp
//
// The front carries the field labels where the composer writes the fields
// and an empty photo area; the back a geometric emblem of our own, the title
// lines and the labels of the issuing authority and the validity period.
// The labels are drawn through LibGFX with the faces the composer uses.
#include "common/LibGFX.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The card's size in pixels; every shape, label position and the BMP header use these two values.
constexpr int kWidth = 674;
constexpr int kHeight = 425;
// Each row of 3-byte pixels is padded to a multiple of 4 bytes, as BMP rows must be: 674 * 3 =
// 2022, rounded up to 2024.
constexpr int kStride = (kWidth * 3 + 3) & ~3;
constexpr int kPixelsPerMetre = 7874;  // 200 dots per inch

struct Colour {
    uint8_t red, green, blue;
};

constexpr Colour kPaper{236, 241, 244};
constexpr Colour kBorder{170, 190, 205};
constexpr Colour kLabel{30, 95, 160};
constexpr Colour kEmblemRed{178, 34, 34};
constexpr Colour kEmblemGold{222, 170, 40};

// The image in memory, top row first, in blue-green-red byte order and with the BMP row stride, so
// WriteBmp can copy rows as they are.
struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kStride) * kHeight, 0);

    void Set(int x, int y, Colour colour)
    {
        // Points off the card are ignored, so shapes may be drawn past its edges.
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return;
        uint8_t* pixel = &pixels[size_t(y) * kStride + size_t(x) * 3];
        pixel[0] = colour.blue;
        pixel[1] = colour.green;
        pixel[2] = colour.red;
    }
};

// The card: paper with a faint wave pattern and a rounded border.
void DrawBlankCard(Picture& picture)
{
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The inner sine bends the stripes from row to row; where the wave crests above 0.96,
            // red and green drop by 6 and blue stays, leaving faint bluish lines.
            const double wave = std::sin(x / 23.0 + std::sin(y / 31.0) * 2.0);
            const int shade = wave > 0.96 ? 6 : 0;
            picture.Set(x, y, {uint8_t(kPaper.red - shade), uint8_t(kPaper.green - shade), kPaper.blue});
        }
    }
    const int radius = 24;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Clamps the pixel into the rectangle inset by the radius; a pixel clamped on both
            // axes lies in a corner square, and its distance to the clamped point is its distance
            // from the centre of the corner arc.
            const int cx = x < radius ? radius : x >= kWidth - radius ? kWidth - 1 - radius : x;
            const int cy = y < radius ? radius : y >= kHeight - radius ? kHeight - 1 - radius : y;
            const double distance = std::hypot(x - cx, y - cy);
            const bool corner = cx != x && cy != y;
            // Outside the arc goes white; e.g. (0,0) clamps to (24,24), at a distance of about
            // 33.9, which is more than 24. A 3-pixel band inside the arc, or along the straight
            // edges, takes the border colour, and every other pixel keeps the paper.
            if (corner ? distance > radius : false)
                picture.Set(x, y, {255, 255, 255});
            else if ((corner && distance > radius - 3) ||
                     (!corner && (x < 3 || y < 3 || x >= kWidth - 3 || y >= kHeight - 3)))
                picture.Set(x, y, kBorder);
        }
    }
}

// Even-odd ray test: counts the polygon edges crossed by a ray running right from (x, y), and an
// odd count means inside. Each point is paired with the one before it, with j starting at the last
// point, so the closing edge is counted too.
bool InsidePolygon(const std::vector<std::pair<double, double>>& points, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const auto [xi, yi] = points[i];
        const auto [xj, yj] = points[j];
        // The first test keeps only edges whose ends lie on opposite sides of y, which also keeps
        // yj - yi from being zero in the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// A ring around an eight-pointed star: an emblem of this product alone.
void DrawEmblem(Picture& picture, int centreX, int centreY, int radius)
{
    std::vector<std::pair<double, double>> star;
    for (int i = 0; i < 16; ++i) {
        // Sixteen points alternate long and short reaches, starting straight up because y grows
        // downward; for radius 68 they reach 48.96 and 21.76 pixels, giving eight spikes.
        const double angle = M_PI / 8 * i - M_PI / 2;
        const double reach = i % 2 == 0 ? radius * 0.72 : radius * 0.32;
        star.emplace_back(centreX + reach * std::cos(angle), centreY + reach * std::sin(angle));
    }
    for (int y = centreY - radius; y <= centreY + radius; ++y) {
        for (int x = centreX - radius; x <= centreX + radius; ++x) {
            const double distance = std::hypot(x - centreX, y - centreY);
            // A red ring from radius - 7 to radius, a gold ring from radius - 14 to radius - 11,
            // and the star inside, red within 0.18 of the radius from the centre; the star is
            // tested at each pixel's centre.
            if (distance <= radius && distance >= radius - 7)
                picture.Set(x, y, kEmblemRed);
            else if (distance <= radius - 11 && distance >= radius - 14)
                picture.Set(x, y, kEmblemGold);
            else if (InsidePolygon(star, x + 0.5, y + 0.5))
                picture.Set(x, y, distance < radius * 0.18 ? kEmblemRed : kEmblemGold);
        }
    }
}

// Builds one text item for the renderer at top-left (x, y); the item is zeroed first so fields
// that are not set stay zero, and weight and colour default to those of the front's labels.
gfx_text_item Label(const char16_t* text, int x, int y, int height, int weight = 400, Colour colour = kLabel)
{
    gfx_text_item item;
    memset(&item, 0, sizeof(item));
    item.left = x;
    item.top = y;
    item.font.lfHeight = height;
    item.font.lfWeight = weight;
    item.font.lfCharSet = 134;
    const std::u16string face = u"方正黑体简体";
    std::memcpy(item.font.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(char16_t));
    std::u16string copy(text);
    std::memcpy(item.text, copy.c_str(), (copy.size() + 1) * sizeof(char16_t));
    // Packs the colour with red in the low byte, green next and blue above; e.g. kLabel gives
    // 0xA05F1E.
    item.color = uint32_t(colour.red) | uint32_t(colour.green) << 8 | uint32_t(colour.blue) << 16;
    item.alpha = 255;
    return item;
}

// Renders all the items onto the picture's pixels in one call, with a width and height that match
// the buffer; a failure is printed with its code and returns false.
bool DrawLabels(void* renderer, Picture& picture, const std::vector<gfx_text_item>& items)
{
    const int32_t result = GDI_RenderEx(renderer, kWidth, kHeight, picture.pixels.data(), int32_t(items.size()),
                                        items.data(), nullptr, nullptr);
    if (result != GFX_OK)
        std::fprintf(stderr, "velm-card-template-maker: drawing the labels failed (%d)\n", result);
    return result == GFX_OK;
}

// Little-endian, as BMP headers are: Put32 of 0x12345678 writes 78 56 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, uint16_t(value));
    Put16(out, uint16_t(value >> 16));
}

// A BMP file: 14-byte file header, 40-byte info header, rows bottom first.
bool WriteBmp(const char* path, const Picture& picture)
{
    std::vector<uint8_t> file;
    // 2024 * 425 = 860200 bytes of pixels, so with the 54 header bytes the file is 860254 bytes.
    const uint32_t imageSize = uint32_t(kStride) * kHeight;
    file.push_back('B');
    file.push_back('M');
    Put32(file, 54 + imageSize);
    Put32(file, 0);
    Put32(file, 54);
    Put32(file, 40);
    Put32(file, kWidth);
    // A positive height tells readers that the rows are stored bottom first, hence the loop below,
    // which copies from the last row up.
    Put32(file, kHeight);
    Put16(file, 1);
    Put16(file, 24);
    // No compression; the two zeros after the resolution mean no palette and all colours
    // important.
    Put32(file, 0);
    Put32(file, imageSize);
    Put32(file, kPixelsPerMetre);
    Put32(file, kPixelsPerMetre);
    Put32(file, 0);
    Put32(file, 0);
    for (int row = kHeight - 1; row >= 0; --row) {
        const uint8_t* begin = &picture.pixels[size_t(row) * kStride];
        file.insert(file.end(), begin, begin + kStride);
    }
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // The result of fclose is checked too, since buffered bytes are only flushed there.
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage, and 1 means any other failure.
    if (argc != 3) {
        std::fprintf(stderr, "usage: velm-card-template-maker FRONT.bmp BACK.bmp\n");
        return 2;
    }
    void* renderer = GDI_Create();
    // A failed creation is folded into the same check as a failed startup, so one message and one
    // exit path serve both.
    const int32_t started = renderer != nullptr ? GDI_Startup(renderer, kWidth, kHeight, 0) : GFX_ERROR_OUT_OF_MEMORY;
    if (started != GFX_OK) {
        std::fprintf(stderr, "velm-card-template-maker: the card fonts are missing (%d)\n", started);
        GDI_Delete(renderer);
        return 1;
    }
    Picture front;
    DrawBlankCard(front);
    const bool frontDrawn = DrawLabels(renderer, front,
                                       {
                                           Label(u"姓  名", 38, 52, 24),
                                           Label(u"性  别", 38, 104, 24),
                                           Label(u"民  族", 178, 104, 24),
                                           Label(u"出  生", 38, 159, 24),
                                           Label(u"年", 186, 159, 24),
                                           Label(u"月", 251, 159, 24),
                                           Label(u"日", 314, 159, 24),
                                           Label(u"住  址", 38, 219, 24),
                                           Label(u"公民身份号码", 38, 358, 24),
                                       });
    Picture back;
    DrawBlankCard(back);
    DrawEmblem(back, 105, 100, 68);
    const bool backDrawn = DrawLabels(renderer, back,
                                      {
                                          Label(u"中华人民共和国", 240, 62, 40, 700, {40, 40, 40}),
                                          Label(u"居民身份证", 225, 140, 62, 700, {40, 40, 40}),
                                          Label(u"签发机关", 120, 307, 24),
                                          Label(u"有效期限", 120, 362, 24),
                                      });
    GDI_Cleanup(renderer);
    GDI_Delete(renderer);
    // Nothing is written unless both sides drew their labels.
    if (!frontDrawn || !backDrawn)
        return 1;
    // The front is written first; if that fails, the back is not tried.
    if (!WriteBmp(argv[1], front) || !WriteBmp(argv[2], back)) {
        std::fprintf(stderr, "velm-card-template-maker: cannot write the templates\n");
        return 1;
    }
    return 0;
}
