/*
 * Reads one swipe from the reader's keyboard event nodes. It opens every node found, grabbing them
 * when keys are kept, and waits on all of them under one deadline. Released keys go to StripeKeys
 * until the swipe is complete or escaped, and the collected keys are then translated and cut into
 * tracks. A node that goes away is dropped, and losing the last one fails the read.
 */
#include "stripe/StripeReader.h"

#include "support/Codes.h"
#include "transport/DeviceFinder.h"

#include "platform/Deadline.h"
#include "platform/InputDevice.h"

#include <memory>
#include <vector>

namespace velm::harvex {

namespace {
constexpr int32_t kWaitPassed = -2;
constexpr int32_t kKeyReleased = 0;

using Devices = std::vector<std::unique_ptr<platform::InputDevice>>;

Devices OpenKeyboards(const std::string& root, bool grab)
{
    Devices devices;
    for (const std::string& node : FindReaderKeyboards(root)) {
        auto device = std::make_unique<platform::InputDevice>();
        std::string error;
        // Nodes that fail to open are skipped silently, and each node that opens gets the same
        // grab setting.
        if (device->Open(node, grab, &error))
            devices.push_back(std::move(device));
    }
    return devices;
}

// Feeds the released keys among the events to the swipe.
void TakeReleases(const std::vector<input_event>& events, uint8_t shiftKey, StripeKeys* keys)
{
    // Only releases count, so each keystroke is taken once; presses and repeats are skipped.
    for (const input_event& event : events) {
        if (event.type != EV_KEY || event.value != kKeyReleased)
            continue;
        uint8_t key = VirtualKey(event.code, shiftKey);
        if (key == 0)
            continue;
        StripeKeys::State state = keys->Take(key);
        // Stops at completion or Escape, so later events in the same batch are ignored.
        if (state == StripeKeys::State::kComplete || state == StripeKeys::State::kEscaped)
            return;
    }
}
}  // namespace

int32_t ReadStripe(const std::string& root, StripeReading reading, int32_t waitMs, const Timing& timing,
                   StripeTracks* tracks)
{
    const bool keep = reading == StripeReading::kKeepKeys;
    // The keeping reading tells left shift from right shift, while the passing one folds both into
    // vk::kShift.
    const uint8_t shiftKey = keep ? vk::kLeftShift : vk::kShift;
    Devices devices = OpenKeyboards(root, keep);
    if (devices.empty())
        return kIoFailed;
    platform::Deadline deadline(waitMs > 0 ? static_cast<uint64_t>(waitMs) : 0, timing.now);
    StripeKeys keys(shiftKey);
    while (keys.Current() == StripeKeys::State::kWaiting || keys.Current() == StripeKeys::State::kCollecting) {
        std::vector<platform::InputDevice*> waiting;
        for (const auto& device : devices)
            waiting.push_back(device.get());
        // The list is rebuilt on each pass because gone devices are erased, and the returned index
        // points into this list in the order of devices.
        int ready = platform::WaitForInput(waiting, deadline.PollTimeout(-1));
        // A failed wait is a timeout only once the deadline has passed; otherwise the loop waits
        // again.
        if (ready < 0) {
            if (deadline.Passed())
                return kWaitPassed;
            continue;
        }
        std::vector<input_event> events;
        // Events read before a device went away are still fed to the swipe below.
        if (devices[static_cast<size_t>(ready)]->Read(&events) == platform::InputDevice::ReadResult::kGone) {
            devices.erase(devices.begin() + ready);
            if (devices.empty())
                return kIoFailed;
        }
        TakeReleases(events, shiftKey, &keys);
    }
    if (keys.Current() == StripeKeys::State::kEscaped)
        return kIoFailed;
    return CutTracks(TranslateKeys(keys.Keys(), shiftKey), tracks) ? kOk : kIoFailed;
}

}  // namespace velm::harvex
