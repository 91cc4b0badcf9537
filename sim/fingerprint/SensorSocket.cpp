/*
 * Serves the simulated sensor over a SOCK_SEQPACKET listener. Start opens the listener and starts
 * an acceptor thread, which checks for a new client every 100 ms, clears away finished lines, and
 * gives each accepted client a Line entry with its own serving thread. A serving thread reads one
 * request datagram at a time, turns it into an answer with AnswerRequest and sends it back; an
 * empty answer or a failed receive or send ends that line. Lines sit in a list guarded by the
 * mutex, and Stop must run before the object goes.
 */
#include "SensorSocket.h"

#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/SeqPacket.h"

namespace velm::sim::fp {
namespace {

// A frame time: how long a request waits for a finger before "NONE".
constexpr int kFrameMs = 40;
// Room for one request datagram; "INFO" and "IMAGE W H" requests fit easily.
constexpr size_t kRequestRoom = 128;
// The largest image one datagram carries.
constexpr size_t kMaxImageBytes = 160000;

}  // namespace

std::string AnswerRequest(SimulatedSensor& sensor, const std::string& request)
{
    // An empty answer makes Serve hang up, so an unplugged sensor answers every request by
    // dropping the line.
    if (!sensor.Plugged())
        return {};
    if (request == "INFO") {
        const SensorOptions& options = sensor.Options();
        return "INFO " + std::to_string(options.width) + " " + std::to_string(options.height) + " " + options.serial;
    }
    int width = 0, height = 0;
    char tail = 0;
    // Exactly two numbers must match: the %c catches trailing text, so "IMAGE 256 360x" scans 3
    // and is refused. Both sides must be at least 32, and the area, computed in size_t, at most
    // kMaxImageBytes: 256x360 = 92160 passes, 400x401 = 160400 fails.
    if (std::sscanf(request.c_str(), "IMAGE %d %d%c", &width, &height, &tail) != 2 || width < 32 || height < 32 ||
        static_cast<size_t>(width) * height > kMaxImageBytes)
        return "ERROR " + request.substr(0, 32);
    // TakeImage may wait up to kFrameMs for a finger, so the plug state is checked again after it:
    // an unplug during the wait also hangs up.
    const Shot shot = sensor.TakeImage(width, height, kFrameMs);
    if (!sensor.Plugged())
        return {};
    if (shot.kind == Shot::kNoFinger)
        return "NONE";
    if (shot.kind == Shot::kFailed)
        return "FAIL";
    // A text header line, then width*height raw grey bytes, all in one datagram.
    std::string answer = "IMAGE " + std::to_string(width) + " " + std::to_string(height) + "\n";
    answer.append(shot.pixels.begin(), shot.pixels.end());
    return answer;
}

SensorSocket::~SensorSocket()
{
    Stop();
}

bool SensorSocket::Start(const std::string& path, std::string* error)
{
    listener_ = platform::SeqPacketListen(path, error);
    if (listener_ < 0)
        return false;
    path_ = path;
    stopping_ = false;
    // The thread captures this, so Stop must join it before the object is destroyed; the
    // destructor calls Stop.
    acceptor_ = std::thread([this] { Accept(); });
    return true;
}

void SensorSocket::Stop()
{
    if (listener_ < 0)
        return;
    // The acceptor is joined first so no line is added while the rest runs. HangUp then shuts
    // every line down, so serving threads blocked in a receive with no timeout return and
    // Reap(true) can join them.
    stopping_ = true;
    acceptor_.join();
    HangUp();
    Reap(true);
    close(listener_);
    listener_ = -1;
    unlink(path_.c_str());
}

void SensorSocket::HangUp()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Line& line : lines_)
        shutdown(line.fd, SHUT_RDWR);
}

void SensorSocket::Reap(bool all)
{
    // Lines are unlinked under the lock but joined and closed outside it, so HangUp from the
    // control thread never waits behind a join.
    std::list<Line> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = lines_.begin(); it != lines_.end();) {
            auto next = std::next(it);
            if (all || it->done)
                ended.splice(ended.end(), lines_, it);
            it = next;
        }
    }
    for (Line& line : ended) {
        line.thread.join();
        close(line.fd);
    }
}

void SensorSocket::Accept()
{
    while (!stopping_) {
        Reap(false);
        const int fd = platform::SeqPacketAccept(listener_, 100);
        if (fd < 0)
            continue;
        // While the sensor is unplugged, each new connection is closed as soon as it is accepted.
        if (!sensor_.Plugged()) {
            close(fd);
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back();
        // A std::list never moves its elements, and Reap removes a node only after joining its
        // thread, so this pointer stays valid for the whole of Serve.
        Line* line = &lines_.back();
        line->fd = fd;
        line->thread = std::thread([this, line] { Serve(line); });
    }
}

void SensorSocket::Serve(Line* line)
{
    char request[kRequestRoom];
    for (;;) {
        size_t size = 0;
        if (platform::ReceivePacket(line->fd, request, sizeof request, &size, -1) != platform::PacketResult::kPacket)
            break;
        const std::string answer = AnswerRequest(sensor_, std::string(request, size));
        if (answer.empty() || !platform::SendPacket(line->fd, answer.data(), answer.size()))
            break;
    }
    // done is set last. The fd is closed by Reap only after the join, so its number cannot be
    // reused while this thread still holds it.
    shutdown(line->fd, SHUT_RDWR);
    line->done = true;
}

}  // namespace velm::sim::fp
