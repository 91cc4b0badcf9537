#include "ReaderDriver.h"

#include "Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace velm::kad {
namespace {

// The Base64 text of the largest photo a driver makes (a JPEG of 38862
// bytes: 51816 characters) and its zero.
constexpr int32_t kPhotoRoom = 51817;

void PrintTagged(UTK_LOG log, const std::u16string& backend, const char16_t* message, va_list args)
{
    const std::u16string format = u"KAD::" + backend + u"::" + message;
    UTK_Log_PrintV(log, format.c_str(), args);
}

}  // namespace

ReaderDriver::ReaderDriver(const ReadContext& context, const char16_t* backend, const char* relativePath)
    : log_(context.log), backend_(backend)
{
    const std::string path = context.moduleDir + relativePath;
    errno = 0;
    if (!library_.Open(path)) {
        const int error = errno != 0 ? errno : ENOENT;
        Log(u"LoadLibraryEx(%hs) error: %d", path.c_str(), error);
        UTK_Log_Print(log_, u"KAD::%s::LoadLibraryEx() reason: %hs", backend_.c_str(), library_.LastError().c_str());
        exports::Fail(KAD_ERROR_LOAD_DRIVER);
    }
}

void* ReaderDriver::Resolve(const char* name)
{
    void* address = library_.Symbol(name);
    if (address == nullptr) {
        library_.Close();
        // dlsym sets no errno; 127 is what Windows reports for a procedure
        // that was not found.
        Log(u"GetProcAddress() error: %d", 127);
        UTK_Log_Print(log_, u"KAD::%s::GetProcAddress() missing: %hs", backend_.c_str(), name);
        exports::Fail(KAD_ERROR_DRIVER_FUNCTION);
    }
    return address;
}

void ReaderDriver::Log(const char16_t* message, ...) const
{
    va_list args;
    va_start(args, message);
    PrintTagged(log_, backend_, message, args);
    va_end(args);
}

void CopyDriverText(const TextGetter& getter, Field& field)
{
    // One unit more than the driver is told, so the text always ends.
    char16_t buffer[261] = {};
    int32_t length = 520;
    getter(buffer, &length);
    buffer[260] = u'\0';
    UTK_WCSCOPY(field, KAD_FIELD_UNITS, buffer);
}

void TakeBase64Photo(const ReaderDriver& driver, const PhotoGetter& getter, PhotoText& photo)
{
    char* buffer = static_cast<char*>(UTK_Alloc(kPhotoRoom + 1));
    if (buffer == nullptr) {
        driver.Log(u"UTK_Alloc(%d) error: Out Of Memory", kPhotoRoom);
        exports::Fail(KAD_ERROR_OUT_OF_MEMORY);
    }
    int32_t length = kPhotoRoom;
    getter(buffer, &length);
    // The text ends at its zero; the length the driver gives back is only
    // trusted as far as the buffer goes.
    const size_t bound = static_cast<size_t>(std::clamp<int32_t>(length, 0, kPhotoRoom));
    const size_t text = strnlen(buffer, bound);
    buffer[text] = '\0';
    photo.Reset();
    if (text == 0) {
        UTK_Free(buffer);
        return;
    }
    photo.data = buffer;
    photo.length = static_cast<uint32_t>(text);
}

}  // namespace velm::kad
