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
//   face person N  a live person, number N (0 to 99999), before the second
//                  camera: moving a little and blinking
//   face photo N   a printed photograph of person N held up instead: still
//   face none      nobody: the empty wall
//   face turn YAW [ROLL]  the head turned (degrees, -30 to 30) and rolled
//                  (-20 to 20; clockwise positive)
//   face move DX DY  the head moved by DX and DY percent of the frame (-25 to 25)
//   face mask on|off  a mask over nose and mouth
//   status         one line of state
//
// Words are separated by spaces; a trailing newline is allowed.
#ifndef VELM_SIM_CAMERA_CONTROL_CONTROLCOMMAND_H
#define VELM_SIM_CAMERA_CONTROL_CONTROLCOMMAND_H

#include <cstdint>
#include <string>
#include <string_view>

namespace velm::sim::camera::control {

enum class CommandKind { Unplug, Plug, Scan, Still, LoseStill, VendorUnit, Corrupt, Fps, Page, Face, Status };

// What a "face" command changes.
enum class FaceAction { Person, Photo, Nobody, Turn, Move, Mask };

constexpr int kAllCameras = -1;

struct ControlCommand {
    CommandKind kind = CommandKind::Status;
    int camera = kAllCameras;  // unplug and plug
    int32_t count = 0;         // corrupt and fps; vendor-unit: 1 on, 0 off
    std::string page;          // page: the image's path, empty for the test sheet
    FaceAction face = FaceAction::Person;
    int32_t first = 0;   // face person/photo: N; turn: yaw; move: DX; mask: 1 on, 0 off
    int32_t second = 0;  // face turn: roll; move: DY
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
