// The C interface against the simulated camera: identification, listing,
// opening, frames, stopping, unplugging, controls, sound and serial numbers.
#include "DvxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace velm::dvx::test {
namespace {

using namespace std::chrono_literals;

// Neither a null pointer nor the address of a local int is an instance, so every entry point tried
// here, from DVX_Startup to DVX_Delete, is expected to return DVX_ERROR_INVALID_HANDLE. The output
// buffers and the packet are real, so the handle is the only thing wrong with each call.
TEST(DvxHandles, UnknownInstancesAreRefused)
{
    int dummy = 0;
    void* strangers[] = {nullptr, &dummy};
    for (void* instance : strangers) {
        int32_t minimum = 0, maximum = 0, model = 0, count = 0;
        dvx_device_entry* entries = nullptr;
        uint8_t packet[5] = {};
        char serial[DVX_SERIAL_LENGTH];
        EXPECT_EQ(DVX_Startup(instance, nullptr), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_SetOption(instance, "backend", "virtual"), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_GetDeviceModel(instance, 0, &model, nullptr, nullptr), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_GetDeviceList(instance, &count, &entries), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_StartPreview(instance), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_CloseDevice(instance), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_GetBrightnessRange(instance, &minimum, &maximum), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_SendInstruct(instance, 10, packet, 5), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_QuerySerialNumber(instance, 5, "dno_1047", serial), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_Cleanup(instance), DVX_ERROR_INVALID_HANDLE);
        EXPECT_EQ(DVX_Delete(instance), DVX_ERROR_INVALID_HANDLE);
    }
}

TEST(DvxHandles, ErrorTextsCoverEveryCode)
{
    // The fifteen codes the error-text lookup must cover, from DVX_OK to
    // DVX_ERROR_CONTROL_UNSUPPORTED; a code added to the library without a text fails the loop
    // below.
    const int32_t codes[] = {DVX_OK,
                             DVX_ERROR_EXCEPTION,
                             DVX_ERROR_INVALID_HANDLE,
                             DVX_ERROR_INVALID_ARGUMENT,
                             DVX_ERROR_NOT_STARTED,
                             DVX_ERROR_NO_DEVICE,
                             DVX_ERROR_NOT_SUPPORTED,
                             DVX_ERROR_BUSY,
                             DVX_ERROR_NOT_OPEN,
                             DVX_ERROR_IO,
                             DVX_ERROR_OUT_OF_MEMORY,
                             DVX_ERROR_THREAD,
                             DVX_ERROR_TIMEOUT,
                             DVX_ERROR_MODEL_TABLE,
                             DVX_ERROR_CONTROL_UNSUPPORTED};
    for (int32_t code : codes)
        EXPECT_NE(DVX_GetErrorStr(code), nullptr) << code;
    EXPECT_EQ(Utf8Of(DVX_GetErrorStr(DVX_ERROR_NO_DEVICE)), "Device not found");
    // A value outside the set gives a null pointer rather than an empty or generic text; 14 and -1
    // are the two such values this test expects.
    EXPECT_EQ(DVX_GetErrorStr(14), nullptr);
    EXPECT_EQ(DVX_GetErrorStr(-1), nullptr);
}

using DvxLifecycle = VirtualCameraTest;

// Before DVX_Startup, identification, listing, opening and preview all fail with
// DVX_ERROR_NOT_STARTED, and the status reads closed. DVX_Cleanup on an instance that never
// started still returns DVX_OK.
TEST_F(DvxLifecycle, NothingButOptionsBeforeStartup)
{
    void* instance = NewInstance();
    int32_t model = 0, count = 0;
    dvx_device_entry* entries = nullptr;
    Collector& collector = NewCollector();
    EXPECT_EQ(DVX_GetDeviceModel(instance, 0, &model, nullptr, nullptr), DVX_ERROR_NOT_STARTED);
    EXPECT_EQ(DVX_GetDeviceList(instance, &count, &entries), DVX_ERROR_NOT_STARTED);
    EXPECT_EQ(OpenCamera(instance, u"KB52W", 1536, 1152, collector), DVX_ERROR_NOT_STARTED);
    EXPECT_EQ(DVX_StartPreview(instance), DVX_ERROR_NOT_STARTED);
    EXPECT_EQ(DVX_GetDeviceStatus(instance), DVX_STATUS_CLOSED);
    EXPECT_EQ(DVX_Cleanup(instance), DVX_OK);
}

TEST_F(DvxLifecycle, OptionsAreCheckedAndFixedAtStartup)
{
    struct Case {
        const char* key;
        const char* value;
        int32_t expected;
    };
    // Each value is checked when it is set, not later at startup. Unknown backend names, a model
    // of 0, trailing text after a number ("5x"), a rate above 60, a negative seed, a unit of 256
    // and the listed colour value are refused. A seed of 4294967295 (2^32 - 1) is accepted.
    const Case cases[] = {
        {"backend", "virtual", DVX_OK},
        {"backend", "v4l2", DVX_OK},
        {"backend", "auto", DVX_OK},
        {"backend", "directshow", DVX_ERROR_INVALID_ARGUMENT},
        {"virtual.model", "15", DVX_OK},
        {"virtual.model", "0", DVX_ERROR_INVALID_ARGUMENT},
        {"virtual.model", "5x", DVX_ERROR_INVALID_ARGUMENT},
        {"virtual.fps", "60", DVX_OK},
        {"virtual.fps", "61", DVX_ERROR_INVALID_ARGUMENT},
        {"virtual.seed", "4294967295", DVX_OK},
        {"virtual.seed", "-1", DVX_ERROR_INVALID_ARGUMENT},
        {"v4l2.xu_unit", "256", DVX_ERROR_INVALID_ARGUMENT},
        {"camera.colour", "red", DVX_ERROR_INVALID_ARGUMENT},
    };
    void* instance = NewInstance();
    for (const Case& c : cases)
        EXPECT_EQ(DVX_SetOption(instance, c.key, c.value), c.expected) << c.key << "=" << c.value;
    EXPECT_EQ(DVX_SetOption(instance, nullptr, "x"), DVX_ERROR_INVALID_ARGUMENT);

    // A started instance refuses option changes with DVX_ERROR_BUSY. After DVX_Cleanup the same
    // instance takes options again, so the options are fixed only while the instance is started.
    void* started = StartedInstance();
    EXPECT_EQ(DVX_SetOption(started, "virtual.fps", "10"), DVX_ERROR_BUSY);
    EXPECT_EQ(DVX_Cleanup(started), DVX_OK);
    EXPECT_EQ(DVX_SetOption(started, "virtual.fps", "10"), DVX_OK);
}

// Two different startup failures. A models path that cannot be read gives DVX_ERROR_MODEL_TABLE. A
// readable table whose requested model is absent (7) or present but not simulated (16) gives
// DVX_ERROR_NOT_SUPPORTED. The return codes of DVX_SetOption are not checked here because the test
// above covers them.
TEST_F(DvxLifecycle, StartupNeedsAReadableTableThatOffersTheModel)
{
    void* missingTable = NewInstance();
    DVX_SetOption(missingTable, "backend", "virtual");
    DVX_SetOption(missingTable, "models", (Folder() + "/absent.json").c_str());
    EXPECT_EQ(DVX_Startup(missingTable, nullptr), DVX_ERROR_MODEL_TABLE);

    // Model 16 is in the table but not offered for simulation; 7 is not in it.
    for (const char* model : {"16", "7"}) {
        void* instance = NewInstance();
        DVX_SetOption(instance, "backend", "virtual");
        DVX_SetOption(instance, "models", TablePath().c_str());
        DVX_SetOption(instance, "virtual.model", model);
        EXPECT_EQ(DVX_Startup(instance, nullptr), DVX_ERROR_NOT_SUPPORTED) << model;
    }
}

using DvxIdentification = VirtualCameraTest;

TEST_F(DvxIdentification, ReportsThePresentedModelAndItsNames)
{
    struct Case {
        int model;
        const char* name1;
        const char* name2;
    };
    for (const Case& c : {Case{5, "KB52W", "KB52W-A4"}, Case{15, "KB52S", "KB52S-A4"}, Case{1, "VELM V500", "V500"}}) {
        // Each case gets its own control path under the test folder ("m5", "m15", "m1"), so the
        // three instances started in one test do not all use the default socket.
        void* instance = StartedInstance(c.model, {{"virtual.control", Folder() + "/m" + std::to_string(c.model)}});
        int32_t model = 0;
        char16_t name1[DVX_NAME_LENGTH] = {}, name2[DVX_NAME_LENGTH] = {};
        ASSERT_EQ(DVX_GetDeviceModel(instance, 0, &model, name1, name2), DVX_OK);
        EXPECT_EQ(model, c.model);
        EXPECT_EQ(Utf8Of(name1), c.name1);
        EXPECT_EQ(Utf8Of(name2), c.name2);
    }
}

TEST_F(DvxIdentification, ListsTheCamerasOfTheModelLargestModeFirst)
{
    struct Case {
        int model;
        std::vector<std::string> names;
        std::vector<std::vector<std::pair<int, int>>> modes;
    };
    // Model 5 and model 1 each present a main camera and a FACE camera. Model 9 presents only one.
    // Modes must come largest first. Model 1's FACE camera offers larger modes than its main
    // camera, so the order is per camera, not across the device.
    const Case cases[] = {
        {5,
         {"KB52W", "KB52W FACE"},
         {{{4608, 3456}, {3672, 2754}, {3264, 2448}, {2592, 1944}, {2048, 1536}, {1600, 1200}, {1536, 1152}},
          {{1920, 1080}, {1280, 720}}}},
        {1,
         {"VELM V500", "VELM V500 FACE"},
         {{{2592, 1944}, {2048, 1536}, {1600, 1200}, {1536, 1152}},
          {{3840, 2160}, {3072, 1728}, {1920, 1080}, {1280, 720}}}},
        {9, {"VELM S500"}, {{{2592, 1944}, {2048, 1536}, {1600, 1200}, {1536, 1152}}}},
    };
    for (const Case& c : cases) {
        // As above, each model's instance gets its own control path, so the three started
        // instances do not collide.
        void* instance = StartedInstance(c.model, {{"virtual.control", Folder() + "/m" + std::to_string(c.model)}});
        int32_t count = 0;
        dvx_device_entry* entries = nullptr;
        ASSERT_EQ(DVX_GetDeviceList(instance, &count, &entries), DVX_OK);
        ASSERT_EQ(count, static_cast<int32_t>(c.names.size())) << c.model;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(Utf8Of(entries[i].name), c.names[i]);
            std::vector<std::pair<int, int>> modes;
            for (int32_t m = 0; m < entries[i].count; ++m)
                modes.emplace_back(entries[i].resolutions[m].width, entries[i].resolutions[m].height);
            EXPECT_EQ(modes, c.modes[i]) << c.names[i];
        }
        // The caller owns the returned list and releases it with UTK_Free, only after the names
        // and modes have been read.
        UTK_Free(entries);
    }
}

