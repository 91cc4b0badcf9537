#include "host/ServiceHost.h"

#include "common/UtkText.h"
#include "platform/CrashReport.h"
#include "platform/ModulePath.h"
#include "platform/RuntimeDir.h"
#include "protocol/Version.h"

namespace velm {
namespace {

}  // namespace

ServiceHost::~ServiceHost()
{
    Stop();
}

std::string ServiceHost::LogFolder()
{
    if (const char* logs = std::getenv("LOGS_DIRECTORY"); logs != nullptr && *logs != '\0') {
        std::string folder(logs);
        folder = folder.substr(0, folder.find(':'));  // systemd may list several
        return folder + "/";
    }
    return platform::DirectoryOf(platform::ExecutablePath()) + "/log/";
}

// The demo page and its client, served on the command port.
std::string ServiceHost::WebFolderPath() const
{
    if (!settings_.webRoot.empty())
        return settings_.webRoot;
    return platform::DirectoryOf(platform::ExecutablePath()) + "/web";
}

void ServiceHost::Start()
{
    const std::string logFolder = LogFolder();
    platform::CreateFolderTree(logFolder);  // without it the logs are simply missing

    const std::string runtime = platform::PrivateRuntimeDir();
    if (!runtime.empty())
        platform::InstallCrashReport(runtime + "/VelmPlugin.dmp");

    mainLog_ = UTK_Log_Create(Utf16Of(logFolder + "VelmPlugin.log").c_str());
    webSocketLog_ = UTK_Log_Create(Utf16Of(logFolder + "VELMLWS.log").c_str());
    CLWS::SetLog(webSocketLog_);
    CLWS::SetLibraryLogLevel(settings_.libraryLogLevels);

    UTK_Log_Print(mainLog_, u"VELM Plugin Version: %s\n", kPluginVersion16);

    SessionConfig session;
    session.logFolder = logFolder;
    session.modelTable = settings_.modelTable.empty()
        ? platform::DirectoryOf(platform::ExecutablePath()) + "/" + DeviceModelTable::kFileName
        : settings_.modelTable;
    session.camera = settings_.camera;
    session.stillWaitMs = settings_.stillWaitMs;
    logic_.reset(new CLogic(mainLog_, session));
    if (logic_->Startup(&endpoints_[0], &endpoints_[1], &endpoints_[2]) == kOk)
        UTK_Log_Print(mainLog_, u"Startup() success\n");
    else
        UTK_Log_Print(mainLog_, u"Startup() error\n");

    const int ports[3] = {settings_.previewPort[0], settings_.previewPort[1], settings_.commandPort};
    for (int i = 0; i < 3; ++i) {
        const bool commands = i == 2;
        ClwsOptions options = settings_.endpoint;
        options.webRoot = commands ? WebFolderPath() : std::string();
        endpoints_[i].SetOptions(options);
        const bool started = endpoints_[i].StartupService(
            ports[i], commands ? &CLogic::CommandReceiveHandler : nullptr, commands ? logic_.get() : nullptr);
        UTK_Log_Print(mainLog_, started ? u"StartupService() success, port: %d\n"
                                        : u"StartupService() error, port: %d\n",
                      ports[i]);
    }
}

void ServiceHost::Stop()
{
    if (!logic_)
        return;
    const int ports[3] = {settings_.previewPort[0], settings_.previewPort[1], settings_.commandPort};
    for (int i = 0; i < 3; ++i) {
        endpoints_[i].CleanupService();
        UTK_Log_Print(mainLog_, u"CleanupService() success, port: %d\n", ports[i]);
    }
    logic_->Cleanup();
    logic_.reset();
    UTK_Log_Print(mainLog_, u"Cleanup() success\n");
    CLWS::SetLibraryLogLevel(0);
    CLWS::SetLog(nullptr);
    UTK_Log_Delete(mainLog_);
    UTK_Log_Delete(webSocketLog_);
    mainLog_ = nullptr;
    webSocketLog_ = nullptr;
}

}  // namespace velm
