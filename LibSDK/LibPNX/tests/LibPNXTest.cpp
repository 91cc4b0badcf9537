// LibPNX against a stand-in host that speaks the link: the checks of every
// export in their order, the request and reply exchange, the time-outs, the
// host's end after a failed open or a lost link, and the link's admission.
#include <gtest/gtest.h>
#include <signal.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/CLWS.h"
#include "common/LibPNX.h"
#include "common/LibUTK.h"
#include "platform/DynamicLibrary.h"
#include "platform/tests/ScopedVariable.h"
#include "platform/tests/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The library's exports, bound from a copy beside which the test places the host.
struct Pnx {
    velm::platform::DynamicLibrary library;
    decltype(&PNX_Create) Create;
    decltype(&PNX_Delete) Delete;
    decltype(&PNX_Startup) Startup;
    decltype(&PNX_Cleanup) Cleanup;
    decltype(&PNX_OpenDevice) OpenDevice;
    decltype(&PNX_CloseDevice) CloseDevice;
    decltype(&PNX_Clear) Clear;
    decltype(&PNX_GetJpgBase64) GetJpgBase64;
    decltype(&PNX_SaveImageFile) SaveImageFile;
    decltype(&PNX_SetPenOption) SetPenOption;
    decltype(&PNX_GetErrorStr) GetErrorStr;

    bool Load(const std::string& path)
    {
        if (!library.Open(path))
            return false;
#define BIND(name) name = library.Function<decltype(&PNX_##name)>("PNX_" #name)
        BIND(Create);
        BIND(Delete);
        BIND(Startup);
        BIND(Cleanup);
        BIND(OpenDevice);
        BIND(CloseDevice);
        BIND(Clear);
        BIND(GetJpgBase64);
        BIND(SaveImageFile);
        BIND(SetPenOption);
        BIND(GetErrorStr);
#undef BIND
        return GetErrorStr != nullptr;
    }
};

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The host processes this test process started.
std::vector<pid_t> Hosts()
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadFile("/proc/" + name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.find("(VelmInkpad)") == std::string::npos)
            continue;
        if (std::atoi(stat.c_str() + close + 4) == getpid())
            found.push_back(std::atoi(name.c_str()));
    }
    return found;
}

// The NAME=value entries of a process's environment.
std::vector<std::string> EnvironmentOf(pid_t pid)
{
    const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/environ");
    std::vector<std::string> entries;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        entries.push_back(text.substr(start, end - start));
    return entries;
}

bool Has(const std::vector<std::string>& environment, const std::string& entry)
{
    for (const std::string& candidate : environment)
        if (candidate == entry || (entry.back() == '=' && candidate.rfind(entry, 0) == 0))
            return true;
    return false;
}

// Whether that user can run the program at all (every folder on its way and
// its libraries reachable): the program, started without arguments, ends at once.
bool RunnableAs(uid_t uid, gid_t gid, const char* program)
{
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(126);
        char* const argv[] = {const_cast<char*>(program), nullptr};
        char* const envp[] = {nullptr};
        execve(program, argv, envp);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a process of that id still exists (a zombie counts: it was not reaped).
bool ProcessExists(pid_t pid)
{
    return pid > 0 && kill(pid, 0) == 0;
}

struct States {
    std::mutex mutex;
    std::vector<int32_t> seen;
    static void Callback(int32_t state, void* user)
    {
        auto* self = static_cast<States*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->seen.push_back(state);
    }
    std::vector<int32_t> Wait(size_t count)
    {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (seen.size() >= count)
                    return seen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};

class LibPNXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir_ + "/lib");
        fs::create_directory(dir_ + "/logs");
        // A copy: the library finds the host beside its own (resolved) file.
        fs::copy_file(LIBPNX_PATH, dir_ + "/lib/libLibPNX.so");
        fs::create_symlink(FAKE_INKPAD, dir_ + "/lib/VelmInkpad");
        ASSERT_TRUE(pnx_.Load(dir_ + "/lib/libLibPNX.so")) << pnx_.library.LastError();
        log_ = UTK_Log_Create(Wide(dir_ + "/logs/test.log").c_str());
        setenv("FAKE_INKPAD_PIDFILE", (dir_ + "/pid").c_str(), 1);
        setenv("FAKE_INKPAD_ARGS", (dir_ + "/args").c_str(), 1);
        Mode("normal");
        handle_ = pnx_.Create();
        ASSERT_NE(handle_, nullptr);
    }

    void TearDown() override
    {
        if (handle_ != nullptr)
            pnx_.Delete(handle_);
        UTK_Log_Delete(log_);
        for (const char* name :
             {"FAKE_SD_SEAT", "FAKE_SD_TYPE", "FAKE_SD_DISPLAY", "FAKE_SD_MANAGER_ENV", "FAKE_SD_SESSION_PID",
              "FAKE_INKPAD_MODE", "FAKE_INKPAD_ERROR", "FAKE_INKPAD_OPEN_ERROR", "FAKE_INKPAD_IMAGE_SIZE",
              "FAKE_INKPAD_PIDFILE", "FAKE_INKPAD_ARGS"})
            unsetenv(name);
    }

    static void Mode(const char* mode) { setenv("FAKE_INKPAD_MODE", mode, 1); }

    int32_t Start(int32_t model = 3) { return pnx_.Startup(handle_, model, log_, Wide(dir_ + "/logs").c_str()); }
    int32_t Open() { return pnx_.OpenDevice(handle_, &States::Callback, &states_); }
    pid_t HostPid() { return static_cast<pid_t>(std::atoi(ReadFile(dir_ + "/pid").c_str())); }
    std::string Log() { return ReadFile(dir_ + "/logs/test.log"); }

    velm::platform::test::TempFolder temp_;
    const std::string dir_ = temp_.Path();
    Pnx pnx_;
    UTK_LOG log_ = nullptr;
    void* handle_ = nullptr;
    States states_;
};

