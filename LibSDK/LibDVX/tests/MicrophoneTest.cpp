// The microphones of real cameras through the library as the service uses
// them: the scripted UVC camera stands for the camera, the scripted sound
// card for ALSA. Listing, opening with sound, the sound reaching the
// audio callback, and the capture device's failures.
#include "CameraLibrary.h"
#include "DvxTestSupport.h"
#include "FakeSoundCard.h"
#include "FakeUvcCamera.h"
#include "alsa/AlsaMicrophone.h"
#include "common/LibREC.h"
#include "platform/tests/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

namespace velm::dvx::test {
namespace {

using platform::test::ReadWholeFile;

// The listed name is built from the card name, the device name, the card id and the device number:
// this record lists as "USB 2.0 Camera: USB Audio (hw:CARD=Camera,DEV=0)", the string kept in
// kCameraMicrophoneName. The record's first number does not appear in the name.
const alsa::CaptureDeviceRecord kCameraMicrophone{1, "Camera", "USB 2.0 Camera", 0, "USB Audio"};
const alsa::CaptureDeviceRecord kBuiltIn{0, "PCH", "HDA Intel PCH", 0, "ALC257 Analog"};
const char* const kCameraMicrophoneName = "USB 2.0 Camera: USB Audio (hw:CARD=Camera,DEV=0)";

// The camera that every test plugs in before a library starts. WithSound opens it at 1920x1080,
// the first of its MJPEG sizes.
FakeDevice DocumentCamera()
{
    FakeDevice device;
    device.devnode = "/dev/video2";
    device.card = "KB52W: KB52W";
    device.usbId = "1d6b:0105";
    device.usbDevicePath = "/sys/usb1/1-2";
    device.mjpegSizes = {{1920, 1080}, {1280, 720}};
    return device;
}

class Microphones : public VirtualCameraTest {
protected:
    void SetUp() override
    {
        VirtualCameraTest::SetUp();
        // The log goes to a file in the test folder so that tests can search it through Logged and
        // LogText.
        log_ = UTK_Log_Create(Utf16Of(Folder() + "/dvx.log").c_str());
        camera_->Plug(DocumentCamera());
    }

    void TearDown() override
    {
        // The libraries are destroyed before the log is deleted, because each one was started with
        // log_ and may still write to it while shutting down.
        libraries_.clear();
        UTK_Log_Delete(log_);
        VirtualCameraTest::TearDown();
    }

    CameraLibrary& Started(const char* backend)
    {
        // Each call adds a new library, so one test can start more than one backend. The libraries
        // are held by unique_ptr, so the returned reference stays valid when the vector grows.
        libraries_.push_back(std::make_unique<CameraLibrary>(camera_, sound_));
        CameraLibrary& library = *libraries_.back();
        library.SetOption("backend", backend);
        library.SetOption("models", TablePath());
        library.SetOption("virtual.control", SocketPath());
        library.Startup(log_);
        return library;
    }

    // The request asks for preview frames and for sound from the named microphone. Both callbacks
    // receive collector_ as their user pointer, and tests that need a fresh collector replace
    // request.user.
    OpenRequest WithSound(const std::string& microphone)
    {
        OpenRequest request;
        request.cameraName = "KB52W";
        request.mode = {1920, 1080};
        request.frame = &Collector::OnFrame;
        request.microphoneName = microphone;
        request.audio = &Collector::OnAudio;
        request.user = &collector_;
        return request;
    }

    std::string LogText() const { return ReadWholeFile(Folder() + "/dvx.log"); }
    bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }
    bool AudioBuffers(size_t count)
    {
        // Waits until at least count audio buffers have arrived. It returns false if they do not
        // arrive within the collector's own waiting limit, which the callers turn into a failed
        // ASSERT.
        return collector_.WaitUntil([count](const Collector& c) { return c.AudioBuffers().size() >= count; });
    }

    UTK_LOG log_ = nullptr;
    std::shared_ptr<FakeUvcCamera> camera_ = std::make_shared<FakeUvcCamera>();
    std::shared_ptr<FakeSoundCard> sound_ = std::make_shared<FakeSoundCard>();
    Collector collector_;
    std::vector<std::unique_ptr<CameraLibrary>> libraries_;
};

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples)
{
    // Gives the samples' bytes in host order, which is how the audio callback is expected to pass
    // them on: 320 samples make 640 bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
    return {bytes, bytes + samples.size() * sizeof(int16_t)};
}

