// Which device a COM port number stands for, in the order the settings, the
// simulators' folder and the udev links take.
#include "platform/ComPort.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "platform/tests/ScopedVariable.h"

namespace velm::platform {
namespace {

using test::ScopedVariable;

TEST(ComPort, TheSettingThenTheFolderThenTheUdevLink)
{
    // Clears values from outside the test, so the null cases run with no variable set.
    unsetenv("VELM_COM3");
    unsetenv("VELM_COM_DIR");
    const struct {
        const char* setting;  // VELM_COM3, or null
        const char* folder;   // VELM_COM_DIR, or null
        const char* path;
    } cases[] = {
        {nullptr, nullptr, "/dev/velm/COM3"},         {nullptr, "", "/dev/velm/COM3"},
        {nullptr, "/tmp/sim", "/tmp/sim/COM3"},       {"/dev/ttyUSB0", nullptr, "/dev/ttyUSB0"},
        {"/dev/ttyUSB0", "/tmp/sim", "/dev/ttyUSB0"}, {"", "/tmp/sim", "/tmp/sim/COM3"},
    };
    for (const auto& c : cases) {
        // Both pointers are destroyed at the end of each iteration, so a case's variables do not
        // reach the next case.
        std::unique_ptr<ScopedVariable> setting, folder;
        if (c.setting != nullptr)
            setting = std::make_unique<ScopedVariable>("VELM_COM3", c.setting);
        if (c.folder != nullptr)
            folder = std::make_unique<ScopedVariable>("VELM_COM_DIR", c.folder);
        EXPECT_EQ(ComPortPath(3), c.path) << (c.setting ? c.setting : "-") << " " << (c.folder ? c.folder : "-");
    }
}

TEST(ComPort, OnePortsSettingLeavesTheOthers)
{
    // Setting VELM_COM1 leaves port 10 to the folder rule; ComPortVariable spells out the port's
    // variable name.
    ScopedVariable first("VELM_COM1", "/dev/ttyACM0");
    ScopedVariable folder("VELM_COM_DIR", "/tmp/sim");
    EXPECT_EQ(ComPortPath(1), "/dev/ttyACM0");
    EXPECT_EQ(ComPortPath(10), "/tmp/sim/COM10");
    EXPECT_EQ(ComPortVariable(16), "VELM_COM16");
}

TEST(ComPort, ProblemsInWordsOfTheDesk)
{
    EXPECT_EQ(ComPortProblem(ENOENT), "no such device");
    EXPECT_EQ(ComPortProblem(EACCES), "no permission");
    EXPECT_EQ(ComPortProblem(EBUSY), "in use by another program");
    EXPECT_EQ(ComPortProblem(ENOTTY), "not a serial port");
    // Codes without words of their own, such as EIO here, give the system's message text.
    EXPECT_EQ(ComPortProblem(EIO), "Input/output error");
}

}  // namespace
}  // namespace velm::platform
