/*
 * Renders printed text onto OpenCV images with FreeType, using a font that fontconfig finds and
 * that has every required character. Free functions convert between UTF-8 and UTF-32 and blend a
 * coverage bitmap onto the page as ink. The private Font holds the FreeType library and face, the
 * size last set and a cache of advances. Measure, Draw, Wrap and DrawTurned all go through
 * Font::Advance and then load glyphs into the face's single glyph slot, so each glyph must be
 * drawn before the next one is loaded. The face's transform is shared state: DrawTurned sets it
 * and clears it again, and the other paths clear it before loading.
 */
#include "TextPainter.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace velm::sim {
namespace {

// Used when fontconfig gives no match or its match lacks a required character; this path itself is
// not checked.
constexpr const char* kFallbackCjkFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// Parsed by FcNameParse; fontconfig may still return another family, which FontHasCharacters then
// checks.
constexpr const char* kCjkFontPattern = "WenQuanYi Zen Hei:lang=zh-cn";
// Characters of the printed page a font must have to be taken.
constexpr char32_t kRequiredCharacters[] = {U'身', U'份', U'证', U'A', U'0'};
constexpr const char* kNoFontError = "no font with Chinese characters could be opened";

// Closing punctuation stays on the line of the text it closes; opening
// punctuation stays with the text it opens.
bool IsClosingPunctuation(char32_t c)
{
    return std::u32string_view(U"，。、；：！？）》」”,.;:!?)").find(c) != std::u32string_view::npos;
}

bool IsOpeningPunctuation(char32_t c)
{
    return std::u32string_view(U"（《「“(").find(c) != std::u32string_view::npos;
}

// Every code point from 0x2E80 up counts as wide, and Wrap makes each such character a piece of
// its own, so lines may break between any two of them.
bool IsWide(char32_t c)
{
    return c >= 0x2E80;
}

// Opens the face in a FreeType library of its own, so the check needs no painter state. It returns
// true only when the face opens and every required character has a nonzero glyph index, because
// index 0 is FreeType's missing glyph. The face and library are released on every path that
// created them.
bool FontHasCharacters(const char* file, int index)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, file, index, &face) == 0;
    for (char32_t c : kRequiredCharacters)
        ok = ok && FT_Get_Char_Index(face, c) != 0;
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

}  // namespace

// Decodes by lead byte without validating. A byte below 0x80 or a stray continuation byte (0x80 to
// 0xBF) becomes one character of that value. A sequence cut short at the end yields a character
// built from the bytes present.
std::u32string DecodeUtf8(const std::string& utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // Keeps the lead byte's payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three and
        // 0x07 for four; each following byte adds its low six bits.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

std::string EncodeUtf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // The prefix (0xFF00 >> (tail + 1)) & 0xFF gives 0xC0, 0xE0 and 0xF0 for one, two and
        // three continuation bytes. Example: 0x4E2D has tail 2, so the lead is 0xE0 | 0x4 = 0xE4,
        // followed by 0xB8 and 0xAD.
        const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        out += static_cast<char>(((0xFF00 >> (tail + 1)) & 0xFF) | (c >> (6 * tail)));
        for (int k = tail - 1; k >= 0; --k)
            out += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
    }
    return out;
}

// Starts from the fallback and replaces it only when fontconfig's best match opens and has the
// required characters; any fontconfig failure leaves the fallback in place.
FontLocation LocateCjkFont()
{
    FontLocation found{kFallbackCjkFont, 0};
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return found;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kCjkFontPattern));
    if (pattern) {
        // FcFontMatch expects a pattern that has been through both substitution steps.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* file = nullptr;
        int index = 0;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            // If the match has no index, index stays 0, the first face in the file.
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            const char* path = reinterpret_cast<const char*>(file);
            // path points into match; assigning found copies it into a std::string before match is
            // destroyed below.
            if (FontHasCharacters(path, index))
                found = {path, index};
        }
        if (match)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}

