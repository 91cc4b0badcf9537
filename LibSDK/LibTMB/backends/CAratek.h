// The Aratek sensors through the vendor's fingerprint control, a control
// plugin in "controls/" beside LibTMB. The control captures on its own and
// reports images and records through its events, on its own thread; the
// callback runs there.
#ifndef VELM_LIBSDK_LIBTMB_BACKENDS_CARATEK_H
#define VELM_LIBSDK_LIBTMB_BACKENDS_CARATEK_H

#include <initializer_list>
#include <string>

#include "SensorBackend.h"
#include "FPAPICtrl/FPAPICtrl.h"
#include "platform/DynamicLibrary.h"

namespace velm::tmb {

class CAratek : public SensorBackend {
public:
    // controlsFolder: where the control plugin is looked for (empty: the
    // "controls" folder beside LibTMB).
    explicit CAratek(std::string controlsFolder = {});
    ~CAratek() override;

    int32_t Startup(UTK_LOG log) override;
    void Cleanup() override;
    int32_t Open(TMB_CALLBACK callback, void* user) override;
    int32_t Close() override;
    int32_t StartFeature(int32_t format, const char16_t* path) override;
    int32_t StopFeature() override;
    int32_t StartTemplate(int32_t format, const char16_t* path) override;
    int32_t StopTemplate() override;
    int32_t Verify(const char16_t* first, const char16_t* second, int16_t* score) override;

    // The control's events (public for the event sink).
    void OnEvent(int32_t dispid, const fpc_value* values, int32_t count);

private:
    // A control call that failed as a call: its code.
    struct ControlFault {
        int32_t code;
    };
    fpc_value Call(int32_t dispid, std::initializer_list<fpc_value> args = {});
    int32_t CallInt(int32_t dispid, std::initializer_list<fpc_value> args = {});
    std::u16string CallText(int32_t dispid);
    // Runs body; a failed control call is logged with `line` and its code returned.
    template <class Body>
    int32_t Guarded(const char16_t* line, Body&& body);

    int32_t OpenDevice(TMB_CALLBACK callback, void* user);
    int32_t StartJob(int32_t job, int32_t dispid, int32_t format, const char16_t* path, const char16_t* line,
                     int32_t failure);
    int32_t StopJob(int32_t job, int32_t dispid);
    void OnImage(const fpc_value* values, int32_t count);
    void OnRecord(int32_t kind, const fpc_value* values, int32_t count);

    std::string controlsFolder_;
    platform::DynamicLibrary plugin_;
    FPC_Invoke_t invoke_ = nullptr;
    FPC_DestroyControl_t destroy_ = nullptr;
    void* control_ = nullptr;
    bool started_ = false;
    bool open_ = false;
    int32_t job_ = 0;
    int32_t counter_ = 0;
    int32_t format_ = TMB_IMAGE_NONE;
    char16_t path_[kImagePathUnits] = {};
    UTK_LOG log_ = nullptr;
    TMB_CALLBACK callback_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace velm::tmb

#endif  // VELM_LIBSDK_LIBTMB_BACKENDS_CARATEK_H