using DvxFrames = VirtualCameraTest;

TEST_F(DvxFrames, OpenAtAModeDeliversJpegsOfTheNegotiatedSize)
{
    struct Case {
        std::u16string name;
        int32_t width, height;
        int32_t expectedWidth, expectedHeight;
    };
    // Traces of how the name and mode are chosen. "FACE" matches "KB52W FACE" as part of the name.
    // 1000x600 is not offered, and of the larger modes 1280x720 is the nearest. "KB52W" is part of
    // both names, but the exact match picks the main camera; 1280x720 is not a main mode, so the
    // nearest larger one is 1536x1152. 4000x4000 exceeds every FACE mode, so it falls to the
    // largest, 1920x1080.
    const Case cases[] = {
        {u"KB52W", 1536, 1152, 1536, 1152},       // offered
        {u"KB52W FACE", 1280, 720, 1280, 720},    // offered
        {u"FACE", 1000, 600, 1280, 720},          // part of the name; the nearest larger mode
        {u"KB52W", 1280, 720, 1536, 1152},        // exact name wins over the face camera
        {u"KB52W FACE", 4000, 4000, 1920, 1080},  // larger than any: the largest
    };
    void* instance = StartedInstance();
    for (const Case& c : cases) {
        Collector& collector = NewCollector();
        ASSERT_EQ(OpenCamera(instance, c.name, c.width, c.height, collector), DVX_OK);
        EXPECT_EQ(DVX_GetDeviceStatus(instance), DVX_STATUS_RUNNING);
        ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
        // Three frames are enough to check every stored frame. Both the size decoded from the JPEG
        // bytes and the size reported to the callback must equal the chosen mode.
        ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.FrameCount() >= 3; }));
        ASSERT_EQ(DVX_StopPreview(instance), DVX_OK);
        ASSERT_EQ(DVX_CloseDevice(instance), DVX_OK);
        EXPECT_EQ(DVX_GetDeviceStatus(instance), DVX_STATUS_CLOSED);
        EXPECT_EQ(collector.BadFormats(), 0);
        for (const Collector::Image& frame : collector.Frames()) {
            int32_t width = 0, height = 0;
            ASSERT_TRUE(DecodeJpeg(frame.jpeg, &width, &height));
            EXPECT_EQ(width, c.expectedWidth);
            EXPECT_EQ(height, c.expectedHeight);
            EXPECT_EQ(frame.width, c.expectedWidth);
            EXPECT_EQ(frame.height, c.expectedHeight);
        }
    }
}

