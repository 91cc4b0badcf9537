/*
 * Owns the session's seventeen library handles and takes them through one life: Create makes every
 * instance, Start brings up those that run all session, and two pairs of clean-up and deletion
 * calls take them down, one pair for ID_Deinitialize and one after a failed start. Instances is
 * the single table behind all of this. Each row ties a handle field to its create, clean-up and
 * delete functions and to its place in each of the four tear-down orders, so changing an order
 * means changing only those place numbers.
 */
#include "plugin/Libraries.h"

#include <algorithm>

#include "common/LibBCX.h"
#include "common/LibDVX.h"
#include "common/LibFCX.h"
#include "common/LibGFX.h"
#include "common/LibIMK.h"
#include "common/LibKAD.h"
#include "common/LibPIN.h"
#include "common/LibPNX.h"
#include "common/LibPRX.h"
#include "common/LibRDX.h"
#include "common/LibREC.h"
#include "common/LibTMB.h"
#include "common/LogSafe.h"
#include "protocol/LibraryResults.h"

namespace velm {
namespace {

// Logs a failed start with the library's own reason.
bool Started(UTK_LOG log, int32_t result, const char16_t* line, ErrorTextExport reason)
{
    // A result of 0 is success; any other value is an error code, which the reason function turns
    // into the text of the log line.
    if (result == 0)
        return true;
    UTK_Log_Print(log, line, LibraryErrorText(reason, result));
    return false;
}

// The instances sorted by their place in an order; those that take no part
// in it (place 0) come first, and the caller skips them.
using InstanceList = std::array<LibraryInstance, Libraries::kInstances>;
// Works on a copy taken by value. The nonzero places of each order are all distinct, so only the
// skipped zeros tie and the sort need not be stable.
InstanceList InOrder(InstanceList instances, int InstancePlaces::*order)
{
    std::sort(instances.begin(), instances.end(), [order](const LibraryInstance& a, const LibraryInstance& b) {
        return a.places.*order < b.places.*order;
    });
    return instances;
}

}  // namespace

// An empty field is never passed on, so the library keeps its own setting; a refused option is
// only logged, and the camera still starts.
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
                          LibraryErrorText(DVX_GetErrorStr, result));
    }
}

// The rows point into this object's fields, so they are valid only while it lives. Every row with
// a null cleanup has place 0 in both clean-up orders, because CleanUpIn calls cleanup unchecked.
// Deletion by ID_Deinitialize, for example, runs bcx, tmb, prxMultiObject, rdx, kad, prx, pin,
// fcx, both cameras, imk, rec, pnx, then the four text lists.
std::array<LibraryInstance, Libraries::kInstances> Libraries::Instances()
{
    // In the order they are made. Places: clean-up and deletion by
    // ID_Deinitialize, then clean-up and deletion after a failed start.
    return {{
        {&prxMultiObject, PRX_MO_Create, nullptr, PRX_MO_Delete, {0, 3, 0, 9}},
        {&rdx, OCR_Create, OCR_Cleanup, OCR_Delete, {3, 4, 2, 10}},
        {&kad, KAD_Create, KAD_Cleanup, KAD_Delete, {4, 5, 3, 8}},
        {&rec, REC_Create, nullptr, REC_Delete, {0, 12, 0, 5}},
        {&imk, IMK_Create, IMK_Cleanup, IMK_Delete, {8, 11, 1, 4}},
        {&pin, PIN_Create, PIN_Cleanup, PIN_Delete, {2, 7, 0, 3}},
        {&fcx, FCX_Create, nullptr, FCX_Delete, {0, 8, 0, 7}},
        {&prx, PRX_Create, PRX_Cleanup, PRX_Delete, {5, 6, 4, 6}},
        {&pnx, PNX_Create, nullptr, PNX_Delete, {0, 13, 0, 11}},
        {&tmb, TMB_Create, nullptr, TMB_Delete, {0, 2, 0, 2}},
        {&bcx, BCX_Create, BCX_Cleanup, BCX_Delete, {1, 1, 0, 1}},
        {&textLists[0][0], GFX_Text_Create, nullptr, GFX_Text_Delete, {0, 14, 0, 14}},
        {&textLists[0][1], GFX_Text_Create, nullptr, GFX_Text_Delete, {0, 15, 0, 15}},
        {&dvx[0], DVX_Create, DVX_Cleanup, DVX_Delete, {6, 9, 5, 12}},
        {&textLists[1][0], GFX_Text_Create, nullptr, GFX_Text_Delete, {0, 16, 0, 16}},
        {&textLists[1][1], GFX_Text_Create, nullptr, GFX_Text_Delete, {0, 17, 0, 17}},
        {&dvx[1], DVX_Create, DVX_Cleanup, DVX_Delete, {7, 10, 6, 13}},
    }};
}

