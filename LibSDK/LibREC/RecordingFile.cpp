/*
 * Gives FFmpeg a custom AVIO output over a plain file descriptor. Each Write first calls KeepRoom
 * with the end of that write. KeepRoom preallocates blocks past the end with
 * fallocate(FALLOC_FL_KEEP_SIZE) so that roomNeeded_ more bytes fit, growing in kRoomStep steps.
 * When the size limit or the disk refuses, KeepRoom only marks the file out of room, and writing
 * still goes on into the kept room. Close flushes and frees the AVIO context, gives back the
 * blocks past size_, and closes the descriptor.
 */
#include "RecordingFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Errors.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace velm::rec {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

uint64_t FileSizeLimit()
{
    rlimit limit{};
    // A failed getrlimit counts as no limit.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UINT64_MAX;
    return static_cast<uint64_t>(limit.rlim_cur);
}

bool IsOutOfRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

}  // namespace

RecordingFile::RecordingFile(UTK_LOG log, const std::string& path) : log_(log), path_(path), limit_(FileSizeLimit())
{
    // The path goes straight to open, so a name such as "pipe:1" is a local file and not an FFmpeg
    // protocol.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        UTK_Log_Print(log_, u"REC::Startup::open() error: %hs", std::strerror(errno));
        exports::Fail(REC_ERROR_FILE_CREATE);
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    io_ = buffer == nullptr ? nullptr
                            : avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &WriteThunk, &SeekThunk);
    if (io_ == nullptr) {
        av_free(buffer);
        ::close(fd_);
        exports::Fail(REC_ERROR_OUT_OF_MEMORY);
    }
}

RecordingFile::~RecordingFile()
{
    Close();
}

int RecordingFile::WriteThunk(void* opaque, uint8_t* data, int size)
{
    return static_cast<RecordingFile*>(opaque)->Write(data, size);
}

int64_t RecordingFile::SeekThunk(void* opaque, int64_t offset, int whence)
{
    return static_cast<RecordingFile*>(opaque)->Seek(offset, whence);
}

int RecordingFile::Write(const uint8_t* data, int size)
{
    // Once the file is out of room, no more room is sought and the rest of the file goes into the
    // room already kept.
    if (!outOfRoom_)
        KeepRoom(position_ + static_cast<uint64_t>(size));
    int done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd_, data + done, static_cast<size_t>(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            writeError_ = errno;
            if (IsOutOfRoom(writeError_))
                MarkOutOfRoom(writeError_);
            // Bytes already written by this call stay counted in position_.
            return AVERROR(writeError_);
        }
        done += static_cast<int>(written);
        position_ += static_cast<uint64_t>(written);
    }
    // Seeking back to rewrite a header leaves size_ at the furthest byte written.
    size_ = std::max(size_, position_);
    return size;
}

int64_t RecordingFile::Seek(int64_t offset, int whence)
{
    if (whence == AVSEEK_SIZE)
        return static_cast<int64_t>(size_);
    // The AVSEEK_FORCE bit is not an lseek whence, so it is cleared.
    const off_t at = ::lseek(fd_, offset, whence & ~AVSEEK_FORCE);
    if (at < 0)
        return AVERROR(errno);
    position_ = static_cast<uint64_t>(at);
    return at;
}

// Keeps room for what the rest of the file needs beyond `end`; marks the
// file out of room when there is none.
void RecordingFile::KeepRoom(uint64_t end)
{
    // With a 3 MiB limit (3145728), end 3000000 and 200000 needed: 3200000 exceeds the limit,
    // giving EFBIG.
    const uint64_t needed = end + roomNeeded_;
    if (needed > limit_) {
        MarkOutOfRoom(EFBIG);
        return;
    }
    if (needed <= kept_ || !canKeepRoom_)
        return;
    // A step more than needed, so that not every write asks; else just enough.
    int error = Reserve(std::min(needed + kRoomStep, limit_));
    if (IsOutOfRoom(error))
        error = Reserve(needed);
    if (IsOutOfRoom(error)) {
        MarkOutOfRoom(error);
    } else if (error == EOPNOTSUPP || error == ENOSYS) {
        canKeepRoom_ = false;
        UTK_Log_Print(log_,
                      u"REC, the file system of %hs cannot keep room for the file's index (%hs): a full disk "
                      u"would leave the recording without it",
                      path_.c_str(), std::strerror(error));
    }
}

int RecordingFile::Reserve(uint64_t end)
{
    // This allocates from kept_ up to end without changing the file's size. Callers ensure end >
    // kept_, and kept_ grows only on success.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(kept_), static_cast<off_t>(end - kept_)) != 0)
        return errno;
    kept_ = end;
    return 0;
}

void RecordingFile::MarkOutOfRoom(int error)
{
    // The first error is the one kept.
    if (outOfRoom_)
        return;
    outOfRoom_ = true;
    roomError_ = error;
}

bool RecordingFile::Close() noexcept
{
    // A repeated Close, such as the destructor's after an explicit one, returns the earlier
    // result.
    if (fd_ < 0)
        return writeError_ == 0;
    if (io_ != nullptr) {
        // The flush comes first so buffered bytes still pass through Write. The buffer is freed
        // through io_ because avio may have replaced it.
        avio_flush(io_);
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    // The room kept beyond the end is not the file's.
    if (kept_ > size_ && ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size_),
                                     static_cast<off_t>(kept_ - size_)) != 0)
        (void)::ftruncate(fd_, static_cast<off_t>(size_));
    // A close error is kept only when no write failed, so the first cause is reported.
    if (::close(fd_) != 0 && writeError_ == 0)
        writeError_ = errno;
    fd_ = -1;
    return writeError_ == 0;
}

}  // namespace velm::rec
