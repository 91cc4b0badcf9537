// Where the service finds its settings file, and the COM port settings it
// hands to the card reader drivers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "host/PluginSettings.h"
#include "platform/tests/TempFolder.h"

namespace velm {
namespace {

// A temporary folder that writes settings files.
class Folder : public platform::test::TempFolder {
public:
    std::string Write(const std::string& name, const std::string& text) const
    {
        platform::test::WriteWholeFile(*this / name, text);
        return *this / name;
    }
};

TEST(PluginSettings, TheFileBesideTheProgramElseTheSystemsFile)
{
    Folder program;
    EXPECT_EQ(PluginSettings::DefaultPath(program.Path()), "/etc/velmplugin/VelmPlugin.conf");
    EXPECT_EQ(PluginSettings::DefaultPath(program.Path(), "/srv/velm.conf"), "/srv/velm.conf");
    const std::string beside = program.Write("VelmPlugin.conf", "");
    EXPECT_EQ(PluginSettings::DefaultPath(program.Path()), beside);

    // A default file that is not there leaves the defaults and says so.
    PluginSettings settings;
    std::string error;
    EXPECT_TRUE(settings.Load(program.Path() + "/missing.conf", false, &error)) << error;
    EXPECT_EQ(settings.loadedFrom, "");
    EXPECT_FALSE(settings.Load(program.Path() + "/missing.conf", true, &error));
    EXPECT_TRUE(settings.Load(beside, true, &error)) << error;
    EXPECT_EQ(settings.loadedFrom, beside);
}

TEST(PluginSettings, ComPortsAreAbsoluteDevicePathsHandedToTheDrivers)
{
    Folder folder;
    const struct {
        const char* text;
        bool loads;
        const char* error;
    } cases[] = {
        {"com1 = /dev/ttyUSB0\ncom16 = /dev/serial/by-id/usb-reader-if00-port0\n", true, ""},
        {"com0 = ttyUSB0\ncom17 = x\n", true, ""},  // not ports a reader is looked for on: ignored
        {"com2 = ttyUSB0\n", false, "com2: must be the absolute path of a serial device, such as /dev/ttyUSB0"},
        {"com3 =\n", false, "com3: must be the absolute path of a serial device, such as /dev/ttyUSB0"},
    };
    for (const auto& c : cases) {
        PluginSettings settings;
        std::string error;
        EXPECT_EQ(settings.Load(folder.Write("VelmPlugin.conf", c.text), true, &error), c.loads) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    PluginSettings settings;
    std::string error;
    ASSERT_TRUE(
        settings.Load(folder.Write("VelmPlugin.conf", "com1 = /dev/ttyUSB0\ncom12 = /dev/ttyACM1\n"), true, &error));
    unsetenv("VELM_COM2");
    settings.PublishReaderSettings();
    EXPECT_STREQ(std::getenv("VELM_COM1"), "/dev/ttyUSB0");
    EXPECT_STREQ(std::getenv("VELM_COM12"), "/dev/ttyACM1");
    EXPECT_EQ(std::getenv("VELM_COM2"), nullptr);
    unsetenv("VELM_COM1");
    unsetenv("VELM_COM12");
}

TEST(PluginSettings, ThePinPadIsADevicePathOrAComPortHandedToLibPin)
{
    Folder folder;
    const char* kError = "pinpad: must be the absolute path of a serial device, such as /dev/ttyUSB1, or com1 to com16";
    const struct {
        const char* text;
        const char* published;  // null: the setting does not load
    } cases[] = {
        {"pinpad = /dev/serial/by-id/usb-pad-if00-port0\n", "/dev/serial/by-id/usb-pad-if00-port0"},
        {"pinpad = com2\n", "com2"},
        {"pinpad = COM16\n", "COM16"},
        {"pinpad = ttyUSB1\n", nullptr},
        {"pinpad = com17\n", nullptr},
        {"pinpad =\n", nullptr},
    };
    for (const auto& c : cases) {
        PluginSettings settings;
        std::string error;
        unsetenv("VELM_PINPAD");
        EXPECT_EQ(settings.Load(folder.Write("VelmPlugin.conf", c.text), true, &error), c.published != nullptr)
            << c.text;
        EXPECT_EQ(error, c.published != nullptr ? "" : kError) << c.text;
        if (c.published == nullptr)
            continue;
        settings.PublishReaderSettings();
        EXPECT_STREQ(std::getenv("VELM_PINPAD"), c.published) << c.text;
    }
    unsetenv("VELM_PINPAD");
}

TEST(PluginSettings, TheHidRootReachesTheReaderDriverUnlessTheEnvironmentNamesOne)
{
    Folder folder;
    PluginSettings settings;
    std::string error;
    EXPECT_FALSE(settings.Load(folder.Write("VelmPlugin.conf", "hid_root = sim/hid\n"), true, &error));
    EXPECT_EQ(error, "hid_root: must be the absolute path of a folder");

    ASSERT_TRUE(settings.Load(folder.Write("VelmPlugin.conf", "hid_root = /run/velm-hid\n"), true, &error)) << error;
    unsetenv("VELM_HID_ROOT");
    settings.PublishReaderSettings();
    EXPECT_STREQ(std::getenv("VELM_HID_ROOT"), "/run/velm-hid");

    setenv("VELM_HID_ROOT", "/from/the/environment", 1);
    settings.PublishReaderSettings();
    EXPECT_STREQ(std::getenv("VELM_HID_ROOT"), "/from/the/environment");
    unsetenv("VELM_HID_ROOT");
}

TEST(PluginSettings, TheCameraBackEndAndTheStillWait)
{
    Folder folder;
    const struct {
        const char* text;
        const char* error;
        const char* backend;
        uint32_t stillWaitMs;
    } cases[] = {
        {"", "", "auto", kDefaultStillWaitMs},
        {"camera = v4l2\nstill_wait_ms = 4000\n", "", "v4l2", 4000},
        {"camera = virtual\n", "", "virtual", kDefaultStillWaitMs},
        {"camera = webcam\n", "camera: must be auto, v4l2 or virtual", "", 0},
        {"still_wait_ms = 999\n", "still_wait_ms: a number of milliseconds from 1000 to 600000", "", 0},
        {"still_wait_ms = soon\n", "still_wait_ms: a number of milliseconds from 1000 to 600000", "", 0},
    };
    for (const auto& c : cases) {
        PluginSettings settings;
        std::string error;
        const bool loads = settings.Load(folder.Write("VelmPlugin.conf", c.text), true, &error);
        EXPECT_EQ(loads, *c.error == '\0') << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        if (loads) {
            EXPECT_EQ(settings.camera.backend, c.backend) << c.text;
            EXPECT_EQ(settings.stillWaitMs, c.stillWaitMs) << c.text;
        }
    }
}

TEST(PluginSettings, TheUploadTimeout)
{
    Folder folder;
    const char* kError = "upload_timeout_s: a number of seconds from 1 to 3600";
    const struct {
        const char* text;
        const char* error;
        int32_t seconds;
    } cases[] = {
        {"", "", 60},
        {"upload_timeout_s = 1\n", "", 1},
        {"upload_timeout_s = 3600\n", "", 3600},
        {"upload_timeout_s = 0\n", kError, 0},
        {"upload_timeout_s = 3601\n", kError, 0},
        {"upload_timeout_s = never\n", kError, 0},
    };
    for (const auto& c : cases) {
        PluginSettings settings;
        std::string error;
        const bool loads = settings.Load(folder.Write("VelmPlugin.conf", c.text), true, &error);
        EXPECT_EQ(loads, *c.error == '\0') << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        if (loads) {
            EXPECT_EQ(settings.uploadTimeoutSeconds, c.seconds) << c.text;
        }
    }
}

}  // namespace
}  // namespace velm
