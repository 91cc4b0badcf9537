/*
 * Runs barcode recognition in a separate worker program and reports each reading through a
 * caller's callback. Startup must come first: it fixes the socket path in a private runtime
 * folder, the worker program beside this module and the log file. Recognition checks its
 * arguments, makes sure a worker runs and starts one background reading, with readingDone_ keeping
 * readings one at a time. The reading thread sends a request, and the image in chunks, over a
 * packet socket and waits for an answer and its results, repeating at the given frequency until it
 * finds something or gets an error. Cleanup stops the reading and the worker and clears the state.
 */
#include "BarcodeReader.h"

#include <algorithm>
#include <cstring>

#include "Errors.h"
#include "WorkerLink.h"
#include "common/LogSafe.h"
#include "common/UtkText.h"
#include "platform/ModulePath.h"
#include "platform/RuntimeDir.h"
#include "platform/SeqPacket.h"

namespace velm::bcx {
namespace {

constexpr char kWorkerProgram[] = "VelmBarcode";
// The longest a worker may take over one reading before it counts as lost
// (an image that makes the decoder loop).
constexpr int kReadingLimitMs = 60000;
// How long a started worker may take to connect.
constexpr int kConnectTimeoutMs = 10000;

// The socket's name: the last part of a Windows pipe name.
std::string SocketName(const std::u16string& pipeName)
{
    // Both separators are accepted, so "\\.\pipe\scan" gives "scan"; a name with no separator is
    // used whole.
    const size_t cut = pipeName.find_last_of(u"\\/");
    const std::string name = Utf8Of((cut == std::u16string::npos ? pipeName : pipeName.substr(cut + 1)).c_str());
    // An empty name, "." or ".." would make the socket path point at the folder itself or its
    // parent.
    exports::FailUnless(!name.empty() && name != "." && name != "..", BCX_ERROR_INVALID_ARGUMENT);
    return name;
}

bool SendImage(int fd, const std::vector<uint8_t>& image)
{
    // Packets are kChunkBytes long except the last, which carries the remainder.
    for (size_t done = 0; done < image.size(); done += link::kChunkBytes) {
        const size_t size = std::min(link::kChunkBytes, image.size() - done);
        if (!platform::SendPacket(fd, image.data() + done, size))
            return false;
    }
    return true;
}

}  // namespace

void BarcodeReader::Startup(const std::u16string& pipeName, UTK_LOG log, const std::u16string& logFile)
{
    // A second Startup is refused until Cleanup clears started_.
    exports::FailUnless(!started_, BCX_ERROR_ALREADY_STARTED);
    const std::string name = SocketName(pipeName);
    std::string reason;
    const std::string folder = platform::PrivateRuntimeDir(&reason);
    if (folder.empty()) {
        UTK_Log_Print(log, u"BCX::Startup::PrivateRuntimeDir() error: %hs", LogSafe(reason).c_str());
        exports::Fail(BCX_ERROR_EXCEPTION);
    }
    socketPath_ = folder + "/" + name;
    logFile_ = Utf8Of(logFile.c_str());
    // The worker is looked for in the folder of the module that holds BCX_Startup, not the host
    // program's folder.
    program_ = platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&BCX_Startup))) + "/" +
               kWorkerProgram;
    log_ = log;
    started_ = true;
}

void BarcodeReader::EnsureWorker()
{
    // A worker that failed a reading is done with, even if it has not
    // quite ended yet.
    if (workerLost_.exchange(false))
        worker_.Stop();
    if (worker_.Alive())
        return;
    std::string reason;
    // The socket path is both the worker's first argument and where Start waits up to
    // kConnectTimeoutMs for it to connect.
    if (!worker_.Start(program_, {socketPath_, logFile_}, socketPath_, kConnectTimeoutMs, &reason)) {
        UTK_Log_Print(log_, u"BCX::Recognition::CreateProcess() error: %hs", LogSafe(reason).c_str());
        exports::Fail(BCX_ERROR_WORKER_START);
    }
}

void BarcodeReader::Recognition(int32_t frequency, const Region& region, std::vector<uint8_t> image,
                                BCX_RECOGNITION_CALLBACK callback, void* user)
{
    exports::FailUnless(started_, BCX_ERROR_NOT_STARTED);
    exports::FailUnless(callback != nullptr && frequency >= 0 && !image.empty() && image.size() <= link::kMaxImageBytes,
                        BCX_ERROR_INVALID_ARGUMENT);
    exports::FailUnless(link::RegionInPercent(region.left, region.top, region.right, region.bottom),
                        BCX_ERROR_INVALID_REGION);
    // readingDone_ is set by EndReading or by Read ending on a stop; Join then reaps that finished
    // thread before the same object starts a new one.
    exports::FailUnless(readingDone_, BCX_ERROR_BUSY);
    reading_.Join();
    EnsureWorker();
    // A previous Cleanup may have left these set, which would end the new reading at once.
    stopping_ = false;
    stop_.Reset();
    readingDone_ = false;
    const int started = reading_.Start([this, frequency, region, image = std::move(image), callback, user]() mutable {
        Read(frequency, region, std::move(image), callback, user);
    });
    // Without resetting readingDone_, every later call would be refused as busy.
    if (started != 0) {
        readingDone_ = true;
        UTK_Log_Print(log_, u"BCX::Recognition::CreateThread() error: %d", started);
        exports::Fail(BCX_ERROR_EXCEPTION);
    }
}