// coverage must be 8-bit single channel; page is 8-bit with one or three channels. The glyph
// rectangle is intersected with the page, and clipped - topLeft moves that area into coverage
// coordinates, so a glyph partly off the page is cut rather than skipped.
void BlendInk(cv::Mat& page, const cv::Mat& coverage, cv::Point topLeft, const cv::Scalar& colour)
{
    const cv::Rect placed(topLeft, coverage.size());
    const cv::Rect clipped = placed & cv::Rect(0, 0, page.cols, page.rows);
    if (clipped.empty())
        return;
    const cv::Mat source = coverage(clipped - topLeft);
    cv::Mat target = page(clipped);
    if (page.type() == CV_8UC1) {
        cv::max(target, source, target);
        return;
    }
    // Ink absorbs light: each channel keeps the share the ink reflects.
    int absorbed[3];
    for (int c = 0; c < 3; ++c)
        absorbed[c] = 255 - static_cast<int>(colour[c]);
    for (int y = 0; y < clipped.height; ++y) {
        const uint8_t* a = source.ptr<uint8_t>(y);
        uint8_t* p = target.ptr<uint8_t>(y);
        for (int x = 0; x < clipped.width; ++x, p += 3) {
            if (a[x] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>((p[c] * (65025 - a[x] * absorbed[c]) + 32512) / 65025);
        }
    }
}

// Every glyph load goes through this one face, so its size, transform and glyph slot are shared by
// all calls on the painter.
struct TextPainter::Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The size last set on the face; it starts at 0, so the first SetSize always sets it.
    int pixelSize = 0;
    // Advances in 26.6 pixels, by size and character.
    std::unordered_map<uint64_t, long> advances;

    void SetSize(int size)
    {
        if (size != pixelSize) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
            pixelSize = size;
        }
    }

    // Stroke widening in 26.6 units. For example, emboldenEm 0.02 at 44 pixels gives lround(56.32)
    // = 56, under one pixel. It widens the outline in Put and is also added to every advance.
    long Emboldening(const InkStyle& style) const { return std::lround(style.emboldenEm * style.pixelSize * 64.0); }

    long Advance(char32_t c, const InkStyle& style)
    {
        // The key holds the pixel size in the high 32 bits and the character in the low 32 bits,
        // so each size has its own entries. The cached value leaves out emboldening, which is
        // added on each call, so styles that differ only in emboldenEm share entries.
        const uint64_t key = (static_cast<uint64_t>(style.pixelSize) << 32) | c;
        auto it = advances.find(key);
        if (it == advances.end()) {
            SetSize(style.pixelSize);
            // The transform is cleared so the advance is measured unturned. A glyph that fails to
            // load is cached with advance 0.
            FT_Set_Transform(face, nullptr, nullptr);
            long advance = 0;
            if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0)
                advance = face->glyph->advance.x;
            it = advances.emplace(key, advance).first;
        }
        return it->second + Emboldening(style);
    }

    // Renders the loaded glyph and blends it with its origin at (x, y).
    void Put(cv::Mat& page, long emboldening, int x, int y, const cv::Scalar& colour)
    {
        FT_GlyphSlot slot = face->glyph;
        if (emboldening > 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE)
            FT_Outline_Embolden(&slot->outline, emboldening);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 || slot->bitmap.rows == 0)
            return;
        // The Mat wraps FreeType's bitmap buffer without copying, so it stays valid only until the
        // next glyph load; BlendInk uses it at once.
        const cv::Mat coverage(static_cast<int>(slot->bitmap.rows), static_cast<int>(slot->bitmap.width), CV_8UC1,
                               slot->bitmap.buffer, static_cast<size_t>(slot->bitmap.pitch));
        // bitmap_top counts upward from the baseline, so the bitmap's top row lands at y -
        // bitmap_top on the page's downward y axis.
        BlendInk(page, coverage, {x + slot->bitmap_left, y - slot->bitmap_top}, colour);
    }
};

// LocateCjkFont always returns a path, so the throw comes only from FreeType failing to start or
// to open that file. The library is released before the second throw because a constructor that
// throws runs no destructor.
TextPainter::TextPainter() : font_(std::make_unique<Font>())
{
    const FontLocation location = LocateCjkFont();
    if (FT_Init_FreeType(&font_->library) != 0)
        throw std::runtime_error(kNoFontError);
    if (FT_New_Face(font_->library, location.file.c_str(), location.faceIndex, &font_->face) != 0) {
        FT_Done_FreeType(font_->library);
        throw std::runtime_error(kNoFontError);
    }
}

TextPainter::~TextPainter()
{
    FT_Done_Face(font_->face);
    FT_Done_FreeType(font_->library);
}

int TextPainter::Measure(const std::string& utf8, const InkStyle& style)
{
    long width = 0;
    for (char32_t c : DecodeUtf8(utf8))
        width += font_->Advance(c, style);
    // Advances are summed in 26.6 units and rounded up once. Example: a total of 3000 gives (3000
    // + 63) / 64 = 47 pixels.
    return static_cast<int>((width + 63) / 64);
}

