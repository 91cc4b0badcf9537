// A magnetic-stripe swipe typed by the reader as keys, read back into its
// tracks. The reader types the stripe's characters with a US keyboard
// layout; what counts is the sequence of keys released (virtual-key codes),
// from the first start key (shift, ';' or '=') to Enter:
//
//   shift then A to Z         that letter
//   shift then 1 .. 0         ! @ # $ % ^ & * ( )
//   shift then ; = , - . / '  : + < _ > ? "
//   ; = , - . / ' [ \ ]       themselves
//   any other key             its code as a character
//
// The text is then cut into tracks from its front: "%...?" track 1,
// ";...?" track 2, ";...?" track 3 (its end mark may be missing).
#ifndef VELM_KT915P03_SDK_HARVEX_STRIPE_STRIPETEXT_H
#define VELM_KT915P03_SDK_HARVEX_STRIPE_STRIPETEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velm::harvex {

namespace vk {
constexpr uint8_t kShift = 0x10;
constexpr uint8_t kLeftShift = 0xA0;
constexpr uint8_t kRightShift = 0xA1;
constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kSemicolon = 0xBA;
constexpr uint8_t kEquals = 0xBB;
}  // namespace vk

// The keys of one swipe, as they are released.
class StripeKeys {
public:
    static constexpr size_t kMaxKeys = 1024;
    enum class State { kWaiting, kCollecting, kComplete, kEscaped };

    // shiftKey: vk::kLeftShift for the reading that keeps the keys to
    // itself, vk::kShift for the one that lets them through.
    explicit StripeKeys(uint8_t shiftKey) : shiftKey_(shiftKey) {}

    State Take(uint8_t key);
    State Current() const { return state_; }
    const std::vector<uint8_t>& Keys() const { return keys_; }

private:
    uint8_t shiftKey_;
    State state_ = State::kWaiting;
    std::vector<uint8_t> keys_;
};

std::string TranslateKeys(const std::vector<uint8_t>& keys, uint8_t shiftKey);

struct StripeTracks {
    std::string text[3];
    bool found[3] = {false, false, false};
};

// False when a track starts but its end mark is missing (tracks 1 and 2).
bool CutTracks(std::string text, StripeTracks* tracks);

// The virtual-key code of an input event key code, 0 for keys a stripe
// reader does not type. Both shift keys give shiftKey when it is vk::kShift.
uint8_t VirtualKey(uint16_t code, uint8_t shiftKey);

}  // namespace velm::harvex

#endif  // VELM_KT915P03_SDK_HARVEX_STRIPE_STRIPETEXT_H
