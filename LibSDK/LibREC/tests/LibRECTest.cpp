// LibREC through its C exports; the files are read back with ffprobe and
// ffmpeg, which share nothing with the recorder but the FFmpeg libraries.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/LibGFX.h"
#include "common/LibREC.h"
#include "platform/tests/TempFolder.h"

using velm::platform::test::ReadWholeFile;
using velm::platform::test::TempFolder;

namespace {

constexpr int kFps = 15;
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr rec_video_params kVideo{REC_CODEC_H264, 34, 0, 640, 480, kFps};
constexpr rec_audio_format kAudio{kRate, kChannels, 16};

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

std::string Probe(const std::string& file, const std::string& entries)
{
    return Output("ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 '" + file + "'");
}

// A grey 24-bit DIB.
std::vector<uint8_t> GreyDib(int width, int height)
{
    return std::vector<uint8_t>(static_cast<size_t>((width * 3 + 3) & ~3) * height, 128);
}

// One frame's worth of a 440 Hz tone, interleaved 16-bit.
std::vector<int16_t> Tone(int frameIndex)
{
    const int samples = kRate / kFps;
    std::vector<int16_t> pcm(static_cast<size_t>(samples) * kChannels);
    for (int i = 0; i < samples; ++i) {
        const double t = static_cast<double>(frameIndex * samples + i) / kRate;
        const auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
        for (int c = 0; c < kChannels; ++c)
            pcm[static_cast<size_t>(i) * kChannels + c] = value;
    }
    return pcm;
}

struct Recording {
    std::vector<uint32_t> seconds;  // from the progress callback
    std::vector<uint64_t> sizes;
};

void OnProgress(uint32_t low, uint32_t high, uint64_t size, uint32_t, void* user)
{
    auto* recording = static_cast<Recording*>(user);
    recording->seconds.push_back(static_cast<uint32_t>(((static_cast<uint64_t>(high) << 32) | low) / 1000));
    recording->sizes.push_back(size);
}

class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override { rec_ = REC_Create(); }
    void TearDown() override { REC_Delete(rec_); }

    // frames of a picture width x height (scaled to the recording's size),
    // each after its share of the tone.
    // With soundAhead, that many frames' worth of sound comes before the
    // first picture, as when a camera's first frame is late.
    void Record(const std::string& file, int frames, int width, int height, void* watermarks = nullptr,
                int soundAhead = 0)
    {
        const std::u16string name(file.begin(), file.end());
        ASSERT_EQ(REC_Startup(rec_, nullptr, name.c_str(), &kVideo, &kAudio, OnProgress, &recording_), REC_OK);
        const std::vector<uint8_t> dib = GreyDib(width, height);
        for (int i = 0; i < soundAhead + frames; ++i) {
            const std::vector<int16_t> pcm = Tone(i);
            ASSERT_EQ(REC_FAACEncode(rec_, reinterpret_cast<const uint8_t*>(pcm.data()),
                                     static_cast<uint32_t>(pcm.size() * 2)),
                      REC_OK);
            if (i >= soundAhead) {
                ASSERT_EQ(REC_X264Encode(rec_, watermarks, 0, 100, 0, width, height, width, height, dib.data()),
                          REC_OK);
            }
        }
        ASSERT_EQ(REC_Cleanup(rec_), REC_OK);
    }

    void* rec_ = nullptr;
    Recording recording_;
    TempFolder folder_;
};

