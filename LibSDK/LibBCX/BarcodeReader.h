// The barcode reader instance behind BCX_Create. Its worker process is
// started by the first reading and stopped by Cleanup; each reading runs on
// a thread of its own, which talks to the worker and calls back.
#ifndef VELM_LIBSDK_LIBBCX_BARCODEREADER_H
#define VELM_LIBSDK_LIBBCX_BARCODEREADER_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/LibBCX.h"
#include "common/LibUTK.h"
#include "platform/Event.h"
#include "platform/Thread.h"
#include "platform/WorkerProcess.h"

namespace velm::bcx {

struct Region {
    double left, top, right, bottom;  // percent
};

class BarcodeReader {
public:
    BarcodeReader() = default;
    ~BarcodeReader() { Cleanup(); }
    BarcodeReader(const BarcodeReader&) = delete;
    BarcodeReader& operator=(const BarcodeReader&) = delete;

    // Fails with BCX_ERROR_ALREADY_STARTED on a started instance and with
    // BCX_ERROR_INVALID_ARGUMENT for a name that cannot be a socket's.
    void Startup(const std::u16string& pipeName, UTK_LOG log, const std::u16string& logFile);
    // Starts a reading (see BCX_Recognition).
    void Recognition(int32_t frequency, const Region& region, std::vector<uint8_t> image,
                     BCX_RECOGNITION_CALLBACK callback, void* user);
    // Stops the reading and the worker; does nothing when none runs.
    void Cleanup() noexcept;

private:
    void EnsureWorker();
    void Read(int32_t frequency, Region region, std::vector<uint8_t> image, BCX_RECOGNITION_CALLBACK callback,
              void* user);
    // One exchange with the worker: false when the worker is lost.
    bool Exchange(const Region& region, const std::vector<uint8_t>& image, bool repeat, int32_t* error,
                  std::vector<bcx_result>* results);
    void EndReading(BCX_RECOGNITION_CALLBACK callback, int32_t error, const std::vector<bcx_result>& results,
                    void* user);

    bool started_ = false;
    UTK_LOG log_ = nullptr;
    std::string socketPath_;
    std::string logFile_;
    std::string program_;
    platform::WorkerProcess worker_;
    platform::Thread reading_;
    platform::Event stop_{true, false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> readingDone_{true};
    std::atomic<bool> workerLost_{false};
};

}  // namespace velm::bcx

#endif  // VELM_LIBSDK_LIBBCX_BARCODEREADER_H
