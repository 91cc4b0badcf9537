/*
 * Turns released virtual keys into stripe text and tracks. VirtualKey maps Linux key codes to
 * virtual keys, and StripeKeys decides when a swipe starts and ends and collects its keys.
 * TranslateKeys joins a shift key with the key after it, and CutTracks slices the text into three
 * tracks from its front.
 */
#include "stripe/StripeText.h"

#include <linux/input-event-codes.h>

#include <cstring>

namespace velm::harvex {

namespace {
// Shifted digits and punctuation, in the order of the keys below.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";  // 0 to 9
constexpr uint8_t kPunctuationKeys[] = {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xDE, 0xDB, 0xDC, 0xDD};
constexpr char kPunctuation[] = ";=,-./'[\\]";
constexpr char kShiftedPunctuation[] = ":+<_>?\"";  // the first seven keys only

struct KeyRow {
    uint16_t code;
    uint8_t key;
};

// Input event codes of a US keyboard and the virtual keys they are.
constexpr KeyRow kKeyTable[] = {
    {KEY_ESC, 0x1B},       {KEY_1, '1'},           {KEY_2, '2'},      {KEY_3, '3'},          {KEY_4, '4'},
    {KEY_5, '5'},          {KEY_6, '6'},           {KEY_7, '7'},      {KEY_8, '8'},          {KEY_9, '9'},
    {KEY_0, '0'},          {KEY_MINUS, 0xBD},      {KEY_EQUAL, 0xBB}, {KEY_Q, 'Q'},          {KEY_W, 'W'},
    {KEY_E, 'E'},          {KEY_R, 'R'},           {KEY_T, 'T'},      {KEY_Y, 'Y'},          {KEY_U, 'U'},
    {KEY_I, 'I'},          {KEY_O, 'O'},           {KEY_P, 'P'},      {KEY_LEFTBRACE, 0xDB}, {KEY_RIGHTBRACE, 0xDD},
    {KEY_ENTER, 0x0D},     {KEY_A, 'A'},           {KEY_S, 'S'},      {KEY_D, 'D'},          {KEY_F, 'F'},
    {KEY_G, 'G'},          {KEY_H, 'H'},           {KEY_J, 'J'},      {KEY_K, 'K'},          {KEY_L, 'L'},
    {KEY_SEMICOLON, 0xBA}, {KEY_APOSTROPHE, 0xDE}, {KEY_GRAVE, 0xC0}, {KEY_BACKSLASH, 0xDC}, {KEY_Z, 'Z'},
    {KEY_X, 'X'},          {KEY_C, 'C'},           {KEY_V, 'V'},      {KEY_B, 'B'},          {KEY_N, 'N'},
    {KEY_M, 'M'},          {KEY_COMMA, 0xBC},      {KEY_DOT, 0xBE},   {KEY_SLASH, 0xBF},     {KEY_SPACE, 0x20},
    {KEY_KPENTER, 0x0D},
};

// A linear search; -1 tells Unshifted to fall back to the key's own code.
int PunctuationIndex(uint8_t key)
{
    for (size_t i = 0; i < sizeof(kPunctuationKeys); ++i) {
        if (kPunctuationKeys[i] == key)
            return static_cast<int>(i);
    }
    return -1;
}

// The character shift and `key` give, or 0 when they give none.
char Shifted(uint8_t key)
{
    if (key >= 'A' && key <= 'Z')
        return static_cast<char>(key);
    if (key >= '0' && key <= '9')
        return kShiftedDigits[key - '0'];
    int index = PunctuationIndex(key);
    if (index >= 0 && index < static_cast<int>(sizeof(kShiftedPunctuation) - 1))
        return kShiftedPunctuation[index];
    return 0;
}

char Unshifted(uint8_t key)
{
    int index = PunctuationIndex(key);
    // Letter and digit virtual keys equal their ASCII codes, so 'A' comes out as 'A' even without
    // shift.
    return index >= 0 ? kPunctuation[index] : static_cast<char>(key);
}

// Cuts "<mark>...?" from the front of the text into *track.
bool CutOne(std::string* text, char mark, bool endMarkOptional, std::string* track, bool* found)
{
    // When the mark is not at the front, the track is absent, which is not an error.
    if (text->empty() || text->front() != mark)
        return true;
    // The first '?' anywhere in the remaining text ends the track.
    size_t end = text->find('?');
    if (end == std::string::npos) {
        if (!endMarkOptional)
            return false;
        // When the end mark is optional, a '?' is appended so that the rest of the text becomes
        // the track: ";123" gives "123".
        text->push_back('?');
        end = text->size() - 1;
    }
    *track = text->substr(1, end - 1);
    *found = true;
    // Removes the track and its '?', which leaves the next track's mark at the front.
    text->erase(0, end + 1);
    return true;
}
}  // namespace

StripeKeys::State StripeKeys::Take(uint8_t key)
{
    // Before collecting, Escape ends the swipe, and only the shift key, ';' or '=' starts it; that
    // start key is then kept as the first key.
    if (state_ == State::kWaiting) {
        if (key == vk::kEscape)
            return state_ = State::kEscaped;
        if (key != shiftKey_ && key != vk::kSemicolon && key != vk::kEquals)
            return state_;
        state_ = State::kCollecting;
    } else if (state_ != State::kCollecting) {
        return state_;
    }
    // Enter or Escape while collecting completes the swipe, so the keys already taken are kept.
    if (key == vk::kEnter || key == vk::kEscape)
        return state_ = State::kComplete;
    keys_.push_back(key);
    // The swipe completes at 1024 keys even without Enter.
    if (keys_.size() == kMaxKeys)
        state_ = State::kComplete;
    return state_;
}

std::string TranslateKeys(const std::vector<uint8_t>& keys, uint8_t shiftKey)
{
    std::string text;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Shift then '[' has no shifted form, so the shift key's own code becomes a character and
        // '[' follows on the next pass.
        if (keys[i] == shiftKey && i + 1 < keys.size()) {
            char shifted = Shifted(keys[i + 1]);
            if (shifted != 0) {
                text.push_back(shifted);
                ++i;
                continue;
            }
        }
        text.push_back(Unshifted(keys[i]));
    }
    return text;
}

bool CutTracks(std::string text, StripeTracks* tracks)
{
    // The && stops at the first failing track, and each track is cut only when its mark is at the
    // front: "%AB?;12?" gives "AB" and "12" and no third track.
    return CutOne(&text, '%', false, &tracks->text[0], &tracks->found[0]) &&
           CutOne(&text, ';', false, &tracks->text[1], &tracks->found[1]) &&
           CutOne(&text, ';', true, &tracks->text[2], &tracks->found[2]);
}

uint8_t VirtualKey(uint16_t code, uint8_t shiftKey)
{
    // With vk::kShift both shifts fold into it; otherwise they stay apart, so only left shift
    // matches a kLeftShift start or shift key.
    if (code == KEY_LEFTSHIFT)
        return shiftKey == vk::kShift ? vk::kShift : vk::kLeftShift;
    if (code == KEY_RIGHTSHIFT)
        return shiftKey == vk::kShift ? vk::kShift : vk::kRightShift;
    // Codes not in the table give 0, and TakeReleases skips them.
    for (const KeyRow& row : kKeyTable) {
        if (row.code == code)
            return row.key;
    }
    return 0;
}

}  // namespace velm::harvex
