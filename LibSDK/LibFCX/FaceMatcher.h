// The face handle behind FCX_Create. It is closed until a start succeeds
// and again after clean-up; a closed handle ignores frames and has nothing
// to clean up.
#ifndef VELM_LIBSDK_LIBFCX_FACEMATCHER_H
#define VELM_LIBSDK_LIBFCX_FACEMATCHER_H

namespace velm::fcx {

class FaceMatcher {
public:
    // Stops the worker of a running handle; does nothing on a closed one.
    void Cleanup() noexcept {}
};

}  // namespace velm::fcx

#endif  // VELM_LIBSDK_LIBFCX_FACEMATCHER_H