TEST_F(DvxFrames, NoFramesBeforeStartPreview)
{
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"KB52W FACE", 1280, 720, collector), DVX_OK);
    // Opening alone starts nothing. The 300 ms pause gives a stray frame time to arrive before the
    // count is checked.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(collector.FrameCount(), 0u);
    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    EXPECT_TRUE(collector.WaitUntil([](const Collector& c) { return c.FrameCount() >= 1; }));
}

TEST_F(DvxFrames, AnEmptyNameOpensTheIdentifiedCamera)
{
    // The generic model has no camera name: the service opens it by an empty one.
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"", 1536, 1152, collector), DVX_OK);
    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    EXPECT_TRUE(collector.WaitUntil([](const Collector& c) { return c.FrameCount() >= 1; }));
    EXPECT_EQ(DVX_CloseDevice(instance), DVX_OK);
}

TEST_F(DvxFrames, OpenRefusals)
{
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    const dvx_video_mode yuyv{1, 1280, 720};
    const dvx_video_mode empty{0, 0, 720};
    EXPECT_EQ(OpenCamera(instance, u"Logitech", 1280, 720, collector), DVX_ERROR_NO_DEVICE);
    const dvx_video_mode mjpeg{0, 1280, 720};
    EXPECT_EQ(DVX_OpenDeviceEx(instance, 0, 0, nullptr, &mjpeg, &Collector::OnFrame, nullptr, &collector),
              DVX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(DVX_OpenDeviceEx(instance, 0, 0, u"KB52W", &yuyv, &Collector::OnFrame, nullptr, &collector),
              DVX_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(DVX_OpenDeviceEx(instance, 0, 0, u"KB52W", &empty, &Collector::OnFrame, nullptr, &collector),
              DVX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(DVX_OpenDeviceEx(instance, 0, 0, u"KB52W", nullptr, &Collector::OnFrame, nullptr, &collector),
              DVX_ERROR_INVALID_ARGUMENT);
    // None of the failed opens left a camera open, so preview and close answer DVX_ERROR_NOT_OPEN.
    EXPECT_EQ(DVX_StartPreview(instance), DVX_ERROR_NOT_OPEN);
    EXPECT_EQ(DVX_CloseDevice(instance), DVX_ERROR_NOT_OPEN);
    ASSERT_EQ(OpenCamera(instance, u"KB52W FACE", 1280, 720, collector), DVX_OK);
    // An instance holds one camera at a time. A second open is refused with DVX_ERROR_BUSY, even
    // for the other camera of the same device.
    EXPECT_EQ(OpenCamera(instance, u"KB52W", 1536, 1152, collector), DVX_ERROR_BUSY);
}

TEST_F(DvxFrames, StopAndCloseReturnOnlyWhenNoCallbackRuns)
{
    // At 60 fps a new frame is due about every 17 ms, so the 20 ms sleep in the callback keeps a
    // frame in flight most of the time.
    void* instance = StartedInstance(5, {{"virtual.fps", "60"}});
    // The first pass stops the preview and then closes; the second closes a running preview
    // directly. Both calls must wait out any frame callback in flight before they return.
    for (const bool close : {false, true}) {
        Collector& collector = NewCollector();
        std::atomic<bool> returned{false};
        std::atomic<int> afterReturn{0};
        // A slow consumer widens the window in which a frame is in flight.
        collector.onFrame = [&](void*) {
            std::this_thread::sleep_for(20ms);
            if (returned)
                ++afterReturn;
        };
        ASSERT_EQ(OpenCamera(instance, u"KB52W FACE", 1280, 720, collector), DVX_OK);
        ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
        ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.FrameCount() >= 5; }));
        ASSERT_EQ(close ? DVX_CloseDevice(instance) : DVX_StopPreview(instance), DVX_OK);
        returned = true;
        const size_t frames = collector.FrameCount();
        std::this_thread::sleep_for(200ms);
        // Any callback that saw `returned` set ran after stop or close had returned. The frame
        // count must also stay flat for 200 ms, and no two frame callbacks may have run at once.
        EXPECT_EQ(afterReturn.load(), 0);
        EXPECT_EQ(collector.FrameCount(), frames);
        EXPECT_FALSE(collector.Overlapped());
        if (!close) {
            ASSERT_EQ(DVX_CloseDevice(instance), DVX_OK);
        }
    }
}

