// The file a recording is written to, as FFmpeg's output: it keeps room on
// the disk for the index the file needs when it is finished. An MP4 file's
// index comes last, so a recording that filled its disk to the last byte
// could never be finished and would be unplayable. The room is kept beyond
// the file's end with fallocate (the file's size does not change), grows
// with the recording, and is given back when the file is closed. Once the
// disk, a quota or the file size limit (RLIMIT_FSIZE, or the file system's
// own, such as FAT's 4 GiB) leaves no room for more than the index, the
// file says so: the recording must end then, and its index still fits.
//
// On a file system that cannot keep room (no fallocate) the file is
// written as any other, and a full disk there leaves it without its index
// (the log says so when the file is opened).
#ifndef VELM_LIBSDK_LIBREC_RECORDINGFILE_H
#define VELM_LIBSDK_LIBREC_RECORDINGFILE_H

#include <cstdint>
#include <string>

#include "common/LibUTK.h"

struct AVIOContext;

namespace velm::rec {

class RecordingFile {
public:
    // Room added at a time, beyond what is needed.
    static constexpr uint64_t kRoomStep = 1 << 20;

    // Creates or replaces the file; a failure throws REC_ERROR_FILE_CREATE
    // after logging why.
    RecordingFile(UTK_LOG log, const std::string& path);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    // FFmpeg's output, valid until Close.
    AVIOContext* Io() const { return io_; }
    // The bytes to keep free beyond what is written: what the rest of the
    // file (the index, packets still on their way) will need.
    void SetRoomNeeded(uint64_t bytes) { roomNeeded_ = bytes; }
    // True once the recording must end to leave room for its index.
    bool OutOfRoom() const { return outOfRoom_; }
    // Why (an errno value: ENOSPC, EDQUOT, EFBIG).
    int RoomError() const { return roomError_; }
    // Writes what is buffered, gives back the room beyond the end, closes;
    // false when a write failed.
    bool Close() noexcept;

private:
    static int WriteThunk(void* opaque, uint8_t* data, int size);
    static int64_t SeekThunk(void* opaque, int64_t offset, int whence);
    int Write(const uint8_t* data, int size);
    int64_t Seek(int64_t offset, int whence);
    void KeepRoom(uint64_t end);
    // 0 once the blocks up to `end` are the file's, else the errno value.
    int Reserve(uint64_t end);
    void MarkOutOfRoom(int error);

    UTK_LOG log_;
    std::string path_;
    int fd_ = -1;
    AVIOContext* io_ = nullptr;
    uint64_t position_ = 0;
    uint64_t size_ = 0;
    uint64_t kept_ = 0;   // the file's blocks reach this far
    uint64_t limit_ = 0;  // the largest size a file may have
    uint64_t roomNeeded_ = 0;
    bool canKeepRoom_ = true;
    bool outOfRoom_ = false;
    int roomError_ = 0;
    int writeError_ = 0;
};

}  // namespace velm::rec

#endif  // VELM_LIBSDK_LIBREC_RECORDINGFILE_H
