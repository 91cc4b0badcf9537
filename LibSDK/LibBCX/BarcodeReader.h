// The barcode reader instance behind BCX_Create. Its worker process is
// started for a reading and stopped by Cleanup, so an instance that never
// read has nothing to stop.
#pragma once

namespace velm::bcx {

class BarcodeReader {
public:
    BarcodeReader() = default;
    ~BarcodeReader() { Cleanup(); }
    BarcodeReader(const BarcodeReader &) = delete;
    BarcodeReader &operator=(const BarcodeReader &) = delete;

    // Stops the reading and the worker; does nothing when none runs.
    void Cleanup() noexcept {}
};

} // namespace velm::bcx