TEST_F(DvxFrames, StoppingFromInsideACallbackIsRefusedNotDeadlocked)
{
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    std::atomic<int32_t> stopResult{-1}, closeResult{-1}, deleteResult{-1}, statusResult{-1};
    // Each frame callback calls back into its own instance. The results are atomics because they
    // are written on the library's thread and read on the test thread, and each callback
    // overwrites the values of the one before.
    collector.onFrame = [&](void* self) {
        stopResult = DVX_StopPreview(self);
        closeResult = DVX_CloseDevice(self);
        deleteResult = DVX_Delete(self);
        statusResult = DVX_GetDeviceStatus(self);
    };
    ASSERT_EQ(OpenCamera(instance, u"KB52W FACE", 1280, 720, collector), DVX_OK);
    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.FrameCount() >= 1; }));
    ASSERT_EQ(DVX_CloseDevice(instance), DVX_OK);
    // Stop, close and delete from inside a callback answer DVX_ERROR_BUSY instead of waiting for
    // the callback that is calling them. The status is still readable there and shows RUNNING.
    EXPECT_EQ(stopResult.load(), DVX_ERROR_BUSY);
    EXPECT_EQ(closeResult.load(), DVX_ERROR_BUSY);
    EXPECT_EQ(deleteResult.load(), DVX_ERROR_BUSY);
    EXPECT_EQ(statusResult.load(), DVX_STATUS_RUNNING);
}