TEST_F(Microphones, RealCamerasListTheCaptureDevicesOfEverySoundCardUnderTheirCardsNames)
{
    CameraLibrary& real = Started("v4l2");
    // No sound card: an empty list, not a failure.
    EXPECT_TRUE(real.Microphones().empty());

    // The built-in card is added first and is also listed first, so the list keeps the order of
    // the devices on the sound card.
    sound_->AddDevice(kBuiltIn);
    sound_->AddDevice(kCameraMicrophone);
    EXPECT_EQ(real.Microphones(),
              (std::vector<std::string>{"HDA Intel PCH: ALC257 Analog (hw:CARD=PCH,DEV=0)", kCameraMicrophoneName}));

    // The simulated camera keeps its own microphone.
    EXPECT_EQ(Started("virtual").Microphones(), std::vector<std::string>{"VELM USB HD MIC"});
}

TEST_F(Microphones, TheCameraOpensWithItsMicrophoneAndTheSoundReachesTheAudioCallbackInTheGrantedFormat)
{
    sound_->AddDevice(kBuiltIn);
    sound_->AddDevice(kCameraMicrophone);
    // The fake card grants 16000 Hz with 320-frame periods, so each audio callback should carry
    // one period: 320 mono 16-bit samples, which is 640 bytes.
    sound_->Grant(16000, 320);
    camera_->SupplyForever({1920, 1080});
    CameraLibrary& library = Started("v4l2");

    // The service looks for "USB 2.0 Camera" in the listed names.
    const AudioFormat format = library.Open(WithSound("USB 2.0 Camera"));
    EXPECT_EQ(format.sampleRate, 16000);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_TRUE(
        Logged("DVX::ALSA, microphone plughw:CARD=Camera,DEV=0 opened: 16000 Hz, 1 channel(s), 320 frames "
               "a period"))
        << LogText();

    const std::vector<int16_t> first(320, 1000);
    const std::vector<int16_t> second(320, -1000);
    sound_->QueueSamples(first);
    sound_->QueueSamples(second);
    library.StartPreview();
    ASSERT_TRUE(AudioBuffers(2));
    ASSERT_TRUE(collector_.WaitUntil([](const Collector& c) { return c.FrameCount() > 0; }));
    // Closing before the buffers are compared means no later callback can add to them. The
    // expected calls show the device opened once and stopped before it is closed.
    library.Close();
    EXPECT_EQ(collector_.AudioBuffers(), (std::vector<std::vector<uint8_t>>{Bytes(first), Bytes(second)}));
    EXPECT_EQ(sound_->Calls(), (std::vector<std::string>{"open plughw:CARD=Camera,DEV=0", "start", "stop", "close"}));
}

TEST_F(Microphones, AMicrophoneThatCannotBeOpenedIsLoggedWithTheCallAndLeavesNoCameraOpen)
{
    sound_->AddDevice(kCameraMicrophone);
    struct Case {
        const char* step;
        int error;
        int32_t code;
    };
    // Each case pairs an ALSA call and the errno it fails with against the DVX code the open must
    // return. A busy device is reported as busy, a missing one as no device, and a refused one as
    // an I/O error. A channel count the device rejects is reported as not supported.
    const Case cases[] = {
        {"snd_pcm_open", -EBUSY, DVX_ERROR_BUSY},
        {"snd_pcm_open", -ENOENT, DVX_ERROR_NO_DEVICE},
        {"snd_pcm_open", -EACCES, DVX_ERROR_IO},
        {"snd_pcm_hw_params_set_channels", -EINVAL, DVX_ERROR_NOT_SUPPORTED},
    };
    CameraLibrary& library = Started("v4l2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step + std::string(" ") + std::to_string(c.error));
        sound_->FailOpen(c.step, c.error);
        EXPECT_EQ(DvxCode([&] { library.Open(WithSound(kCameraMicrophoneName)); }), c.code);
        EXPECT_TRUE(Logged(std::string("DVX::ALSA::") + c.step +
                           "(plughw:CARD=Camera,DEV=0) error: " + std::strerror(-c.error)))
            << LogText();
        // A failed microphone must not leave the camera running: the whole open is undone.
        EXPECT_EQ(library.Status(), DVX_STATUS_CLOSED);
    }
    // A device whose rate a recording cannot take.
    sound_->Grant(4000, 80);
    // 4000 Hz is below the 8000 to 96000 Hz range the log message names, so the open is refused
    // even though the device itself opened.
    EXPECT_EQ(DvxCode([&] { library.Open(WithSound(kCameraMicrophoneName)); }), DVX_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(Logged("DVX::ALSA, plughw:CARD=Camera,DEV=0 offers 4000 Hz only, outside the 8000 to 96000 Hz"))
        << LogText();
    // A name no card has.
    EXPECT_EQ(DvxCode([&] { library.Open(WithSound("VELM USB HD MIC")); }), DVX_ERROR_NO_DEVICE);
    EXPECT_TRUE(Logged("DVX_OpenDevice, the microphone VELM USB HD MIC cannot be opened")) << LogText();
    EXPECT_EQ(library.Status(), DVX_STATUS_CLOSED);

    // The next open works.
    sound_->Grant(48000, 960);
    // Every earlier failure left the library closed, so a later open with a usable grant must
    // still succeed.
    library.Open(WithSound(kCameraMicrophoneName));
    EXPECT_EQ(library.Status(), DVX_STATUS_RUNNING);
}

TEST_F(Microphones, AnOverrunIsLoggedAndCaptureGoesOn)
{
    sound_->AddDevice(kCameraMicrophone);
    CameraLibrary& library = Started("v4l2");
    library.Open(WithSound(kCameraMicrophoneName));
    sound_->QueueSamples(std::vector<int16_t>(960, 7));
    // -EPIPE on a read is an overrun. It is expected to be recovered (the "recover -32" call),
    // logged with a running count, and followed by the next queued samples with nothing dropped in
    // between.
    sound_->QueueReadFault(-EPIPE);
    sound_->QueueSamples(std::vector<int16_t>(960, 8));
    library.StartPreview();
    ASSERT_TRUE(AudioBuffers(2));
    library.Close();
    EXPECT_EQ(collector_.AudioBuffers(), (std::vector<std::vector<uint8_t>>{Bytes(std::vector<int16_t>(960, 7)),
                                                                            Bytes(std::vector<int16_t>(960, 8))}));
    EXPECT_TRUE(
        Logged("DVX::ALSA, the sound of plughw:CARD=Camera,DEV=0 overran (1 so far): Broken pipe; capture "
               "goes on"))
        << LogText();
    const std::vector<std::string> calls = sound_->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "recover -32"), calls.end());
}