TEST_F(LibPNXTest, ErrorTextsAreLookedUpByCode)
{
    const struct {
        int32_t code;
        const char16_t* text;
    } rows[] = {{0, u"no error"},
                {1, u"exception error"},
                {9, u"failed to create INK process"},
                {17, u"illegal image format"},
                {19, u"no sign data"},
                {20, nullptr},
                {-1, nullptr}};
    for (const auto& row : rows) {
        const char16_t* text = pnx_.GetErrorStr(row.code);
        if (row.text == nullptr)
            EXPECT_EQ(text, nullptr) << row.code;
        else
            EXPECT_EQ(std::u16string(text), std::u16string(row.text)) << row.code;
    }
}

TEST_F(LibPNXTest, ArgumentChecksComeInTheirOrder)
{
    States states;
    const std::u16string folder = Wide(dir_);
    const std::u16string good = Wide(dir_ + "/sign.JPG");
    char* text = nullptr;
    // On a handle that is not started.
    const struct {
        const char* what;
        int32_t result;
        int32_t expected;
    } rows[] = {
        {"null handle startup", pnx_.Startup(nullptr, 1, log_, folder.c_str()), 2},
        {"null handle open", pnx_.OpenDevice(nullptr, &States::Callback, &states), 2},
        {"null handle close", pnx_.CloseDevice(nullptr), 2},
        {"null handle clear", pnx_.Clear(nullptr), 2},
        {"null handle image", pnx_.GetJpgBase64(nullptr, &text), 2},
        {"null handle save", pnx_.SaveImageFile(nullptr, good.c_str()), 2},
        {"null handle pen", pnx_.SetPenOption(nullptr, 0, 1, 0, 0, 0), 2},
        {"null handle cleanup", pnx_.Cleanup(nullptr), 2},
        {"model 0", pnx_.Startup(handle_, 0, log_, folder.c_str()), 3},
        {"model 7", pnx_.Startup(handle_, 7, log_, folder.c_str()), 3},
        {"still not started", pnx_.Cleanup(handle_), 6},
        {"null callback before started", pnx_.OpenDevice(handle_, nullptr, nullptr), 4},
        {"open not started", pnx_.OpenDevice(handle_, &States::Callback, &states), 6},
        {"pen mode 2", pnx_.SetPenOption(handle_, 2, 1, 0, 0, 0), 13},
        {"pen weight 0", pnx_.SetPenOption(handle_, 0, 0, 0, 0, 0), 14},
        {"pen weight 6", pnx_.SetPenOption(handle_, 1, 6, 0, 0, 0), 14},
        {"pen red 256", pnx_.SetPenOption(handle_, 1, 5, 256, 0, 0), 15},
        {"pen blue -1", pnx_.SetPenOption(handle_, 1, 5, 0, 0, -1), 15},
        {"pen fine, not started", pnx_.SetPenOption(handle_, 1, 5, 255, 255, 255), 6},
        {"save null", pnx_.SaveImageFile(handle_, nullptr), 4},
        {"save jpeg", pnx_.SaveImageFile(handle_, Wide(dir_ + "/a.jpeg").c_str()), 17},
        {"save without extension", pnx_.SaveImageFile(handle_, Wide(dir_ + "/sign").c_str()), 17},
        {"save gif", pnx_.SaveImageFile(handle_, Wide(dir_ + "/a.gif").c_str()), 17},
        {"save into a missing folder", pnx_.SaveImageFile(handle_, Wide(dir_ + "/none/a.png").c_str()), 18},
        {"save fine, not started", pnx_.SaveImageFile(handle_, good.c_str()), 6},
        {"clear not started", pnx_.Clear(handle_), 6},
        {"close not started", pnx_.CloseDevice(handle_), 6},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.result, row.expected) << row.what;

    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Start(), 7);
    EXPECT_EQ(pnx_.Clear(handle_), 11);
    EXPECT_EQ(pnx_.GetJpgBase64(handle_, &text), 11);
    EXPECT_EQ(pnx_.SaveImageFile(handle_, good.c_str()), 11);
    EXPECT_EQ(pnx_.SetPenOption(handle_, 0, 1, 0, 0, 0), 11);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 11);
    EXPECT_EQ(pnx_.Cleanup(handle_), 0);
    EXPECT_EQ(pnx_.Cleanup(handle_), 6);
}

