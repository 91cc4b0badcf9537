// libzkfp.so: the ZKT sensor library over the simulated sensor. Each
// acquisition takes the sensor's image and its template; templates are
// compared and merged with the minutiae library.
#include "zkfp.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Minutiae.h"
#include "SensorLink.h"

namespace {

using velm::finger::Features;

// "ZKT1": records of another sensor family are no templates here.
constexpr uint32_t kTemplateMagic = 0x31544B5A;
// Answered by ZKFPM_GetParameters for the vendor and product codes. The text is copied with its
// zero.
constexpr char kVendor[] = "ZKTeco Inc.";
constexpr char kProduct[] = "ZK4500 (simulated)";

// The one library state of the process. Every device call takes the mutex. The handle
// ZKFPM_OpenDevice returns is this object's address, so a handle is valid only while open is set.
// initialised counts ZKFPM_Init calls.
struct Library {
    std::mutex mutex;
    int initialised = 0;
    velm::fpsensor::SensorLink link;
    velm::fpsensor::SensorInfo info;
    bool open = false;
    int32_t templateFormat = 0;
};

Library& TheLibrary()
{
    // A function-local static, built on first use, so no device call depends on the order in which
    // global objects are constructed.
    static Library library;
    return library;
}

// A template cache holds nothing but this mark. The DB calls check it before they touch any
// templates, and none of them stores a template.
struct Cache {
    uint32_t mark = 0x43414348;
};

bool IsCache(void* cache)
{
    // A handle counts as a cache only when its first word equals the mark set by the constructor.
    return cache != nullptr && static_cast<Cache*>(cache)->mark == 0x43414348;
}

// The template of a press: as many minutiae as it has, at most 2048 bytes.
std::vector<uint8_t> TemplateOf(const Features& features)
{
    // The template's length is the header plus one record per minutia, capped at
    // ZKFP_TEMPLATE_BYTES. A press with many minutiae therefore gets a 2048-byte template, and how
    // much of it Encode keeps is left to Encode.
    const size_t bytes =
        std::min<size_t>(ZKFP_TEMPLATE_BYTES, velm::finger::kRecordHeaderBytes +
                                                  velm::finger::kRecordMinutiaBytes * features.minutiae.size());
    return velm::finger::Encode(features, bytes, kTemplateMagic);
}

int32_t PutTemplate(const std::vector<uint8_t>& bytes, uint8_t* out, uint32_t* size)
{
    // An empty encoding is reported the same way as a buffer that is too small. On success, *size
    // becomes the template's length.
    if (bytes.empty() || bytes.size() > *size)
        return ZKFP_ERROR_MEMORY_NOT_ENOUGH;
    std::memcpy(out, bytes.data(), bytes.size());
    *size = static_cast<uint32_t>(bytes.size());
    return ZKFP_OK;
}

int32_t PutText(const char* text, uint8_t* value, uint32_t* size)
{
    // The zero counts: "ZKTeco Inc." is 11 characters, so it needs a 12-byte buffer.
    const size_t length = std::strlen(text) + 1;
    if (*size < length)
        return ZKFP_ERROR_MEMORY_NOT_ENOUGH;
    std::memcpy(value, text, length);
    *size = static_cast<uint32_t>(length);
    return ZKFP_OK;
}

int32_t PutInt(int32_t number, uint8_t* value, uint32_t* size)
{
    // Four bytes, in host byte order.
    if (*size < 4)
        return ZKFP_ERROR_MEMORY_NOT_ENOUGH;
    std::memcpy(value, &number, 4);
    *size = 4;
    return ZKFP_OK;
}

}  // namespace

extern "C" {

ZKFP_API int32_t ZKFPM_Init(void)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    ++library.initialised;
    return ZKFP_OK;
}

ZKFP_API int32_t ZKFPM_Terminate(void)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    // Without a matching Init the count stays at 0 and the call fails. Only the call that brings
    // the count back to 0 disconnects the sensor and closes the device.
    if (library.initialised == 0)
        return ZKFP_ERROR_INITLIB;
    if (--library.initialised == 0) {
        library.link.Disconnect();
        library.open = false;
    }
    return ZKFP_OK;
}

ZKFP_API void* ZKFPM_OpenDevice(int32_t index)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    // Opening needs Init first, allows only index 0, and allows one open device at a time.
    if (library.initialised == 0 || index != 0 || library.open)
        return nullptr;
    // Info fills the width, height and serial that GetParameters and AcquireFingerprint read
    // later. Without it the device does not count as open.
    if (!library.link.Connect() || !library.link.Info(&library.info))
        return nullptr;
    library.open = true;
    return &library;
}

ZKFP_API int32_t ZKFPM_CloseDevice(void* device)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    if (device != &library || !library.open)
        return ZKFP_ERROR_INVALID_HANDLE;
    library.link.Disconnect();
    library.open = false;
    return ZKFP_OK;
}

ZKFP_API int32_t ZKFPM_SetParameters(void* device, int32_t code, const uint8_t* value, uint32_t size)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    if (device != &library || !library.open)
        return ZKFP_ERROR_INVALID_HANDLE;
    // The template format is the only writable parameter, and its value must be exactly 4 bytes.
    if (code != ZKFP_PARAM_TEMPLATE_FORMAT || value == nullptr || size != 4)
        return ZKFP_ERROR_INVALID_PARAM;
    std::memcpy(&library.templateFormat, value, 4);
    return ZKFP_OK;
}

