#include "SignPen.h"

#include "Errors.h"

namespace velm::pnx {

void SignPen::Cleanup()
{
    exports::FailUnless(started_, PNX_ERROR_NOT_STARTED);
    started_ = false;
}

} // namespace velm::pnx
