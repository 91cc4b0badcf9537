// libZAZAPIt.so: the ZAZ sensor library over the simulated sensor. The
// sensor's image buffer, two character buffers and template store live
// here; images come from the sensor, features from the minutiae library.
#include "ZAZAPIt.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "Minutiae.h"
#include "SensorLink.h"

namespace {

using velm::finger::Features;

// "ZAZ1": records of another sensor family are no character files here.
constexpr uint32_t kRecordMagic = 0x315A415A;
// ZAZStoreChar accepts template pages 0 to 999. The information page reports the same number in
// bytes 4 and 5, as 0x03 then 0xE8.
constexpr int kCapacity = 1000;
constexpr int kSecurityLevel = 3;
constexpr int kPacketSizeCode = 2;
constexpr int kBaudField = 6;
// Eight characters plus the terminating zero; ZAZReadInfPage copies only the eight.
constexpr char kSeries[9] = "ZAZ-SIM ";

// One sensor for the whole process: every handle points at it, and every call holds its mutex. The
// template pages outlive close and reopen, while opening clears the image and both character
// buffers.
struct Sensor {
    std::mutex mutex;
    velm::fpsensor::SensorLink link;
    bool open = false;
    // Set by ZAZSetIMGLen, which needs no handle, and kept across close and reopen.
    int width = 256;
    int height = 288;
    std::vector<uint8_t> image;  // empty until an image was taken
    // Index 0 holds character buffer 1 and index 1 holds buffer 2.
    std::optional<Features> buffers[2];
    std::map<int32_t, Features> pages;
};

Sensor& TheSensor()
{
    static Sensor sensor;
    return sensor;
}

// The sensor behind a handle, locked; null for a handle that is not the
// open sensor.
class Locked {
public:
    // Locks for the object's whole lifetime; the handle is checked only by Open.
    explicit Locked(void* device) : sensor_(TheSensor()), lock_(sensor_.mutex) {}
    Sensor* Open(void* device)
    {
        // A handle counts only if it is this sensor's address, the sensor was opened, and the link
        // still reports a connection.
        return device == &sensor_ && sensor_.open && sensor_.link.Connected() ? &sensor_ : nullptr;
    }
    Sensor& Get() { return sensor_; }

private:
    Sensor& sensor_;
    std::lock_guard<std::mutex> lock_;
};

// Buffer numbers 1 and 2 map to the two slots. Anything else gives null, which callers turn into
// ZAZ_ERROR_ARGUMENT.
std::optional<Features>* Buffer(Sensor& sensor, int32_t buffer)
{
    return buffer == 1 || buffer == 2 ? &sensor.buffers[buffer - 1] : nullptr;
}

}  // namespace

