/*
 * Serialises every call of a recording on one mutex and hands it to the Mp4Writer: Startup creates
 * the writer, EncodeFrame and EncodeSound pass through WriteToFile, and Cleanup finishes it. When
 * the writer reports that room has run out, WriteToFile finishes and drops the writer itself and
 * sets endedForRoom_. Every later write then answers REC_ERROR_DISK_FULL, until Cleanup or the
 * next Startup clears it. Progress is reported at most once per new whole second, after the lock
 * is released.
 */
#include "Recorder.h"

#include "Errors.h"
#include "Mp4Writer.h"

#include <cstring>

namespace velm::rec {

Recorder::Recorder() = default;

Recorder::~Recorder()
{
    Cleanup();
}

void Recorder::Startup(UTK_LOG log, const std::string& file, const rec_video_params& video,
                       const rec_audio_format& audio, REC_PROGRESS_CALLBACK progress, void* user)
{
    std::lock_guard<std::mutex> lock(mutex_);
    exports::FailUnless(writer_ == nullptr, REC_ERROR_ALREADY_STARTED);
    // If the constructor throws, writer_ stays null and the fields below keep their values.
    writer_ = std::make_unique<Mp4Writer>(log, file, video, audio);
    log_ = log;
    endedForRoom_ = false;
    progress_ = progress;
    user_ = user;
    lastSecond_ = 0;
}

template <class Operation>
void Recorder::WriteToFile(Operation&& write)
{
    // This is checked before writer_, which was reset when room ran out, so those calls get
    // DISK_FULL and not NOT_STARTED.
    exports::FailUnless(!endedForRoom_, REC_ERROR_DISK_FULL);
    exports::FailUnless(writer_ != nullptr, REC_ERROR_NOT_STARTED);
    // A coded failure caused by lack of room is swallowed and turned into DISK_FULL below. Any
    // other failure propagates.
    try {
        write(*writer_);
    } catch (const exports::CodedFailure&) {
        if (!writer_->OutOfRoom())
            throw;
    }
    if (!writer_->OutOfRoom())
        return;
    UTK_Log_Print(log_, u"REC, no room left for the recording (%hs): it ends after %llu ms, and its file is finished",
                  std::strerror(writer_->RoomError()), static_cast<unsigned long long>(writer_->Milliseconds()));
    writer_->Finish();
    writer_.reset();
    endedForRoom_ = true;
    exports::Fail(REC_ERROR_DISK_FULL);
}

void Recorder::EncodeFrame(const FrameImage& frame)
{
    exports::FailUnless(frame.pixels != nullptr && frame.imageWidth > 0 && frame.imageHeight > 0 &&
                            frame.imageWidth <= frame.frameWidth && frame.imageHeight <= frame.frameHeight,
                        REC_ERROR_INVALID_ARGUMENT);
    Progress now{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        WriteToFile([&frame](Mp4Writer& writer) { writer.WriteFrame(frame); });
        now = {writer_->Milliseconds(), writer_->BytesWritten(), writer_->Frames()};
        // lastSecond_ starts at 0, so 999 ms reports nothing and 1000 ms reports second 1.
        if (now.milliseconds / 1000 == lastSecond_)
            return;
        lastSecond_ = now.milliseconds / 1000;
    }
    // This runs outside mutex_, so the callback can call back into the recorder without blocking
    // on it.
    Report(now);
}

void Recorder::EncodeSound(const uint8_t* pcm, uint32_t length)
{
    exports::FailUnless(pcm != nullptr || length == 0, REC_ERROR_INVALID_ARGUMENT);
    std::lock_guard<std::mutex> lock(mutex_);
    WriteToFile([pcm, length](Mp4Writer& writer) { writer.WriteSound(pcm, length); });
}

void Recorder::Report(const Progress& progress)
{
    // The 64-bit milliseconds are passed as low and high 32-bit halves.
    if (progress_ != nullptr)
        progress_(static_cast<uint32_t>(progress.milliseconds), static_cast<uint32_t>(progress.milliseconds >> 32),
                  progress.size, progress.frames, user_);
}

void Recorder::Cleanup() noexcept
{
    std::unique_ptr<Mp4Writer> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // ending is declared outside the locked block, so the writer is destroyed only after
        // mutex_ is released.
        ending = std::move(writer_);
        // This makes calls after Cleanup answer NOT_STARTED again.
        endedForRoom_ = false;
        if (ending != nullptr)
            ending->Finish();
    }
}

}  // namespace velm::rec
