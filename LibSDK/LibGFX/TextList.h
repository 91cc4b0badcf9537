// A watermark text list behind GFX_Text_Create. Each camera keeps two, one
// drawn into captures and one into recordings; the service fills and clears
// them on its worker while captures and the recorder draw them on their own
// threads, so every operation takes the list's lock.
#ifndef VELM_LIBSDK_LIBGFX_TEXTLIST_H
#define VELM_LIBSDK_LIBGFX_TEXTLIST_H

#include "Dib.h"
#include "TextRenderer.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velm::gfx {

struct Watermark {
    int32_t position = 0;  // gfx_text_position
    int32_t size = 30;     // thousandths of the image height
    std::u16string text;
    bool timestamp = false;
    int32_t format = 0;  // gfx_timestamp_format
    int32_t angle = 0;   // degrees
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    std::u16string stamp;  // the time stamp last taken

    std::u16string Shown() const;
};

// Checks the page's values; throws CodedFailure with 5 or 6.
Watermark MakeWatermark(int32_t position, int32_t size, const char16_t* text, int32_t timestamp, int32_t format,
                        int32_t angle, int32_t red, int32_t green, int32_t blue, int32_t alpha);

// The local time in one of the gfx_timestamp_format forms.
std::u16string FormatTimestamp(std::time_t when, int32_t format);

class TextList {
public:
    using Clock = std::function<std::time_t()>;
    // fonts: made when the list first draws (the lookup reads the
    // environment then, not when the service opens a camera).
    explicit TextList(
        Clock clock = [] { return std::time(nullptr); },
        std::function<FontLocator()> fonts = FontLocator::FromEnvironment);
    ~TextList();

    // Same items, stamps, clock and fonts; a renderer of its own.
    std::unique_ptr<TextList> Snapshot() const;
    void Add(Watermark watermark);  // throws CodedFailure(GFX_ERROR_LIST_FULL)
    void Clear();
    void UpdateTimestamp();
    size_t Count() const;
    std::vector<Watermark> Items() const;
    void Draw(const Dib& dib);

private:
    mutable std::mutex mutex_;
    Clock clock_;
    std::function<FontLocator()> fonts_;
    std::vector<Watermark> items_;
    std::unique_ptr<TextRenderer> renderer_;
};

// Draws one watermark where its position code puts it.
void PaintWatermark(TextRenderer& renderer, const Dib& dib, const Watermark& watermark);

}  // namespace velm::gfx

#endif  // VELM_LIBSDK_LIBGFX_TEXTLIST_H
