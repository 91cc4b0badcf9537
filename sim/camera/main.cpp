// velm-sim-camera: drives the simulated document camera of a running
// service (or test) through its control socket.
//
//   velm-sim-camera [--socket PATH] COMMAND [ARGUMENT]
//
// Prints the camera's answer; exits 0 for "ok", 1 for "error: ...", 2 when
// the camera cannot be reached or the command line is wrong.
#include "control/ControlClient.h"
#include "control/ControlCommand.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Exit 2 covers both a wrong command line and an unreachable camera; exit 1 is only for an answer
// that is not ok.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUnreachable = 2;

constexpr const char* kUsage =
    "usage: velm-sim-camera [--socket PATH] COMMAND [ARGUMENT]\n"
    "commands:\n"
    "  unplug [0|1]   pull the camera's cable (0 main, 1 second; both when none is named)\n"
    "  plug [0|1]     plug it back in\n"
    "  scan           press the scan button\n"
    "  still          send a still pair nobody asked for\n"
    "  lose-still     the next requested still pair loses its small image\n"
    "  vendor-unit on|off  the camera answers the vendor instructions, or none\n"
    "  corrupt N      the next N frames are corrupt\n"
    "  fps N          frames per second (1 to 60)\n"
    "  page FILE|sheet  the page on the desk: an image printed on A4, or the test sheet\n"
    "  face person N  a live person (0 to 99999) before the second camera\n"
    "  face photo N   a printed photograph of person N held up instead\n"
    "  face none      nobody before the second camera\n"
    "  face turn YAW [ROLL]  turn (-30..30) and roll (-20..20) the head, degrees\n"
    "  face move DX DY  move the head, percent of the frame (-25..25)\n"
    "  face mask on|off  a mask over nose and mouth\n"
    "  status         one line of state\n"
    "The socket defaults to velm-camera.sock in the private runtime folder\n"
    "($TMPDIR/velm, else $XDG_RUNTIME_DIR/velm, else /tmp/velm-<uid>).\n";

}  // namespace

int main(int argc, char** argv)
{
    std::string socketPath;
    std::string line;
    // Every word after the program name, apart from --socket and its path, is joined into the one
    // control line sent to the camera.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Checked for every word, so --help anywhere, even after a command, prints the usage and
        // exits 0.
        if (word == "--help" || word == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        // Read as an option only before the command's first word; after that it is passed on as
        // part of the line. A repeated one before the command replaces the earlier path.
        if (word == "--socket" && line.empty()) {
            if (++i == argc) {
                std::fputs(kUsage, stderr);
                return kExitUnreachable;
            }
            socketPath = argv[i];
            continue;
        }
        // Joined with single spaces; a quoted argument keeps its inner spaces for the parser.
        line += (line.empty() ? "" : " ") + word;
    }
    if (line.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUnreachable;
    }
    if (socketPath.empty())
        socketPath = velm::sim::camera::control::DefaultSocketPath();
    try {
        // Any std::exception thrown while connecting or sending ends in exit 2 below.
        const std::string answer = velm::sim::camera::control::ControlClient(socketPath).Send(line);
        std::printf("%s\n", answer.c_str());
        // IsOkAnswer accepts "ok" and "ok model 5" but not "okay", so only those answers exit 0.
        return velm::sim::camera::control::IsOkAnswer(answer) ? kExitOk : kExitRefused;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "velm-sim-camera: %s\n", failure.what());
        return kExitUnreachable;
    }
}
