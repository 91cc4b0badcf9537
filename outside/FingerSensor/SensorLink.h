// What the fingerprint stand-ins share: the line to the sensor, and the
// features of its images.
//
// The sensor is the process at the other end of a SOCK_SEQPACKET socket:
// $VELM_FINGERPRINT_SOCKET, else "velm-fingerprint.sock" in the private
// runtime folder. Each request is one datagram of ASCII, each answer one
// datagram:
//
//   INFO                   -> INFO <width> <height> <serial>
//   IMAGE <width> <height> -> NONE (no finger), FAIL (the image could not
//                             be taken), or IMAGE <width> <height>, a line
//                             feed and width x height bytes of 8-bit gray,
//                             rows top-down
//
// An unplugged sensor closes the line and refuses new ones.
#ifndef VELM_OUTSIDE_FINGERSENSOR_SENSORLINK_H
#define VELM_OUTSIDE_FINGERSENSOR_SENSORLINK_H

#include <cstdint>
#include <string>
#include <vector>

namespace velm::fpsensor {

std::string SensorSocketPath();

struct SensorInfo {
    int width = 0;
    int height = 0;
    std::string serial;
};

enum class Capture { kImage, kNoFinger, kFailed, kGone };

// The sensor's answers, read: false (ParseInfo) or kGone (ParseImage) for
// anything no sensor says.
bool ParseInfo(const uint8_t* answer, size_t size, SensorInfo* info);
Capture ParseImage(const uint8_t* answer, size_t size, int width, int height, std::vector<uint8_t>* image);

// One connection to the sensor; not shared between threads.
class SensorLink {
public:
    SensorLink() = default;
    ~SensorLink();
    SensorLink(const SensorLink&) = delete;
    SensorLink& operator=(const SensorLink&) = delete;

    // False when no sensor answers (none plugged in, or it refused).
    bool Connect();
    void Disconnect();
    bool Connected() const { return fd_ >= 0; }

    // The sensor's size and serial number; false when the line is gone.
    bool Info(SensorInfo* info);
    // An image of width x height into *image; the line is dropped when it
    // failed or answered what no sensor says.
    Capture TakeImage(int width, int height, std::vector<uint8_t>* image);

private:
    bool Ask(const std::string& request, std::vector<uint8_t>* answer, size_t room);

    int fd_ = -1;
};

}  // namespace velm::fpsensor

#endif  // VELM_OUTSIDE_FINGERSENSOR_SENSORLINK_H
