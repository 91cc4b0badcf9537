/*
 * Reads the key-value settings file into PluginSettings, checking each value as it is read, and
 * hands the reader device settings to the drivers through environment variables. DefaultPath
 * chooses the file, Load fills the fields, and PublishReaderSettings exports them afterwards. Load
 * stops at the first bad value and returns false with a message in *error. Fields already read
 * before that point keep their new values.
 */
#include "host/PluginSettings.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/ComPort.h"
#include "platform/Settings.h"

namespace velm {
namespace {

// An absent key leaves *port at its default. A present value must be from 1 to 65535, so
// "command_port = 0" gives the error "command_port: not a port number"; the -1 fallback is
// rejected the same way.
bool ReadPort(const platform::Settings& file, const char* key, int* port, std::string* error)
{
    if (!file.Has(key))
        return true;
    const int value = file.GetInt(key, -1);
    if (value <= 0 || value > 65535) {
        *error = std::string(key) + ": not a port number";
        return false;
    }
    *port = value;
    return true;
}

// comN = /dev/...: an absolute path, checked for what it is only when the
// reader driver opens it (the device may be plugged in later).
bool ReadComPorts(const platform::Settings& file, std::map<int, std::string>* ports, std::string* error)
{
    // Only keys com<kFirstComPort> to com<kLastComPort> are read, and other comN keys are ignored.
    // "com3 = /dev/ttyS2" stores comPorts[3], while "com3 = ttyS2" fails.
    for (int number = platform::kFirstComPort; number <= platform::kLastComPort; ++number) {
        const std::string key = "com" + std::to_string(number);
        if (!file.Has(key))
            continue;
        const std::string device = file.Get(key, "");
        if (device.empty() || device[0] != '/') {
            *error = key + ": must be the absolute path of a serial device, such as /dev/ttyUSB0";
            return false;
        }
        (*ports)[number] = device;
    }
    return true;
}

// pinpad = /dev/... or comN: the PIN pad's device, or the COM port whose
// device it is.
bool ReadPinPad(const platform::Settings& file, std::string* pinPad, std::string* error)
{
    if (!file.Has("pinpad"))
        return true;
    const std::string value = file.Get("pinpad", "");
    if (!value.empty() && value[0] == '/') {
        *pinPad = value;
        return true;
    }
    // "com5" and "COM5" are accepted and stored as written, not resolved to a device path here;
    // any other casing, such as "Com5", is rejected.
    for (int number = platform::kFirstComPort; number <= platform::kLastComPort; ++number)
        if (value == "com" + std::to_string(number) || value == "COM" + std::to_string(number)) {
            *pinPad = value;
            return true;
        }
    *error = "pinpad: must be the absolute path of a serial device, such as /dev/ttyUSB1, or com1 to com16";
    return false;
}

}  // namespace

// Only the file's existence is checked, with stat; it is not read here.
std::string PluginSettings::DefaultPath(const std::string& programFolder, const std::string& systemFile)
{
    const std::string beside = programFolder + "/VelmPlugin.conf";
    struct stat info;
    return stat(beside.c_str(), &info) == 0 ? beside : systemFile;
}

void PluginSettings::PublishReaderSettings() const
{
    for (const auto& [number, device] : comPorts)
        setenv(platform::ComPortVariable(number).c_str(), device.c_str(), 1);
    if (!pinPad.empty())
        setenv("VELM_PINPAD", pinPad.c_str(), 1);
    if (!hidRoot.empty())
        setenv("VELM_HID_ROOT", hidRoot.c_str(), 0);
}

bool PluginSettings::Load(const std::string& path, bool required, std::string* error)
{
    struct stat info;
    // An optional file that is missing leaves every default and an empty loadedFrom. A required
    // file goes on to file.Load, which reports the failure.
    if (!required && stat(path.c_str(), &info) != 0)
        return true;
    platform::Settings file;
    if (!file.Load(path, error))
        return false;
    // Set before any value is checked, so it names the file even when Load later returns false.
    loadedFrom = path;
    // listen is replaced only when present, while allowed origins and hosts are added to whatever
    // the endpoint already holds.
    if (file.Has("listen"))
        endpoint.listen = file.GetList("listen");
    for (const std::string& origin : file.GetList("allow_origin"))
        endpoint.access.AllowOrigin(origin);
    for (const std::string& host : file.GetList("allow_host"))
        endpoint.access.AllowHost(host);
    // The log mask is taken as given, with no range check.
    libraryLogLevels = file.GetInt("lws_log_level", libraryLogLevels);
    camera.backend = file.Get("camera", camera.backend);
    if (camera.backend != "auto" && camera.backend != "v4l2" && camera.backend != "virtual") {
        *error = "camera: must be auto, v4l2 or virtual";
        return false;
    }
    if (file.Has("still_wait_ms")) {
        const int wait = file.GetInt("still_wait_ms", -1);
        // For example, 500 is rejected, while 15000 is stored as 15000 ms.
        if (wait < 1000 || wait > 600000) {
            *error = "still_wait_ms: a number of milliseconds from 1000 to 600000";
            return false;
        }
        stillWaitMs = static_cast<uint32_t>(wait);
    }
    if (file.Has("upload_timeout_s")) {
        const int timeout = file.GetInt("upload_timeout_s", -1);
        if (timeout < 1 || timeout > 3600) {
            *error = "upload_timeout_s: a number of seconds from 1 to 3600";
            return false;
        }
        uploadTimeoutSeconds = timeout;
    }
    camera.virtualModel = file.Get("virtual_model", camera.virtualModel);
    camera.virtualFps = file.Get("virtual_fps", camera.virtualFps);
    modelTable = file.Get("models", modelTable);
    // The camera gets a copy of the table path, so an empty models setting leaves camera.models
    // empty as well.
    camera.models = modelTable;
    webRoot = file.Get("web_root", webRoot);
    hidRoot = file.Get("hid_root", hidRoot);
    if (!hidRoot.empty() && hidRoot[0] != '/') {
        *error = "hid_root: must be the absolute path of a folder";
        return false;
    }
    // The && short-circuits. COM ports are read first, then the pinpad and the ports, so the first
    // failing reader's message is the one left in *error.
    return ReadComPorts(file, &comPorts, error) && ReadPinPad(file, &pinPad, error) && ReadPort(file, "command_port", &commandPort, error) &&
           ReadPort(file, "preview_port_0", &previewPort[0], error) &&
           ReadPort(file, "preview_port_1", &previewPort[1], error);
}

}  // namespace velm
