// The sensor's answers are outside input to the stand-ins: read them all.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "SensorLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    velm::fpsensor::SensorInfo info;
    velm::fpsensor::ParseInfo(data, size, &info);
    std::vector<uint8_t> image;
    velm::fpsensor::ParseImage(data, size, 4, 3, &image);
    velm::fpsensor::ParseImage(data, size, 256, 288, &image);
    return 0;
}