extern "C" {

ZAZ_API int32_t ZAZOpenDeviceEx(void** device, int32_t type, int32_t port, int32_t baud, int32_t packetSize,
                                int32_t password)
{
    // Only type 2 is accepted; port, baud, packet size and password are not read.
    if (device == nullptr || type != 2)
        return ZAZ_ERROR_ARGUMENT;
    Locked locked(nullptr);
    Sensor& sensor = locked.Get();
    // A failed connect leaves the open flag as it was.
    if (!sensor.link.Connect())
        return ZAZ_ERROR_DEVICE;
    sensor.open = true;
    sensor.image.clear();
    sensor.buffers[0].reset();
    sensor.buffers[1].reset();
    *device = &sensor;
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZCloseDeviceEx(void* device)
{
    Locked locked(device);
    // Unlike the other calls, this one does not ask whether the link is still connected, so a
    // sensor whose link dropped can still be closed.
    if (device != &locked.Get() || !locked.Get().open)
        return ZAZ_ERROR_DEVICE;
    locked.Get().link.Disconnect();
    locked.Get().open = false;
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZReadInfPage(void* device, uint32_t address, uint8_t* page)
{
    Locked locked(device);
    if (locked.Open(device) == nullptr)
        return ZAZ_ERROR_DEVICE;
    if (page == nullptr)
        return ZAZ_ERROR_ARGUMENT;
    std::memset(page, 0, ZAZ_INFO_PAGE_BYTES);
    // Each field is written high byte first. The capacity 1000 becomes 0x03 at byte 4 and 0xE8 at
    // byte 5; security level 3 becomes 0x00, 0x03 at bytes 6 and 7.
    const int fields[][2] = {{4, kCapacity}, {6, kSecurityLevel}, {12, kPacketSizeCode}, {14, kBaudField}};
    for (const auto& field : fields) {
        page[field[0]] = static_cast<uint8_t>(field[1] >> 8);
        page[field[0] + 1] = static_cast<uint8_t>(field[1]);
    }
    // The address argument is echoed at bytes 8 to 11, high byte first; no call here compares it
    // with anything.
    for (int i = 0; i < 4; ++i)
        page[8 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
    std::memcpy(page + 28, kSeries, 8);
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZEmpty(void* device, uint32_t address)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    // The image buffer and the template pages are left as they were.
    sensor->buffers[0].reset();
    sensor->buffers[1].reset();
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZSetIMGLen(int32_t width, int32_t height)
{
    // Accepts 32 to 1024 in each direction. The size applies to the next ZAZGetImage, not to an
    // image already taken.
    if (width < 32 || height < 32 || width > 1024 || height > 1024)
        return ZAZ_ERROR_ARGUMENT;
    Locked locked(nullptr);
    locked.Get().width = width;
    locked.Get().height = height;
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZGetImage(void* device, uint32_t address)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    std::vector<uint8_t> image;
    // Only a real image replaces the buffer. After no finger or a failed capture, the previous
    // image stays for ZAZUpImage and ZAZGenChar.
    switch (sensor->link.TakeImage(sensor->width, sensor->height, &image)) {
    case velm::fpsensor::Capture::kImage:
        sensor->image = std::move(image);
        return ZAZ_OK;
    case velm::fpsensor::Capture::kNoFinger:
        return ZAZ_NO_FINGER;
    case velm::fpsensor::Capture::kFailed:
        return ZAZ_ERROR_IMAGE;
    // A link that went away falls through to ZAZ_ERROR_DEVICE.
    case velm::fpsensor::Capture::kGone:
        break;
    }
    return ZAZ_ERROR_DEVICE;
}

ZAZ_API int32_t ZAZUpImage(void* device, uint32_t address, uint8_t* image, int32_t* length)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    if (image == nullptr || length == nullptr)
        return ZAZ_ERROR_ARGUMENT;
    if (sensor->image.empty())
        return ZAZ_ERROR_UPLOAD;
    // Copies as many bytes as the stored image holds, so image must have room for the size of that
    // capture.
    std::memcpy(image, sensor->image.data(), sensor->image.size());
    *length = static_cast<int32_t>(sensor->image.size());
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZGenChar(void* device, uint32_t address, int32_t buffer)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    std::optional<Features>* target = Buffer(*sensor, buffer);
    if (target == nullptr)
        return ZAZ_ERROR_ARGUMENT;
    if (sensor->image.empty())
        return ZAZ_ERROR_IMAGE;
    Features features = velm::finger::Extract(sensor->image.data(), sensor->width, sensor->height);
    // With too few minutiae, the target buffer is left unchanged.
    if (features.minutiae.size() < velm::finger::kMinUsableMinutiae)
        return ZAZ_FEW_POINTS;
    *target = std::move(features);
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZRegModule(void* device, uint32_t address)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    if (!sensor->buffers[0] || !sensor->buffers[1])
        return ZAZ_ERROR_MERGE;
    // Both buffers must be filled. The merged template is copied into buffer 1 before being moved
    // into buffer 2, so both hold it afterwards.
    std::optional<Features> merged = velm::finger::Merge({*sensor->buffers[0], *sensor->buffers[1]});
    if (!merged)
        return ZAZ_ERROR_MERGE;
    sensor->buffers[0] = *merged;
    sensor->buffers[1] = std::move(merged);
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZStoreChar(void* device, uint32_t address, int32_t buffer, int32_t page)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    std::optional<Features>* source = Buffer(*sensor, buffer);
    if (source == nullptr || !*source)
        return ZAZ_ERROR_ARGUMENT;
    if (page < 0 || page >= kCapacity)
        return ZAZ_ERROR_PAGE;
    // Storing over an existing page replaces it.
    sensor->pages[page] = **source;
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZLoadChar(void* device, uint32_t address, int32_t buffer, int32_t page)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    std::optional<Features>* target = Buffer(*sensor, buffer);
    const auto stored = sensor->pages.find(page);
    if (target == nullptr)
        return ZAZ_ERROR_ARGUMENT;
    // Any page never stored gives ZAZ_ERROR_PAGE, out-of-range numbers included, since the lookup
    // goes by the map alone.
    if (stored == sensor->pages.end())
        return ZAZ_ERROR_PAGE;
    *target = stored->second;
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZUpChar(void* device, uint32_t address, int32_t buffer, uint8_t* record, int32_t* length)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    std::optional<Features>* source = Buffer(*sensor, buffer);
    if (source == nullptr || !*source || record == nullptr || length == nullptr)
        return ZAZ_ERROR_ARGUMENT;
    const std::vector<uint8_t> bytes = velm::finger::Encode(**source, ZAZ_CHAR_BYTES, kRecordMagic);
    // The record must come out at exactly 512 bytes; any other size is reported as an upload
    // failure.
    if (bytes.size() != ZAZ_CHAR_BYTES)
        return ZAZ_ERROR_UPLOAD;
    std::memcpy(record, bytes.data(), bytes.size());
    *length = ZAZ_CHAR_BYTES;
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZDownChar(void* device, uint32_t address, int32_t buffer, const uint8_t* record, int32_t length)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    std::optional<Features>* target = Buffer(*sensor, buffer);
    // Only records of exactly 512 bytes are read. The buffer is replaced only when Decode returns
    // features.
    if (target == nullptr || record == nullptr || length != ZAZ_CHAR_BYTES)
        return ZAZ_ERROR_ARGUMENT;
    std::optional<Features> features = velm::finger::Decode(record, ZAZ_CHAR_BYTES, kRecordMagic);
    if (!features)
        return ZAZ_ERROR_DOWNLOAD;
    *target = std::move(features);
    return ZAZ_OK;
}

ZAZ_API int32_t ZAZMatch(void* device, uint32_t address, int32_t* score)
{
    Locked locked(device);
    Sensor* sensor = locked.Open(device);
    if (sensor == nullptr)
        return ZAZ_ERROR_DEVICE;
    if (score == nullptr)
        return ZAZ_ERROR_ARGUMENT;
    if (!sensor->buffers[0] || !sensor->buffers[1])
        return ZAZ_ERROR_ARGUMENT;
    *score = velm::finger::Compare(*sensor->buffers[0], *sensor->buffers[1]);
    // The score is written whether or not the buffers match; ZAZ_OK needs a score of at least
    // velm::finger::kMatchThreshold.
    return *score >= velm::finger::kMatchThreshold ? ZAZ_OK : ZAZ_NOT_MATCHED;
}

}  // extern "C"
