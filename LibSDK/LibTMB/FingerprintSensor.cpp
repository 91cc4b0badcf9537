/*
 * Forwards each call on the handle to the back-end chosen at start-up. OnSelected gates every
 * operation on that choice, so the check is written once for all of them.
 */
#include "FingerprintSensor.h"

namespace velm::tmb {

// Only the three known back-end types map to a member; any other value gives null.
SensorBackend* FingerprintSensor::Selected()
{
    switch (backend_) {
    case TMB_BACKEND_ARATEK:
        return &aratek_;
    case TMB_BACKEND_ZAZ:
        return &zaz_;
    case TMB_BACKEND_ZKT:
        return &zkt_;
    default:
        return nullptr;
    }
}

template <class Operation>
int32_t FingerprintSensor::OnSelected(Operation&& operation)
{
    if (!chosen_)
        return TMB_ERROR_NOT_STARTED;
    SensorBackend* backend = Selected();
    return backend == nullptr ? TMB_OK : operation(*backend);
}

int32_t FingerprintSensor::Startup(int32_t backend, UTK_LOG log)
{
    // The choice is recorded before the back-end starts, so it holds even when that back-end's
    // Startup fails. A later Startup replaces it.
    backend_ = backend;
    chosen_ = true;
    SensorBackend* selected = Selected();
    return selected == nullptr ? TMB_OK : selected->Startup(log);
}

void FingerprintSensor::Cleanup() noexcept
{
    // chosen_ is not reset here, so calls made after Cleanup still reach the back-end, which
    // answers from its own state.
    if (SensorBackend* backend = chosen_ ? Selected() : nullptr)
        backend->Cleanup();
}

int32_t FingerprintSensor::Open(TMB_CALLBACK callback, void* user)
{
    return OnSelected([&](SensorBackend& backend) { return backend.Open(callback, user); });
}

int32_t FingerprintSensor::Close()
{
    return OnSelected([](SensorBackend& backend) { return backend.Close(); });
}

int32_t FingerprintSensor::StartFeature(int32_t format, const char16_t* path)
{
    return OnSelected([&](SensorBackend& backend) { return backend.StartFeature(format, path); });
}

int32_t FingerprintSensor::StopFeature()
{
    return OnSelected([](SensorBackend& backend) { return backend.StopFeature(); });
}

int32_t FingerprintSensor::StartTemplate(int32_t format, const char16_t* path)
{
    return OnSelected([&](SensorBackend& backend) { return backend.StartTemplate(format, path); });
}

int32_t FingerprintSensor::StopTemplate()
{
    return OnSelected([](SensorBackend& backend) { return backend.StopTemplate(); });
}

int32_t FingerprintSensor::Verify(const char16_t* first, const char16_t* second, int16_t* score)
{
    return OnSelected([&](SensorBackend& backend) { return backend.Verify(first, second, score); });
}

}  // namespace velm::tmb
