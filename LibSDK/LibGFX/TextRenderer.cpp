/*
 * Lays out UTF-16 text and rasterises it onto a BGR bitmap, using HarfBuzz for shaping and
 * FreeType for outlines. FaceFor opens each family once and caches it. LayOut sets the face size,
 * splits the text at line feeds, shapes each paragraph, breaks it greedily to the wrap width, and
 * stacks lines by the font's line step until the box height is full. Measure returns only that
 * layout's extent. Draw rotates each glyph origin about the placement pivot, renders the glyph
 * through a matching FreeType transform and alpha-blends its coverage. Size and transform live on
 * the shared cached face, so Draw clears the transform when it finishes.
 */
#include "TextRenderer.h"

#include "Errors.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velm::gfx {

// Beyond this a line is larger than any picture we draw on.
constexpr int32_t kMaxTextHeight = 4000;
// Glyphs whose origin lies this far out cannot touch any bitmap we accept.
constexpr double kFarAway = 1e6;

// Owns one FreeType face and the HarfBuzz font built over it. The destructor releases the HarfBuzz
// font before the face that font references.
struct TextRenderer::Face {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    // Signed request last applied, so ApplySize can skip FreeType when the value repeats. A value
    // of 0 means no size has been set yet.
    int32_t height = 0;  // the size last requested

    ~Face()
    {
        if (hb != nullptr)
            hb_font_destroy(hb);
        if (ft != nullptr)
            FT_Done_Face(ft);
    }
};

namespace {

struct ShapedGlyph {
    uint32_t index;
    uint32_t cluster;  // UTF-16 offset in the paragraph
    double advance;
    double xOffset;
    double yOffset;
};

// Three UTF-16 ranges: 0x2E80–0x9FFF, 0xF900–0xFAFF and 0xFF00–0xFFEF. Surrogate halves fall in
// none of them, so characters outside the BMP never count as break points.
bool IsCjk(char16_t c)
{
    return (c >= 0x2E80 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFFF0);
}

// A line may break between two glyphs after a space or hyphen, and around
// any Chinese character (Chinese has no spaces between words).
bool MayBreakBefore(std::u16string_view paragraph, const std::vector<ShapedGlyph>& run, size_t i)
{
    // Maps glyphs back to source characters through their clusters. i is always at least 1,
    // because BreakLines asks only when i > begin.
    const char16_t before = paragraph[run[i - 1].cluster];
    const char16_t here = paragraph[run[i].cluster];
    return before == u' ' || before == u'-' || IsCjk(before) || IsCjk(here);
}

std::vector<ShapedGlyph> Shape(hb_font_t* font, std::u16string_view paragraph)
{
    std::vector<ShapedGlyph> run;
    if (paragraph.empty())
        return run;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(paragraph.data()), static_cast<int>(paragraph.size()),
                        0, static_cast<int>(paragraph.size()));
    // No script, language or direction is set, so HarfBuzz infers all three from the text.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    // Both calls report the same count. Positions come in 26.6 fixed point, hence the division by
    // 64 below.
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    run.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // Clusters are clamped to the last code unit so that later paragraph[cluster] lookups stay
        // in range.
        run.push_back({infos[i].codepoint, std::min<uint32_t>(infos[i].cluster, paragraph.size() - 1),
                       positions[i].x_advance / 64.0, positions[i].x_offset / 64.0, positions[i].y_offset / 64.0});
    }
    hb_buffer_destroy(buffer);
    return run;
}

struct LineRange {
    size_t begin;
    size_t end;
};

// Greedy breaking: as many glyphs as fit, cut at the last break chance on
// the line, or mid-word when a single word is wider than the box.
std::vector<LineRange> BreakLines(std::u16string_view paragraph, const std::vector<ShapedGlyph>& run, double width)
{
    std::vector<LineRange> lines;
    size_t begin = 0;
    // Index of the latest glyph a line may start at. A value equal to begin means there is no
    // break chance on the current line yet.
    size_t lastBreak = 0;
    double used = 0;
    for (size_t i = 0; i < run.size(); ++i) {
        if (i > begin && MayBreakBefore(paragraph, run, i))
            lastBreak = i;
        // A width of 0 or less disables wrapping. Requiring i > begin makes every line take at
        // least one glyph, even when that glyph alone is wider than the box.
        if (width > 0 && i > begin && used + run[i].advance > width) {
            // With no break chance, the line is cut before glyph i, splitting the word. Example:
            // width 100, each advance 30, a break chance before glyph 2. At i=3, used is 90 and
            // 90+30 exceeds 100, so the line is [0,2) and glyph 2 starts the next line with used
            // 30.
            const size_t cut = lastBreak > begin ? lastBreak : i;
            lines.push_back({begin, cut});
            begin = cut;
            // Spaces at the start of the new line are skipped, so they are neither drawn nor
            // counted.
            while (begin < run.size() && paragraph[run[begin].cluster] == u' ')
                ++begin;
            used = 0;
            // Re-counts the glyphs from the cut up to i, which were already passed and now open
            // the new line.
            for (size_t j = begin; j < i; ++j)
                used += run[j].advance;
            lastBreak = begin;
            // If skipping spaces moved begin past i, then glyph i was a dropped space and its
            // advance must not be added.
            if (begin > i)
                continue;
        }
        used += run[i].advance;
    }
    // The lines.empty() test covers an empty run, so an empty paragraph still yields one empty
    // line and takes up one line's height.
    if (begin < run.size() || lines.empty())
        lines.push_back({begin, run.size()});
    return lines;
}