TEST_F(LibPNXTest, ASessionRunsEveryRequestAgainstTheHost)
{
    ASSERT_EQ(Start(5), 0);
    ASSERT_EQ(Open(), 0);
    const pid_t host = HostPid();
    EXPECT_TRUE(ProcessExists(host));
    EXPECT_EQ(Open(), 12);
    // The host's command line: model, the port the link listens on, its log;
    // the token travels in its environment only.
    const std::string args = ReadFile(dir_ + "/args");
    EXPECT_EQ(args.substr(0, 2), "5\n");
    const int port = std::atoi(args.substr(2).c_str());
    EXPECT_GT(port, 0);
    EXPECT_NE(args.find(dir_ + "/logs/VelmInkpad.log\n"), std::string::npos);
    EXPECT_NE(args.find("token:present"), std::string::npos);

    EXPECT_EQ(pnx_.Clear(handle_), 0);
    char* text = nullptr;
    ASSERT_EQ(pnx_.GetJpgBase64(handle_, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "QQQQ");
    UTK_Free(text);
    EXPECT_EQ(pnx_.SaveImageFile(handle_, Wide(dir_ + "/sign.png").c_str()), 0);
    EXPECT_EQ(pnx_.SetPenOption(handle_, 1, 3, 255, 0, 0), 0);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
    EXPECT_FALSE(ProcessExists(host));
    EXPECT_EQ(pnx_.Clear(handle_), 11);
    EXPECT_EQ(pnx_.Cleanup(handle_), 0);
}

TEST_F(LibPNXTest, HostResultsReachTheCaller)
{
    setenv("FAKE_INKPAD_ERROR", "19", 1);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Open(), 0);
    char* text = nullptr;
    EXPECT_EQ(pnx_.GetJpgBase64(handle_, &text), 19);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(pnx_.SaveImageFile(handle_, Wide(dir_ + "/a.bmp").c_str()), 19);
    EXPECT_EQ(pnx_.Clear(handle_), 19);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

TEST_F(LibPNXTest, AFailedOpenEndsTheHost)
{
    setenv("FAKE_INKPAD_OPEN_ERROR", "10", 1);
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Open(), 10);
    EXPECT_FALSE(ProcessExists(HostPid()));
    EXPECT_EQ(pnx_.Clear(handle_), 11);
    EXPECT_EQ(pnx_.Cleanup(handle_), 0);
}

TEST_F(LibPNXTest, AMissingHostProgramGivesNine)
{
    fs::remove(dir_ + "/lib/VelmInkpad");
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Open(), 9);
    EXPECT_NE(Log().find("PNX::CreateINKProcess::CreateProcessAsUser(" + dir_ + "/lib/VelmInkpad) error: 2"),
              std::string::npos)
        << Log();
}

