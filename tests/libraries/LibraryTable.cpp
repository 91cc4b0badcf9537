/*
 * Describes, as three lazily built tables, the library instances the service holds, the error
 * codes each library names and the exports each library file must carry. Each table lives in a
 * function-local static built on the first call and returned by const reference, so every test and
 * every parameterised suite reads the same vectors. The four start-up adapters bend differing
 * startup exports to the one pointer type InstanceKind::startup needs. Range and Without build the
 * code lists of the libraries whose tables are given as documented ranges, and KindNamed looks an
 * entry up in InstanceKinds by its name.
 */
#include "LibraryTable.h"

#include "common/LibBCX.h"
#include "common/LibFCX.h"
#include "common/LibGFX.h"
#include "common/LibKAD.h"
#include "common/LibPIN.h"
#include "common/LibPNX.h"
#include "common/LibPRX.h"
#include "common/LibRDX.h"
#include "common/LibREC.h"
#include "common/LibTMB.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace velm::test {

namespace {

// The start-up exports take different arguments; these give them one shape.
int32_t StartPrx(void* instance, UTK_LOG log, const char16_t* folder)
{
    return PRX_Startup(instance, log, folder);
}
int32_t StartOcr(void* instance, UTK_LOG log, const char16_t* folder)
{
    return OCR_Startup(instance, log, folder);
}
// KAD_Startup takes no log folder, so the folder argument is dropped; the KAD and PIN rows
// therefore record 0 for a start without a folder.
int32_t StartKad(void* instance, UTK_LOG log, const char16_t*)
{
    return KAD_Startup(instance, log);
}
int32_t StartPin(void* instance, UTK_LOG log, const char16_t*)
{
    return PIN_Startup(instance, log);
}

// Every code from first to last, both ends included, filled in ascending order by iota: Range(0,
// 19) has 20 entries, 0 through 19. Last must not be below first.
std::vector<int32_t> Range(int32_t first, int32_t last)
{
    std::vector<int32_t> codes(static_cast<size_t>(last - first + 1));
    std::iota(codes.begin(), codes.end(), first);
    return codes;
}

// Takes the list by value and erases every occurrence of each gap with erase-remove, keeping the
// order; a gap not in the list changes nothing. Without(Range(0, 22), {10, 16}) leaves 21 codes: 0
// to 9, 11 to 15 and 17 to 22.
std::vector<int32_t> Without(std::vector<int32_t> codes, std::initializer_list<int32_t> gaps)
{
    for (int32_t gap : gaps)
        codes.erase(std::remove(codes.begin(), codes.end(), gap), codes.end());
    return codes;
}

}  // namespace

// Built once on the first call; the braced rows follow the field order of InstanceKind. A null
// startup marks kinds the service starts later and a null cleanup kinds without one, so the suites
// that filter on these pointers skip them. PNX is the one row whose clean-up of an unstarted
// instance expects a non-zero code.
const std::vector<InstanceKind>& InstanceKinds()
{
    // name, create, startup, already started, without folder, cleanup, cleanup unstarted, delete
    static const std::vector<InstanceKind> kinds = {
        {"PRX", PRX_Create, StartPrx, PRX_ERROR_ALREADY_STARTED, PRX_ERROR_INVALID_ARGUMENT, PRX_Cleanup, 0,
         PRX_Delete},
        {"PRX_MO", PRX_MO_Create, nullptr, 0, 0, nullptr, 0, PRX_MO_Delete},
        {"GFX_Text", GFX_Text_Create, nullptr, 0, 0, nullptr, 0, GFX_Text_Delete},
        {"REC", REC_Create, nullptr, 0, 0, REC_Cleanup, 0, REC_Delete},
        {"BCX", BCX_Create, nullptr, 0, 0, BCX_Cleanup, 0, BCX_Delete},
        {"PIN", PIN_Create, StartPin, PIN_ERROR_ALREADY_STARTED, 0, PIN_Cleanup, 0, PIN_Delete},
        {"OCR", OCR_Create, StartOcr, OCR_ERROR_ALREADY_STARTED, OCR_ERROR_INVALID_ARGUMENT, OCR_Cleanup, 0,
         OCR_Delete},
        {"KAD", KAD_Create, StartKad, KAD_ERROR_CREATE_THREAD, 0, KAD_Cleanup, 0, KAD_Delete},
        {"PNX", PNX_Create, nullptr, 0, 0, PNX_Cleanup, PNX_ERROR_NOT_STARTED, PNX_Delete},
        {"TMB", TMB_Create, nullptr, 0, 0, TMB_Cleanup, 0, TMB_Delete},
        {"FCX", FCX_Create, nullptr, 0, 0, FCX_Cleanup, 0, FCX_Delete},
    };
    return kinds;
}