// Splits at each LF and strips one trailing CR, so LF and CRLF end a paragraph alike. Empty text,
// or a trailing newline, produces an empty paragraph.
std::vector<std::u16string_view> Paragraphs(std::u16string_view text)
{
    std::vector<std::u16string_view> paragraphs;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        std::u16string_view paragraph = text.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r')
            paragraph.remove_suffix(1);
        paragraphs.push_back(paragraph);
        if (end == std::u16string_view::npos)
            return paragraphs;
        start = end + 1;
    }
}

// A positive height requests the FreeType cell size (ascender plus descender), and a negative one
// the nominal em size. Both are passed in 26.6 units; for example, height 29 becomes 1856. Zero,
// or a magnitude above 4000, throws before FreeType is touched.
void ApplySize(TextRenderer::Face& face, int32_t height)
{
    exports::FailUnless(height != 0 && std::abs(height) <= kMaxTextHeight, GFX_ERROR_INVALID_ARGUMENT);
    if (face.height == height)
        return;
    FT_Size_RequestRec request{};
    request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = static_cast<FT_Long>(std::abs(height)) * 64;
    exports::FailUnless(FT_Request_Size(face.ft, &request) == 0, GFX_ERROR_EXCEPTION);
    // HarfBuzz has to be told about the size change, or shaping keeps using the old scale and
    // advances would not match the new outlines.
    hb_ft_font_changed(face.hb);
    face.height = height;
}

// Coverage times alpha over the pixel; pixels outside the bitmap are skipped.
void Blend(const Dib& dib, const FT_Bitmap& bitmap, int32_t left, int32_t top, const TextStyle& style)
{
    // Pixels are stored blue, green, red, so the colour is ordered to match channel indices 0, 1
    // and 2.
    const uint8_t colour[3] = {style.blue, style.green, style.red};
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int32_t y = top + static_cast<int32_t>(row);
        if (y < 0 || y >= dib.height)
            continue;
        const uint8_t* coverage = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int32_t x = left + static_cast<int32_t>(column);
            // weight runs from 0 to 65025, that is 255 coverage times 255 alpha. The blend divides
            // by 65025 and adds 32512 to round to nearest. Example: full coverage with alpha 128
            // gives weight 32640, a little over half.
            const uint32_t weight = coverage[column] * uint32_t{style.alpha};
            if (x < 0 || x >= dib.width || weight == 0)
                continue;
            uint8_t* pixel = dib.Pixel(x, y);
            for (int channel = 0; channel < 3; ++channel)
                pixel[channel] = static_cast<uint8_t>(
                    (pixel[channel] * (65025 - weight) + colour[channel] * weight + 32512) / 65025);
        }
    }
}

}  // namespace

TextRenderer::TextRenderer(FontLocator fonts) : fonts_(std::move(fonts)), library_(nullptr)
{
    FT_Library library = nullptr;
    // A failed FreeType start throws, so no renderer ever exists without a library handle.
    if (FT_Init_FreeType(&library) != 0)
        throw std::bad_alloc();
    library_ = library;
}

TextRenderer::~TextRenderer()
{
    // faces_ is emptied here because members are destroyed only after this body runs. Otherwise
    // the faces would outlive the library they were opened from.
    faces_.clear();
    FT_Done_FreeType(static_cast<FT_Library>(library_));
}

TextRenderer::Face& TextRenderer::FaceFor(std::u16string_view faceName)
{
    // The cache key is the family that faceName resolves to, so different names resolving to one
    // family share a single Face.
    const std::string family = InstalledFamily(faceName);
    auto found = faces_.find(family);
    if (found != faces_.end())
        return *found->second;
    const FontFile file = fonts_.Find(faceName);
    auto face = std::make_unique<Face>();
    // A file that FreeType cannot open is reported as GFX_ERROR_FONT_MISSING. Nothing is cached
    // for it, so the next call tries again.
    exports::FailUnless(FT_New_Face(static_cast<FT_Library>(library_), file.path.c_str(), file.index, &face->ft) == 0,
                        GFX_ERROR_FONT_MISSING);
    face->hb = hb_ft_font_create_referenced(face->ft);
    // Unhinted advances match the unhinted outlines drawn at any angle.
    hb_ft_font_set_load_flags(face->hb, FT_LOAD_NO_HINTING);
    return *faces_.emplace(family, std::move(face)).first->second;
}

