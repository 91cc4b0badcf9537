// What the machine says about a device (sysfs uevent text, HID report
// descriptors) and what a reader's keyboard types pass through here.
#include "stripe/StripeText.h"
#include "transport/DeviceFinder.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace velm::harvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    UsbIds ids;
    if (ParseHidId(text, &ids))
        IsReaderIds(ids);
    ParseInputProduct(text, &ids);
    IsInputCollection(data, size);

    // The input as key event codes (16 bits each), and as virtual keys.
    for (uint8_t shift : {vk::kLeftShift, vk::kShift}) {
        StripeKeys events(shift);
        for (size_t i = 0; i + 1 < size; i += 2)
            events.Take(VirtualKey(static_cast<uint16_t>(data[i] | data[i + 1] << 8), shift));
        StripeKeys keys(shift);
        for (size_t i = 0; i < size; ++i)
            keys.Take(data[i]);
        StripeTracks tracks;
        CutTracks(TranslateKeys(events.Keys(), shift), &tracks);
        CutTracks(TranslateKeys(keys.Keys(), shift), &tracks);
    }
    StripeTracks tracks;
    CutTracks(text, &tracks);
    return 0;
}
