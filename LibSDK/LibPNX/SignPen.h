// The sign-pen handle behind PNX_Create. Started, it serves the link that
// the host program connects to; cleaning it up drops that link, upon which
// a running host ends by itself.
#pragma once

namespace velm::pnx {

class SignPen {
public:
    // Fails with PNX_ERROR_NOT_STARTED on a handle that is not started.
    void Cleanup();

private:
    bool started_ = false;
};

} // namespace velm::pnx
