/*
 * Resolves a face name to an installed font file through fontconfig. InstalledFamily maps the card
 * layout's names and several common Chinese face names through the alias table and otherwise
 * passes the name on as UTF-8. Find asks fontconfig for the Regular style of that family and
 * accepts the match only when the matched font lists that same family. A locator uses either
 * fontconfig's current configuration or, given a folder, a private configuration holding only that
 * folder's files, which it destroys with itself.
 */
#include "FontLocator.h"

#include "Errors.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

namespace velm::gfx {
namespace {

struct FaceAlias {
    // Compared exactly, case included, with the requested face name.
    std::u16string_view windowsName;
    const char* family;
};

// Every Chinese face a Windows layout may name is drawn with the one CJK
// face Debian ships in fonts-wqy-zenhei.
constexpr FaceAlias kFaceAliases[] = {
    {kCardChineseFace, "WenQuanYi Zen Hei"},
    {u"黑体", "WenQuanYi Zen Hei"},
    {u"SimHei", "WenQuanYi Zen Hei"},
    {u"宋体", "WenQuanYi Zen Hei"},
    {u"SimSun", "WenQuanYi Zen Hei"},
    {u"微软雅黑", "WenQuanYi Zen Hei"},
    {u"Microsoft YaHei", "WenQuanYi Zen Hei"},
    {kCardNumberFace, "OCR B"},
    {u"OCR-B", "OCR B"},
};

// Lets Pattern free fontconfig patterns on every path, including the throws from FailUnless in
// Find.
struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

bool HasFamily(FcPattern* font, const std::string& family)
{
    FcChar8* name = nullptr;
    // A font may list several family names; the index walks them until fontconfig reports no
    // further value.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
            return true;
    }
    return false;
}

}  // namespace

std::string Utf8Of(std::u16string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600; an unpaired surrogate becomes U+FFFD.
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        // Encodes one to four bytes by range: U+4E2D, below 0x10000, becomes E4 B8 AD.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string InstalledFamily(std::u16string_view faceName)
{
    // An empty face name stands for the Chinese face.
    if (faceName.empty())
        return Utf8Of(kChineseFace);
    for (const FaceAlias& alias : kFaceAliases) {
        // Exact comparison; the first matching row wins.
        if (alias.windowsName == faceName)
            return alias.family;
    }
    // Names outside the table pass through unchanged, and Find decides whether they are installed.
    return Utf8Of(faceName);
}

FontLocator::FontLocator(const std::string& fontFolder) : config_(nullptr)
{
    // A fontconfig that cannot initialise is reported as a missing font.
    exports::FailUnless(FcInit() == FcTrue, GFX_ERROR_FONT_MISSING);
    // With no folder, config_ stays null and lookups use fontconfig's current configuration.
    if (fontFolder.empty())
        return;
    // A fresh configuration holds only the files added below.
    config_ = FcConfigCreate();
    if (config_ == nullptr)
        throw std::bad_alloc();
    // File by file: adding the folder would try to write a fontconfig cache
    // into a folder that may not be ours. A folder without fonts (or none at
    // all) is not an error here: the lookup reports the missing face.
    std::error_code error;
    // The error_code overloads never throw: an unreadable folder, or an error while walking it,
    // just ends the loop and leaves fewer fonts.
    for (auto entry = std::filesystem::recursive_directory_iterator(fontFolder, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        // Only regular files are handed to fontconfig; the result of adding each one is ignored.
        if (entry->is_regular_file(error))
            FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(entry->path().c_str()));
    }
}

FontLocator FontLocator::FromEnvironment()
{
    // A variable that is set but empty behaves like an unset one.
    const char* folder = std::getenv("VELM_GFX_FONT_DIR");
    return FontLocator(folder != nullptr ? folder : "");
}

FontLocator::~FontLocator()
{
    if (config_ != nullptr)
        FcConfigDestroy(config_);
}

// The moved-from locator is left with null so that only one destructor destroys the configuration.
FontLocator::FontLocator(FontLocator&& other) noexcept : config_(std::exchange(other.config_, nullptr)) {}

FontFile FontLocator::Find(std::u16string_view faceName) const
{
    // Computed once, because both the request and the HasFamily check need the same family string.
    const std::string family = InstalledFamily(faceName);
    Pattern wanted(FcPatternCreate());
    if (!wanted)
        throw std::bad_alloc();
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(wanted.get(), FC_STYLE, reinterpret_cast<const FcChar8*>("Regular"));
    // Pattern substitution and defaults must be applied before FcFontMatch.
    FcConfigSubstitute(config_, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());

    FcResult result = FcResultNoMatch;
    Pattern found(FcFontMatch(config_, wanted.get(), &result));
    // FcFontMatch returns the nearest font even for an unknown family, so HasFamily is what turns
    // a substitute into GFX_ERROR_FONT_MISSING.
    exports::FailUnless(found && HasFamily(found.get(), family), GFX_ERROR_FONT_MISSING);

    FcChar8* file = nullptr;
    exports::FailUnless(FcPatternGetString(found.get(), FC_FILE, 0, &file) == FcResultMatch, GFX_ERROR_FONT_MISSING);
    // The file name belongs to the found pattern, so it is copied into a std::string before the
    // pattern is destroyed.
    FontFile font{reinterpret_cast<const char*>(file), 0};
    // A font without FC_INDEX keeps index 0.
    FcPatternGetInteger(found.get(), FC_INDEX, 0, &font.index);
    return font;
}

}  // namespace velm::gfx
