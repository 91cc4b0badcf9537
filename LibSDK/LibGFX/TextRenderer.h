// Shapes UTF-16 text with HarfBuzz and draws it anti-aliased with FreeType
// onto a 24-bit BGR bitmap, in a colour with an alpha, turned by an angle
// about a pivot, wrapped in a box when one is given, clipped at the edges.
//
// Not thread-safe: each owner (a renderer, a watermark list) keeps its own
// instance under its own lock.
#ifndef VELM_LIBSDK_LIBGFX_TEXTRENDERER_H
#define VELM_LIBSDK_LIBGFX_TEXTRENDERER_H

#include "Dib.h"
#include "FontLocator.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velm::gfx {

struct TextStyle {
    // > 0: line height in pixels (ascent plus descent); < 0: character
    // (em) height, as a Windows font height says.
    int32_t height = 29;
    bool bold = false;
    double angle = 0;  // degrees, counter-clockwise on screen
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
};

// Width and height of the area the text wraps in; 0 means one line per
// paragraph, as wide as it comes.
struct WrapBox {
    int32_t width = 0;
    int32_t height = 0;
};

// Where the text goes: the pivot (in the unturned text box, from its
// top-left corner) lands on (x, y) and the text turns about it.
struct Placement {
    double x = 0;
    double y = 0;
    double pivotX = 0;
    double pivotY = 0;
};

struct TextExtent {
    double width = 0;
    double height = 0;
};

class TextRenderer {
public:
    explicit TextRenderer(FontLocator fonts);
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Loads the face now, so that a missing font shows before any drawing.
    void Preload(std::u16string_view faceName);
    // The unturned box the text fills.
    TextExtent Measure(std::u16string_view faceName, std::u16string_view text, const TextStyle& style,
                       WrapBox box = {});
    void Draw(const Dib& dib, std::u16string_view faceName, std::u16string_view text, const TextStyle& style,
              const Placement& placement, WrapBox box = {});

    struct Face;
    struct Glyph {
        uint32_t index;
        double x;  // pen position in the unturned box
        double y;  // baseline
    };
    struct Layout {
        std::vector<Glyph> glyphs;
        TextExtent extent;
    };

private:
    Face& FaceFor(std::u16string_view faceName);
    Layout LayOut(Face& face, std::u16string_view text, const TextStyle& style, WrapBox box);

    FontLocator fonts_;
    void* library_;                                       // FT_Library
    std::map<std::string, std::unique_ptr<Face>> faces_;  // by installed family
};

}  // namespace velm::gfx

#endif  // VELM_LIBSDK_LIBGFX_TEXTRENDERER_H
