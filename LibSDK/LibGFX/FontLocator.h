// Finds the installed font file for a face name through fontconfig.
//
// The card layout names Windows faces; a small table maps them to the faces
// Debian installs. A name fontconfig cannot match exactly is a missing font:
// fontconfig's nearest substitute would draw the wrong glyphs (OCR digits in
// a sans face) without anyone noticing.
#ifndef VELM_LIBSDK_LIBGFX_FONTLOCATOR_H
#define VELM_LIBSDK_LIBGFX_FONTLOCATOR_H

#include <string>
#include <string_view>

typedef struct _FcConfig FcConfig;

namespace velm::gfx {

struct FontFile {
    std::string path;
    int index = 0;  // face inside a collection (.ttc)
};

// The face the watermarks and Chinese card texts use.
constexpr char16_t kChineseFace[] = u"WenQuanYi Zen Hei";
// The card layout's faces, as it names them.
constexpr char16_t kCardChineseFace[] = u"方正黑体简体";
constexpr char16_t kCardNumberFace[] = u"OCR-B 10 BT";

// The installed family a face name stands for (UTF-8); an empty name is the
// Chinese face.
std::string InstalledFamily(std::u16string_view faceName);

std::string Utf8Of(std::u16string_view text);

class FontLocator {
public:
    // Empty folder: the system's fonts. Otherwise only the fonts in that
    // folder, which is how tests and deployments with their own fonts steer
    // the lookup.
    explicit FontLocator(const std::string& fontFolder = {});
    // The folder from VELM_GFX_FONT_DIR when set.
    static FontLocator FromEnvironment();
    ~FontLocator();
    FontLocator(FontLocator&& other) noexcept;
    FontLocator& operator=(FontLocator&&) = delete;
    FontLocator(const FontLocator&) = delete;
    FontLocator& operator=(const FontLocator&) = delete;

    // Throws CodedFailure(GFX_ERROR_FONT_MISSING) when the face is not installed.
    FontFile Find(std::u16string_view faceName) const;

private:
    FcConfig* config_;  // null: fontconfig's current configuration
};

}  // namespace velm::gfx

#endif  // VELM_LIBSDK_LIBGFX_FONTLOCATOR_H