// Hosts that never connect, never answer, or present a token of their own
// all end in the open's time-out, and none of them survives it.
TEST_F(LibPNXTest, HostsThatDoNotServeAreEnded)
{
    const struct {
        const char* mode;
        const char* line;
    } rows[] = {
        {"noconnect", "PNX::CreateINKProcess::WaitForSingleObject() error: 258"},
        {"silent", "PNX::OpenDevice::WaitForSingleObject() error: 258"},
        {"badtoken", "LWS::Callback, refused peer without the link token"},
    };
    for (const auto& row : rows) {
        Mode(row.mode);
        ASSERT_EQ(Start(), 0) << row.mode;
        EXPECT_EQ(Open(), 1) << row.mode;
        EXPECT_FALSE(ProcessExists(HostPid())) << row.mode;
        EXPECT_NE(Log().find(row.line), std::string::npos) << row.mode << "\n" << Log();
        EXPECT_EQ(pnx_.Cleanup(handle_), 0);
    }
}

TEST_F(LibPNXTest, ALinkLostMidRequestEndsItAndTheHost)
{
    Mode("drop");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Open(), 0);
    const pid_t host = HostPid();
    EXPECT_EQ(pnx_.Clear(handle_), 1);
    EXPECT_FALSE(ProcessExists(host));
    EXPECT_EQ(pnx_.Clear(handle_), 11);  // back to started
    // A new open starts a new host.
    Mode("normal");
    EXPECT_EQ(Open(), 0);
    EXPECT_NE(HostPid(), host);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

