// A descriptor that closes itself.
#ifndef VELM_SIM_CAMERA_CONTROL_FILEDESCRIPTOR_H
#define VELM_SIM_CAMERA_CONTROL_FILEDESCRIPTOR_H

#include <unistd.h>
#include <utility>

namespace velm::sim::camera {

// Owns at most one descriptor: moves hand it over and leave the source at -1, so only one object
// ever closes a given value.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // The self-check keeps x = std::move(x) from closing the descriptor it would then have to
    // keep.
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Gives up ownership without closing, so the caller must close the returned value.
    int Release() { return std::exchange(fd_, -1); }
    // Closes the held descriptor, if any, before taking fd; Reset() with no argument just closes.
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace velm::sim::camera

#endif  // VELM_SIM_CAMERA_CONTROL_FILEDESCRIPTOR_H
