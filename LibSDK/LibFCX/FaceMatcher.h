// The face handle behind FCX_Create. It is closed until a start succeeds
// and again after clean-up; a closed handle ignores frames and has nothing
// to clean up.
#pragma once

namespace velm::fcx {

class FaceMatcher {
public:
    // Stops the worker of a running handle; does nothing on a closed one.
    void Cleanup() noexcept {}
};

} // namespace velm::fcx