TEST_F(Microphones, AMicrophoneLostMidStreamIsLoggedAndSilenceKeepsTheSoundsClock)
{
    struct Case {
        const char* name;
        std::function<void(FakeSoundCard&)> fault;
        const char* logged;
    };
    // Three ways of losing the microphone: a wait that fails, a read that fails, and an overrun
    // whose recovery fails. After each one, silence of the period's length stands in for the
    // sound, so the audio keeps pace with the pictures.
    const Case cases[] = {
        {"pulled out while waiting", [](FakeSoundCard& card) { card.QueueWaitFault(-ENODEV); },
         "the microphone plughw:CARD=Camera,DEV=0 is lost: snd_pcm_wait() error: No such device; silence is "
         "recorded in its place"},
        {"a read that fails", [](FakeSoundCard& card) { card.QueueReadFault(-EIO); },
         "is lost: snd_pcm_readi() error: Input/output error"},
        {"an overrun it does not recover from",
         [](FakeSoundCard& card) {
             // This failure is only reached through the overrun queued next. It stays set until
             // the end of the loop resets it.
             card.FailRecover(-ENODEV);
             card.QueueReadFault(-EPIPE);
         },
         "is lost: snd_pcm_recover() error: No such device"},
    };
    sound_->AddDevice(kCameraMicrophone);
    sound_->Grant(32000, 640);
    CameraLibrary& library = Started("v4l2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new collector for each case keeps the buffers of an earlier case out of this case's
        // count.
        Collector& collector = NewCollector();
        OpenRequest request = WithSound(kCameraMicrophoneName);
        request.user = &collector;
        library.Open(request);
        sound_->QueueSamples(std::vector<int16_t>(640, 5));
        c.fault(*sound_);
        library.StartPreview();
        // The sound before the fault, then silence of the same length.
        ASSERT_TRUE(collector.WaitUntil([](const Collector& got) { return got.AudioBuffers().size() >= 4; }));
        EXPECT_EQ(library.Status(), DVX_STATUS_RUNNING);  // the pictures go on
        library.Close();
        const std::vector<std::vector<uint8_t>> buffers = collector.AudioBuffers();
        EXPECT_EQ(buffers[0], Bytes(std::vector<int16_t>(640, 5)));
        for (size_t i = 1; i < buffers.size(); ++i)
            EXPECT_EQ(buffers[i], Bytes(std::vector<int16_t>(640, 0))) << i;
        EXPECT_TRUE(Logged(c.logged)) << LogText();
        // Resets the failing recovery from the third case so that it does not carry into a later
        // case.
        sound_->FailRecover(0);
    }
}

