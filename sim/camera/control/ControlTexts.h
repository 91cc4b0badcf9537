// The answers of the simulated camera's control socket and the log lines of
// its server, in one place. Log lines are UTF-8 printf formats; they keep
// the camera library's "DVX::Virtual" prefix, as they land in its log.
#ifndef VELM_SIM_CAMERA_CONTROL_CONTROLTEXTS_H
#define VELM_SIM_CAMERA_CONTROL_CONTROLTEXTS_H

namespace velm::sim::camera::control::text {

constexpr const char* kOk = "ok";
constexpr const char* kErrorPrefix = "error: ";
constexpr const char* kEmpty = "empty command";
constexpr const char* kTooLong = "command longer than 200 bytes";
constexpr const char* kNotText = "the command holds a byte that is not printable ASCII";
constexpr const char* kUnknown =
    "unknown command; commands: unplug [0|1], plug [0|1], scan, still, lose-still, vendor-unit on|off, "
    "corrupt N, fps N, page FILE|sheet, face person|photo N, face none, face turn YAW [ROLL], face move DX DY, "
    "face mask on|off, status";
constexpr const char* kOnOff = "say on or off";
constexpr const char* kBadCamera = "the camera is 0 (main) or 1 (second)";
constexpr const char* kBadCount = "N is a whole number from 0 to 10000";
constexpr const char* kBadFps = "N is a whole number from 1 to 60";
constexpr const char* kBadPage = "FILE is the absolute path of an image, or sheet";
constexpr const char* kBadFace = "face takes person N, photo N, none, turn YAW [ROLL], move DX DY or mask on|off";
constexpr const char* kBadPerson = "N is a whole number from 0 to 99999";
constexpr const char* kBadTurn = "YAW is a whole number from -30 to 30, ROLL from -20 to 20";
constexpr const char* kBadMove = "DX and DY are whole numbers from -25 to 25 (percent of the frame)";
constexpr const char* kExtraWords = "too many words";
constexpr const char* kMainNotOpen = "the main camera is not open";
constexpr const char* kMainGone = "the main camera is unplugged";
constexpr const char* kNoStills = "this model takes no stills";
constexpr const char* kNoSecondCamera = "this model has no second camera";
constexpr const char* kPageUnreadable = "the file is no image this camera can print";

// The server's log lines.
constexpr const char* kServerFailed = "DVX::Virtual, control socket %s: %s() error: %d";
constexpr const char* kServerPathInUse =
    "DVX::Virtual, control socket path is taken by a live socket or another file: %s";
constexpr const char* kServerListening = "DVX::Virtual, control socket: %s";
constexpr const char* kServerPeerRefused = "DVX::Virtual, control connection of uid %d refused";
constexpr const char* kServerThreadFailed = "DVX::Virtual::pthread_create() error: %d";
// The device's log line for every command line it answers.
constexpr const char* kCommandAnswered = "DVX::Virtual, command \"%s\": %s";

}  // namespace velm::sim::camera::control::text

#endif  // VELM_SIM_CAMERA_CONTROL_CONTROLTEXTS_H
