// The recorder instance behind REC_Create. A recording is started for one
// file and ended by Cleanup, so an instance that never recorded has nothing
// to end. Frames and sound may come from different threads.
#ifndef VELM_LIBSDK_LIBREC_RECORDER_H
#define VELM_LIBSDK_LIBREC_RECORDER_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/LibREC.h"

namespace velm::rec {

class Mp4Writer;

// What a frame needs besides its pixels.
struct FrameImage {
    void* watermarks;
    int32_t frameWidth;
    int32_t frameHeight;
    int32_t imageWidth;
    int32_t imageHeight;
    const void* pixels;
};

class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Startup(UTK_LOG log, const std::string& file, const rec_video_params& video, const rec_audio_format& audio,
                 REC_PROGRESS_CALLBACK progress, void* user);
    void EncodeFrame(const FrameImage& frame);
    void EncodeSound(const uint8_t* pcm, uint32_t length);
    // Ends the recording that runs; does nothing when none does.
    void Cleanup() noexcept;

private:
    struct Progress {
        uint64_t milliseconds;
        uint64_t size;
        uint32_t frames;
    };
    void Report(const Progress& progress);
    // Runs a write on the file; a file out of room is finished there.
    template <class Operation>
    void WriteToFile(Operation&& write);

    std::mutex mutex_;
    std::unique_ptr<Mp4Writer> writer_;
    UTK_LOG log_ = nullptr;
    REC_PROGRESS_CALLBACK progress_ = nullptr;
    void* user_ = nullptr;
    uint64_t lastSecond_ = 0;
    bool endedForRoom_ = false;  // until Cleanup or the next Startup
};

}  // namespace velm::rec

#endif  // VELM_LIBSDK_LIBREC_RECORDER_H