// A recording fed as the service feeds it: every frame of the camera and
// every buffer of its microphone go to LibREC as they arrive.
class RecordingSink {
public:
    explicit RecordingSink(void* rec) : rec_(rec) {}

    static void OnFrame(void*, int32_t, int32_t, int32_t, const uint8_t*, uint32_t, void* user)
    {
        auto* self = static_cast<RecordingSink*>(user);
        // Every frame encodes the same fixed grey picture rather than the camera's data. The frame
        // arguments are ignored; only the frame's arrival and its timing matter to the recording.
        const int32_t result =
            REC_X264Encode(self->rec_, nullptr, 0, 100, 0, kWidth, kHeight, kWidth, kHeight, self->picture_.data());
        self->Count(result, self->frames_);
    }
    static void OnAudio(void*, const uint8_t* pcm, uint32_t length, void* user)
    {
        auto* self = static_cast<RecordingSink*>(user);
        self->Count(REC_FAACEncode(self->rec_, pcm, length), self->buffers_);
    }

    bool WaitFor(size_t frames, size_t buffers)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns false if the counts are not reached within kPatience. Count bumps a counter
        // whatever the encoder returned, so a failing encode still wakes this wait instead of
        // hanging it.
        return changed_.wait_for(lock, kPatience, [&] { return frames_ >= frames && buffers_ >= buffers; });
    }
    int32_t Failures() const { return failures_; }

    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 240;

private:
    void Count(int32_t result, size_t& counter)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The counter always advances and failures are counted on the side. The test checks
            // Failures() once at its end.
            ++counter;
            if (result != REC_OK)
                ++failures_;
        }
        // Notifying after the lock is released lets the waiter wake without blocking on mutex_
        // again.
        changed_.notify_all();
    }

    void* const rec_;
    // Three bytes a pixel: 320*3*240 is 230400 bytes, all 128.
    const std::vector<uint8_t> picture_ = std::vector<uint8_t>(kWidth * 3 * kHeight, 128);
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t frames_ = 0;
    size_t buffers_ = 0;
    int32_t failures_ = 0;
};

double StreamDuration(const std::string& file, const char* stream)
{
    // ffprobe prints only the selected stream's duration, as a bare number. The file name is
    // placed between single quotes in the shell command.
    const std::string command = std::string("ffprobe -v error -select_streams ") + stream +
                                " -show_entries stream=duration -of default=nw=1:nk=1 '" + file + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    // Returns -1 when ffprobe printed nothing or could not be started. Output that is not a number
    // makes std::stod throw.
    return out.empty() ? -1 : std::stod(out);
}

TEST_F(Microphones, ARecordingOfTheCamerasFramesAndItsMicrophonesSoundKeepsThemTogether)
{
    // 48 kHz in periods of a frame's length at 15 frames a second.
    constexpr int kFrames = 30;
    // 48000 Hz / 15 frames a second = 3200 samples for each frame, so each period of sound matches
    // one picture.
    constexpr int32_t kPeriod = 3200;
    sound_->AddDevice(kCameraMicrophone);
    sound_->Grant(48000, kPeriod);
    CameraLibrary& library = Started("v4l2");
    void* rec = REC_Create();
    RecordingSink sink(rec);
    OpenRequest request = WithSound("USB 2.0 Camera");
    request.frame = &RecordingSink::OnFrame;
    request.audio = &RecordingSink::OnAudio;
    request.user = &sink;
    const AudioFormat format = library.Open(request);
    const std::string file = Folder() + "/consent.mp4";
    const std::u16string name(file.begin(), file.end());
    // The frame rate of 15 and the 320x240 size must agree with the pictures RecordingSink
    // encodes, for the two durations to be compared.
    const rec_video_params video{REC_CODEC_H264, 34, 0, RecordingSink::kWidth, RecordingSink::kHeight, 15};
    // The recording takes exactly the format the library granted on Open, so its sound parameters
    // match what OnAudio hands to REC_FAACEncode.
    const rec_audio_format audio{format.sampleRate, format.channels, format.bitsPerSample};
    ASSERT_EQ(REC_Startup(rec, nullptr, name.c_str(), &video, &audio, nullptr, nullptr), REC_OK);
    library.StartPreview();
    // Each frame, then the sound heard while it was taken.
    std::vector<int16_t> tone(kPeriod);
    for (int i = 0; i < kFrames; ++i) {
        camera_->Supply({1920, 1080}, 1);
        // Waiting for frame i+1 while only i buffers have arrived makes each picture reach the
        // recording before the sound of its period. Feeding them in that order is what this test
        // checks.
        ASSERT_TRUE(sink.WaitFor(i + 1, i));
        for (int32_t s = 0; s < kPeriod; ++s)
            tone[s] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (i * kPeriod + s) / 48000.0));
        sound_->QueueSamples(tone);
        ASSERT_TRUE(sink.WaitFor(i + 1, i + 1));
    }
    library.Close();
    EXPECT_EQ(REC_Cleanup(rec), REC_OK);
    REC_Delete(rec);
    EXPECT_EQ(sink.Failures(), 0);

    const double pictures = StreamDuration(file, "v:0");
    const double sound = StreamDuration(file, "a:0");
    // 30 frames at 15 frames a second make 2.0 s of pictures.
    EXPECT_NEAR(pictures, 2.0, 0.01);
    // The sound's last AAC frame is padded with silence: up to 1024 samples.
    EXPECT_NEAR(sound, pictures, 0.03);
}