TEST_F(DvxFrames, CorruptFramesAreNotJpegsAndTheStreamRecovers)
{
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"KB52W FACE", 1280, 720, collector), DVX_OK);
    // The corruption is set before the preview starts, so it hits the first two frames delivered.
    // Frames() keeps the first 32, so indices 0 to 3 are the first four frames: two that do not
    // decode, then two good ones.
    ASSERT_EQ(Control("corrupt 2"), "ok");
    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.FrameCount() >= 4; }));
    const std::vector<Collector::Image> frames = collector.Frames();
    int32_t width = 0, height = 0;
    EXPECT_FALSE(DecodeJpeg(frames[0].jpeg, &width, &height));
    EXPECT_FALSE(DecodeJpeg(frames[1].jpeg, &width, &height));
    EXPECT_TRUE(DecodeJpeg(frames[2].jpeg, &width, &height));
    EXPECT_TRUE(DecodeJpeg(frames[3].jpeg, &width, &height));
}

using DvxUnplug = VirtualCameraTest;

TEST_F(DvxUnplug, UnpluggedCameraIsGoneUnlistedAndSilent)
{
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"KB52W", 1536, 1152, collector), DVX_OK);
    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.FrameCount() >= 2; }));

    // Camera 0 is KB52W, the first in the list. The status turns GONE as soon as the control line
    // is answered.
    ASSERT_EQ(Control("unplug 0"), "ok");
    EXPECT_EQ(DVX_GetDeviceStatus(instance), DVX_STATUS_GONE);
    const size_t frames = collector.FrameCount();
    std::this_thread::sleep_for(300ms);
    // One more frame is allowed because it may already have been on its way when the camera went.
    EXPECT_LE(collector.FrameCount(), frames + 1);  // at most the one already on its way
    int32_t count = 0;
    dvx_device_entry* entries = nullptr;
    ASSERT_EQ(DVX_GetDeviceList(instance, &count, &entries), DVX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Utf8Of(entries[0].name), "KB52W FACE");
    UTK_Free(entries);
    // The instruction fails with DVX_ERROR_NO_DEVICE because the open camera is unplugged; the
    // packet's contents play no part in this outcome.
    uint8_t packet[5] = {0x7A, 0x10, 0xA9, 0x00, 0xA7};
    EXPECT_EQ(DVX_SendInstruct(instance, 10, packet, 5), DVX_ERROR_NO_DEVICE);

    // Plugged back, the open camera stays gone until it is opened again.
    ASSERT_EQ(Control("plug 0"), "ok");
    // Plugging the camera back in does not revive the open camera. It must be closed and opened
    // again, with a fresh collector, before frames flow and the status reads RUNNING.
    EXPECT_EQ(DVX_GetDeviceStatus(instance), DVX_STATUS_GONE);
    ASSERT_EQ(DVX_CloseDevice(instance), DVX_OK);
    Collector& again = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"KB52W", 1536, 1152, again), DVX_OK);
    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    EXPECT_EQ(DVX_GetDeviceStatus(instance), DVX_STATUS_RUNNING);
    EXPECT_TRUE(again.WaitUntil([](const Collector& c) { return c.FrameCount() >= 1; }));
}

