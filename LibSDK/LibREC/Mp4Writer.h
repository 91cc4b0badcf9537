// One MP4 file being written with FFmpeg: H.264 video from 24-bit DIBs and
// AAC sound from 16-bit PCM. The sound sets the clock (see REC_Startup).
// Not thread-safe: the Recorder serialises the calls.
#ifndef VELM_LIBSDK_LIBREC_MP4WRITER_H
#define VELM_LIBSDK_LIBREC_MP4WRITER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Recorder.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct AVAudioFifo;
struct SwsContext;
struct SwrContext;

namespace velm::rec {

class RecordingFile;

class Mp4Writer {
public:
    // Opens the file and the encoders; a failure throws its REC code after
    // logging why.
    Mp4Writer(UTK_LOG log, const std::string& path, const rec_video_params& video, const rec_audio_format& audio);
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    void WriteFrame(const FrameImage& frame);
    void WriteSound(const uint8_t* pcm, uint32_t length);
    // Drains the encoders and writes the index; the file is then complete.
    void Finish() noexcept;

    uint64_t Milliseconds() const;
    uint64_t BytesWritten() const;
    uint32_t Frames() const { return frames_; }
    // True once the disk or the file size limit leaves room for the file's
    // index only: the recording must end (Finish still completes the file).
    bool OutOfRoom() const;
    int RoomError() const;  // why: ENOSPC, EDQUOT or EFBIG

private:
    void OpenVideo(const rec_video_params& video);
    void OpenAudio(const rec_audio_format& audio);
    void OpenFile(const std::string& path);
    void ToRecordingSize(const FrameImage& frame);
    void EncodeAudioFrames(bool flush);
    void Drain(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    uint64_t RoomNeeded() const;
    [[noreturn]] void Fail(const char* step, int error, int32_t code) const;
    void Release() noexcept;

    UTK_LOG log_;
    std::unique_ptr<RecordingFile> file_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    SwsContext* scale_ = nullptr;
    SwsContext* toYuv_ = nullptr;
    SwrContext* resample_ = nullptr;
    std::vector<uint8_t> canvas_;  // the frame at the recording's size, a 24-bit DIB
    int canvasStride_ = 0;
    int scaleFromWidth_ = 0;
    int scaleFromHeight_ = 0;
    int channels_ = 0;
    int64_t samplesIn_ = 0;   // sound received, in samples per channel
    int64_t samplesOut_ = 0;  // sound encoded
    int64_t nextPts_ = 0;     // the earliest stamp of the next frame
    uint32_t frames_ = 0;
    uint64_t packets_ = 0;        // written to the file, both streams
    uint64_t largestPacket_ = 0;  // bytes
    bool headerWritten_ = false;
    bool finished_ = false;
};

}  // namespace velm::rec

#endif  // VELM_LIBSDK_LIBREC_MP4WRITER_H
