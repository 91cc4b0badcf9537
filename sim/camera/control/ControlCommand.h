// The one-line commands of the simulated camera's control socket:
//
//   unplug [0|1]   the camera (both when none is named) leaves the bus
//   plug [0|1]     it comes back (an open camera stays gone until reopened)
//   scan           the scan button is pressed
//   still          the camera sends a still pair nobody asked for
//   lose-still     the next still pair loses its small image
//   vendor-unit on|off  the firmware answers the vendor instructions, or
//                  none (as a camera without the vendor unit)
//   corrupt N      the next N frames are bytes no JPEG decoder accepts
//   fps N          frames per second from now on
//   page FILE      the page on the desk becomes the image FILE (an absolute
//                  path), as if printed on A4; "page sheet": the test sheet
//   status         one line of state
//
// Words are separated by spaces; a trailing newline is allowed.
#ifndef VELM_SIM_CAMERA_CONTROL_CONTROLCOMMAND_H
#define VELM_SIM_CAMERA_CONTROL_CONTROLCOMMAND_H

#include <cstdint>
#include <string>
#include <string_view>

namespace velm::sim::camera::control {

enum class CommandKind { Unplug, Plug, Scan, Still, LoseStill, VendorUnit, Corrupt, Fps, Page, Status };

constexpr int kAllCameras = -1;

struct ControlCommand {
    CommandKind kind = CommandKind::Status;
    int camera = kAllCameras;  // unplug and plug
    int32_t count = 0;         // corrupt and fps; vendor-unit: 1 on, 0 off
    std::string page;          // page: the image's path, empty for the test sheet
};

struct ParsedCommand {
    bool ok = false;
    ControlCommand command;
    std::string error;  // why the line was refused
};

// Longest line the socket takes.
constexpr size_t kMaxLineBytes = 200;

ParsedCommand ParseControlLine(std::string_view line);

// "ok", "ok <detail>" or "error: <reason>".
std::string OkAnswer(const std::string& detail = std::string());
std::string ErrorAnswer(const std::string& reason);
bool IsOkAnswer(const std::string& answer);

}  // namespace velm::sim::camera::control

#endif  // VELM_SIM_CAMERA_CONTROL_CONTROLCOMMAND_H
