// The pad's side of its serial line: frames as the pad's firmware writes
// and reads them (STX, body, ETX, two hexadecimal digits of the body's
// XOR). Written for the simulator alone: the library it is used to test
// has its own.
#ifndef VELM_SIM_PIN_PAD_PADLINE_H
#define VELM_SIM_PIN_PAD_PADLINE_H

#include <string>
#include <vector>

namespace velm::sim {

// The bytes of one frame around a body.
std::string WrapBody(const std::string& body);

struct HostFrame {
    std::string body;
    bool intact;  // the check matched
};

// Collects the line's bytes; Take gives every frame completed so far.
// Bytes before a STX are skipped; a frame longer than 32 bytes or holding a
// byte that is not printable is dropped.
class HostLine {
public:
    std::vector<HostFrame> Take(const char* bytes, size_t size);

private:
    std::string buffer_;
};

}  // namespace velm::sim

#endif  // VELM_SIM_PIN_PAD_PADLINE_H
