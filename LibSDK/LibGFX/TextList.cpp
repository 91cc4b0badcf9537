/*
 * Builds watermark records from checked values and keeps them in a mutex-guarded list that stamps,
 * copies and draws them. MakeWatermark runs every range check through FailUnless before it fills
 * any field. Add then fills stamp from the injected clock, and UpdateTimestamp refreshes every
 * stamped item from a single clock reading. Draw creates its TextRenderer through the fonts
 * factory on the first call that has items, then reuses it. Snapshot copies the items under the
 * lock but gives the copy no renderer, so the copy builds its own.
 */
#include "TextList.h"

#include "Errors.h"

#include <cstdio>

namespace velm::gfx {
namespace {

// strftime patterns of gfx_timestamp_format, in code order.
constexpr const char* kTimestampPatterns[] = {
    "%Y-%m-%d %H:%M:%S", "%Y-%m-%d", "%Y/%m/%d %H:%M:%S",
    "%Y/%m/%d",          "%H:%M:%S", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5 %H:%M:%S",
};
// Entry count of the pattern table; an accepted format index must lie in [0, kTimestampFormats),
// and every later table lookup relies on that bound.
constexpr int32_t kTimestampFormats = sizeof(kTimestampPatterns) / sizeof(kTimestampPatterns[0]);

bool IsChannel(int32_t value)
{
    return value >= 0 && value <= 255;
}

// Handles one-byte characters and three-byte UTF-8 sequences only. A three-byte sequence keeps the
// low four bits of the lead byte and six bits from each of the next two bytes; for example E4 B8
// AD gives 0x4000 | 0xE00 | 0x2D = 0x4E2D.
std::u16string Utf16OfAsciiOrUtf8(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += static_cast<char16_t>(byte);
            i += 1;
        } else {  // the patterns hold only three-byte characters
            out += static_cast<char16_t>(((byte & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

}  // namespace

// Returns the text alone when timestamp is off, even if stamp holds an old value. Otherwise it
// returns the stamp alone for an empty text, or text, one space, then stamp.
std::u16string Watermark::Shown() const
{
    if (!timestamp)
        return text;
    return text.empty() ? stamp : text + u" " + stamp;
}

std::u16string FormatTimestamp(std::time_t when, int32_t format)
{
    // Checked here as well as in MakeWatermark because Add and UpdateTimestamp pass the stored
    // format straight into the table index.
    exports::FailUnless(format >= 0 && format < kTimestampFormats, GFX_ERROR_INVALID_ARGUMENT);
    std::tm local{};
    // localtime_r fills the caller's tm, so lists stamping on different threads share no static
    // result.
    localtime_r(&when, &local);
    char buffer[64];
    // strftime returns 0 when the result and its terminator exceed 64 bytes; the stamp is then
    // empty rather than cut short.
    const size_t length = std::strftime(buffer, sizeof buffer, kTimestampPatterns[format], &local);
    return Utf16OfAsciiOrUtf8(std::string(buffer, length));
}

Watermark MakeWatermark(int32_t position, int32_t size, const char16_t* text, int32_t timestamp, int32_t format,
                        int32_t angle, int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    using exports::FailUnless;
    FailUnless(position >= GFX_POS_TOP_LEFT && position <= GFX_POS_TILED, GFX_ERROR_INVALID_ARGUMENT);
    FailUnless(size >= GFX_TEXT_SIZE_MIN && size <= GFX_TEXT_SIZE_MAX, GFX_ERROR_INVALID_ARGUMENT);
    FailUnless(timestamp == 0 || timestamp == 1, GFX_ERROR_INVALID_ARGUMENT);
    // format is range-checked only when a stamp is requested; otherwise it is ignored and stored
    // as 0.
    FailUnless(timestamp == 0 || (format >= 0 && format < kTimestampFormats), GFX_ERROR_INVALID_ARGUMENT);
    FailUnless(angle >= -360 && angle <= 360, GFX_ERROR_INVALID_ARGUMENT);
    FailUnless(IsChannel(red) && IsChannel(green) && IsChannel(blue) && IsChannel(alpha), GFX_ERROR_INVALID_ARGUMENT);
    Watermark watermark;
    watermark.text = text != nullptr ? std::u16string(text) : std::u16string();
    // Null is treated as empty text. Empty text is allowed only when a stamp will give the
    // watermark something to show. This runs after the range checks, so an out-of-range value is
    // reported before empty text.
    FailUnless(!watermark.text.empty() || timestamp == 1, GFX_ERROR_EMPTY_TEXT);
    watermark.position = position;
    watermark.size = size;
    watermark.timestamp = timestamp == 1;
    watermark.format = timestamp == 1 ? format : 0;
    watermark.angle = angle;
    // These casts lose nothing, because IsChannel already limited each channel to 0..255.
    watermark.red = static_cast<uint8_t>(red);
    watermark.green = static_cast<uint8_t>(green);
    watermark.blue = static_cast<uint8_t>(blue);
    watermark.alpha = static_cast<uint8_t>(alpha);
    return watermark;
}

TextList::TextList(Clock clock, std::function<FontLocator()> fonts) : clock_(std::move(clock)), fonts_(std::move(fonts))
{
}

TextList::~TextList() = default;

std::unique_ptr<TextList> TextList::Snapshot() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The copy shares the clock and fonts factory but starts without a renderer. Drawing the
    // snapshot therefore never touches this list's FreeType state.
    auto copy = std::make_unique<TextList>(clock_, fonts_);
    copy->items_ = items_;
    return copy;
}

void TextList::Add(Watermark watermark)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The capacity check comes before stamping, so a full list throws without calling the clock.
    exports::FailUnless(items_.size() < GFX_TEXT_LIST_CAPACITY, GFX_ERROR_LIST_FULL);
    // Stamping on insertion means a new item shows a time even before the next UpdateTimestamp.
    if (watermark.timestamp)
        watermark.stamp = FormatTimestamp(clock_(), watermark.format);
    items_.push_back(std::move(watermark));
}

void TextList::Clear()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
}

void TextList::UpdateTimestamp()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // One clock reading serves all items, so every stamp written in this pass shows the same
    // second.
    const std::time_t now = clock_();
    for (Watermark& watermark : items_) {
        if (watermark.timestamp)
            watermark.stamp = FormatTimestamp(now, watermark.format);
    }
}

size_t TextList::Count() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
}

std::vector<Watermark> TextList::Items() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return items_;
}

void TextList::Draw(const Dib& dib)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // An empty list returns before any renderer exists, so fonts are not looked up until there is
    // something to draw.
    if (items_.empty())
        return;
    // The renderer lives as long as the list. Its cached faces are reused on every later Draw.
    if (!renderer_)
        renderer_ = std::make_unique<TextRenderer>(fonts_());
    for (const Watermark& watermark : items_)
        PaintWatermark(*renderer_, dib, watermark);
}

}  // namespace velm::gfx
