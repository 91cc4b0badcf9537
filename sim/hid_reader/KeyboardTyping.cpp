/*
 * Turns text into Linux input_event batches as a keyboard-emulating reader types it. Find maps
 * each character to a key code and a shift state: letters come from kLetters by their offset, and
 * everything else comes from the kKeys table. TypeText wraps each key in press and release events,
 * and PressKey does the same for a single unshifted key. Event zeroes each record, so the time
 * fields stay 0.
 */
#include "KeyboardTyping.h"

#include <cstring>

namespace velm::sim::hid {

namespace {
struct KeyOf {
    char character;
    unsigned short code;
    bool shift;
};

// Shifted punctuation shares the code of its unshifted key. Characters such as '{', '|' or '~', a
// tab or a newline are not here, and Find rejects them.
constexpr KeyOf kKeys[] = {
    {'1', KEY_1, false},          {'2', KEY_2, false},         {'3', KEY_3, false},
    {'4', KEY_4, false},          {'5', KEY_5, false},         {'6', KEY_6, false},
    {'7', KEY_7, false},          {'8', KEY_8, false},         {'9', KEY_9, false},
    {'0', KEY_0, false},          {'!', KEY_1, true},          {'@', KEY_2, true},
    {'#', KEY_3, true},           {'$', KEY_4, true},          {'%', KEY_5, true},
    {'^', KEY_6, true},           {'&', KEY_7, true},          {'*', KEY_8, true},
    {'(', KEY_9, true},           {')', KEY_0, true},          {'-', KEY_MINUS, false},
    {'_', KEY_MINUS, true},       {'=', KEY_EQUAL, false},     {'+', KEY_EQUAL, true},
    {';', KEY_SEMICOLON, false},  {':', KEY_SEMICOLON, true},  {'\'', KEY_APOSTROPHE, false},
    {'"', KEY_APOSTROPHE, true},  {',', KEY_COMMA, false},     {'<', KEY_COMMA, true},
    {'.', KEY_DOT, false},        {'>', KEY_DOT, true},        {'/', KEY_SLASH, false},
    {'?', KEY_SLASH, true},       {'[', KEY_LEFTBRACE, false}, {']', KEY_RIGHTBRACE, false},
    {'\\', KEY_BACKSLASH, false}, {' ', KEY_SPACE, false},
};

constexpr unsigned short kLetters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                       KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                       KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

input_event Event(unsigned short type, unsigned short code, int value)
{
    input_event event;
    std::memset(&event, 0, sizeof(event));
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

bool Find(char c, KeyOf* key)
{
    // Upper case is the letter's key with shift: 'C' gives kLetters[2], KEY_C, shifted.
    if (c >= 'A' && c <= 'Z') {
        *key = {c, kLetters[c - 'A'], true};
        return true;
    }
    if (c >= 'a' && c <= 'z') {
        *key = {c, kLetters[c - 'a'], false};
        return true;
    }
    // Linear search; the first match wins.
    for (const KeyOf& candidate : kKeys) {
        if (candidate.character == c) {
            *key = candidate;
            return true;
        }
    }
    return false;
}
}  // namespace

std::vector<EventBatch> TypeText(const std::string& text)
{
    std::vector<EventBatch> batches;
    // Each character goes in its own batch. For 'A' the batch is shift down, A down, report, shift
    // up, A up, report: six events. A plain 'a' gives four.
    for (char c : text) {
        KeyOf key;
        // Characters without a key produce no batch, so there can be fewer batches than characters
        // in the text.
        if (!Find(c, &key))
            continue;
        EventBatch batch;
        if (key.shift)
            batch.push_back(Event(EV_KEY, KEY_LEFTSHIFT, 1));
        batch.push_back(Event(EV_KEY, key.code, 1));
        batch.push_back(Event(EV_SYN, SYN_REPORT, 0));
        if (key.shift)
            batch.push_back(Event(EV_KEY, KEY_LEFTSHIFT, 0));
        batch.push_back(Event(EV_KEY, key.code, 0));
        batch.push_back(Event(EV_SYN, SYN_REPORT, 0));
        batches.push_back(batch);
    }
    return batches;
}

EventBatch PressKey(unsigned short code)
{
    // Never shifted: key down, report, key up, report.
    return {Event(EV_KEY, code, 1), Event(EV_SYN, SYN_REPORT, 0), Event(EV_KEY, code, 0), Event(EV_SYN, SYN_REPORT, 0)};
}

}  // namespace velm::sim::hid