void TextRenderer::Preload(std::u16string_view faceName)
{
    FaceFor(faceName);
}

TextRenderer::Layout TextRenderer::LayOut(Face& face, std::u16string_view text, const TextStyle& style, WrapBox box)
{
    // Sets the size on the shared face before its metrics are read, because each style may ask for
    // a different height.
    ApplySize(face, style.height);
    const FT_Size_Metrics& metrics = face.ft->size->metrics;
    const double ascender = metrics.ascender / 64.0;
    const double lineHeight = (metrics.ascender - metrics.descender) / 64.0;
    // The step between baselines is the font's line spacing, but never less than ascent plus
    // descent, so lines never overlap.
    const double lineStep = std::max(metrics.height / 64.0, lineHeight);

    Layout layout;
    int lineCount = 0;
    for (std::u16string_view paragraph : Paragraphs(text)) {
        const std::vector<ShapedGlyph> run = Shape(face.hb, paragraph);
        for (const LineRange& line : BreakLines(paragraph, run, box.width)) {
            // The first line is always kept. Later lines stop at the first one whose bottom would
            // pass the box height, and the rest of the text is dropped. Example: step 35, line
            // height 30, box height 100. The third line needs 2*35+30 = 100 and fits; a fourth
            // needs 135 and ends the layout.
            if (box.height > 0 && lineCount > 0 && lineCount * lineStep + lineHeight > box.height)
                return layout;
            double pen = 0;
            const double baseline = ascender + lineCount * lineStep;
            for (size_t i = line.begin; i < line.end; ++i) {
                // Box y grows downward while HarfBuzz's y offset points up, hence the subtraction.
                layout.glyphs.push_back({run[i].index, pen + run[i].xOffset, baseline - run[i].yOffset});
                pen += run[i].advance;
            }
            layout.extent.width = std::max(layout.extent.width, pen);
            layout.extent.height = lineCount * lineStep + lineHeight;
            ++lineCount;
        }
    }
    return layout;
}

TextExtent TextRenderer::Measure(std::u16string_view faceName, std::u16string_view text, const TextStyle& style,
                                 WrapBox box)
{
    return LayOut(FaceFor(faceName), text, style, box).extent;
}

void TextRenderer::Draw(const Dib& dib, std::u16string_view faceName, std::u16string_view text, const TextStyle& style,
                        const Placement& placement, WrapBox box)
{
    Face& face = FaceFor(faceName);
    const Layout layout = LayOut(face, text, style, box);
    const double radians = style.angle * M_PI / 180.0;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // FreeType's y axis points up, so this turns counter-clockwise on screen.
    FT_Matrix matrix{std::lround(cosine * 65536), std::lround(-sine * 65536), std::lround(sine * 65536),
                     std::lround(cosine * 65536)};
    // Emboldening strength is one twenty-fourth of the pixel em size, in 26.6 units; for example,
    // y_ppem 24 gives 64, one pixel.
    const FT_Pos emboldening = face.ft->size->metrics.y_ppem * 64 / 24;

    for (const Glyph& glyph : layout.glyphs) {
        // Rotates the glyph's offset from the pivot by the style angle and adds the placement
        // point. Example: at 90 degrees, a glyph 10 px right of the pivot lands 10 px above the
        // placement point.
        const double dx = glyph.x - placement.pivotX;
        const double dy = glyph.y - placement.pivotY;
        const double originX = placement.x + dx * cosine + dy * sine;
        const double originY = placement.y - dx * sine + dy * cosine;
        // Origins this far out are skipped before the floor and lround conversions, whose values
        // must stay in range.
        if (std::fabs(originX) > kFarAway || std::fabs(originY) > kFarAway)
            continue;
        const double whole = std::floor(originX);
        const double wholeY = std::floor(originY);
        // The whole part positions the bitmap. The sub-pixel remainder goes into the transform in
        // 26.6 units, with y negated because FreeType's y points up.
        FT_Vector fraction{std::lround((originX - whole) * 64), -std::lround((originY - wholeY) * 64)};
        FT_Set_Transform(face.ft, &matrix, &fraction);
        // A glyph that fails to load or render is skipped, and the rest of the text is still
        // drawn.
        if (FT_Load_Glyph(face.ft, glyph.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        FT_GlyphSlot slot = face.ft->glyph;
        if (style.bold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&slot->outline, emboldening);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        // bitmap_top counts upward from the origin, so it is subtracted from the downward screen
        // y.
        Blend(dib, slot->bitmap, static_cast<int32_t>(whole) + slot->bitmap_left,
              static_cast<int32_t>(wholeY) - slot->bitmap_top, style);
    }
    // Clears the transform so that later loads from this cached face start untransformed.
    FT_Set_Transform(face.ft, nullptr, nullptr);
}

}  // namespace velm::gfx
