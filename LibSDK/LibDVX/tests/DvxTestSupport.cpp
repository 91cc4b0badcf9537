/*
 * Shared fixture and callbacks for the DVX tests. VirtualCameraTest writes a five-model table
 * before each test, records every instance it creates and deletes the remaining ones at teardown,
 * expecting DVX_OK for each. StartedInstance starts an instance on the virtual back-end with
 * defaults that the caller's options override. Collector takes frame, still, audio and scan
 * callbacks under one mutex, keeps a capped number of each, and wakes WaitUntil through a
 * condition variable. OpenCamera registers a Collector with DVX_OpenDeviceEx, and DecodeJpeg
 * checks an image's size and brightness.
 */
#include "DvxTestSupport.h"

#include "common/LibIMK.h"
#include "control/ControlClient.h"

#include <algorithm>
#include <fstream>

namespace velm::dvx::test {

namespace control = sim::camera::control;

// Model 5 matches by USB id or by name and maps instruction numbers to vendor-unit selectors, for
// example 10 to 1. Model 16, with "any": true, matches any camera that no entry above it names.
const char* const kTestModelTable = R"({"models": [
  {"model": 5, "names": ["KB52W", "KB52W-A4"], "match": {"usb": ["1d6b:0105"], "name": ["KB52W"]},
   "camera": "KB52W", "second": "KB52W FACE", "alternative": "USB 2.0 Camera",
   "display": "Velm KB52W", "virtual": true, "stills": "vendor",
   "extension_unit": {"guid": "28f03370-6311-4a2e-ba2c-6890eb334016", "unit": 6,
                      "selectors": {"10": 1, "13": 2, "24": 3, "29": 4}}},
  {"model": 15, "names": ["KB52S", "KB52S-A4"], "match": {"name": ["KB52S"]},
   "camera": "KB52S", "second": "KB52S FACE", "display": "Velm KB52S", "virtual": true},
  {"model": 1, "names": ["VELM V500", "V500"], "match": {"name": ["VELM V500"]},
   "camera": "VELM V500", "second": "VELM V500 FACE", "second_largest": "3840x2160",
   "display": "Velm V500", "virtual": true},
  {"model": 9, "names": ["VELM S500", "S500"], "match": {"name": ["VELM S500"]},
   "camera": "VELM S500", "display": "Velm S500", "virtual": true},
  {"model": 16, "names": ["UVC Camera", "UVC"], "match": {"any": true},
   "camera": "UVC Camera", "display": "Any UVC camera"}
]})";

void VirtualCameraTest::SetUp()
{
    // Rewritten before every test.
    std::ofstream(TablePath()) << kTestModelTable;
}

void VirtualCameraTest::TearDown()
{
    // The instances go before the collectors, since their callbacks hold collector pointers as
    // user data.
    for (void* instance : instances_)
        EXPECT_EQ(DVX_Delete(instance), DVX_OK);
    instances_.clear();
    collectors_.clear();
}

void* VirtualCameraTest::NewInstance()
{
    void* instance = DVX_Create();
    EXPECT_NE(instance, nullptr);
    instances_.push_back(instance);
    return instance;
}

Collector& VirtualCameraTest::NewCollector()
{
    collectors_.push_back(std::make_unique<Collector>());
    return *collectors_.back();
}

void VirtualCameraTest::DeleteInstance(void* instance)
{
    EXPECT_EQ(DVX_Delete(instance), DVX_OK);
    // Removed from the list so that TearDown does not delete it a second time.
    instances_.erase(std::remove(instances_.begin(), instances_.end(), instance), instances_.end());
}

void* VirtualCameraTest::StartedInstance(int model, const std::map<std::string, std::string>& options)
{
    void* instance = NewInstance();
    std::map<std::string, std::string> all = {{"backend", "virtual"},
                                              {"models", TablePath()},
                                              {"virtual.model", std::to_string(model)},
                                              {"virtual.fps", "30"},
                                              {"virtual.control", SocketPath()}};
    // A caller's option replaces the default of the same key; other keys are added.
    for (const auto& [key, value] : options)
        all[key] = value;
    // The map applies keys in sorted order, and a failure names its key.
    for (const auto& [key, value] : all)
        EXPECT_EQ(DVX_SetOption(instance, key.c_str(), value.c_str()), DVX_OK) << key;
    EXPECT_EQ(DVX_Startup(instance, nullptr), DVX_OK);
    return instance;
}

std::string VirtualCameraTest::Control(const std::string& line) const
{
    return control::ControlClient(SocketPath()).Send(line);
}