// A host that answers the open and drops its link at once: whichever the
// open or the loss of the link is seen first, the pad ends up closed, so
// later requests answer 11 at once instead of each waiting 4 s for nothing.
TEST_F(LibPNXTest, ALinkLostDuringTheOpenLeavesThePadClosed)
{
    Mode("opendrop");
    ASSERT_EQ(Start(), 0);
    const int32_t opened = Open();
    EXPECT_TRUE(opened == 0 || opened == 1) << opened;
    // The library ends (and reaps) the host once it has seen the link drop.
    const pid_t host = HostPid();
    for (int i = 0; i < 2000 && ProcessExists(host); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(ProcessExists(host));
    EXPECT_EQ(pnx_.Clear(handle_), 11);
    EXPECT_EQ(pnx_.SetPenOption(handle_, 0, 1, 0, 0, 0), 11);
    Mode("normal");
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

TEST_F(LibPNXTest, OnlyTheAwaitedReplyCompletesARequest)
{
    Mode("crossed");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(pnx_.SetPenOption(handle_, 0, 2, 0, 0, 0), 1);
    EXPECT_NE(Log().find("PNX::SetPenOption::WaitForSingleObject() error: 258"), std::string::npos);
    EXPECT_NE(Log().find("PNX::Callback, reply 6 without its request"), std::string::npos);
    EXPECT_EQ(pnx_.Clear(handle_), 0);  // the link still serves
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

TEST_F(LibPNXTest, NotificationsReachTheCallbackAndLeaveRepliesAlone)
{
    Mode("notify");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(pnx_.Clear(handle_), 0);
    EXPECT_EQ(states_.Wait(2), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

TEST_F(LibPNXTest, ALateReplyIsNotTakenForTheNextRequest)
{
    Mode("lateclear");
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(pnx_.Clear(handle_), 1);
    EXPECT_NE(Log().find("PNX::Clear::WaitForSingleObject() error: 258"), std::string::npos);
    // The clear's reply arrives just ahead of the next request's; each
    // request gets its own.
    EXPECT_EQ(pnx_.SetPenOption(handle_, 0, 1, 0, 0, 0), 0);
    EXPECT_NE(Log().find("PNX::Callback, reply 6 without its request (awaiting 12)"), std::string::npos) << Log();
    EXPECT_EQ(pnx_.SetPenOption(handle_, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

TEST_F(LibPNXTest, AThreeMebibyteImagePasses)
{
    setenv("FAKE_INKPAD_IMAGE_SIZE", "3145728", 1);
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Open(), 0);
    char* text = nullptr;
    ASSERT_EQ(pnx_.GetJpgBase64(handle_, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 3145728u);
    EXPECT_EQ(text[3145727], 'Q');
    UTK_Free(text);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

TEST_F(LibPNXTest, CleanupWhileOpenLetsTheHostEnd)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Open(), 0);
    const pid_t host = HostPid();
    EXPECT_EQ(pnx_.Cleanup(handle_), 0);
    EXPECT_FALSE(ProcessExists(host));
    EXPECT_EQ(pnx_.Clear(handle_), 6);
    // A later start begins afresh.
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

// A second peer on the link is refused, with the host's token or without.
TEST_F(LibPNXTest, TheLinkAdmitsOnlyItsHost)
{
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Open(), 0);
    const std::string args = ReadFile(dir_ + "/args");
    const int port = std::atoi(args.substr(args.find('\n') + 1).c_str());
    struct Peer {
        std::atomic<int> state{-1};
        static void Handler(int32_t state, char*, uint32_t, void* user) { static_cast<Peer*>(user)->state = state; }
    };
    for (bool withToken : {false, true}) {
        Peer peer;
        velm::CLWS intruder;
        velm::ClwsOptions options;
        if (withToken)
            options.token = std::string(32, 'a');
        intruder.SetOptions(options);
        ASSERT_TRUE(intruder.StartupClient("127.0.0.1", port, &Peer::Handler, &peer));
        for (int i = 0; i < 500 && peer.state.load() == -1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(peer.state.load(), velm::kClwsDisconnected) << withToken;
        intruder.CleanupService();
    }
    EXPECT_EQ(pnx_.Clear(handle_), 0);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
}

// Each open has a host of its own: the close of the previous host's link,
// however late it comes, never ends the next one.
TEST_F(LibPNXTest, OpensInQuickSuccessionKeepTheirHosts)
{
    ASSERT_EQ(Start(), 0);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Open(), 0) << i;
        EXPECT_EQ(pnx_.Clear(handle_), 0) << i;
        EXPECT_EQ(pnx_.CloseDevice(handle_), 0) << i;
    }
    EXPECT_TRUE(Hosts().empty());
}

// The host is started in the active seat0 session: as the caller when the
// session is the caller's (filling in the display it lacks), as the
// session's user when the caller may switch to it, and as the caller, with a
// warning, when there is no session.
TEST_F(LibPNXTest, TheHostRunsInTheActiveSession)
{
    unsetenv("DISPLAY");
    ASSERT_EQ(Start(), 0);

    ASSERT_EQ(Open(), 0);
    EXPECT_NE(Log().find("PNX::CreateINKProcess::sd_seat_get_active() warning: 6"), std::string::npos) << Log();
    std::vector<std::string> environment = EnvironmentOf(HostPid());
    EXPECT_TRUE(Has(environment, "FAKE_INKPAD_MODE=normal"));
    EXPECT_FALSE(Has(environment, "DISPLAY="));
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);

    setenv("FAKE_SD_SEAT", "self", 1);
    ASSERT_EQ(Open(), 0);
    environment = EnvironmentOf(HostPid());
    EXPECT_TRUE(Has(environment, "DISPLAY=:42"));
    EXPECT_TRUE(Has(environment, "FAKE_INKPAD_MODE=normal"));  // the caller's own environment
    EXPECT_TRUE(Has(environment, "VELM_INKPAD_TOKEN="));
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);

    // Another user's session: only a caller that may switch users gets there.
    setenv("FAKE_SD_SEAT", "65534", 1);
    if (geteuid() != 0) {
        ASSERT_EQ(Open(), 0);
        EXPECT_NE(Log().find("PNX::CreateINKProcess::setuid() warning: 1"), std::string::npos) << Log();
        EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
        return;
    }
    if (!RunnableAs(65534, 65534, FAKE_INKPAD))
        GTEST_SKIP() << "the stand-in host lies where user 65534 cannot reach it";
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(Open(), 0);
    const std::vector<pid_t> hosts = Hosts();
    ASSERT_EQ(hosts.size(), 1u);
    const std::string status = ReadFile("/proc/" + std::to_string(hosts[0]) + "/status");
    EXPECT_NE(status.find("Uid:\t65534\t65534\t65534\t65534"), std::string::npos) << status;
    EXPECT_NE(status.find("Gid:\t65534\t65534\t65534\t65534"), std::string::npos) << status;
    environment = EnvironmentOf(hosts[0]);
    EXPECT_TRUE(Has(environment, "DISPLAY=:42"));
    EXPECT_TRUE(Has(environment, "XDG_RUNTIME_DIR=/run/user/65534"));
    EXPECT_TRUE(Has(environment, "VELM_INKPAD_TOKEN="));
    EXPECT_FALSE(Has(environment, "FAKE_INKPAD_MODE="));  // nothing of the caller's environment
    EXPECT_EQ(pnx_.Clear(handle_), 0);
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
    EXPECT_TRUE(Hosts().empty());
}

// A listening Unix socket at `path`, as a compositor's; -1 on failure.
int ListenAt(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
        return -1;
    return fd;
}

// A service whose environment lags behind the desktop (started before it,
// or kept across a new log-in): the host gets the session's display, found
// from the session, and none of the service's stale values.
TEST_F(LibPNXTest, TheSessionsDisplayWinsOverTheServicesStaleOne)
{
    using velm::test::ScopedVariable;
    const std::string runtime = dir_ + "/runtime";
    fs::create_directory(runtime);
    const int gone = ListenAt(runtime + "/wayland-0");
    close(gone);  // left behind by a compositor that ended
    const int live = ListenAt(runtime + "/wayland-2");
    const int managers = ListenAt(runtime + "/wayland-5");
    ASSERT_GE(live, 0);
    ASSERT_GE(managers, 0);
    ScopedVariable runtimeDir("XDG_RUNTIME_DIR", runtime);
    ScopedVariable staleWayland("WAYLAND_DISPLAY", "wayland-0");
    ScopedVariable staleDisplay("DISPLAY", ":9");
    ScopedVariable staleCookie("XAUTHORITY", "/home/old/.Xauthority");
    setenv("FAKE_SD_SEAT", "self", 1);
    ASSERT_EQ(Start(), 0);

    // Wayland, nothing imported: the socket that answers, not wayland-0.
    setenv("FAKE_SD_TYPE", "wayland", 1);
    setenv("FAKE_SD_DISPLAY", "none", 1);
    ASSERT_EQ(Open(), 0);
    std::vector<std::string> environment = EnvironmentOf(HostPid());
    EXPECT_TRUE(Has(environment, "WAYLAND_DISPLAY=wayland-2"));
    EXPECT_FALSE(Has(environment, "WAYLAND_DISPLAY=wayland-0"));
    EXPECT_TRUE(Has(environment, "XDG_SESSION_TYPE=wayland"));
    EXPECT_TRUE(Has(environment, "XDG_RUNTIME_DIR=" + runtime));
    EXPECT_TRUE(Has(environment, "FAKE_INKPAD_MODE=normal"));
    EXPECT_NE(Log().find("PNX::CreateINKProcess() session c1 (wayland): "), std::string::npos) << Log();
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);

    // What the desktop imported into the user manager, as it is now.
    setenv("FAKE_SD_MANAGER_ENV",
           ("WAYLAND_DISPLAY=wayland-5;DISPLAY=:1;XAUTHORITY=" + runtime + "/.mutter-Xwaylandauth.Q1").c_str(), 1);
    ASSERT_EQ(Open(), 0);
    environment = EnvironmentOf(HostPid());
    EXPECT_TRUE(Has(environment, "WAYLAND_DISPLAY=wayland-5"));
    EXPECT_TRUE(Has(environment, "DISPLAY=:1"));
    EXPECT_TRUE(Has(environment, "XAUTHORITY=" + runtime + "/.mutter-Xwaylandauth.Q1"));
    EXPECT_FALSE(Has(environment, "DISPLAY=:9"));
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);

    // An X11 session: its display; the stale Wayland socket and cookie go.
    setenv("FAKE_SD_TYPE", "x11", 1);
    unsetenv("FAKE_SD_DISPLAY");
    unsetenv("FAKE_SD_MANAGER_ENV");
    ASSERT_EQ(Open(), 0);
    environment = EnvironmentOf(HostPid());
    EXPECT_TRUE(Has(environment, "DISPLAY=:42"));
    EXPECT_FALSE(Has(environment, "WAYLAND_DISPLAY="));
    EXPECT_FALSE(Has(environment, "XAUTHORITY="));
    EXPECT_TRUE(Has(environment, "XDG_SESSION_TYPE=x11"));
    EXPECT_EQ(pnx_.CloseDevice(handle_), 0);
    close(live);
    close(managers);
}

}  // namespace