// Linear search by exact name; the returned reference points into the static table and stays valid
// for the whole run. An unknown name throws std::invalid_argument instead of returning a default
// row, so a misspelt kind in a step list fails loudly.
const InstanceKind& KindNamed(const std::string& name)
{
    for (const InstanceKind& kind : InstanceKinds()) {
        if (kind.name == name)
            return kind;
    }
    throw std::invalid_argument("no instance kind " + name);
}

const std::vector<ErrorTable>& ErrorTables()
{
    // The first six rows list the header constants one by one with the flag false. The last four,
    // flagged true, take their codes from ranges with the documented gaps removed, so LibKAD's row
    // holds 25 codes, 0 to 25 without 5.
    static const std::vector<ErrorTable> tables = {
        {"LibPRX",
         PRX_GetErrorStr,
         {PRX_OK, PRX_ERROR_EXCEPTION, PRX_ERROR_INVALID_HANDLE, PRX_ERROR_INVALID_ARGUMENT, PRX_ERROR_NOT_STARTED,
          PRX_ERROR_OUT_OF_MEMORY, PRX_ERROR_ALREADY_STARTED, PRX_ERROR_PROCESSING, PRX_ERROR_ENCODE,
          PRX_ERROR_FILE_WRITE, PRX_ERROR_NOT_FOUND, PRX_ERROR_CANCELLED},
         false},
        {"LibGFX",
         GFX_GetErrorStr,
         {GFX_OK, GFX_ERROR_EXCEPTION, GFX_ERROR_INVALID_HANDLE, GFX_ERROR_OUT_OF_MEMORY, GFX_ERROR_NOT_STARTED,
          GFX_ERROR_INVALID_ARGUMENT, GFX_ERROR_EMPTY_TEXT, GFX_ERROR_LIST_FULL, GFX_ERROR_ALREADY_STARTED,
          GFX_ERROR_FONT_MISSING, GFX_ERROR_PHOTO_UNREADABLE},
         false},
        {"LibREC",
         REC_GetErrorStr,
         {REC_OK, REC_ERROR_EXCEPTION, REC_ERROR_INVALID_HANDLE, REC_ERROR_INVALID_ARGUMENT, REC_ERROR_NOT_STARTED,
          REC_ERROR_ALREADY_STARTED, REC_ERROR_UNSUPPORTED_FORMAT, REC_ERROR_OUT_OF_MEMORY, REC_ERROR_FILE_CREATE,
          REC_ERROR_NO_ENCODER, REC_ERROR_DISK_FULL},
         false},
        {"LibBCX",
         BCX_GetErrorStr,
         {BCX_OK, BCX_ERROR_EXCEPTION, BCX_ERROR_INVALID_HANDLE, BCX_ERROR_INVALID_ARGUMENT, BCX_ERROR_OUT_OF_MEMORY,
          BCX_ERROR_NOT_STARTED, BCX_ERROR_WORKER_START, BCX_ERROR_INVALID_REGION, BCX_ERROR_ALREADY_STARTED,
          BCX_ERROR_BUSY, BCX_ERROR_IMAGE_DECODE, BCX_ERROR_WORKER_LOST},
         false},
        {"LibPIN",
         PIN_GetErrorStr,
         {PIN_OK, PIN_ERROR_EXCEPTION, PIN_ERROR_INVALID_HANDLE, PIN_ERROR_INVALID_ARGUMENT, PIN_ERROR_NOT_STARTED,
          PIN_ERROR_OUT_OF_MEMORY, PIN_ERROR_THREAD, PIN_ERROR_ALREADY_STARTED, PIN_ERROR_ALREADY_OPEN, PIN_ERROR_OPEN,
          PIN_ERROR_NOT_OPEN},
         false},
        {"LibRDX",
         OCR_GetErrorStr,
         {OCR_OK,
          OCR_ERROR_EXCEPTION,
          OCR_ERROR_INVALID_HANDLE,
          OCR_ERROR_INVALID_ARGUMENT,
          OCR_ERROR_NOT_STARTED,
          OCR_ERROR_OUT_OF_MEMORY,
          OCR_ERROR_ALREADY_STARTED,
          OCR_ERROR_OUTPUT_FORMAT,
          OCR_ERROR_BUSY,
          OCR_ERROR_ENGINE_LOAD,
          OCR_ERROR_ENGINE_ENTRY,
          OCR_ERROR_IMAGE_NOT_FOUND,
          OCR_ERROR_WORKER_START,
          OCR_ERROR_PROCESSING,
          OCR_ERROR_WORKER_LOST,
          OCR_ERROR_ABORTED,
          OCR_ERROR_MULTIPROCESSING,
          OCR_ERROR_LANGUAGE_DATABASE,
          OCR_ERROR_LANGUAGE,
          OCR_ERROR_RECOGNIZER,
          OCR_ERROR_SYNTHESIS,
          OCR_ERROR_PROFILE,
          OCR_ERROR_PREPARE_MODE,
          OCR_ERROR_DOCUMENT,
          OCR_ERROR_CONNECTION_POINTS,
          OCR_ERROR_EVENTS_POINT,
          OCR_ERROR_EVENTS_CONNECT,
          OCR_ERROR_JOB_TEXT,
          OCR_ERROR_NO_IMAGE,
          OCR_ERROR_TEXT_EXPORT_PARAMS,
          OCR_ERROR_EXPORT,
          OCR_ERROR_RTF_EXPORT_PARAMS,
          OCR_ERROR_PAPER_SIZE_PARAMS,
          OCR_ERROR_PDF_EXPORT_PARAMS,
          OCR_ERROR_XL_EXPORT_PARAMS,
          OCR_ERROR_ENGINE_INIT,
          OCR_ERROR_FILE_WRITE},
         false},
        // The documented tables of this system's libraries, with their gaps.
        {"LibKAD", KAD_GetErrorStr, Without(Range(0, 25), {5}), true},
        {"LibPNX", PNX_GetErrorStr, Range(0, 19), true},
        {"LibTMB", TMB_GetErrorStr, Range(0, 38), true},
        {"LibFCX", FCX_GetErrorStr, Without(Range(0, 22), {10, 16}), true},
    };
    return tables;
}

