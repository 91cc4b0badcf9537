/*
 * Holds the deployment options that DVX_SetOption sets. Each key either takes its value or is
 * refused. Numbers are checked against a fixed range before they are stored. A refused key or
 * value leaves every field as it was.
 */
#include "LibraryOptions.h"

#include <charconv>
#include <cstdint>

namespace velm::dvx {
namespace {

constexpr int32_t kMaxModel = 999;
constexpr int32_t kMaxFps = 60;
constexpr int64_t kMaxSeed = UINT32_MAX;
constexpr int32_t kMaxUnit = 255;

// Parses the whole of `text` as a decimal integer and stores it only if it lies in [low, high].
// std::from_chars takes no leading '+' or whitespace, so "+5" and " 5" are refused. Trailing text
// is refused too: "15fps" stops at 'f', and `end` then falls short of the text's end. A value too
// big for int64_t sets an error and is refused. For example, "30" with the range 1 to 60 stores
// 30, and "61" stores nothing.
template <class Number>
bool ReadNumber(std::string_view text, int64_t low, int64_t high, Number* out)
{
    // Parsing into int64_t first lets one range check cover both the int32_t fields and the
    // uint32_t seed, whose top is UINT32_MAX.
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return false;
    *out = static_cast<Number>(value);
    return true;
}

}  // namespace

bool LibraryOptions::Set(std::string_view key, std::string_view value)
{
    // Only the three spellings below are accepted. Any other value returns false before `backend`
    // is touched.
    if (key == "backend") {
        if (value == "auto")
            backend = BackendChoice::Auto;
        else if (value == "v4l2")
            backend = BackendChoice::V4l2;
        else if (value == "virtual")
            backend = BackendChoice::Virtual;
        else
            return false;
        return true;
    }
    // Any text is taken as it is, including an empty one, which the header gives as "use the
    // default location".
    if (key == "models") {
        modelsPath = std::string(value);
        return true;
    }
    if (key == "virtual.control") {
        virtualControl = std::string(value);
        return true;
    }
    // Every numeric key returns the parser's verdict, so a bad number leaves the field unchanged.
    if (key == "virtual.model")
        return ReadNumber(value, 1, kMaxModel, &virtualModel);
    if (key == "virtual.fps")
        return ReadNumber(value, 1, kMaxFps, &virtualFps);
    if (key == "virtual.seed")
        return ReadNumber(value, 0, kMaxSeed, &virtualSeed);
    if (key == "v4l2.xu_unit")
        return ReadNumber(value, 1, kMaxUnit, &extensionUnit);
    // Unknown keys are refused.
    return false;
}

}  // namespace velm::dvx
