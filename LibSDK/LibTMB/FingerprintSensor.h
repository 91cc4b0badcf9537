// The fingerprint handle behind TMB_Create. A handle serves one sensor
// family chosen at start-up; until a back-end is started there is nothing
// to clean up, and clean-up never fails.
#ifndef VELM_LIBSDK_LIBTMB_FINGERPRINTSENSOR_H
#define VELM_LIBSDK_LIBTMB_FINGERPRINTSENSOR_H

namespace velm::tmb {

class FingerprintSensor {
public:
    void Cleanup() noexcept {}
};

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_FINGERPRINTSENSOR_H
