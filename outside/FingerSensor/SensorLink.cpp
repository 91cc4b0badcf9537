/*
 * Talks to the sensor process over one SOCK_SEQPACKET connection: each request is a single ASCII
 * packet, and its answer is received as a single packet into a buffer sized for the largest reply
 * that request allows. ParseInfo and ParseImage check answers byte for byte. Connect asks INFO at
 * once, so a sensor that accepts and then hangs up counts as unconnected. A failed send or
 * receive, or an answer that does not parse, closes the descriptor; Connected() then turns false
 * and Connect must be called again.
 */
#include "SensorLink.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/RuntimeDir.h"
#include "platform/SeqPacket.h"

namespace velm::fpsensor {
namespace {

// Receive room for the INFO answer; ParseInfo refuses an answer that fills all of it, so a reply
// longer than the room is never read as a shorter, valid one.
constexpr size_t kInfoRoom = 256;
// The largest image a request may ask for, with its header line.
constexpr int kMaxSide = 1024;
// Room for the "IMAGE w h\n" line ahead of the pixels: at 1024x1024 that line is 16 bytes.
constexpr size_t kHeaderRoom = 64;

}  // namespace

// A non-empty environment value wins; with no runtime folder the path is empty, and Connect then
// fails.
std::string SensorSocketPath()
{
    const char* path = std::getenv("VELM_FINGERPRINT_SOCKET");
    if (path != nullptr && path[0] != '\0')
        return path;
    const std::string folder = platform::PrivateRuntimeDir();
    return folder.empty() ? std::string() : folder + "/velm-fingerprint.sock";
}

SensorLink::~SensorLink()
{
    Disconnect();
}

bool SensorLink::Connect()
{
    // Closes any earlier descriptor first, so connecting again does not leak it.
    Disconnect();
    const std::string path = SensorSocketPath();
    if (path.empty())
        return false;
    std::string error;
    fd_ = platform::SeqPacketConnect(path, &error);
    if (fd_ < 0)
        return false;
    // An unplugged sensor accepts and hangs up at once: ask to know.
    SensorInfo info;
    return Info(&info);
}

void SensorLink::Disconnect()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

bool SensorLink::Ask(const std::string& request, std::vector<uint8_t>* answer, size_t room)
{
    if (fd_ < 0)
        return false;
    // Sized to the room for the receive, then shrunk to the packet's real length.
    answer->resize(room);
    size_t size = 0;
    if (!platform::SendPacket(fd_, request.data(), request.size()) ||
        platform::ReceivePacket(fd_, answer->data(), room, &size, -1) != platform::PacketResult::kPacket) {
        // After a failed exchange the stream of answers can no longer be matched to requests, so
        // the line is dropped.
        Disconnect();
        return false;
    }
    answer->resize(size);
    return true;
}

bool ParseInfo(const uint8_t* answer, size_t size, SensorInfo* info)
{
    const std::string text(reinterpret_cast<const char*>(answer), std::min(size, kInfoRoom - 1));
    char serial[kInfoRoom] = {};
    int width = 0, height = 0;
    // A text of 256 bytes or more is refused because it was cut to 255, and so is one with an
    // embedded zero, which sscanf would stop at; %200s keeps the serial within its 256-byte
    // buffer.
    if (text.size() != size || text.find('\0') != std::string::npos ||
        std::sscanf(text.c_str(), "INFO %d %d %200s", &width, &height, serial) != 3 || width <= 0 || height <= 0 ||
        width > kMaxSide || height > kMaxSide)
        return false;
    info->width = width;
    info->height = height;
    info->serial = serial;
    return true;
}

Capture ParseImage(const uint8_t* answer, size_t size, int width, int height, std::vector<uint8_t>* image)
{
    // At most the first 64 bytes, so "NONE" and "FAIL" match only when the whole answer is exactly
    // those four bytes.
    const std::string start(reinterpret_cast<const char*>(answer), std::min(size, kHeaderRoom));
    if (start == "NONE")
        return Capture::kNoFinger;
    if (start == "FAIL")
        return Capture::kFailed;
    const size_t bytes = static_cast<size_t>(width) * height;
    const std::string header = "IMAGE " + std::to_string(width) + " " + std::to_string(height) + "\n";
    // The size must be exact: a 4x3 request needs "IMAGE 4 3\n" (10 bytes) plus 12 pixel bytes, 22
    // in all.
    if (size != header.size() + bytes || start.compare(0, header.size(), header) != 0)
        return Capture::kGone;
    image->assign(answer + header.size(), answer + size);
    return Capture::kImage;
}

bool SensorLink::Info(SensorInfo* info)
{
    std::vector<uint8_t> answer;
    if (!Ask("INFO", &answer, kInfoRoom))
        return false;
    if (!ParseInfo(answer.data(), answer.size(), info)) {
        Disconnect();
        return false;
    }
    return true;
}

Capture SensorLink::TakeImage(int width, int height, std::vector<uint8_t>* image)
{
    // Checked before anything is allocated, so the receive buffer never exceeds 64 bytes plus 1024
    // x 1024.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return Capture::kFailed;
    const size_t bytes = static_cast<size_t>(width) * height;
    std::vector<uint8_t> answer;
    if (!Ask("IMAGE " + std::to_string(width) + " " + std::to_string(height), &answer, kHeaderRoom + bytes))
        return Capture::kGone;
    const Capture capture = ParseImage(answer.data(), answer.size(), width, height, image);
    if (capture == Capture::kGone)
        Disconnect();  // it answered what no sensor says
    return capture;
}

}  // namespace velm::fpsensor
