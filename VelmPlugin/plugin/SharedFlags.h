// Flags shared between the worker, the camera threads and the library
// callbacks. Each is a 32-bit word read and written atomically; nothing
// else crosses threads in the service.
#ifndef VELM_VELMPLUGIN_PLUGIN_SHAREDFLAGS_H
#define VELM_VELMPLUGIN_PLUGIN_SHAREDFLAGS_H

#include <atomic>
#include <cstdint>

namespace velm {

struct SharedFlags {
    std::atomic<int32_t> stillReady{0};  // camera 0 can take another still
    std::atomic<int32_t> ocrRunning{0};
    std::atomic<int32_t> turnDetect{0};  // camera 0 frames go through turn detection
    std::atomic<int32_t> cardReading{0};
    std::atomic<int32_t> pageFill{0};
    std::atomic<int32_t> edgeRepair{1};
    std::atomic<int32_t> a4Wide{0};       // camera 0 previews mask the outer quarters
    std::atomic<int32_t> processType{0};  // camera 0 process type: 2 and 7 feed edge detection
    std::atomic<int32_t> recording[2] = {{0}, {0}};
    std::atomic<int32_t> faceMode{0};        // camera 1 frames go to face matching
    std::atomic<int32_t> barcodeRunning{0};  // a barcode reading was started and has not ended
    // The PIN pad entry the worker takes keys of: changed by the worker at
    // every open and close, copied into each key packet by the callback.
    // Never reset, so that no later entry takes an earlier entry's number.
    std::atomic<int32_t> pinPadEntry{0};

    void Reset()
    {
        stillReady = 0;
        ocrRunning = 0;
        turnDetect = 0;
        cardReading = 0;
        pageFill = 0;
        edgeRepair = 1;
        a4Wide = 0;
        processType = 0;
        recording[0] = 0;
        recording[1] = 0;
        faceMode = 0;
        barcodeRunning = 0;
    }
};

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PLUGIN_SHAREDFLAGS_H
