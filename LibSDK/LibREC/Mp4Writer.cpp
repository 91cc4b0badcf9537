/*
 * Encodes BGR frames with libx264 and 16-bit PCM with AAC into an MP4 written through a
 * RecordingFile. The constructor checks the formats, then opens video, audio and the file in that
 * order, with the header written last. WriteFrame and WriteSound convert their input and hand
 * frames to Drain, which pulls the packets, writes them interleaved, and keeps the file told how
 * much room the index will need. Picture stamps follow the sound received so far, which keeps the
 * two streams in step. Finish flushes the encoders and writes the trailer a single time, and
 * Release frees every member, also after a failed constructor.
 */
#include "Mp4Writer.h"

#include <algorithm>
#include <mutex>

#include "Errors.h"
#include "RecordingFile.h"
#include "common/LibGFX.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace velm::rec {
namespace {

// A fixed AAC bit rate, whatever the sample rate or channel count.
constexpr int kAacBitRate = 128000;
// What the file's index takes at most: a fixed part, and per packet its
// size, time, position and chunk entries.
constexpr uint64_t kIndexBytes = 256 * 1024;
constexpr uint64_t kIndexBytesPerPacket = 48;
constexpr uint64_t kMuxerBufferBytes = 64 * 1024;

int DibStride(int width)
{
    // Bytes per row of a 24-bit bitmap, rounded up to a multiple of 4: width 5 gives 15 bytes,
    // padded to 16.
    return (width * 3 + 3) & ~3;
}

bool VideoTaken(const rec_video_params& v)
{
    // Width and height must be even because 4:2:0 chroma planes halve both. Quality 0 to 51 maps
    // onto crf in OpenVideo.
    return v.codec == REC_CODEC_H264 && v.quality >= 0 && v.quality <= 51 && v.flags == 0 && v.width >= 16 &&
           v.width <= 4096 && v.height >= 16 && v.height <= 4096 && v.width % 2 == 0 && v.height % 2 == 0 &&
           v.fps >= 1 && v.fps <= 60;
}

bool AudioTaken(const rec_audio_format& a)
{
    // Only 16-bit mono or stereo PCM from 8 to 96 kHz is taken, which matches the S16 input of the
    // resampler.
    return a.sampleRate >= 8000 && a.sampleRate <= 96000 && (a.channels == 1 || a.channels == 2) &&
           a.bitsPerSample == 16;
}

// FFmpeg's own chatter goes to stderr; the recorder logs its failures itself.
void QuietenFfmpeg()
{
    static std::once_flag once;
    // The process-wide log level is set a single time, however many writers are built and from
    // whichever thread.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

Mp4Writer::Mp4Writer(UTK_LOG log, const std::string& path, const rec_video_params& video, const rec_audio_format& audio)
    : log_(log)
{
    QuietenFfmpeg();
    // The formats are checked before anything is allocated, so a refusal here needs no cleanup.
    exports::FailUnless(VideoTaken(video) && AudioTaken(audio), REC_ERROR_UNSUPPORTED_FORMAT);
    try {
        int error = avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr);
        if (error < 0)
            Fail("avformat_alloc_output_context2", error, REC_ERROR_OUT_OF_MEMORY);
        packet_ = av_packet_alloc();
        exports::FailUnless(packet_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
        OpenVideo(video);
        OpenAudio(audio);
        OpenFile(path);
    } catch (...) {
        // A constructor that throws runs no destructor, so whatever was allocated so far is freed
        // here before the failure is rethrown.
        Release();
        throw;
    }
}

Mp4Writer::~Mp4Writer()
{
    // Finish does nothing once finished_ is set, so an explicit Finish followed by destruction
    // writes the trailer once.
    Finish();
}

void Mp4Writer::Fail(const char* step, int error, int32_t code) const
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    UTK_Log_Print(log_, u"REC::Startup::%hs() error: %hs", step, text);
    // Logs FFmpeg's error text with the step's name, then ends with exports::Fail and the given
    // code.
    exports::Fail(code);
}

void Mp4Writer::OpenVideo(const rec_video_params& video)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr)
        Fail("avcodec_find_encoder_by_name(libx264)", AVERROR_ENCODER_NOT_FOUND, REC_ERROR_NO_ENCODER);
    video_ = avcodec_alloc_context3(codec);
    exports::FailUnless(video_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
    video_->width = video.width;
    video_->height = video.height;
    // A time base of one frame, so a stamp counts frames and Drain's default packet duration of 1
    // lasts one frame.
    video_->time_base = AVRational{1, video.fps};
    video_->framerate = AVRational{video.fps, 1};
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    // At most two seconds of frames between key frames: 60 frames at 30 fps.
    video_->gop_size = video.fps * 2;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video_->priv_data, "preset", "veryfast", 0);
    av_opt_set(video_->priv_data, "tune", "zerolatency", 0);
    // Higher quality gives a lower crf: quality 51 gives crf 0, and quality 0 gives crf 51.
    av_opt_set_double(video_->priv_data, "crf", 51 - video.quality, 0);
    int error = avcodec_open2(video_, codec, nullptr);
    if (error < 0)
        Fail("avcodec_open2(libx264)", error, REC_ERROR_UNSUPPORTED_FORMAT);
    videoStream_ = avformat_new_stream(format_, nullptr);
    exports::FailUnless(videoStream_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
    videoStream_->time_base = video_->time_base;
    avcodec_parameters_from_context(videoStream_->codecpar, video_);

    picture_ = av_frame_alloc();
    exports::FailUnless(picture_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = video.width;
    picture_->height = video.height;
    exports::FailUnless(av_frame_get_buffer(picture_, 0) >= 0, REC_ERROR_OUT_OF_MEMORY);
    // The canvas holds the picture at recording size with bitmap-padded rows; toYuv_ converts it
    // from BGR24 into picture_.
    canvasStride_ = DibStride(video.width);
    canvas_.assign(static_cast<size_t>(canvasStride_) * video.height, 0);
    toYuv_ = sws_getContext(video.width, video.height, AV_PIX_FMT_BGR24, video.width, video.height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
    exports::FailUnless(toYuv_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
}

void Mp4Writer::OpenAudio(const rec_audio_format& audio)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (codec == nullptr)
        Fail("avcodec_find_encoder(aac)", AVERROR_ENCODER_NOT_FOUND, REC_ERROR_NO_ENCODER);
    audio_ = avcodec_alloc_context3(codec);
    exports::FailUnless(audio_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
    channels_ = audio.channels;
    av_channel_layout_default(&audio_->ch_layout, audio.channels);
    audio_->sample_rate = audio.sampleRate;
    audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio_->bit_rate = kAacBitRate;
    audio_->time_base = AVRational{1, audio.sampleRate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER)
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int error = avcodec_open2(audio_, codec, nullptr);
    if (error < 0)
        Fail("avcodec_open2(aac)", error, REC_ERROR_UNSUPPORTED_FORMAT);
    audioStream_ = avformat_new_stream(format_, nullptr);
    exports::FailUnless(audioStream_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
    audioStream_->time_base = audio_->time_base;
    avcodec_parameters_from_context(audioStream_->codecpar, audio_);

    // Input and output share the same layout and rate; the resampler only turns interleaved 16-bit
    // samples into planar floats for AAC, whose time base counts samples.
    error = swr_alloc_set_opts2(&resample_, &audio_->ch_layout, AV_SAMPLE_FMT_FLTP, audio.sampleRate,
                                &audio_->ch_layout, AV_SAMPLE_FMT_S16, audio.sampleRate, 0, nullptr);
    if (error < 0 || (error = swr_init(resample_)) < 0)
        Fail("swr_init", error, REC_ERROR_UNSUPPORTED_FORMAT);
    // The FIFO gathers converted samples until there are enough for one encoder frame of
    // frame_size samples.
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audio.channels, audio_->frame_size);
    sound_ = av_frame_alloc();
    exports::FailUnless(fifo_ != nullptr && sound_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
    sound_->format = AV_SAMPLE_FMT_FLTP;
    sound_->nb_samples = audio_->frame_size;
    sound_->sample_rate = audio.sampleRate;
    av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
    exports::FailUnless(av_frame_get_buffer(sound_, 0) >= 0, REC_ERROR_OUT_OF_MEMORY);
}

void Mp4Writer::OpenFile(const std::string& path)
{
    // Opened here, not by FFmpeg: a name such as "http://..." or "pipe:1"
    // stays a local path, and the file keeps room for its index.
    file_ = std::make_unique<RecordingFile>(log_, path);
    // The muxer writes through the RecordingFile's I/O context, and the custom-I/O flag marks pb
    // as supplied from outside FFmpeg.
    format_->pb = file_->Io();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    file_->SetRoomNeeded(RoomNeeded());
    const int error = avformat_write_header(format_, nullptr);
    if (error < 0)
        Fail("avformat_write_header", error, REC_ERROR_FILE_CREATE);
    // Only after the header has been written does Finish flush the encoders and write the trailer.
    headerWritten_ = true;
}

void Mp4Writer::ToRecordingSize(const FrameImage& frame)
{
    // Source rows are frameWidth pixels wide and padded to 4 bytes; only the imageWidth ×
    // imageHeight part of them is read.
    const int srcStride = DibStride(frame.frameWidth);
    const auto* src = static_cast<const uint8_t*>(frame.pixels);
    // At recording size the rows are copied unchanged; only the row padding of the two strides can
    // differ.
    if (frame.imageWidth == video_->width && frame.imageHeight == video_->height) {
        for (int y = 0; y < video_->height; ++y)
            std::copy_n(src + static_cast<size_t>(y) * srcStride, video_->width * 3,
                        canvas_.data() + static_cast<size_t>(y) * canvasStride_);
        return;
    }
    // The scaler is rebuilt only when the image size changes, so a run of frames of one size
    // reuses it.
    if (scale_ == nullptr || scaleFromWidth_ != frame.imageWidth || scaleFromHeight_ != frame.imageHeight) {
        sws_freeContext(scale_);
        scale_ = sws_getContext(frame.imageWidth, frame.imageHeight, AV_PIX_FMT_BGR24, video_->width, video_->height,
                                AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        exports::FailUnless(scale_ != nullptr, REC_ERROR_OUT_OF_MEMORY);
        scaleFromWidth_ = frame.imageWidth;
        scaleFromHeight_ = frame.imageHeight;
    }
    const uint8_t* srcPlanes[1] = {src};
    const int srcStrides[1] = {srcStride};
    uint8_t* dstPlanes[1] = {canvas_.data()};
    const int dstStrides[1] = {canvasStride_};
    sws_scale(scale_, srcPlanes, srcStrides, 0, frame.imageHeight, dstPlanes, dstStrides);
}

void Mp4Writer::WriteFrame(const FrameImage& frame)
{
    ToRecordingSize(frame);
    if (frame.watermarks != nullptr)
        GFX_Text_Draw(frame.watermarks, video_->width, video_->height, canvas_.data());
    exports::FailUnless(av_frame_make_writable(picture_) >= 0, REC_ERROR_OUT_OF_MEMORY);
    const uint8_t* srcPlanes[1] = {canvas_.data()};
    const int srcStrides[1] = {canvasStride_};
    sws_scale(toYuv_, srcPlanes, srcStrides, 0, video_->height, picture_->data, picture_->linesize);
    // The stamp of the sound received so far, and at least one frame on.
    const int64_t soundPts = av_rescale_q(samplesIn_, audio_->time_base, video_->time_base);
    // At 44100 Hz and 30 fps, 88200 samples received gives 60. With nextPts_ at 10 the frame is
    // stamped 60, which leaves a gap so the picture lines up with the sound. Without any sound,
    // frames advance by one.
    picture_->pts = std::max(nextPts_, soundPts);
    nextPts_ = picture_->pts + 1;
    Drain(video_, videoStream_, picture_);
    ++frames_;
}

void Mp4Writer::WriteSound(const uint8_t* pcm, uint32_t length)
{
    // Two bytes per 16-bit sample per channel: 4096 bytes of stereo give 1024 samples, and bytes
    // beyond whole samples are dropped.
    const int samples = static_cast<int>(length / (2u * channels_));
    if (samples == 0)
        return;
    uint8_t** converted = nullptr;
    exports::FailUnless(
        av_samples_alloc_array_and_samples(&converted, nullptr, channels_, samples, AV_SAMPLE_FMT_FLTP, 0) >= 0,
        REC_ERROR_OUT_OF_MEMORY);
    const uint8_t* in[1] = {pcm};
    const int done = swr_convert(resample_, converted, samples, in, samples);
    const int written = done > 0 ? av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted), done) : done;
    // The conversion buffer is freed on success and failure alike, before the result is checked.
    av_freep(&converted[0]);
    av_freep(&converted);
    exports::FailUnless(written >= 0, REC_ERROR_OUT_OF_MEMORY);
    // Counts samples given rather than samples converted, and WriteFrame stamps pictures against
    // this count.
    samplesIn_ += samples;
    EncodeAudioFrames(false);
}

void Mp4Writer::EncodeAudioFrames(bool flush)
{
    const int frameSize = audio_->frame_size;
    // Outside a flush only whole frames leave the FIFO; a flush also sends the remainder.
    while (av_audio_fifo_size(fifo_) >= frameSize || (flush && av_audio_fifo_size(fifo_) > 0)) {
        exports::FailUnless(av_frame_make_writable(sound_) >= 0, REC_ERROR_OUT_OF_MEMORY);
        const int got = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data), frameSize);
        if (got < frameSize)  // the last frame is padded with silence
            av_samples_set_silence(sound_->data, got, frameSize - got, channels_, AV_SAMPLE_FMT_FLTP);
        // Audio stamps are sample counts, each frame frame_size further on, a padded last frame
        // included.
        sound_->pts = samplesOut_;
        samplesOut_ += frameSize;
        Drain(audio_, audioStream_, sound_);
    }
}

void Mp4Writer::Drain(AVCodecContext* codec, AVStream* stream, const AVFrame* frame)
{
    // A null frame tells the encoder to flush, and the loop then takes packets until it reports
    // AVERROR_EOF.
    int error = avcodec_send_frame(codec, frame);
    while (error >= 0) {
        error = avcodec_receive_packet(codec, packet_);
        // Both codes end the drain normally: the encoder wants more input, or it is fully flushed.
        if (error == AVERROR(EAGAIN) || error == AVERROR_EOF)
            return;
        if (error < 0)
            break;
        // The encoder leaves a picture's duration unset; the container then
        // gives the last picture none, and a player drops it (a recording of
        // one picture plays as nothing).
        if (packet_->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO)
            packet_->duration = 1;
        // Stamps go from the encoder's time base to the stream's, which the muxer may change while
        // writing the header.
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        ++packets_;
        largestPacket_ = std::max(largestPacket_, static_cast<uint64_t>(packet_->size));
        // The file is told the larger room, counting this packet, before the packet is written.
        file_->SetRoomNeeded(RoomNeeded());
        error = av_interleaved_write_frame(format_, packet_);
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    UTK_Log_Print(log_, u"REC::Encode() error: %hs", text);
    // Any failure of the send, the receive or the write ends here: a full file gives
    // REC_ERROR_DISK_FULL, and anything else gives REC_ERROR_EXCEPTION.
    exports::Fail(file_->OutOfRoom() ? REC_ERROR_DISK_FULL : REC_ERROR_EXCEPTION);
}

// For 100 packets with the largest at 10000 bytes: 262144 + 4800 + 20000 + 65536 = 352480 bytes.
uint64_t Mp4Writer::RoomNeeded() const
{
    // The index, the packets the muxer still holds to interleave, and its buffer.
    return kIndexBytes + kIndexBytesPerPacket * packets_ + 2 * largestPacket_ + kMuxerBufferBytes;
}

bool Mp4Writer::OutOfRoom() const
{
    return file_ != nullptr && file_->OutOfRoom();
}

int Mp4Writer::RoomError() const
{
    return file_ != nullptr ? file_->RoomError() : 0;
}

void Mp4Writer::Finish() noexcept
{
    if (finished_)
        return;
    finished_ = true;
    if (headerWritten_) {
        try {
            // The FIFO's last partial frame goes out padded, then the encoders are flushed, audio
            // first and then video.
            EncodeAudioFrames(true);
            Drain(audio_, audioStream_, nullptr);
            Drain(video_, videoStream_, nullptr);
        } catch (...) {
            // Logged by Drain; the index is still written so that what was
            // recorded stays playable.
        }
        const int error = av_write_trailer(format_);
        if (error < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(error, text, sizeof text);
            UTK_Log_Print(log_, u"REC::Cleanup::av_write_trailer() error: %hs", text);
        }
    }
    Release();
}

void Mp4Writer::Release() noexcept
{
    // pb belongs to the RecordingFile, so it is detached before the file is closed and the context
    // is freed.
    if (format_ != nullptr)
        format_->pb = nullptr;  // the file's own
    // A failed close is only logged, since Release is noexcept and Finish and the constructor's
    // cleanup rely on it.
    if (file_ != nullptr && !file_->Close())
        UTK_Log_Print(log_, u"REC, the recording file could not be written in full");
    file_.reset();
    avformat_free_context(format_);
    format_ = nullptr;
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    if (fifo_ != nullptr)
        av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    sws_freeContext(scale_);
    sws_freeContext(toYuv_);
    scale_ = toYuv_ = nullptr;
    swr_free(&resample_);
}

uint64_t Mp4Writer::Milliseconds() const
{
    if (video_ == nullptr || frames_ == 0)
        return 0;
    // The end of the last frame in milliseconds: nextPts_ 45 at 30 fps gives 1500.
    return static_cast<uint64_t>(av_rescale_q(nextPts_, video_->time_base, AVRational{1, 1000}));
}

uint64_t Mp4Writer::BytesWritten() const
{
    // The muxer's position in the file, or zero before the file is opened or after Release.
    return format_ != nullptr && format_->pb != nullptr ? static_cast<uint64_t>(avio_tell(format_->pb)) : 0;
}

}  // namespace velm::rec
