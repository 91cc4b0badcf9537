// The fingerprint handle behind TMB_Create: the three sensor families'
// back-ends, of which TMB_Startup selects one. A type outside the three is
// kept, and every later call then does nothing and succeeds.
#ifndef VELM_LIBSDK_LIBTMB_FINGERPRINTSENSOR_H
#define VELM_LIBSDK_LIBTMB_FINGERPRINTSENSOR_H

#include <cstdint>

#include "backends/CAratek.h"
#include "backends/CZAZ.h"
#include "backends/CZKT.h"

namespace velm::tmb {

class FingerprintSensor {
public:
    int32_t Startup(int32_t backend, UTK_LOG log);
    // Stops what the selected back-end runs.
    void Cleanup() noexcept;

    int32_t Open(TMB_CALLBACK callback, void* user);
    int32_t Close();
    int32_t StartFeature(int32_t format, const char16_t* path);
    int32_t StopFeature();
    int32_t StartTemplate(int32_t format, const char16_t* path);
    int32_t StopTemplate();
    int32_t Verify(const char16_t* first, const char16_t* second, int16_t* score);

private:
    // The selected back-end; null for a type outside the three. Before any
    // start-up none is selected and every operation gives "not started".
    SensorBackend* Selected();
    template <class Operation>
    int32_t OnSelected(Operation&& operation);

    CAratek aratek_;
    CZAZ zaz_;
    CZKT zkt_;
    bool chosen_ = false;
    int32_t backend_ = 0;
};

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_FINGERPRINTSENSOR_H
