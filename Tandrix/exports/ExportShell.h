// What every export does around its work: no exception leaves the driver.
#ifndef VELM_TANDRIX_EXPORTS_EXPORTSHELL_H
#define VELM_TANDRIX_EXPORTS_EXPORTSHELL_H

#include "support/Status.h"

#include <cstdint>
#include <new>

namespace velm::tandrix {

// Runs the body; a StatusError gives its status, a failed allocation 80
// (a record could not be created), anything else `otherwise`.
template <class Body>
int32_t Guarded(int32_t otherwise, Body&& body) noexcept
{
    try {
        return body();
    } catch (const StatusError& error) {
        return error.status;
    } catch (const std::bad_alloc&) {
        return kBadPointer;
    } catch (...) {
        return otherwise;
    }
}

}  // namespace velm::tandrix

#endif  // VELM_TANDRIX_EXPORTS_EXPORTSHELL_H
