// Cost of recording: 1920x1080 at 15 frames a second from the simulated
// camera (its second camera, which offers that size, and its microphone's
// tone), recorded the way the service records, against FFmpeg's command
// line encoding the same frames and sound with the same parameters,
// alternately in the same run.
//
// The frames and the sound are taken from the camera through LibDVX first
// (the simulated camera draws its scenes in this process, which must not
// count), in the order they arrived. Then, per round:
//   - LibREC: every JPEG frame decoded to a 24-bit DIB by LibIMK (as the
//     preview pipeline does for a recording) and handed to REC_X264Encode,
//     the sound in between to REC_FAACEncode, in their order of arrival;
//   - ffmpeg: `ffmpeg -f image2pipe -c:v mjpeg -framerate 15 -i frames.mjpeg
//     -f s16le -ar RATE -ac 1 -i sound.pcm -c:v libx264 -preset veryfast
//     -tune zerolatency -crf 17 -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k
//     out.mp4`, LibREC's own encoder settings.
// Both as fast as they can; the processor time of all their threads
// (getrusage) per recorded second, and the wall-clock time per recorded
// second (below 1: it keeps up with the camera). Prints the medians and the
// ratio LibREC/ffmpeg of the processor time. Exits 0 whatever the ratio.
//
// usage: bench_record_cost [SECONDS [ROUNDS]]   (defaults 10 and 3)
#include "common/LibDVX.h"
#include "common/LibIMK.h"
#include "common/LibREC.h"
#include "common/LibUTK.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kFps = 15;
constexpr int32_t kQuality = 34;  // the service's: rate factor 51 - 34 = 17

// What the camera delivered, in order: a frame (its JPEG) or a sound buffer.
struct Delivery {
    bool frame = false;
    std::vector<uint8_t> bytes;
};

struct Take {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Delivery> deliveries;
    int frames = 0;
    int wanted = 0;
};

void OnFrame(void*, int32_t width, int32_t height, int32_t, const uint8_t* jpeg, uint32_t length, void* user)
{
    auto* take = static_cast<Take*>(user);
    std::lock_guard<std::mutex> lock(take->mutex);
    if (width != kWidth || height != kHeight || take->frames >= take->wanted)
        return;
    take->deliveries.push_back({true, std::vector<uint8_t>(jpeg, jpeg + length)});
    ++take->frames;
    take->changed.notify_all();
}

void OnAudio(void*, const uint8_t* pcm, uint32_t length, void* user)
{
    auto* take = static_cast<Take*>(user);
    std::lock_guard<std::mutex> lock(take->mutex);
    if (take->frames > 0 && take->frames < take->wanted)  // the sound while the frames come
        take->deliveries.push_back({false, std::vector<uint8_t>(pcm, pcm + length)});
}

[[noreturn]] void Die(const std::string& what)
{
    std::fprintf(stderr, "bench_record_cost: %s\n", what.c_str());
    std::exit(1);
}

// The simulated camera's 1920x1080 camera and its microphone, for `frames` frames.
dvx_audio_format TakeFromCamera(int frames, const std::string& folder, Take& take)
{
    void* dvx = DVX_Create();
    const std::string control = folder + "/camera.sock";
    if (DVX_SetOption(dvx, "backend", "virtual") != DVX_OK || DVX_SetOption(dvx, "virtual.fps", "15") != DVX_OK ||
        DVX_SetOption(dvx, "virtual.control", control.c_str()) != DVX_OK || DVX_Startup(dvx, nullptr) != DVX_OK)
        Die("the simulated camera does not start");
    int32_t count = 0;
    dvx_device_entry* entries = nullptr;
    if (DVX_GetDeviceList(dvx, &count, &entries) != DVX_OK)
        Die("the simulated camera lists no camera");
    std::u16string name;
    for (int32_t i = 0; i < count && name.empty(); ++i)
        for (int32_t r = 0; r < entries[i].count; ++r)
            if (entries[i].resolutions[r].width == kWidth && entries[i].resolutions[r].height == kHeight)
                name = entries[i].name;
    UTK_Free(entries);
    if (name.empty())
        Die("no simulated camera offers 1920x1080");
    take.wanted = frames;
    const dvx_video_mode mode{0, kWidth, kHeight};
    dvx_audio_format format{};
    if (DVX_OpenDevice(dvx, 0, 0, name.c_str(), &mode, &OnFrame, u"VELM USB HD MIC", &format, &OnAudio, &take) !=
            DVX_OK ||
        DVX_StartPreview(dvx) != DVX_OK)
        Die("the simulated camera does not open with its microphone");
    {
        std::unique_lock<std::mutex> lock(take.mutex);
        take.changed.wait(lock, [&] { return take.frames >= frames; });
    }
    DVX_CloseDevice(dvx);
    DVX_Cleanup(dvx);
    DVX_Delete(dvx);
    return format;
}