PlugError Libraries::Create()
{
    const InstanceList instances = Instances();
    // Every create is tried before any result is checked, so after kOutOfMemory other handles can
    // already hold instances, which a delete pass releases.
    for (const LibraryInstance& instance : instances)
        *instance.handle = instance.create();
    for (const LibraryInstance& instance : instances)
        if (*instance.handle == nullptr)
            return kOutOfMemory;
    return kOk;
}

PlugError Libraries::Start(UTK_LOG log, const std::u16string& logFolder, const CameraOptions& options)
{
    // Start order is OCR (rdx), KAD, IMK, PRX, each camera after its options, then PIN; the first
    // failure returns at once and leaves the later ones unstarted.
    int32_t result = OCR_Startup(rdx, log, logFolder.c_str());
    if (!Started(log, result, u"VELM_Initialize, OCR_Startup() error: %s", OCR_GetErrorStr))
        return kFailed;
    result = KAD_Startup(kad, log);
    if (!Started(log, result, u"VELM_Initialize, KAD_Startup() error: %s", KAD_GetErrorStr))
        return kFailed;
    result = IMK_Startup(imk);
    if (!Started(log, result, u"VELM_Initialize, IMK_Startup() error: %s", IMK_GetErrorStr))
        return kFailed;
    result = PRX_Startup(prx, log, logFolder.c_str());
    if (!Started(log, result, u"VELM_Initialize, PRX_Startup() error: %s", PRX_GetErrorStr))
        return kFailed;
    for (void* camera : dvx) {
        ApplyCameraOptions(camera, options, log);
        result = DVX_Startup(camera, log);
        if (!Started(log, result, u"VELM_Initialize, DVX_Startup() error: %s", DVX_GetErrorStr))
            return kFailed;
    }
    result = PIN_Startup(pin, log);
    if (!Started(log, result, u"VELM_Initialize, PIN_Startup() error: %s", PIN_GetErrorStr))
        return kFailed;
    return kOk;
}

void Libraries::CleanUpIn(int InstancePlaces::*order)
{
    // Handles that are still null are skipped. The ID_Deinitialize order here is bcx, pin, rdx,
    // kad, prx, dvx[0], dvx[1], imk.
    for (const LibraryInstance& instance : InOrder(Instances(), order))
        if (instance.places.*order != 0 && *instance.handle != nullptr)
            instance.cleanup(*instance.handle);
}

void Libraries::ReleaseIn(int InstancePlaces::*order)
{
    for (const LibraryInstance& instance : InOrder(Instances(), order)) {
        if (instance.places.*order == 0)
            continue;
        // The handle is nulled in any case, so a later pass skips it.
        if (*instance.handle != nullptr)
            instance.release(*instance.handle);
        *instance.handle = nullptr;
    }
}

void Libraries::CleanupAfterFailedStart()
{
    CleanUpIn(&InstancePlaces::cleanupAfterFailure);
}
void Libraries::DeleteAfterFailedStart()
{
    ReleaseIn(&InstancePlaces::releaseAfterFailure);
}
void Libraries::Cleanup()
{
    CleanUpIn(&InstancePlaces::cleanup);
}
void Libraries::Delete()
{
    ReleaseIn(&InstancePlaces::release);
}

}  // namespace velm