TEST_F(RecorderFixture, ThreeSecondsAreH264AndAacOfThreeSeconds)
{
    const std::string file = folder_ / "consent.mp4";
    Record(file, 3 * kFps, 320, 240);

    EXPECT_EQ(Probe(file, "stream=codec_name"), "h264\naac\n");
    EXPECT_EQ(Probe(file, "stream=width,height"), "640\n480\n");
    EXPECT_NEAR(std::stod(Probe(file, "format=duration")), 3.0, 0.1);
    EXPECT_EQ(Probe(file, "stream=nb_frames").substr(0, 3), "45\n");
    EXPECT_EQ(recording_.seconds, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_LT(recording_.sizes.front(), recording_.sizes.back());
}

// A player shows every picture recorded, the last one included (it lasts
// a frame's time, not none), also when the pictures start after the sound.
TEST_F(RecorderFixture, EveryPictureRecordedIsPlayed)
{
    struct Case {
        int frames;
        int soundAhead;
    };
    for (const Case c : {Case{1, 0}, Case{1, 21}, Case{3, 21}, Case{2 * kFps, 0}}) {
        const std::string file =
            folder_ / ("pictures" + std::to_string(c.frames) + "-" + std::to_string(c.soundAhead) + ".mp4");
        Record(file, c.frames, 320, 240, nullptr, c.soundAhead);
        const std::string played = Output(
            "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
            "-of default=nw=1:nk=1 '" +
            file + "'");
        EXPECT_EQ(played, std::to_string(c.frames) + "\n") << c.frames << " after " << c.soundAhead;
    }
}

// The brightest red minus green of the first frame's top rows.
int RedExcessInFirstFrame(const std::string& file)
{
    const std::string rgb = Output("ffmpeg -v error -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    int most = 0;
    for (size_t i = 0; i + 2 < rgb.size() && i < 640u * 3 * 120; i += 3)
        most = std::max(most, static_cast<uint8_t>(rgb[i]) - static_cast<uint8_t>(rgb[i + 1]));
    return most;
}

TEST_F(RecorderFixture, EveryFrameCarriesTheWatermarkListWithItsTimeStamp)
{
    void* list = GFX_Text_Create();
    ASSERT_EQ(GFX_Text_Add(list, GFX_POS_TOP_LEFT, 60, u"VELM", 1, GFX_TS_DATE_TIME, 0, 255, 0, 0, 255), GFX_OK);
    const std::string marked = folder_ / "marked.mp4";
    const std::string plain = folder_ / "plain.mp4";
    Record(marked, kFps, 640, 480, list);
    Record(plain, kFps, 640, 480);
    GFX_Text_Delete(list);

    EXPECT_GT(RedExcessInFirstFrame(marked), 100);
    EXPECT_LT(RedExcessInFirstFrame(plain), 20);
}

TEST_F(RecorderFixture, ALocalPathIsNeverAnotherProtocol)
{
    char* saved = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
    Record("pipe:1", kFps, 640, 480);
    EXPECT_EQ(chdir(saved), 0);
    free(saved);
    EXPECT_EQ(Probe(folder_ / "pipe:1", "stream=codec_name"), "h264\naac\n");
}

TEST_F(RecorderFixture, RefusedStartsAndCallsOutOfTurn)
{
    const std::u16string missing = u"/nonexistent-folder/x.mp4";
    struct Case {
        rec_video_params video;
        rec_audio_format audio;
        const char16_t* file;
        int32_t expected;
    } cases[] = {
        {{2, 34, 0, 640, 480, 15}, kAudio, u"/tmp/unused.mp4", REC_ERROR_UNSUPPORTED_FORMAT},
        {{REC_CODEC_H264, 34, 0, 641, 480, 15}, kAudio, u"/tmp/unused.mp4", REC_ERROR_UNSUPPORTED_FORMAT},
        {kVideo, {kRate, 2, 8}, u"/tmp/unused.mp4", REC_ERROR_UNSUPPORTED_FORMAT},
        {kVideo, kAudio, missing.c_str(), REC_ERROR_FILE_CREATE},
        {kVideo, kAudio, u"", REC_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(REC_Startup(rec_, nullptr, c.file, &c.video, &c.audio, nullptr, nullptr), c.expected);

    const std::vector<uint8_t> dib = GreyDib(640, 480);
    EXPECT_EQ(REC_X264Encode(rec_, nullptr, 0, 100, 0, 640, 480, 640, 480, dib.data()), REC_ERROR_NOT_STARTED);
    EXPECT_EQ(REC_FAACEncode(rec_, dib.data(), 4), REC_ERROR_NOT_STARTED);
    EXPECT_EQ(REC_Cleanup(rec_), REC_OK);

    const std::string path = folder_ / "a.mp4";
    const std::u16string file(path.begin(), path.end());
    ASSERT_EQ(REC_Startup(rec_, nullptr, file.c_str(), &kVideo, &kAudio, nullptr, nullptr), REC_OK);
    EXPECT_EQ(REC_Startup(rec_, nullptr, file.c_str(), &kVideo, &kAudio, nullptr, nullptr), REC_ERROR_ALREADY_STARTED);
    EXPECT_EQ(REC_X264Encode(rec_, nullptr, 0, 100, 0, 640, 480, 800, 480, dib.data()), REC_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(REC_Startup(nullptr, nullptr, file.c_str(), &kVideo, &kAudio, nullptr, nullptr),
              REC_ERROR_INVALID_HANDLE);
}

// A picture of grey blocks in random shades: about 100 kB a frame, so that
// a few megabytes fill up in a few seconds.
std::vector<uint8_t> BlockDib(int width, int height, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> dib(GreyDib(width, height));
    const int stride = (width * 3 + 3) & ~3;
    for (int by = 0; by < height; by += 8)
        for (int bx = 0; bx < width; bx += 8) {
            const auto shade = static_cast<uint8_t>(random() & 0xff);
            for (int y = by; y < by + 8 && y < height; ++y)
                std::fill_n(dib.begin() + static_cast<ptrdiff_t>(y) * stride + bx * 3, std::min(8, width - bx) * 3,
                            shade);
        }
    return dib;
}

// How a recording that meets a full disk went, as a child process saw it.
struct FullDiskRun {
    int32_t framesTaken = 0;    // frames encoded before the end
    int32_t ended = -1;         // the answer that ended it
    int32_t nextFrame = -1;     // a frame after that
    int32_t nextSound = -1;     // sound after that
    int32_t cleanup = -1;       // REC_Cleanup
    int32_t afterCleanup = -1;  // a frame after REC_Cleanup
};

constexpr int kMostFrames = 60 * kFps;

// Records block pictures and the tone into `file` until the recorder ends
// the recording (or a minute has passed).
FullDiskRun RecordUntilFull(const std::string& file, UTK_LOG log)
{
    FullDiskRun run;
    void* rec = REC_Create();
    const std::u16string name(file.begin(), file.end());
    if (REC_Startup(rec, log, name.c_str(), &kVideo, &kAudio, nullptr, nullptr) != REC_OK) {
        REC_Delete(rec);
        return run;
    }
    for (int i = 0; i < kMostFrames && run.ended < 0; ++i) {
        const std::vector<int16_t> pcm = Tone(i);
        const std::vector<uint8_t> dib = BlockDib(640, 480, static_cast<uint32_t>(i));
        int32_t result =
            REC_FAACEncode(rec, reinterpret_cast<const uint8_t*>(pcm.data()), static_cast<uint32_t>(pcm.size() * 2));
        if (result == REC_OK)
            result = REC_X264Encode(rec, nullptr, 0, 100, 0, 640, 480, 640, 480, dib.data());
        if (result == REC_OK)
            ++run.framesTaken;
        else
            run.ended = result;
    }
    const std::vector<uint8_t> dib = GreyDib(640, 480);
    run.nextFrame = REC_X264Encode(rec, nullptr, 0, 100, 0, 640, 480, 640, 480, dib.data());
    run.nextSound = REC_FAACEncode(rec, dib.data(), 4);
    run.cleanup = REC_Cleanup(rec);
    run.afterCleanup = REC_X264Encode(rec, nullptr, 0, 100, 0, 640, 480, 640, 480, dib.data());
    REC_Delete(rec);
    return run;
}

// Runs `body` in a child process and hands back what it wrote; false when
// the child did not end with 0, with its status in *status.
bool InChild(const std::function<FullDiskRun()>& body, FullDiskRun* run, int* status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const FullDiskRun result = body();
        const bool sent = write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(sent ? 0 : 3);
    }
    close(fds[1]);
    const bool got = read(fds[0], run, sizeof *run) == static_cast<ssize_t>(sizeof *run);
    close(fds[0]);
    waitpid(child, status, 0);
    return got && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// What every full disk must leave: the recording ended with its own answer
// and the log line, and the file up to that point complete.
void ExpectEndedAndPlayable(const FullDiskRun& run, const std::string& file, const std::string& log, const char* why)
{
    EXPECT_EQ(run.ended, REC_ERROR_DISK_FULL);
    EXPECT_GT(run.framesTaken, kFps);  // more than a second fitted
    EXPECT_LT(run.framesTaken, kMostFrames);
    EXPECT_EQ(run.nextFrame, REC_ERROR_DISK_FULL);
    EXPECT_EQ(run.nextSound, REC_ERROR_DISK_FULL);
    EXPECT_EQ(run.cleanup, REC_OK);
    EXPECT_EQ(run.afterCleanup, REC_ERROR_NOT_STARTED);
    EXPECT_NE(log.find(std::string("REC, no room left for the recording (") + why + "): it ends after"),
              std::string::npos)
        << log;

    ASSERT_EQ(Probe(file, "stream=codec_name"), "h264\naac\n");
    const std::string frames = Probe(file, "stream=nb_frames");
    EXPECT_EQ(frames.substr(0, frames.find('\n')), std::to_string(run.framesTaken)) << frames;
    EXPECT_NEAR(std::stod(Probe(file, "format=duration")), static_cast<double>(run.framesTaken) / kFps, 0.1);
    // Every packet decodes.
    EXPECT_EQ(Output("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "");
}

TEST(FullDisk, TheFileSizeLimitEndsTheRecordingWithItsFileFinished)
{
    TempFolder folder;
    const std::string file = folder / "consent.mp4";
    constexpr rlim_t kLimit = 3 << 20;
    FullDiskRun run;
    int status = 0;
    ASSERT_TRUE(InChild(
        [&] {
            // A write past the limit then fails with EFBIG instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{kLimit, kLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            const std::string logPath = folder / "rec.log";
            const std::u16string logName(logPath.begin(), logPath.end());
            UTK_LOG log = UTK_Log_Create(logName.c_str());
            const FullDiskRun result = RecordUntilFull(file, log);
            UTK_Log_Delete(log);
            return result;
        },
        &run, &status))
        << "child status " << status;
    ExpectEndedAndPlayable(run, file, ReadWholeFile(folder / "rec.log"), "File too large");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_LE(info.st_size, static_cast<off_t>(kLimit));
}

// A small file system of its own (tmpfs in a private mount namespace) where
// the process may mount one; skipped with the reason elsewhere.
TEST(FullDisk, AFullFileSystemEndsTheRecordingWithItsFileFinished)
{
    TempFolder folder;
    const std::string disk = folder / "disk";
    const std::string copy = folder / "copy.mp4";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    constexpr int kCannotMount = 77;
    FullDiskRun run;
    int status = 0;
    const bool ran = InChild(
        [&] {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") != 0)
                _exit(kCannotMount);
            const std::u16string logName(copy.begin(), copy.end());
            UTK_LOG log = UTK_Log_Create((logName + u".log").c_str());
            const FullDiskRun result = RecordUntilFull(disk + "/consent.mp4", log);
            UTK_Log_Delete(log);
            // The file system goes with the namespace: the file is kept outside it.
            std::ifstream from(disk + "/consent.mp4", std::ios::binary);
            std::ofstream to(copy, std::ios::binary);
            to << from.rdbuf();
            return result;
        },
        &run, &status);
    if (!ran && WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount)
        GTEST_SKIP() << "this process may not mount a tmpfs in a mount namespace of its own (needs CAP_SYS_ADMIN)";
    ASSERT_TRUE(ran) << "child status " << status;
    ExpectEndedAndPlayable(run, copy, ReadWholeFile(copy + ".log"), "No space left on device");
}

}  // namespace

// The watermark lists draw through fontconfig, which keeps its process-wide
// configuration (FcInit) until FcFini, which no library may call while
// others may still use fontconfig. LeakSanitizer reads this in sanitizer
// builds; elsewhere it is unused.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
