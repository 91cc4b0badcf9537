#include "plugin/Libraries.h"

#include "LibFCX/LibFCX.h"
#include "LibKAD/LibKAD.h"
#include "LibPNX/LibPNX.h"
#include "LibTMB/LibTMB.h"
#include "common/LibBCX.h"
#include "common/LibDVX.h"
#include "common/LogSafe.h"
#include "common/LibGFX.h"
#include "common/LibIMK.h"
#include "common/LibPIN.h"
#include "common/LibPRX.h"
#include "common/LibRDX.h"
#include "common/LibREC.h"

namespace velm {
namespace {

// Logs a failed start with the library's own reason.
bool Started(UTK_LOG log, int32_t result, const char16_t* line, const char16_t* reason)
{
    if (result == 0)
        return true;
    UTK_Log_Print(log, line, reason != nullptr ? reason : u"unknown error");
    return false;
}

template <class Delete>
void Release(void*& instance, Delete destroy)
{
    if (instance != nullptr)
        destroy(instance);
    instance = nullptr;
}

}  // namespace

void ApplyCameraOptions(void* dvx, const CameraOptions& options, UTK_LOG log)
{
    const std::pair<const char*, const std::string*> settings[] = {
        {"backend", &options.backend},
        {"models", &options.models},
        {"virtual.model", &options.virtualModel},
        {"virtual.fps", &options.virtualFps},
    };
    for (const auto& [key, value] : settings) {
        if (value->empty())
            continue;
        const int32_t result = DVX_SetOption(dvx, key, value->c_str());
        if (result != DVX_OK)
            UTK_Log_Print(log, u"VELM_Initialize, DVX_SetOption(%hs, %hs) error: %s", key, LogSafe(*value).c_str(),
                          DVX_GetErrorStr(result) != nullptr ? DVX_GetErrorStr(result) : u"unknown error");
    }
}

PlugError Libraries::Create()
{
    prxMultiObject = PRX_MO_Create();
    rdx = OCR_Create();
    kad = KAD_Create();
    rec = REC_Create();
    imk = IMK_Create();
    pin = PIN_Create();
    fcx = FCX_Create();
    prx = PRX_Create();
    pnx = PNX_Create();
    tmb = TMB_Create();
    bcx = BCX_Create();
    for (int camera = 0; camera < 2; ++camera) {
        textLists[camera][0] = GFX_Text_Create();
        textLists[camera][1] = GFX_Text_Create();
        dvx[camera] = DVX_Create();
    }
    for (void* instance : {prxMultiObject, rdx, kad, rec, imk, pin, fcx, prx, pnx, tmb, bcx, textLists[0][0],
                           textLists[0][1], textLists[1][0], textLists[1][1], dvx[0], dvx[1]})
        if (instance == nullptr)
            return kOutOfMemory;
    return kOk;
}

PlugError Libraries::Start(UTK_LOG log, const std::u16string& logFolder, const CameraOptions& options)
{
    int32_t result = OCR_Startup(rdx, log, logFolder.c_str());
    if (!Started(log, result, u"VELM_Initialize, OCR_Startup() error: %s", OCR_GetErrorStr(result)))
        return kFailed;
    result = KAD_Startup(kad, log);
    if (!Started(log, result, u"VELM_Initialize, KAD_Startup() error: %s", KAD_GetErrorStr(result)))
        return kFailed;
    result = IMK_Startup(imk);
    if (!Started(log, result, u"VELM_Initialize, IMK_Startup() error: %s", IMK_GetErrorStr(result)))
        return kFailed;
    result = PRX_Startup(prx, log, logFolder.c_str());
    if (!Started(log, result, u"VELM_Initialize, PRX_Startup() error: %s", PRX_GetErrorStr(result)))
        return kFailed;
    for (void* camera : dvx) {
        ApplyCameraOptions(camera, options, log);
        result = DVX_Startup(camera, log);
        if (!Started(log, result, u"VELM_Initialize, DVX_Startup() error: %s", DVX_GetErrorStr(result)))
            return kFailed;
    }
    result = PIN_Startup(pin, log);
    if (!Started(log, result, u"VELM_Initialize, PIN_Startup() error: %s", PIN_GetErrorStr(result)))
        return kFailed;
    return kOk;
}

void Libraries::CleanupAfterFailedStart()
{
    if (imk) IMK_Cleanup(imk);
    if (rdx) OCR_Cleanup(rdx);
    if (kad) KAD_Cleanup(kad);
    if (prx) PRX_Cleanup(prx);
    for (void* camera : dvx)
        if (camera) DVX_Cleanup(camera);
}

void Libraries::DeleteAfterFailedStart()
{
    Release(bcx, BCX_Delete);
    Release(tmb, TMB_Delete);
    Release(pin, PIN_Delete);
    Release(imk, IMK_Delete);
    Release(rec, REC_Delete);
    Release(prx, PRX_Delete);
    Release(fcx, FCX_Delete);
    Release(kad, KAD_Delete);
    Release(prxMultiObject, PRX_MO_Delete);
    Release(rdx, OCR_Delete);
    Release(pnx, PNX_Delete);
    Release(dvx[0], DVX_Delete);
    Release(dvx[1], DVX_Delete);
    for (auto& lists : textLists)
        for (void*& list : lists)
            Release(list, GFX_Text_Delete);
}

void Libraries::Cleanup()
{
    if (bcx) BCX_Cleanup(bcx);
    if (pin) PIN_Cleanup(pin);
    if (rdx) OCR_Cleanup(rdx);
    if (kad) KAD_Cleanup(kad);
    if (prx) PRX_Cleanup(prx);
    for (void* camera : dvx)
        if (camera) DVX_Cleanup(camera);
    if (imk) IMK_Cleanup(imk);
}

void Libraries::Delete()
{
    Release(bcx, BCX_Delete);
    Release(tmb, TMB_Delete);
    Release(prxMultiObject, PRX_MO_Delete);
    Release(rdx, OCR_Delete);
    Release(kad, KAD_Delete);
    Release(prx, PRX_Delete);
    Release(pin, PIN_Delete);
    Release(fcx, FCX_Delete);
    Release(dvx[0], DVX_Delete);
    Release(dvx[1], DVX_Delete);
    Release(imk, IMK_Delete);
    Release(rec, REC_Delete);
    Release(pnx, PNX_Delete);
    for (auto& lists : textLists)
        for (void*& list : lists)
            Release(list, GFX_Text_Delete);
}

}  // namespace velm
