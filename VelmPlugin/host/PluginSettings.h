// The service's settings file: the file given with --config; else
// VelmPlugin.conf beside the program when there is one (a build tree, or a
// copy of the program folder); else /etc/velmplugin/VelmPlugin.conf, the
// package's file. Everything has a safe default; the file only widens or
// moves what an installation needs.
//
//   listen         = 127.0.0.1 ::1        addresses the ports listen on
//   allow_origin   = https://app.example  web applications besides loopback pages (repeatable)
//   allow_host     = desk-17.local        Host names besides the loopback ones (repeatable)
//   command_port   = 25014                commands, replies and events
//   preview_port_0 = 9999                 preview of camera 0
//   preview_port_1 = 10001                preview of camera 1
//   camera         = auto                 camera back-end: auto (a camera the device-model table
//                                         names, else the simulated one, chosen at every open),
//                                         v4l2 (only real cameras: none gives "no device") or virtual
//   still_wait_ms  = 15000                how long a capture waits for the camera's still
//   upload_timeout_s = 60                 how long an upload may make no progress (a server
//                                         that never answers) before it ends with an error
//   virtual_model  = 5                    model the simulated camera presents
//   virtual_fps    = 15                   its frame rate
//   models         = /path/VelmModels.json  device-model table (default: beside the program)
//   web_root       = /path/web            pages served on the command port (default: web/ beside the program)
//   lws_log_level  = 263                  libwebsockets diagnostics in VELMLWS.log
//                                         (mask of errors 1, warnings 2, notices 4,
//                                         info 8, debug 16, client 256)
//   com1 .. com16  = /dev/ttyUSB0         the device of a card reader's COM port, for
//                                         readers the udev rules do not link as
//                                         /dev/velm/COMn
//   pinpad         = /dev/ttyUSB1         the PIN pad's device, or com1 .. com16 for the device
//                                         of that COM port; else /dev/velm/PINPAD
#ifndef VELM_VELMPLUGIN_HOST_PLUGINSETTINGS_H
#define VELM_VELMPLUGIN_HOST_PLUGINSETTINGS_H

#include <map>
#include <string>

#include "common/CLWS.h"
#include "camera/CameraModes.h"
#include "plugin/Libraries.h"

namespace velm {

struct PluginSettings {
    int commandPort = 25014;
    int previewPort[2] = {9999, 10001};
    ClwsOptions endpoint;
    // Errors, warnings, notices and client lines: what release builds of
    // libwebsockets emit. Debian's build also has info and debug, a line per
    // frame: 287 turns those on for diagnosis.
    int libraryLogLevels = 263;
    CameraOptions camera;
    uint32_t stillWaitMs = kDefaultStillWaitMs;
    int32_t uploadTimeoutSeconds = 60;
    std::string modelTable;               // empty: VelmModels.json beside the program
    std::string webRoot;                  // empty: web/ beside the program
    std::map<int, std::string> comPorts;  // COM port number -> device path
    std::string pinPad;                   // the pinpad setting; empty: LibPIN's default
    std::string loadedFrom;               // the file read; empty when the default file was missing

    // The package's settings file.
    // hid_root = /folder: where the HID desk reader's /sys and /dev are
    // found instead of / (a simulated reader); empty for the real one.
    std::string hidRoot;

    static constexpr const char* kSystemFile = "/etc/velmplugin/VelmPlugin.conf";

    // The file read when --config is not given: VelmPlugin.conf in the
    // program's folder when it exists, else systemFile.
    static std::string DefaultPath(const std::string& programFolder, const std::string& systemFile = kSystemFile);

    // Reads the file; a missing default file leaves the defaults. False with
    // a reason for an unreadable or malformed file, or a bad value.
    bool Load(const std::string& path, bool required, std::string* error);

    // Hands the reader settings to the card reader drivers, which the
    // libraries load later: $VELM_COMn for each comN, $VELM_PINPAD for
    // pinpad, and $VELM_HID_ROOT for
    // hid_root unless the environment already names one. Changes the
    // process's environment, so it runs before any thread starts.
    void PublishReaderSettings() const;
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_HOST_PLUGINSETTINGS_H