TEST(MicrophoneNames, NamesHoldTheCardsNameAndFindingTakesTheExactNameBeforeAPart)
{
    const std::vector<alsa::CaptureDeviceRecord> records = {
        {0, "PCH", "HDA Intel PCH", 0, "ALC257 Analog"},
        {0, "PCH", "HDA Intel PCH", 2, "ALC257 Alt Analog"},
        {2, "MIC", "VELM USB HD MIC", 0, "USB Audio"},
    };
    EXPECT_EQ(alsa::MicrophoneNames(records),
              (std::vector<std::string>{"HDA Intel PCH: ALC257 Analog (hw:CARD=PCH,DEV=0)",
                                        "HDA Intel PCH: ALC257 Alt Analog (hw:CARD=PCH,DEV=2)",
                                        "VELM USB HD MIC: USB Audio (hw:CARD=MIC,DEV=0)"}));
    // An exact match wins even where a shorter part would also match.
    EXPECT_EQ(alsa::FindMicrophone(records, "HDA Intel PCH: ALC257 Alt Analog (hw:CARD=PCH,DEV=2)"), &records[1]);
    EXPECT_EQ(alsa::FindMicrophone(records, "VELM"), &records[2]);
    // Both PCH devices contain "HDA Intel". The first in the list is the one returned.
    EXPECT_EQ(alsa::FindMicrophone(records, "HDA Intel"), &records[0]);
    EXPECT_EQ(alsa::FindMicrophone(records, "USB 2.0 Camera"), nullptr);
    // The capture PCM has the listed hw: name's card and device, but opened through plughw.
    EXPECT_EQ(alsa::CapturePcm(records[1]), "plughw:CARD=PCH,DEV=2");
}

// The same capture against the kernel's own sound cards without hardware,
// snd-aloop or snd-dummy, where one is loaded (`sudo modprobe snd-aloop`);
// skipped with the reason elsewhere.
TEST(MicrophoneOnAKernelCard, CapturesPeriodsInTheGrantedFormatUntilStopped)
{
    const std::shared_ptr<alsa::AlsaSystem> system = alsa::AlsaSystem::Real();
    const std::vector<alsa::CaptureDeviceRecord> records = system->CaptureDevices();
    const auto card = std::find_if(records.begin(), records.end(), [](const alsa::CaptureDeviceRecord& record) {
        // Only a Loopback or Dummy card is used, so the test never takes a real microphone on the
        // machine.
        return record.cardId == "Loopback" || record.cardId == "Dummy";
    });
    if (card == records.end())
        GTEST_SKIP() << "no snd-aloop or snd-dummy sound card is loaded (" << records.size()
                     << " capture devices; sudo modprobe snd-aloop)";

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> lengths;
    alsa::AlsaMicrophone microphone(
        system, *card,
        [&](const uint8_t*, size_t length) {
            std::lock_guard<std::mutex> lock(mutex);
            lengths.push_back(length);
            changed.notify_all();
        },
        Log());
    const AudioFormat format = microphone.Format();
    // The kernel card may grant any rate, but it must lie within the class's accepted range.
    EXPECT_GE(format.sampleRate, alsa::AlsaMicrophone::kLowestRate);
    EXPECT_LE(format.sampleRate, alsa::AlsaMicrophone::kHighestRate);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    microphone.Start();
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Ten buffers within kPatience show that capture continues past its first period.
        ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return lengths.size() >= 10; }));
    }
    microphone.Stop();
    // The lock is still taken after Stop, so lengths is read under the same mutex the callback
    // wrote it under.
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t length : lengths)
        EXPECT_EQ(length % sizeof(int16_t), 0u);
}

}  // namespace
}  // namespace velm::dvx::test
