// The simulated camera's control socket and the velm-sim-camera program.
#include "DvxTestSupport.h"
#include "control/ControlClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velm::dvx::test {
namespace {

namespace control = sim::camera::control;

using DvxControlSocket = VirtualCameraTest;

TEST_F(DvxControlSocket, IsAPrivateSocketInTheRuntimeFolderByDefault)
{
    // Without a virtual.control option the socket goes to the default path under the runtime
    // folder, which here is the test's folder.
    void* instance = NewInstance();
    DVX_SetOption(instance, "backend", "virtual");
    DVX_SetOption(instance, "models", TablePath().c_str());
    ASSERT_EQ(DVX_Startup(instance, nullptr), DVX_OK);
    const std::string path = control::DefaultSocketPath();
    EXPECT_EQ(path, Folder() + "/velm/velm-camera.sock");
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // Only the owner may read or write the socket.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(control::ControlClient(path).Send("status").rfind("ok model 5 (KB52W)", 0), 0u);

    // The last instance gone, the socket goes too.
    DeleteInstance(instance);
    // The socket file is removed with the last instance.
    EXPECT_NE(lstat(path.c_str(), &info), 0);
}

TEST_F(DvxControlSocket, RefusesGarbageAndKeepsServing)
{
    StartedInstance();
    struct Case {
        std::string line;
        std::string answer;
    };
    // The answer to any command word it does not know, including a known word in upper case.
    const std::string unknown =
        "error: unknown command; commands: unplug [0|1], plug [0|1], scan, still, lose-still, "
        "vendor-unit on|off, corrupt N, fps N, page FILE|sheet, face person|photo N, face none, "
        "face turn YAW [ROLL], face move DX DY, face mask on|off, status";
    // Each line with the answer expected, in order. The lines cover empty and blank commands,
    // wrong word counts, out-of-range numbers, bytes that are not printable (an embedded NUL, a
    // tab, high bytes) and the 200-byte limit. A trailing "\n" or "\r\n" is accepted.
    const Case cases[] = {
        {"", "error: empty command"},
        {"   ", "error: empty command"},
        {"bogus", unknown},
        {"UNPLUG", unknown},
        {"vendor-unit", "error: say on or off"},
        {"vendor-unit maybe", "error: say on or off"},
        {"vendor-unit off on", "error: say on or off"},
        {"unplug 2", "error: the camera is 0 (main) or 1 (second)"},
        {"unplug 0 1", "error: too many words"},
        {"plug -0", "error: the camera is 0 (main) or 1 (second)"},
        {"corrupt", "error: N is a whole number from 0 to 10000"},
        {"corrupt -1", "error: N is a whole number from 0 to 10000"},
        {"corrupt 99999999999", "error: N is a whole number from 0 to 10000"},
        {"fps 0", "error: N is a whole number from 1 to 60"},
        {"fps 61", "error: N is a whole number from 1 to 60"},
        {"fps 1.5", "error: N is a whole number from 1 to 60"},
        {"scan now", "error: too many words"},
        {std::string("sta\0tus", 7), "error: the command holds a byte that is not printable ASCII"},
        {"status\t", "error: the command holds a byte that is not printable ASCII"},
        {"\xff\xfe", "error: the command holds a byte that is not printable ASCII"},
        {std::string(201, 'a'), "error: command longer than 200 bytes"},
        {std::string(4000, 'x'), "error: command longer than 200 bytes"},
        {"fps 20\n", "ok"},
        {"corrupt 0\r\n", "ok"},
        {"vendor-unit off", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Control(c.line), c.answer) << c.line.substr(0, 20);
    // The first "fps " in the status is the 20 that was set, so the accepted commands took effect.
    EXPECT_EQ(Control("status").find("fps 20"), Control("status").find("fps "));
    EXPECT_NE(Control("status").find("fps 20,"), std::string::npos);
    EXPECT_NE(Control("status").find("vendor-unit off,"), std::string::npos);
}

TEST_F(DvxControlSocket, ReplacesAStaleSocketFile)
{
    // A socket file left behind by a process that died.
    const int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", SocketPath().c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    StartedInstance();
    EXPECT_EQ(Control("status").rfind("ok", 0), 0u);
}

TEST_F(DvxControlSocket, LeavesAForeignFileAlone)
{
    FILE* file = std::fopen(SocketPath().c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a socket", file);
    std::fclose(file);
    // A regular file at the path is not removed. Startup still succeeds, and connecting fails, so
    // Control throws.
    StartedInstance();  // the camera still works, only without control
    struct stat info {};
    ASSERT_EQ(lstat(SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_THROW(Control("status"), std::runtime_error);
}

// velm-sim-camera as a user runs it.
struct ProgramRun {
    // Stays -1 when the program could not be run or did not exit normally.
    int exitCode = -1;
    std::string output;
};

ProgramRun RunProgram(const std::string& arguments)
{
    const char* bin = std::getenv("VELM_BIN");
    ProgramRun run;
    if (bin == nullptr)
        return run;
    // stderr is merged into stdout, so the output also holds error and usage text.
    const std::string command = std::string(bin) + "/velm-sim-camera " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.output += buffer;
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(DvxControlSocket, ProgramSendsCommandsAndReportsTheAnswer)
{
    if (std::getenv("VELM_BIN") == nullptr)
        GTEST_SKIP() << "VELM_BIN is not set: run through ctest";
    void* instance = StartedInstance();
    Collector& collector = NewCollector();
    ASSERT_EQ(OpenCamera(instance, u"KB52W", 1536, 1152, collector), DVX_OK);

    // The program's answers, with their exit codes: 0 after "ok", 1 after an error answer, 2 when
    // it cannot connect or is given no command.
    ProgramRun run = RunProgram("--socket " + SocketPath() + " unplug 0");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "ok\n");
    // Unplugging camera 0 while it is open leaves the instance in DVX_STATUS_GONE.
    EXPECT_EQ(DVX_GetDeviceStatus(instance), DVX_STATUS_GONE);

    run = RunProgram("--socket " + SocketPath() + " corrupt many");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "error: N is a whole number from 0 to 10000\n");

    run = RunProgram("--socket " + Folder() + "/nobody.sock status");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("cannot connect"), std::string::npos);

    run = RunProgram("");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("usage: velm-sim-camera"), std::string::npos);
}

TEST_F(DvxControlSocket, ProgramFindsTheDefaultSocket)
{
    if (std::getenv("VELM_BIN") == nullptr)
        GTEST_SKIP() << "VELM_BIN is not set: run through ctest";
    void* instance = NewInstance();
    DVX_SetOption(instance, "backend", "virtual");
    DVX_SetOption(instance, "models", TablePath().c_str());
    ASSERT_EQ(DVX_Startup(instance, nullptr), DVX_OK);
    // TMPDIR points at the test's folder; the program inherits it.
    const ProgramRun run = RunProgram("status");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("ok model 5 (KB52W), camera 0 plugged closed", 0), 0u) << run.output;
}

}  // namespace
}  // namespace velm::dvx::test
