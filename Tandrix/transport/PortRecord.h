// The process's one reader port: the line, its time-out and the two steps
// every command takes, sending a frame and receiving one.
#ifndef VELM_TANDRIX_TRANSPORT_PORTRECORD_H
#define VELM_TANDRIX_TRANSPORT_PORTRECORD_H

#include "platform/SerialPort.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velm::tandrix {

class DiagnosticLog;

class PortRecord {
public:
    static constexpr int32_t kDefaultTimeoutMs = 4000;
    static constexpr int32_t kDefaultBaudRate = 115200;
    static constexpr size_t kBufferSize = 8192;
    // Each wait for bytes lasts this long at most, so a receive notices its
    // time-out within that step.
    static constexpr int kReadStepMs = 100;
    // The write time-out grows with the frame, as the reader's line allows.
    static constexpr int kWriteMsPerByte = 500;
    static constexpr int kWriteConstantMs = 100;

    // Where the line's own events go: which device an opening tried and why
    // it failed, and a line lost in the middle of an answer. Null: nowhere.
    void SetLog(const DiagnosticLog* log) { log_ = log; }

    // The descriptor, or -1 when the port is open already or cannot be
    // opened (the errno value in *error).
    int32_t Open(int32_t number, int32_t baudRate, int* error = nullptr);
    void Close();
    bool IsOpen() const { return port_.IsOpen(); }

    // Input left over from an earlier answer is dropped first, so that it
    // cannot be taken for the answer to these bytes. The caller's bytes are
    // only read.
    bool Send(const uint8_t* data, size_t size);
    bool Send(const std::string& frame) { return Send(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()); }

    // Receives until a whole frame is in, the room is full, the line fails
    // or the time-out has passed; then drops what else is waiting. The
    // number of bytes received, or -1 when the port is not open. The room
    // is cleared first.
    long Receive(uint8_t* buffer, size_t room);
    // The same into a string of at most `room` bytes (empty on failure).
    std::string Receive(size_t room);

    int32_t TimeoutMs() const { return timeoutMs_; }
    void SetTimeoutMs(int32_t milliseconds) { timeoutMs_ = milliseconds; }
    int32_t BaudRate() const { return baudRate_; }
    // The 8192-byte buffer the ID card answer is received into.
    uint8_t* ReceiveBuffer() { return receiveBuffer_.data(); }

private:
    void Note(const std::string& text) const;

    platform::SerialPort port_;
    const DiagnosticLog* log_ = nullptr;
    int32_t number_ = 0;
    std::string path_;
    int32_t timeoutMs_ = kDefaultTimeoutMs;
    int32_t baudRate_ = kDefaultBaudRate;
    std::array<uint8_t, kBufferSize> receiveBuffer_{};
};

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_TRANSPORT_PORTRECORD_H
