// Text typed on a US keyboard, as the input events a keyboard-emulating
// magnetic-stripe reader produces: for a shifted character, left shift
// down, the key down, a report, then shift up before the key up (the order
// in which the kernel reports a HID keyboard's modifier byte before its
// keys), and a report. The simulator's own table of keys.
#ifndef VELM_SIM_HID_READER_KEYBOARDTYPING_H
#define VELM_SIM_HID_READER_KEYBOARDTYPING_H

#include <linux/input.h>

#include <string>
#include <vector>

namespace velm::sim::hid {

using EventBatch = std::vector<input_event>;

// One batch per character; characters without a key are left out.
std::vector<EventBatch> TypeText(const std::string& text);
// Enter, or Escape, pressed and released.
EventBatch PressKey(unsigned short code);

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_KEYBOARDTYPING_H
