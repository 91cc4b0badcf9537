// VelmScribe12: LibRDX's OCR worker. Runs one job and ends: connects to the
// socket its front end listens on, reads the request and the job's JSON,
// recognises the images with the engine the request names, exports one
// document, reports page progress while it works and ends with one final
// message. Running the engine here keeps its memory and failures away from
// the service.
//
//     VelmScribe12 [anything] LOGFILE
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "JobTables.h"
#include "ScribeJob.h"
#include "common/LibUTK.h"
#include "common/ScribeLink.h"
#include "common/UtkText.h"
#include "platform/CrashReport.h"
#include "platform/RuntimeDir.h"
#include "platform/SeqPacket.h"

namespace velm::scribe {
namespace {

// A log that grew beyond this starts afresh.
constexpr int64_t kLogLimit = 102399;
// How often the worker looks for its front end's socket while it waits.
constexpr useconds_t kSocketPollMicroseconds = 50000;

// The crash report: a file named by a new GUID, in the folder named by the
// log path with its extension replaced by "dmp".
std::string CrashReportPath(const std::string& logPath)
{
    std::string folder = logPath;
    const size_t slash = folder.rfind('/');
    const size_t dot = folder.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        folder.erase(dot);
    folder += ".dmp";
    mkdir(folder.c_str(), 0700);
    unsigned char bytes[16] = {};
    const int random = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (random >= 0) {
        ssize_t got = read(random, bytes, sizeof bytes);
        (void)got;
        close(random);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char name[40];
    std::snprintf(name, sizeof name, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return folder + "/" + name;
}

// A text field of the request, cut at its terminating zero (or its end).
std::u16string Field(const char16_t* text, size_t units)
{
    size_t length = 0;
    while (length < units && text[length] != 0)
        ++length;
    return std::u16string(text, length);
}

const char16_t* NameOr(const char* name, std::u16string* storage)
{
    *storage = name != nullptr ? Utf16Of(name) : u"null";
    return storage->c_str();
}

// Waits for the front end's socket and connects; only the process that
// started this one may serve it. -1 when that cannot be.
int ConnectToFrontEnd(UTK_LOG log)
{
    std::string reason;
    const std::string folder = platform::PrivateRuntimeDir(&reason);
    if (folder.empty()) {
        UTK_Log_Print(log, u"WaitNamedPipe() error: %d", ENOENT);
        return -1;
    }
    const std::string path = folder + "/" + kSocketName;
    int fd = -1;
    for (;;) {
        fd = platform::SeqPacketConnect(path, &reason);
        if (fd >= 0)
            break;
        if (errno != ENOENT && errno != ECONNREFUSED) {
            UTK_Log_Print(log, u"WaitNamedPipe() error: %d", errno);
            return -1;
        }
        usleep(kSocketPollMicroseconds);
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid() || peer.pid != getppid()) {
        UTK_Log_Print(log, u"CreateFile() error: %d", EACCES);
        close(fd);
        return -1;
    }
    return fd;
}

// Reads the header and the body: 0, or the result code.
int32_t ReadRequest(int fd, UTK_LOG log, JobRequest* job)
{
    auto header = std::make_unique<ScribeRequest>();
    size_t size = 0;
    const platform::PacketResult got = platform::ReceivePacket(fd, header.get(), sizeof *header, &size, -1);
    if (got != platform::PacketResult::kPacket || size != sizeof *header) {
        UTK_Log_Print(log, u"ReadFile(%d, %d) error: %d", static_cast<int>(sizeof *header), static_cast<int>(size),
                      errno);
        return kFailed;
    }
    job->engine = Field(header->engine, kPathUnits);
    job->language = Field(header->language, kPathUnits);
    job->paperSizeMode = header->paperSizeMode;
    job->quality = header->quality;
    job->outputFormat = header->outputFormat;
    job->pdfExportMode = header->pdfExportMode;
    job->pdfaCompliance = header->pdfaCompliance;
    job->outputPath = Field(header->outputPath, kPathUnits);

    const uint32_t length = header->bodyBytes;
    if (length < sizeof(char16_t) || length > kMaxBodyBytes || length % sizeof(char16_t) != 0) {
        UTK_Log_Print(log, u"ReadFile(%d, %d) error: %d", static_cast<int>(length), 0, EMSGSIZE);
        return kProcessing;
    }
    auto* body = static_cast<char16_t*>(UTK_Alloc(length));
    if (body == nullptr) {
        UTK_Log_Print(log, u"UTK_Alloc(%d) error: Out Of Memory", static_cast<int>(length));
        return kOutOfMemory;
    }
    const platform::PacketResult bodyGot = platform::ReceivePacket(fd, body, length, &size, -1);
    if (bodyGot != platform::PacketResult::kPacket || size != length) {
        UTK_Log_Print(log, u"ReadFile(%d, %d) error: %d", static_cast<int>(length), static_cast<int>(size), errno);
        UTK_Free(body);
        return kProcessing;
    }
    job->body = Field(body, length / sizeof(char16_t));
    UTK_Free(body);
    return kSuccess;
}

void LogRequest(UTK_LOG log, const JobRequest& job)
{
    std::u16string paper, mode, pdfa;
    UTK_Log_Print(log,
                  u"Language: %s, PaperSizeMode: %s, PDFExportMode: %s, PDFAComplianceMode: %s, Quality: %d, "
                  u"File: %s",
                  job.language.c_str(), NameOr(PaperSizeOf(job.paperSizeMode).name, &paper),
                  NameOr(PdfExportModeOf(job.pdfExportMode).name, &mode),
                  NameOr(PdfaComplianceOf(job.pdfaCompliance).name, &pdfa), static_cast<int>(job.quality),
                  job.outputPath.c_str());
}

bool SendMessage(int fd, int32_t result, int32_t progress, int32_t kind, const std::u16string& path)
{
    auto message = std::make_unique<ScribeMessage>();
    std::memset(message.get(), 0, sizeof *message);
    message->result = result;
    message->progress = progress;
    message->kind = kind;
    const size_t units = std::min(path.size(), kResultPathUnits - 1);
    std::memcpy(message->path, path.data(), units * sizeof(char16_t));
    return platform::SendPacket(fd, message.get(), sizeof *message);
}

// The job from the request to the final message; the result code.
int32_t Serve(int fd, UTK_LOG log)
{
    JobRequest job;
    int32_t result = ReadRequest(fd, log, &job);
    bool ran = false;
    if (result == kSuccess) {
        LogRequest(log, job);
        ScribeJob scribe(log, [fd, log](int32_t kind, int32_t counter) {
            if (!SendMessage(fd, 0, counter, kind, u"")) {
                UTK_Log_Print(log, u"WriteFile(%d, %d) error: %d", static_cast<int>(sizeof(ScribeMessage)), 0, errno);
                UTK_Log_Delete(log);
                _exit(1);
            }
        });
        result = scribe.StartEngine(job.engine);
        if (result == kSuccess)
            result = scribe.Run(job);
        ran = true;
    }
    if (!SendMessage(fd, result, 0, kKindFinal, ran ? job.outputPath : u""))
        UTK_Log_Print(log, u"WriteFile(%d, %d) error: %d", static_cast<int>(sizeof(ScribeMessage)), 0, errno);
    return result;
}

}  // namespace
}  // namespace velm::scribe

int main(int argc, char** argv)
{
    using namespace velm;
    if (argc != 2 && argc != 3)
        return 2;
    const std::string logPath = argv[argc - 1];
    platform::InstallCrashReport(scribe::CrashReportPath(logPath));
    // The worker serves the process that started it and ends with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 1;
    // An image that breaks the engine leaves no core file with it behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // One recognition thread per page: OpenMP's threads only slow
    // Tesseract down on a small machine. Set before the engine loads.
    setenv("OMP_THREAD_LIMIT", "1", 1);

    const std::u16string logFile = Utf16Of(logPath);
    UTK_LOG log = UTK_Log_CreateEx(logFile.c_str(), UTK_File_Size(logFile.c_str()) > scribe::kLogLimit ? 1 : 0);
    UTK_Log_Print(log, u"VelmScribe12 Process Start");
    int32_t result = scribe::kFailed;
    const int fd = scribe::ConnectToFrontEnd(log);
    if (fd >= 0) {
        result = scribe::Serve(fd, log);
        close(fd);
    }
    UTK_Log_Print(log, u"VelmScribe12 Process End, error: %d\n", static_cast<int>(result));
    UTK_Log_Delete(log);
    return 0;
}
