// The frames of the PIN pad's line (README.md): STX, a body of printable
// ASCII, ETX and two hexadecimal digits of the body's XOR.
#ifndef VELM_LIBSDK_LIBPIN_PADFRAMES_H
#define VELM_LIBSDK_LIBPIN_PADFRAMES_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velm::pin {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
constexpr size_t kMaxBody = 32;

// The whole frame of a body (printable ASCII, 1 to kMaxBody characters).
std::string Frame(std::string_view body);

struct PadFrame {
    std::string body;
    bool checkOk = false;  // false: the body arrived, its check did not match
};

// Takes the line's bytes as they come and gives the frames in them. Bytes
// outside a frame are skipped; a frame broken by a byte that cannot belong
// to it (or longer than kMaxBody) is dropped, and a STX among those bytes
// starts the next one. Holds at most one frame's bytes.
class FrameReader {
public:
    void Add(std::string_view bytes);
    // The next complete frame, if one is in.
    std::optional<PadFrame> Next();

private:
    enum class Stage { kIdle, kBody, kCheck };
    void Take(char c);

    Stage stage_ = Stage::kIdle;
    std::string body_;
    std::string check_;
    std::string pending_;  // bytes added and not yet taken
    size_t taken_ = 0;
};

}  // namespace velm::pin

#endif  // VELM_LIBSDK_LIBPIN_PADFRAMES_H