ZKFP_API int32_t ZKFPM_GetParameters(void* device, int32_t code, uint8_t* value, uint32_t* size)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    if (device != &library || !library.open)
        return ZKFP_ERROR_INVALID_HANDLE;
    if (value == nullptr || size == nullptr)
        return ZKFP_ERROR_INVALID_PARAM;
    switch (code) {
    case ZKFP_PARAM_IMAGE_WIDTH:
        return PutInt(library.info.width, value, size);
    case ZKFP_PARAM_IMAGE_HEIGHT:
        return PutInt(library.info.height, value, size);
    case ZKFP_PARAM_VENDOR:
        return PutText(kVendor, value, size);
    case ZKFP_PARAM_PRODUCT:
        return PutText(kProduct, value, size);
    case ZKFP_PARAM_SERIAL:
        return PutText(library.info.serial.c_str(), value, size);
    case ZKFP_PARAM_TEMPLATE_FORMAT:
        return PutInt(library.templateFormat, value, size);
    default:
        return ZKFP_ERROR_INVALID_PARAM;
    }
}

ZKFP_API int32_t ZKFPM_AcquireFingerprint(void* device, uint8_t* image, uint32_t imageSize, uint8_t* tmpl,
                                          uint32_t* size)
{
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    if (device != &library || !library.open)
        return ZKFP_ERROR_INVALID_HANDLE;
    // One byte per pixel: a 300 × 400 sensor needs imageSize of at least 120000.
    const uint32_t bytes = static_cast<uint32_t>(library.info.width) * static_cast<uint32_t>(library.info.height);
    if (image == nullptr || tmpl == nullptr || size == nullptr || imageSize < bytes)
        return ZKFP_ERROR_INVALID_PARAM;
    std::vector<uint8_t> taken;
    switch (library.link.TakeImage(library.info.width, library.info.height, &taken)) {
    case velm::fpsensor::Capture::kImage:
        break;
    case velm::fpsensor::Capture::kNoFinger:
        return ZKFP_ERROR_CAPTURE;
    case velm::fpsensor::Capture::kFailed:
        return ZKFP_ERROR_FAIL;
    case velm::fpsensor::Capture::kGone:
        return ZKFP_ERROR_DEVICE_GONE;
    }
    // The image is copied before extraction, so the caller gets it even when the press then fails
    // with ZKFP_ERROR_EXTRACT.
    std::memcpy(image, taken.data(), bytes);
    const Features features = velm::finger::Extract(taken.data(), library.info.width, library.info.height);
    if (features.minutiae.size() < velm::finger::kMinUsableMinutiae)
        return ZKFP_ERROR_EXTRACT;
    return PutTemplate(TemplateOf(features), tmpl, size);
}

ZKFP_API void* ZKFPM_DBInit(void)
{
    // Because of nothrow, a failed allocation gives null instead of an exception.
    return new (std::nothrow) Cache;
}

ZKFP_API int32_t ZKFPM_DBFree(void* cache)
{
    if (!IsCache(cache))
        return ZKFP_ERROR_INVALID_HANDLE;
    delete static_cast<Cache*>(cache);
    return ZKFP_OK;
}

ZKFP_API int32_t ZKFPM_DBMatch(void* cache, const uint8_t* first, uint32_t firstSize, const uint8_t* second,
                               uint32_t secondSize)
{
    if (!IsCache(cache))
        return ZKFP_ERROR_INVALID_HANDLE;
    const std::optional<Features> a = velm::finger::Decode(first, firstSize, kTemplateMagic);
    const std::optional<Features> b = velm::finger::Decode(second, secondSize, kTemplateMagic);
    // A record whose magic does not match, or that Decode otherwise refuses, gives
    // ZKFP_ERROR_INVALID_PARAM. Otherwise the score is divided by 10 and rounded: a score of 847
    // gives 85, and 844 gives 84.
    if (!a || !b)
        return ZKFP_ERROR_INVALID_PARAM;
    // The library's similarity runs to 100.
    return (velm::finger::Compare(*a, *b) + 5) / 10;
}

ZKFP_API int32_t ZKFPM_DBMerge(void* cache, const uint8_t* first, const uint8_t* second, const uint8_t* third,
                               uint8_t* merged, uint32_t* size)
{
    if (!IsCache(cache))
        return ZKFP_ERROR_INVALID_HANDLE;
    if (merged == nullptr || size == nullptr)
        return ZKFP_ERROR_INVALID_PARAM;
    std::vector<Features> presses;
    for (const uint8_t* press : {first, second, third}) {
        // A template is as long as its minutiae count (byte 5) says.
        std::optional<Features> features;
        // Every one of the three presses is required, and a null press fails the whole merge. The
        // number of bytes read from each is worked out from its own count byte before it is
        // decoded.
        if (press != nullptr)
            features = velm::finger::Decode(
                press, velm::finger::kRecordHeaderBytes + velm::finger::kRecordMinutiaBytes * press[5], kTemplateMagic);
        if (!features)
            return ZKFP_ERROR_INVALID_PARAM;
        presses.push_back(std::move(*features));
    }
    const std::optional<Features> template_ = velm::finger::Merge(presses);
    // A failed merge means the presses could not be brought together as one finger, and nothing is
    // written to merged.
    if (!template_)
        return ZKFP_ERROR_NOT_SAME_FINGER;
    // The merged features are encoded the same way as an acquired press, so the same length cap
    // applies.
    return PutTemplate(TemplateOf(*template_), merged, size);
}

}  // extern "C"