bool BarcodeReader::Exchange(const Region& region, const std::vector<uint8_t>& image, bool repeat, int32_t* error,
                             std::vector<bcx_result>* results)
{
    const int fd = worker_.Connection();
    link::ReadRequest request{};
    request.magic = link::kRequestMagic;
    // A repeat sends only the request, flagged kRepeat with length 0, and no image.
    request.flags = repeat ? uint32_t{link::kRepeat} : 0u;
    request.left = region.left;
    request.top = region.top;
    request.right = region.right;
    request.bottom = region.bottom;
    request.length = repeat ? 0 : static_cast<uint32_t>(image.size());
    if (!platform::SendPacket(fd, &request, sizeof request) || (!repeat && !SendImage(fd, image)))
        return false;

    link::ReadAnswer answer{};
    size_t size = 0;
    // A timeout, a short packet, a wrong magic or a count above kMaxResults all count as no
    // answer, which makes Read drop the worker.
    if (platform::ReceivePacket(fd, &answer, sizeof answer, &size, kReadingLimitMs) !=
            platform::PacketResult::kPacket ||
        size != sizeof answer || answer.magic != link::kAnswerMagic || answer.count > link::kMaxResults)
        return false;
    *error = answer.error;
    results->assign(answer.count, bcx_result{});
    for (bcx_result& result : *results) {
        if (platform::ReceivePacket(fd, &result, sizeof result, &size, kReadingLimitMs) !=
                platform::PacketResult::kPacket ||
            size != sizeof result)
            return false;
        // Terminates the text so a worker that filled the buffer cannot pass an unterminated
        // string to the callback.
        result.text[BCX_TEXT_UNITS - 1] = 0;
    }
    return true;
}

void BarcodeReader::Read(int32_t frequency, Region region, std::vector<uint8_t> image,
                         BCX_RECOGNITION_CALLBACK callback, void* user)
{
    std::vector<bcx_result> results;
    int32_t error = BCX_OK;
    bool repeat = false;
    for (;;) {
        const bool answered = Exchange(region, image, repeat, &error, &results);
        // Once Cleanup has set stopping_, the outcome is discarded and no callback is made.
        if (stopping_)
            break;
        if (!answered) {
            // The worker died on the image or stopped answering: it goes,
            // and the next reading starts a new one.
            worker_.Kill();
            workerLost_ = true;
            UTK_Log_Print(log_, u"BCX::Recognition, the barcode worker ended without an answer");
            EndReading(callback, BCX_ERROR_WORKER_LOST, {}, user);
            return;
        }
        // Ends on an error, any result or frequency 0, which is a single try; otherwise, with
        // frequency 500 and nothing found, the thread asks again about every 500 ms.
        if (error != BCX_OK || !results.empty() || frequency == 0) {
            if (error != BCX_OK)
                results.clear();
            EndReading(callback, error, results, user);
            return;
        }
        repeat = true;
        // Cleanup setting stop_ cuts the wait short and ends the loop without a callback.
        if (stop_.Wait(static_cast<uint32_t>(frequency)) == platform::kWaitObject0)
            break;
    }
    readingDone_ = true;
}

void BarcodeReader::EndReading(BCX_RECOGNITION_CALLBACK callback, int32_t error, const std::vector<bcx_result>& results,
                               void* user)
{
    // The next reading may start as soon as the caller has heard of this one.
    readingDone_ = true;
    // The results pointer is null when empty and points into Read's local vector, so it is valid
    // only during the call.
    callback(error, static_cast<int32_t>(results.size()), results.empty() ? nullptr : results.data(), user);
}

void BarcodeReader::Cleanup() noexcept
{
    // stopping_ is set before the worker is killed, so a reading whose exchange fails because of
    // the kill makes no callback.
    stopping_ = true;
    stop_.Set();
    worker_.Kill();
    // When Cleanup runs on the reading thread itself, such as from within the callback, it cannot
    // join that thread.
    if (!reading_.IsCurrent())
        reading_.Join();
    worker_.Stop();
    workerLost_ = false;
    readingDone_ = true;
    started_ = false;
}

}  // namespace velm::bcx