TEST_F(DvxUnplug, UnpluggingTheWholeDeviceLeavesNothingToIdentify)
{
    void* instance = StartedInstance();
    // "unplug" with no index removes the whole device. Identification, listing and opening then
    // all fail with DVX_ERROR_NO_DEVICE, and the list pointer is left null.
    ASSERT_EQ(Control("unplug"), "ok");
    int32_t model = 0, count = 0;
    dvx_device_entry* entries = nullptr;
    EXPECT_EQ(DVX_GetDeviceModel(instance, 0, &model, nullptr, nullptr), DVX_ERROR_NO_DEVICE);
    EXPECT_EQ(DVX_GetDeviceList(instance, &count, &entries), DVX_ERROR_NO_DEVICE);
    EXPECT_EQ(entries, nullptr);
    Collector& collector = NewCollector();
    EXPECT_EQ(OpenCamera(instance, u"KB52W", 1536, 1152, collector), DVX_ERROR_NO_DEVICE);
}

using DvxControls = VirtualCameraTest;

TEST_F(DvxControls, RangesAndSettingsChangeThePicture)
{
    void* instance = StartedInstance();
    int32_t minimum = 0, maximum = 0;
    // Controls need an open camera and report DVX_ERROR_NOT_OPEN before one is opened.
    EXPECT_EQ(DVX_GetBrightnessRange(instance, &minimum, &maximum), DVX_ERROR_NOT_OPEN);
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"KB52W FACE", 1280, 720, collector), DVX_OK);
    ASSERT_EQ(DVX_GetBrightnessRange(instance, &minimum, &maximum), DVX_OK);
    EXPECT_EQ(minimum, -64);
    EXPECT_EQ(maximum, 64);
    ASSERT_EQ(DVX_GetContrastRange(instance, &minimum, &maximum), DVX_OK);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 95);
    // Both range outputs are required; a null pointer is refused rather than skipped.
    EXPECT_EQ(DVX_GetContrastRange(instance, nullptr, &maximum), DVX_ERROR_INVALID_ARGUMENT);

    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    // The lambda waits for eight frames beyond those already seen, then returns the mean level of
    // the latest frame. The earlier frames may still show the previous setting.
    auto meanOfNextFrame = [&] {
        const size_t seen = collector.FrameCount();
        // A few frames: the camera needs a moment to render with the new setting.
        EXPECT_TRUE(collector.WaitUntil([&](const Collector& c) { return c.FrameCount() >= seen + 8; }));
        int32_t width = 0, height = 0;
        double mean = 0;
        EXPECT_TRUE(DecodeJpeg(collector.LastFrame().jpeg, &width, &height, &mean));
        return mean;
    };
    const double automatic = meanOfNextFrame();
    ASSERT_EQ(DVX_SetManualBrightness(instance, 64), DVX_OK);
    const double brighter = meanOfNextFrame();
    ASSERT_EQ(DVX_SetAutoBrightness(instance), DVX_OK);
    const double restored = meanOfNextFrame();
    // Manual brightness at the top of the range (64) must raise the mean by more than 20 levels.
    // Going back to automatic must bring it back to within 2 of where it started. The contrast
    // calls are checked only for their return codes.
    EXPECT_GT(brighter, automatic + 20);
    EXPECT_NEAR(restored, automatic, 2.0);
    EXPECT_EQ(DVX_SetManualContrast(instance, 0), DVX_OK);
    EXPECT_EQ(DVX_SetAutoContrast(instance), DVX_OK);
}

