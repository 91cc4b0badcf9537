// The fingerprint sensor, from the sensor's side: what lies on its glass,
// the images it takes of it, and the faults it can be made to show. Its
// line to the host is SensorSocket; its control commands come through
// Execute.
#ifndef VELM_SIM_FINGERPRINT_SIMULATEDSENSOR_H
#define VELM_SIM_FINGERPRINT_SIMULATEDSENSOR_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velm::sim::fp {

struct SensorOptions {
    int width = 256;
    int height = 360;
    std::string serial = "VFS0000000001";
};

// What a request for an image gets.
struct Shot {
    enum Kind { kNoFinger, kFailed, kImage } kind = kNoFinger;
    std::vector<uint8_t> pixels;  // width x height, rows top-down
};

class SimulatedSensor {
public:
    explicit SimulatedSensor(SensorOptions options = {});

    const SensorOptions& Options() const { return options_; }

    // Takes an image of what lies on the glass, at the size asked for. With
    // nothing there it waits up to one frame time (holdMs) for a finger.
    Shot TakeImage(int width, int height, int holdMs);

    bool Plugged();
    // One control command; its one-line answer ("ok ...", "error: ...").
    std::string Execute(const std::string& line);

private:
    enum class Finger { kNone, kSynthetic, kPicture };

    std::string PutFinger(uint32_t id, long count);
    std::string PutPicture(const std::string& path, long count);
    std::string State();
    cv::Mat Render(int width, int height);

    const SensorOptions options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Finger finger_ = Finger::kNone;
    uint32_t fingerId_ = 0;
    cv::Mat picture_;
    long left_ = -1;      // images until the finger lifts itself; -1: it stays
    uint32_t press_ = 0;  // presses of this finger so far
    long taken_ = 0;      // images taken since start
    bool fewPoints_ = false;
    int failures_ = 0;
    bool plugged_ = true;
    long unplugs_ = 0;  // unplugs (and resets) so far
};

}  // namespace velm::sim::fp

#endif  // VELM_SIM_FINGERPRINT_SIMULATEDSENSOR_H
