/*
 * Holds the sensor's state under one mutex: what lies on the glass, pending faults, the plug state
 * and counters. A condition variable wakes image requests that are waiting for a finger. Execute
 * parses a control line, changes the state under the lock and notifies waiters. TakeImage, called
 * from socket serving threads, first uses up pending failures, then waits up to the hold time and
 * renders a synthetic press or scales the loaded picture. PutFinger, PutPicture, State and Render
 * expect the caller to hold the mutex.
 */
#include "SimulatedSensor.h"

#include <chrono>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "FingerRender.h"

namespace velm::sim::fp {
namespace {

// A press that leaves too few points: only this much of the pad shows.
constexpr int kFewPointsWindow = 48;

}  // namespace

SimulatedSensor::SimulatedSensor(SensorOptions options) : options_(std::move(options)) {}

bool SimulatedSensor::Plugged()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return plugged_;
}

// A picture is scaled to the requested size with area interpolation. A synthetic finger is drawn
// for its current press number, so successive images of one finger differ.
cv::Mat SimulatedSensor::Render(int width, int height)
{
    if (finger_ == Finger::kPicture) {
        cv::Mat scaled;
        cv::resize(picture_, scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
        return scaled;
    }
    return RenderPress(fingerId_, press_, cv::Size(width, height));
}

Shot SimulatedSensor::TakeImage(int width, int height, int holdMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Shot shot;
    // Pending failures are used up before any wait: after "fail 3" the next three requests get
    // FAIL, whatever lies on the glass.
    if (failures_ > 0) {
        --failures_;
        shot.kind = Shot::kFailed;
        return shot;
    }
    // A line hung up by an unplug takes nothing, even once plugged again.
    const long unplugs = unplugs_;
    changed_.wait_for(lock, std::chrono::milliseconds(holdMs),
                      [&] { return finger_ != Finger::kNone || unplugs_ != unplugs; });
    // After a timeout with nothing on the glass, or after an unplug or reset during the wait, the
    // shot stays kNoFinger with no pixels.
    if (finger_ == Finger::kNone || unplugs_ != unplugs)
        return shot;
    cv::Mat image = Render(width, height);
    if (fewPoints_) {
        // Only the tip touched: everything else is the bare glass.
        cv::Mat glass(image.size(), CV_8UC1, cv::Scalar(255));
        // A centred 48x48 window, clipped to the image. At the smallest width of 32 the window
        // starts at x = -8, and the intersection trims it to 0..32. The effect applies to one
        // image only.
        const cv::Rect window((width - kFewPointsWindow) / 2, (height - kFewPointsWindow) / 2, kFewPointsWindow,
                              kFewPointsWindow);
        image(window & cv::Rect(0, 0, width, height)).copyTo(glass(window & cv::Rect(0, 0, width, height)));
        image = glass;
        fewPoints_ = false;
    }
    ++press_;
    ++taken_;
    // left_ counts down once per image, and -1 never reaches zero. After "finger 7 2", the second
    // image lifts the finger.
    if (left_ > 0 && --left_ == 0)
        finger_ = Finger::kNone;
    shot.kind = Shot::kImage;
    // Rows are copied one at a time because a cv::Mat's rows need not be contiguous.
    shot.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy(image.ptr<uint8_t>(y), image.ptr<uint8_t>(y) + width, shot.pixels.begin() + size_t(y) * width);
    return shot;
}

std::string SimulatedSensor::PutFinger(uint32_t id, long count)
{
    // press_ restarts at 0, so putting the same ID down again replays the same sequence of
    // presses.
    finger_ = Finger::kSynthetic;
    fingerId_ = id;
    press_ = 0;
    left_ = count;
    changed_.notify_all();
    return "ok";
}

std::string SimulatedSensor::PutPicture(const std::string& path, long count)
{
    cv::Mat picture = cv::imread(path, cv::IMREAD_GRAYSCALE);
    // An unreadable file leaves whatever was on the glass untouched.
    if (picture.empty())
        return "error: cannot read " + path;
    picture_ = picture;
    finger_ = Finger::kPicture;
    press_ = 0;
    left_ = count;
    changed_.notify_all();
    return "ok";
}

std::string SimulatedSensor::State()
{
    std::ostringstream out;
    out << "ok "
        << (!plugged_                       ? "unplugged"
            : finger_ == Finger::kNone      ? "bare"
            : finger_ == Finger::kSynthetic ? "finger " + std::to_string(fingerId_)
                                            : std::string("picture"))
        << " taken=" << taken_;
    return out.str();
}

std::string SimulatedSensor::Execute(const std::string& line)
{
    std::istringstream in(line);
    std::string command, argument;
    in >> command >> argument;
    // The optional third token is the image count. A failed extraction writes 0 into count, so it
    // is set back to -1, which means the finger stays until lifted.
    long count = -1;
    if (!(in >> count))
        count = -1;
    std::lock_guard<std::mutex> lock(mutex_);
    if (command == "finger") {
        char* end = nullptr;
        // The whole argument must be decimal: for "12a", end points at 'a' and the command is
        // refused. A count of 0 is refused too.
        const unsigned long id = std::strtoul(argument.c_str(), &end, 10);
        if (argument.empty() || *end != '\0' || count == 0)
            return "error: finger ID [IMAGES]";
        return PutFinger(static_cast<uint32_t>(id), count);
    }
    if (command == "image") {
        if (argument.empty() || count == 0)
            return "error: image FILE [IMAGES]";
        return PutPicture(argument, count);
    }
    if (command == "lift") {
        finger_ = Finger::kNone;
        return "ok";
    }
    if (command == "fewpoints") {
        fewPoints_ = true;
        return "ok";
    }
    if (command == "fail") {
        // The argument is parsed without an end check, so "fail x" gives 0 and is refused.
        const long times = argument.empty() ? 1 : std::strtol(argument.c_str(), nullptr, 10);
        if (times <= 0)
            return "error: fail [TIMES]";
        failures_ = static_cast<int>(times);
        return "ok";
    }
    if (command == "unplug" || command == "plug") {
        plugged_ = command == "plug";
        // Only an unplug raises the counter, so waiting requests wake and come back empty;
        // plugging back in leaves it as it is.
        unplugs_ += !plugged_;
        changed_.notify_all();
        return "ok";
    }
    if (command == "reset") {
        finger_ = Finger::kNone;
        fewPoints_ = false;
        failures_ = 0;
        plugged_ = true;
        ++unplugs_;  // lines still waiting for a finger belong to the old state
        changed_.notify_all();
        return "ok";
    }
    if (command == "state")
        return State();
    return "error: unknown command " + command;
}

}  // namespace velm::sim::fp