const std::vector<LibraryFile>& LibraryFiles()
{
    // Each row pairs a file under bin/ with the name prefixes its exports may start with and the
    // exact export names that must resolve; LibGFX carries two prefixes because the service binds
    // both GFX_ and GDI_ names from it.
    static const std::vector<LibraryFile> files = {
        {"libLibPRX.so",
         {"PRX_"},
         {"PRX_Create", "PRX_Startup", "PRX_Cleanup", "PRX_Delete", "PRX_MO_Create", "PRX_MO_Delete", "PRX_GetErrorStr",
          "PRX_EdgeDetect", "PRX_EdgeDetect2", "PRX_TurnDetect", "PRX_Process"}},
        {"libLibGFX.so",
         {"GFX_", "GDI_"},
         {"GFX_Text_Create", "GFX_Text_Delete", "GFX_Text_Add", "GFX_Text_Clear", "GFX_Text_UpdateTimestamp",
          "GFX_Text_Draw", "GFX_GetErrorStr", "GDI_Create", "GDI_Startup", "GDI_RenderEx", "GDI_Cleanup",
          "GDI_Delete"}},
        {"libLibREC.so", {"REC_"}, {"REC_Create", "REC_Cleanup", "REC_Delete", "REC_GetErrorStr"}},
        {"libLibBCX.so",
         {"BCX_"},
         {"BCX_Create", "BCX_Startup", "BCX_Recognition", "BCX_Cleanup", "BCX_Delete", "BCX_GetErrorStr"}},
        {"libLibPIN.so", {"PIN_"}, {"PIN_Create", "PIN_Startup", "PIN_Cleanup", "PIN_Delete", "PIN_GetErrorStr"}},
        {"libLibRDX.so", {"OCR_"}, {"OCR_Create", "OCR_Startup", "OCR_Cleanup", "OCR_Delete", "OCR_GetErrorStr"}},
        {"libLibKAD.so", {"KAD_"}, {"KAD_Create", "KAD_Startup", "KAD_Cleanup", "KAD_Delete", "KAD_GetErrorStr"}},
        {"libLibPNX.so", {"PNX_"}, {"PNX_Create", "PNX_Cleanup", "PNX_Delete", "PNX_GetErrorStr"}},
        {"libLibTMB.so", {"TMB_"}, {"TMB_Create", "TMB_Cleanup", "TMB_Delete", "TMB_GetErrorStr"}},
        {"libLibFCX.so", {"FCX_"}, {"FCX_Create", "FCX_Cleanup", "FCX_Delete", "FCX_GetErrorStr"}},
    };
    return files;
}

}  // namespace velm::test
