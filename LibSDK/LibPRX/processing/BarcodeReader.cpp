/*
 * ReadAll builds an in-memory 8-bit grey BMP from a BGR image and hands it to one function-local
 * SharedWorker. The worker creates and starts a LibBCX instance on its first use, then sends each
 * image through that instance under its mutex, one at a time. Each call waits on a stack Reading
 * until LibBCX's callback stores the decoded codes and sets done. The callback maps symbology
 * numbers to names through kTypeNames. If creation, startup or submission fails, the result is an
 * empty list.
 */
#include "BarcodeReader.h"

#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "common/LibBCX.h"
#include "common/UtkText.h"

namespace velm::prx {
namespace {

// ZXing's names of the symbologies, by LibBCX's type number.
constexpr const char* kTypeNames[] = {"",        "QRCode", "MicroQRCode", "DataMatrix", "PDF417",          "Aztec",
                                      "Code128", "Code39", "Code93",      "Codabar",    "EAN-13",          "EAN-8",
                                      "UPC-A",   "UPC-E",  "ITF",         "DataBar",    "DataBarExpanded", "MaxiCode"};

// An 8-bit grey BMP of the image: what the worker reads, a third of the
// colour image's bytes, and nothing to compress.
std::vector<uint8_t> GreyBmp(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    // Each BMP row is padded to a multiple of 4 bytes, so a width of 1001 gives a stride of 1004.
    const uint32_t stride = (static_cast<uint32_t>(grey.cols) + 3) & ~3u;
    // The pixel data starts after a 14-byte file header, a 40-byte info header and 256 four-byte
    // palette entries, which comes to 1078 bytes.
    const uint32_t offset = 14 + 40 + 256 * 4;
    const uint32_t size = offset + stride * static_cast<uint32_t>(grey.rows);
    // The buffer starts zeroed, which leaves the compression field as uncompressed and the
    // reserved bytes and row padding at zero.
    std::vector<uint8_t> bmp(size, 0);
    auto put16 = [&](size_t at, uint16_t value) { std::memcpy(&bmp[at], &value, 2); };
    auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&bmp[at], &value, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    put32(10, offset);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(grey.cols));
    put32(22, static_cast<uint32_t>(grey.rows));  // bottom row first
    put16(26, 1);
    put16(28, 8);
    put32(34, stride * static_cast<uint32_t>(grey.rows));
    put32(46, 256);
    // Palette entry i holds grey level i in blue, green and red, and its fourth byte stays 0.
    for (uint32_t level = 0; level < 256; ++level)
        for (int channel = 0; channel < 3; ++channel)
            bmp[54 + level * 4 + channel] = static_cast<uint8_t>(level);
    // A positive height means the rows are stored bottom-up. With 10 rows, image row 0 goes into
    // slot 9.
    for (int row = 0; row < grey.rows; ++row)
        std::memcpy(&bmp[offset + stride * static_cast<uint32_t>(grey.rows - 1 - row)], grey.ptr(row),
                    static_cast<size_t>(grey.cols));
    return bmp;
}

// The one reading's outcome, handed over by LibBCX's thread.
struct Reading {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::vector<Barcode> codes;

    static void Callback(int32_t error, int32_t count, const bcx_result* results, void* user)
    {
        auto* self = static_cast<Reading*>(user);
        std::vector<Barcode> codes;
        // On an error the count is ignored and an empty list is stored, but done is still set so
        // the waiter wakes.
        for (int32_t i = 0; error == BCX_OK && i < count; ++i) {
            const int32_t type = results[i].type;
            // Type 0 and numbers past the table become "Unknown". For example, type 6 is
            // "Code128".
            const bool known = type > 0 && type < static_cast<int32_t>(std::size(kTypeNames));
            codes.push_back({known ? kTypeNames[type] : "Unknown", Utf8Of(results[i].text)});
        }
        // codes and done are written under the lock, so the predicate wait in Read sees done only
        // after the codes are in place.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->codes = std::move(codes);
        self->done = true;
        self->ended.notify_all();
    }
};

// The process's barcode worker, through one LibBCX instance.
class SharedWorker {
public:
    ~SharedWorker() { BCX_Delete(bcx_); }

    std::vector<Barcode> Read(const std::vector<uint8_t>& image)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // While creation fails, every call tries again.
        if (bcx_ == nullptr)
            bcx_ = BCX_Create();
        if (bcx_ == nullptr)
            return {};
        if (!started_) {
            // A socket name of this process's own, apart from the page's
            // barcode readings.
            const std::u16string name = Utf16Of("VELM_PRX_BCR_" + std::to_string(getpid()));
            // started_ stays false after a failed startup, so the next call retries BCX_Startup on
            // the same instance.
            started_ = BCX_Startup(bcx_, name.c_str(), nullptr, u"") == BCX_OK;
            if (!started_)
                return {};
        }
        Reading reading;
        if (BCX_Recognition(bcx_, 0, 0.0, 0.0, 100.0, 100.0, static_cast<uint32_t>(image.size()), image.data(),
                            &Reading::Callback, &reading) != BCX_OK)
            return {};
        std::unique_lock<std::mutex> wait(reading.mutex);
        // The wait keeps reading, which lives on this stack frame, alive until the callback has
        // finished with it.
        reading.ended.wait(wait, [&] { return reading.done; });
        return std::move(reading.codes);
    }

private:
    std::mutex mutex_;
    void* bcx_ = nullptr;
    bool started_ = false;
};

}  // namespace

std::vector<Barcode> BarcodeReader::ReadAll(const cv::Mat& bgr) const
{
    // Empty or non-BGR images return at once and never start the worker.
    if (bgr.empty() || bgr.type() != CV_8UC3)
        return {};
    // The worker is initialised once, thread-safely, on the first valid call, and lives until the
    // process exits.
    static SharedWorker worker;
    return worker.Read(GreyBmp(bgr));
}

}  // namespace velm::prx