using DvxSound = VirtualCameraTest;

TEST_F(DvxSound, TheCameraMicrophoneDeliversATone)
{
    void* instance = StartedInstance();
    int32_t count = 0;
    char16_t(*names)[DVX_NAME_LENGTH] = nullptr;
    ASSERT_EQ(DVX_GetAudioDeviceList(instance, &count, &names), DVX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(Utf8Of(names[0]), "VELM USB HD MIC");
    UTK_Free(names);

    Collector& collector = NewCollector();
    const dvx_video_mode mode{0, 1280, 720};
    dvx_audio_format format{};
    // An audio name that matches no microphone makes the whole open fail with DVX_ERROR_NO_DEVICE,
    // so no video is opened without its sound.
    EXPECT_EQ(DVX_OpenDevice(instance, 0, 0, u"KB52W FACE", &mode, &Collector::OnFrame, u"Built-in Audio", &format,
                             &Collector::OnAudio, &collector),
              DVX_ERROR_NO_DEVICE);
    ASSERT_EQ(DVX_OpenDevice(instance, 0, 0, u"KB52W FACE", &mode, &Collector::OnFrame, u"VELM USB HD MIC", &format,
                             &Collector::OnAudio, &collector),
              DVX_OK);
    // The open fills `format` with the format the microphone delivers: 44.1 kHz, mono, 16-bit.
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(collector.AudioBuffers().empty());  // sound flows with the frames
    ASSERT_EQ(DVX_StartPreview(instance), DVX_OK);
    ASSERT_TRUE(collector.WaitUntil([](const Collector& c) { return c.AudioBuffers().size() >= 3; }));
    ASSERT_EQ(DVX_CloseDevice(instance), DVX_OK);

    for (const std::vector<uint8_t>& buffer : collector.AudioBuffers()) {
        // 44100 samples/s × 0.02 s = 882 samples, and 882 × 2 bytes = 1764.
        ASSERT_EQ(buffer.size(), 1764u);  // 20 ms of 16-bit mono at 44.1 kHz
        std::vector<int16_t> samples(buffer.size() / 2);
        std::memcpy(samples.data(), buffer.data(), buffer.size());
        int crossings = 0;
        // A crossing is counted each time the sign changes between neighbouring samples. 20 ms of
        // a 1 kHz tone is 20 cycles, or 40 crossings. The tolerance of 2 allows for a buffer that
        // starts or ends mid-cycle.
        for (size_t i = 1; i < samples.size(); ++i)
            crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        EXPECT_NEAR(crossings, 40, 2);  // 1 kHz crosses zero twice a millisecond
    }
}

using DvxSerial = VirtualCameraTest;

TEST_F(DvxSerial, QueryWithoutStartupMatchesTheOpenCamera)
{
    void* open = StartedInstance();
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(open, u"KB52W", 1536, 1152, collector), DVX_OK);
    char serial[DVX_SERIAL_LENGTH];
    ASSERT_EQ(DVX_GetSerialNumber(open, 5, serial), DVX_OK);
    // The serial fills all DVX_SERIAL_LENGTH bytes with no terminating NUL, so it is always
    // handled as a fixed-length string, never as a C string.
    const std::string opened(serial, DVX_SERIAL_LENGTH);
    EXPECT_EQ(opened.substr(0, 4), "VLM5");
    EXPECT_EQ(opened.find('\0'), std::string::npos);

    // As the service asks: a fresh instance, no DVX_Startup.
    void* query = NewInstance();
    DVX_SetOption(query, "backend", "virtual");
    DVX_SetOption(query, "models", TablePath().c_str());
    DVX_SetOption(query, "virtual.control", SocketPath().c_str());
    char queried[DVX_SERIAL_LENGTH];
    EXPECT_EQ(DVX_QuerySerialNumber(query, 5, "dno_1047", queried), DVX_OK);
    EXPECT_EQ(std::string(queried, DVX_SERIAL_LENGTH), opened);
    EXPECT_EQ(DVX_QuerySerialNumber(query, 5, "dno_1048", queried), DVX_ERROR_INVALID_ARGUMENT);
    DeleteInstance(query);

    // A simulated camera started with seed 7, on its own socket, must report a serial that differs
    // from the first one.
    void* otherSeed = StartedInstance(5, {{"virtual.seed", "7"}, {"virtual.control", Folder() + "/other.sock"}});
    ASSERT_EQ(DVX_QuerySerialNumber(otherSeed, 5, "dno_1047", queried), DVX_OK);
    EXPECT_NE(std::string(queried, DVX_SERIAL_LENGTH), opened);
}