void TextPainter::Draw(cv::Mat& page, const std::string& utf8, cv::Point origin, const InkStyle& style)
{
    // The pen stays in 26.6 units so that fractional advances add up; only each glyph's position
    // is rounded to the nearest pixel.
    long pen = static_cast<long>(origin.x) * 64;
    for (char32_t c : DecodeUtf8(utf8)) {
        // Advance comes first because on a cache miss it loads into the same glyph slot. Size and
        // transform are then set again and the character is reloaded, so the slot holds this glyph
        // whether or not the cache answered. Spaces are not rendered but still move the pen.
        const long advance = font_->Advance(c, style);
        font_->SetSize(style.pixelSize);
        FT_Set_Transform(font_->face, nullptr, nullptr);
        if (c != U' ' && FT_Load_Char(font_->face, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) == 0)
            font_->Put(page, font_->Emboldening(style), static_cast<int>((pen + 32) / 64), origin.y, style.colour);
        pen += advance;
    }
}

std::vector<std::string> TextPainter::Wrap(const std::string& utf8, int width, const InkStyle& style)
{
    const std::u32string text = DecodeUtf8(utf8);
    // Pieces that may not be split: a Latin word with its trailing spaces,
    // or one Chinese character with the punctuation glued to it.
    std::vector<std::u32string> pieces;
    for (size_t i = 0; i < text.size();) {
        size_t end = i + 1;
        // A run of non-wide, non-space characters forms one word; a wide character stays alone.
        if (!IsWide(text[i]) && text[i] != U' ')
            while (end < text.size() && !IsWide(text[end]) && text[end] != U' ')
                ++end;
        // Closing punctuation is then pulled onto the piece, and a piece ending in opening
        // punctuation also takes the next character. Example: "ab, cd" gives "ab, " and "cd", and
        // a wide character followed by closing punctuation becomes a single piece.
        while (end < text.size() && (IsClosingPunctuation(text[end]) || IsOpeningPunctuation(text[end - 1])))
            ++end;
        while (end < text.size() && text[end] == U' ')
            ++end;
        pieces.emplace_back(text.substr(i, end - i));
        i = end;
    }
    std::vector<std::string> lines;
    std::u32string line;
    long lineWidth = 0;
    // Trailing spaces are dropped from each finished line, so they neither show nor count.
    const auto flush = [&] {
        while (!line.empty() && line.back() == U' ')
            line.pop_back();
        lines.push_back(EncodeUtf8(line));
        line.clear();
        lineWidth = 0;
    };
    for (const std::u32string& piece : pieces) {
        long pieceWidth = 0, inkWidth = 0;
        for (char32_t c : piece) {
            pieceWidth += font_->Advance(c, style);
            if (c != U' ')
                inkWidth = pieceWidth;
        }
        // The fit test uses inkWidth, the width up to the piece's last non-space character, so
        // trailing spaces never push a word onto the next line, while lineWidth still adds them
        // for the next piece. An empty line takes any piece, so a piece wider than width stands
        // alone on a line wider than width.
        if (!line.empty() && (lineWidth + inkWidth + 63) / 64 > width)
            flush();
        line += piece;
        lineWidth += pieceWidth;
    }
    // Empty input gives no lines at all.
    if (!line.empty())
        flush();
    return lines;
}

void TextPainter::DrawTurned(cv::Mat& page, char32_t character, cv::Point2d centre, double angle, const InkStyle& style)
{
    // Advance measures with the transform cleared, so this is the unturned width, used to step
    // back half a glyph from the centre along the turned baseline.
    const double advance = font_->Advance(character, style) / 64.0;
    // The glyph's baseline runs along the page's x axis turned by angle.
    const double originX = centre.x - advance / 2 * std::cos(angle);
    const double originY = centre.y - advance / 2 * std::sin(angle);
    // The whole-pixel part becomes the glyph's page position and the remainder a 26.6 shift inside
    // FreeType. Example: originX 90.3 gives wholeX 90 and shift.x lround(0.3*64) = 19.
    const double wholeX = std::floor(originX), wholeY = std::floor(originY);
    // FreeType's y axis points up, so a clockwise turn on the page is a
    // negative angle there.
    const double c = std::cos(-angle), s = std::sin(-angle);
    // FT_Matrix is 16.16 fixed point in the order xx, xy, yx, yy; angle 0 gives the identity
    // 0x10000, 0, 0, 0x10000.
    FT_Matrix turn{std::lround(c * 0x10000), std::lround(-s * 0x10000), std::lround(s * 0x10000),
                   std::lround(c * 0x10000)};
    // The y remainder is negated because FreeType's y axis grows upward.
    FT_Vector shift{std::lround((originX - wholeX) * 64), -std::lround((originY - wholeY) * 64)};
    font_->SetSize(style.pixelSize);
    FT_Set_Transform(font_->face, &turn, &shift);
    if (FT_Load_Char(font_->face, character, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0)
        font_->Put(page, font_->Emboldening(style), static_cast<int>(wholeX), static_cast<int>(wholeY), style.colour);
    // Clearing the transform leaves the shared face unturned for later calls.
    FT_Set_Transform(font_->face, nullptr, nullptr);
}

}  // namespace velm::sim