struct Cost {
    double cpu = 0;   // seconds of all threads
    double wall = 0;  // seconds
};

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double CpuOf(const rusage& usage)
{
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

Cost RecordWithLibrec(const Take& take, const dvx_audio_format& format, void* imk, const std::string& file)
{
    void* rec = REC_Create();
    const std::u16string name(file.begin(), file.end());
    const rec_video_params video{REC_CODEC_H264, kQuality, 0, kWidth, kHeight, kFps};
    const rec_audio_format sound{format.sampleRate, format.channels, format.bitsPerSample};
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    if (REC_Startup(rec, nullptr, name.c_str(), &video, &sound, nullptr, nullptr) != REC_OK)
        Die("REC_Startup failed");
    for (const Delivery& delivery : take.deliveries) {
        if (!delivery.frame) {
            REC_FAACEncode(rec, delivery.bytes.data(), static_cast<uint32_t>(delivery.bytes.size()));
            continue;
        }
        int32_t width = 0;
        int32_t height = 0;
        void* dib = nullptr;
        if (IMK_JPEG_To_DIB(imk, delivery.bytes.data(), static_cast<uint32_t>(delivery.bytes.size()), 24, &width,
                            &height, &dib) != 0)
            Die("a frame does not decode");
        REC_X264Encode(rec, nullptr, 0, 100, 0, width, height, width, height, dib);
        UTK_Free(dib);
    }
    REC_Cleanup(rec);
    const auto end = std::chrono::steady_clock::now();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    REC_Delete(rec);
    return {CpuOf(after) - CpuOf(before), std::chrono::duration<double>(end - start).count()};
}

// The JPEG decoding alone, the part of LibREC's round that is not LibREC's.
Cost DecodeOnly(const Take& take, void* imk)
{
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    for (const Delivery& delivery : take.deliveries) {
        if (!delivery.frame)
            continue;
        int32_t width = 0;
        int32_t height = 0;
        void* dib = nullptr;
        if (IMK_JPEG_To_DIB(imk, delivery.bytes.data(), static_cast<uint32_t>(delivery.bytes.size()), 24, &width,
                            &height, &dib) != 0)
            Die("a frame does not decode");
        UTK_Free(dib);
    }
    const auto end = std::chrono::steady_clock::now();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    return {CpuOf(after) - CpuOf(before), std::chrono::duration<double>(end - start).count()};
}

Cost RecordWithFfmpeg(const std::string& folder, const dvx_audio_format& format, const std::string& file)
{
    const std::string rate = std::to_string(format.sampleRate);
    const std::string channels = std::to_string(format.channels);
    const std::string fps = std::to_string(kFps);
    const std::string crf = std::to_string(51 - kQuality);
    const std::string gop = std::to_string(2 * kFps);
    const std::string frames = folder + "/frames.mjpeg";
    const std::string pcm = folder + "/sound.pcm";
    const char* argv[] = {"ffmpeg",         "-nostdin",   "-v",          "error",      "-y",         "-f",
                          "image2pipe",     "-c:v",       "mjpeg",       "-framerate", fps.c_str(),  "-i",
                          frames.c_str(),   "-f",         "s16le",       "-ar",        rate.c_str(), "-ac",
                          channels.c_str(), "-i",         pcm.c_str(),   "-c:v",       "libx264",    "-preset",
                          "veryfast",       "-tune",      "zerolatency", "-crf",       crf.c_str(),  "-g",
                          gop.c_str(),      "-pix_fmt",   "yuv420p",     "-c:a",       "aac",        "-b:a",
                          "128k",           file.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp("ffmpeg", const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Die("ffmpeg failed (is it installed?)");
    const auto end = std::chrono::steady_clock::now();
    return {CpuOf(usage), std::chrono::duration<double>(end - start).count()};
}

void WriteInputs(const Take& take, const std::string& folder)
{
    std::ofstream frames(folder + "/frames.mjpeg", std::ios::binary);
    std::ofstream pcm(folder + "/sound.pcm", std::ios::binary);
    for (const Delivery& delivery : take.deliveries)
        (delivery.frame ? frames : pcm)
            .write(reinterpret_cast<const char*>(delivery.bytes.data()),
                   static_cast<std::streamsize>(delivery.bytes.size()));
}

std::string Probe(const std::string& file)
{
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of "
        "default=nw=1:nk=1 '" +
        file + "'";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[64];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    char pattern[] = "/tmp/velm-record-cost-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Die("no temporary folder");
    const std::string folder = pattern;

    Take take;
    const dvx_audio_format format = TakeFromCamera(seconds * kFps, folder, take);
    WriteInputs(take, folder);
    const double recorded = static_cast<double>(take.frames) / kFps;
    void* imk = IMK_Create();
    IMK_Startup(imk);

    std::vector<double> oursCpu, oursWall, theirsCpu, theirsWall, ratios, decodeCpu;
    const std::string ours = folder + "/librec.mp4";
    const std::string theirs = folder + "/ffmpeg.mp4";
    for (int round = 0; round < rounds; ++round) {
        // A different one first every round.
        Cost a{}, b{};
        if (round % 2 == 0) {
            a = RecordWithLibrec(take, format, imk, ours);
            b = RecordWithFfmpeg(folder, format, theirs);
        } else {
            b = RecordWithFfmpeg(folder, format, theirs);
            a = RecordWithLibrec(take, format, imk, ours);
        }
        std::printf("round %d: LibREC %.2f s CPU, %.2f s wall; ffmpeg %.2f s CPU, %.2f s wall\n", round + 1, a.cpu,
                    a.wall, b.cpu, b.wall);
        oursCpu.push_back(a.cpu / recorded);
        oursWall.push_back(a.wall / recorded);
        theirsCpu.push_back(b.cpu / recorded);
        theirsWall.push_back(b.wall / recorded);
        ratios.push_back(a.cpu / b.cpu);
        decodeCpu.push_back(DecodeOnly(take, imk).cpu / recorded);
    }
    IMK_Delete(imk);

    std::printf(
        "recording 1920x1080 at 15 fps with sound (%d Hz, %d channel): %d frames, %.1f s recorded, "
        "%d rounds, medians\n",
        format.sampleRate, format.channels, take.frames, recorded, rounds);
    std::printf("                                   CPU s per recorded s   wall s per recorded s\n");
    std::printf("  LibREC (JPEG decode + encoding)        %6.3f                 %6.3f\n", Median(oursCpu),
                Median(oursWall));
    std::printf("    of which JPEG decoding               %6.3f\n", Median(decodeCpu));
    std::printf("  ffmpeg command line                    %6.3f                 %6.3f\n", Median(theirsCpu),
                Median(theirsWall));
    std::printf("ratio LibREC/ffmpeg (CPU): %.2f\n", Median(ratios));
    std::printf("frames in the files: LibREC %s, ffmpeg %s (of %d)\n", Probe(ours).c_str(), Probe(theirs).c_str(),
                take.frames);
    std::printf("keeps up with the camera: %s (wall %.2f s per recorded second on this machine)\n",
                Median(oursWall) < 1.0 ? "yes" : "NO", Median(oursWall));
    std::string cleanup = "rm -rf '" + folder + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "bench_record_cost: %s was not removed\n", folder.c_str());
    return 0;
}