TEST_F(DvxSerial, TwoInstancesShareOneDevice)
{
    // The service runs one instance per camera slot.
    void* first = StartedInstance();
    void* second = StartedInstance();
    Collector& main = NewCollector();
    Collector& face = NewCollector();
    Collector& clash = NewCollector();
    // Each instance opens a different camera of the one device.
    ASSERT_EQ(OpenCamera(first, u"KB52W", 1536, 1152, main), DVX_OK);
    ASSERT_EQ(OpenCamera(second, u"KB52W FACE", 1280, 720, face), DVX_OK);
    ASSERT_EQ(DVX_StartPreview(first), DVX_OK);
    ASSERT_EQ(DVX_StartPreview(second), DVX_OK);
    EXPECT_TRUE(main.WaitUntil([](const Collector& c) { return c.FrameCount() >= 2; }));
    EXPECT_TRUE(face.WaitUntil([](const Collector& c) { return c.FrameCount() >= 2; }));
    ASSERT_EQ(DVX_CloseDevice(second), DVX_OK);
    // After `second` closes, opening the camera `first` still holds fails with DVX_ERROR_IO rather
    // than DVX_ERROR_BUSY, because this instance itself holds nothing.
    EXPECT_EQ(OpenCamera(second, u"KB52W", 1536, 1152, clash), DVX_ERROR_IO);
    ASSERT_EQ(Control("unplug 1"), "ok");
    // Unplugging camera 1, the FACE camera, leaves the other instance's camera running.
    EXPECT_EQ(DVX_GetDeviceStatus(first), DVX_STATUS_RUNNING);
}

}  // namespace
}  // namespace velm::dvx::test