void Collector::Add(std::vector<Image>& list, int32_t width, int32_t height, const uint8_t* jpeg, uint32_t length)
{
    list.push_back({width, height, std::vector<uint8_t>(jpeg, jpeg + length)});
}

void Collector::OnFrame(void* instance, int32_t width, int32_t height, int32_t format, const uint8_t* jpeg,
                        uint32_t length, void* user)
{
    auto* self = static_cast<Collector*>(user);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        // True once a frame callback starts while another is still inside it, which shows two
        // frames were delivered at the same time.
        self->overlapped_ |= self->inside_ > 0;
        ++self->inside_;
        ++self->frameCount_;
        // Every frame whose format is not 0 is counted as bad.
        if (format != 0)
            ++self->badFormats_;
        // Keeping every frame would fill the memory in a long test.
        if (self->frames_.size() < 32)
            self->Add(self->frames_, width, height, jpeg, length);
        self->last_ = {width, height, std::vector<uint8_t>(jpeg, jpeg + length)};
    }
    // The hook runs outside the lock, so it can call the collector's getters, which take the same
    // mutex.
    if (self->onFrame)
        self->onFrame(instance);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        --self->inside_;
    }
    self->changed_.notify_all();
}

void Collector::OnStill(void*, int32_t width, int32_t height, const uint8_t* jpeg, uint32_t length, void* user)
{
    auto* self = static_cast<Collector*>(user);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->Add(self->stills_, width, height, jpeg, length);
    }
    self->changed_.notify_all();
}

void Collector::OnAudio(void*, const uint8_t* pcm, uint32_t length, void* user)
{
    auto* self = static_cast<Collector*>(user);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        // Only the first 64 audio buffers are kept.
        if (self->audio_.size() < 64)
            self->audio_.emplace_back(pcm, pcm + length);
    }
    self->changed_.notify_all();
}

void Collector::OnScan(void*, void* user)
{
    auto* self = static_cast<Collector*>(user);
    {
        std::lock_guard<std::mutex> lock(self->mutex_);
        ++self->scans_;
    }
    self->changed_.notify_all();
}

bool Collector::WaitUntil(const std::function<bool(const Collector&)>& condition)
{
    // One deadline for the whole wait, however many times the loop wakes.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // The condition is checked without the lock because it usually calls the getters, which
        // lock the mutex themselves.
        lock.unlock();
        const bool met = condition(*this);
        lock.lock();
        if (met)
            return true;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // At the deadline the condition is checked once more, and that result is returned.
            lock.unlock();
            return condition(*this);
        }
    }
}

size_t Collector::FrameCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frameCount_;
}

size_t Collector::ScanCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return scans_;
}

std::vector<Collector::Image> Collector::Frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

std::vector<Collector::Image> Collector::Stills() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stills_;
}

std::vector<std::vector<uint8_t>> Collector::AudioBuffers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return audio_;
}

Collector::Image Collector::LastFrame() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
}

bool Collector::Overlapped() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return overlapped_;
}

int32_t Collector::BadFormats() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return badFormats_;
}

int32_t OpenCamera(void* instance, const std::u16string& name, int32_t width, int32_t height, Collector& collector)
{
    const dvx_video_mode mode{0, width, height};
    // The collector is the user pointer for both the frame and the still callbacks.
    return DVX_OpenDeviceEx(instance, 0, 0, name.c_str(), &mode, &Collector::OnFrame, &Collector::OnStill, &collector);
}

bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int32_t* width, int32_t* height, double* meanLevel)
{
    void* imk = IMK_Create();
    void* dib = nullptr;
    const int32_t result =
        IMK_JPEG_To_DIB(imk, jpeg.data(), static_cast<uint32_t>(jpeg.size()), IMK_LAYOUT_BGR, width, height, &dib);
    if (result == 0 && meanLevel != nullptr) {
        // Rows are padded to 4 bytes: a width of 5 gives 15 bytes of BGR and a stride of 16.
        const size_t stride = (static_cast<size_t>(*width) * 3 + 3) & ~size_t{3};
        const auto* pixels = static_cast<const uint8_t*>(dib);
        double sum = 0;
        for (int32_t y = 0; y < *height; ++y)
            for (int32_t x = 0; x < *width * 3; ++x)
                sum += pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
        *meanLevel = sum / (static_cast<double>(*width) * *height * 3);
    }
    // Freed whether or not the decoding succeeded.
    UTK_Free(dib);
    IMK_Delete(imk);
    return result == 0;
}

}  // namespace velm::dvx::test
