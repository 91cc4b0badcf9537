// A serial line (a COM port, a PIN pad) as a raw 8N1 terminal line, opened
// for this process alone.
#ifndef VELM_LIBSDK_PLATFORM_SERIALPORT_H
#define VELM_LIBSDK_PLATFORM_SERIALPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace velm::platform {

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The device of COM port n: the comN setting, else $VELM_COM_DIR/COMn,
    // else /dev/velm/COMn (platform/ComPort.h).
    static std::string PathOf(int number);

    // 0, or the errno value: ENOTTY for a path that is not a terminal line
    // (nothing but a character device is even opened), EBUSY when another
    // descriptor holds the line, EINVAL for a baud rate the terminal layer
    // does not know.
    int Open(const std::string& path, int baudRate);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }

    // Writes every byte before the time-out runs out, then waits until the
    // line has sent them. False on failure or time-out.
    bool Write(const uint8_t* data, size_t size, int timeoutMs);
    // Bytes read (at most room), 0 when none came within waitMs, -1 when
    // the line failed or hung up.
    ssize_t Read(uint8_t* buffer, size_t room, int waitMs);
    void DiscardInput();
    void DiscardOutput();

private:
    int fd_ = -1;
};

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_SERIALPORT_H
