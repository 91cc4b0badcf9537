// What the LibDVX tests share: a private runtime folder and a small
// device-model table per test, instances of the C interface started on
// the virtual camera, collectors for what the callbacks deliver, and JPEG
// checks through LibIMK.
#ifndef VELM_LIBSDK_LIBDVX_TESTS_DVXTESTSUPPORT_H
#define VELM_LIBSDK_LIBDVX_TESTS_DVXTESTSUPPORT_H

#include "common/ExportGuard.h"
#include "common/LibDVX.h"
#include "common/UtkText.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velm::dvx::test {

// Generous: only there to end a hung test, never a measure of speed.
constexpr auto kPatience = std::chrono::seconds(120);

// The table every test writes: models 5 and 15 (stills), 1 (no stills),
// 9 (no second camera), 16 (the generic entry, not simulated).
extern const char* const kTestModelTable;

// Everything the callbacks of one open camera deliver.
class Collector {
public:
    struct Image {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> jpeg;
    };

    static void OnFrame(void* instance, int32_t width, int32_t height, int32_t format, const uint8_t* jpeg,
                        uint32_t length, void* user);
    static void OnStill(void* instance, int32_t width, int32_t height, const uint8_t* jpeg, uint32_t length,
                        void* user);
    static void OnAudio(void* instance, const uint8_t* pcm, uint32_t length, void* user);
    static void OnScan(void* instance, void* user);

    // Waits until the condition holds on this collector (false on time-out).
    bool WaitUntil(const std::function<bool(const Collector&)>& condition);

    size_t FrameCount() const;
    size_t ScanCount() const;
    // The first frames (up to 32) and the latest one.
    std::vector<Image> Frames() const;
    Image LastFrame() const;
    std::vector<Image> Stills() const;
    std::vector<std::vector<uint8_t>> AudioBuffers() const;
    // A callback ran while another of the same kind was still running.
    bool Overlapped() const;
    int32_t BadFormats() const;

    // Called inside every frame callback, on the library's thread.
    std::function<void(void* instance)> onFrame;

private:
    void Add(std::vector<Image>& list, int32_t width, int32_t height, const uint8_t* jpeg, uint32_t length);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Image> frames_;
    Image last_;
    std::vector<Image> stills_;
    std::vector<std::vector<uint8_t>> audio_;
    size_t frameCount_ = 0;
    size_t scans_ = 0;
    int inside_ = 0;
    bool overlapped_ = false;
    int32_t badFormats_ = 0;
};

class VirtualCameraTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A started instance presenting `model`; deleted at the end of the test.
    void* StartedInstance(int model = 5, const std::map<std::string, std::string>& options = {});
    void* NewInstance();
    void DeleteInstance(void* instance);
    // A collector that outlives every instance of the test: cameras still
    // open when the test body ends keep calling back until TearDown.
    Collector& NewCollector();

    std::string Folder() const { return folder_; }
    std::string SocketPath() const { return folder_ + "/camera.sock"; }
    std::string TablePath() const { return folder_ + "/models.json"; }
    // One control line, its answer.
    std::string Control(const std::string& line) const;

private:
    platform::test::TempFolder temp_;
    const std::string folder_ = temp_.Path();
    // The private runtime folder, and so the default socket, lands in here.
    velm::test::ScopedVariable tmpdir_{"TMPDIR", folder_};
    std::vector<void*> instances_;
    std::vector<std::unique_ptr<Collector>> collectors_;
};

// Opens the camera named `name` at width x height with the collector.
int32_t OpenCamera(void* instance, const std::u16string& name, int32_t width, int32_t height, Collector& collector);

// The code an operation of the library's classes fails with, 0 when it succeeds.
template <class Operation>
int32_t DvxCode(Operation&& operation)
{
    try {
        operation();
        return 0;
    } catch (const exports::CodedFailure& failure) {
        return failure.Code();
    }
}

// LibIMK's decoding: true with the size when the bytes are a JPEG.
bool DecodeJpeg(const std::vector<uint8_t>& jpeg, int32_t* width, int32_t* height, double* meanLevel = nullptr);

}  // namespace velm::dvx::test

#endif  // VELM_LIBSDK_LIBDVX_TESTS_DVXTESTSUPPORT_H
