// Exports: log files and file sizes.
#include "ExportSupport.h"
#include "LogFile.h"
#include "TextConversion.h"
#include "common/LibUTK.h"

using namespace velm::utk;

namespace {

// The handle the Create functions return is the LogFile itself, so this cast is the only
// conversion back.
LogFile* AsLog(UTK_LOG log)
{
    return static_cast<LogFile*>(log);
}

}  // namespace

extern "C" {

UTK_API UTK_LOG UTK_Log_CreateEx(const char16_t* path, int32_t renew)
{
    if (path == nullptr)
        return nullptr;
    return GuardedPointer([&]() -> UTK_LOG { return new LogFile(TextConversion::Utf16ToUtf8(path), renew != 0); });
}

UTK_API UTK_LOG UTK_Log_CreateQueued(const char16_t* path, int32_t renew)
{
    if (path == nullptr)
        return nullptr;
    return GuardedPointer([&]() -> UTK_LOG {
        // A queued log whose writer thread cannot start writes each entry as it is printed.
        return new LogFile(TextConversion::Utf16ToUtf8(path), renew != 0, LogFile::Mode::kQueued);
    });
}

UTK_API void UTK_Log_WriteOutQueued(void)
{
    // This writes every waiting entry of every live queued log without locks or allocation, so it
    // can be called from a crash handler.
    LogWriter::WriteOutAll();
}

UTK_API UTK_LOG UTK_Log_Create(const char16_t* path)
{
    // With renew 0, entries are appended to an existing file.
    return UTK_Log_CreateEx(path, 0);
}

UTK_API void UTK_Log_PrintV(UTK_LOG log, const char16_t* format, va_list args)
{
    if (log != nullptr)
        AsLog(log)->PrintV(format, args);
}

UTK_API void UTK_Log_Print(UTK_LOG log, const char16_t* format, ...)
{
    if (log == nullptr)
        return;
    va_list args;
    va_start(args, format);
    AsLog(log)->PrintV(format, args);
    va_end(args);
}

UTK_API void UTK_Log_Write(UTK_LOG log, const char* text, size_t length)
{
    // The length is in bytes, so the text needs no terminating NUL; ill-formed UTF-8 is mended.
    if (log != nullptr && text != nullptr)
        AsLog(log)->Write(std::string_view(text, length));
}

UTK_API void UTK_Log_Delete(UTK_LOG log)
{
    // Deleting writes out anything still queued before the descriptor closes.
    delete AsLog(log);
}

UTK_API int64_t UTK_File_Size(const char16_t* path)
{
    if (path == nullptr)
        return -1;
    try {
        // -1 also covers a missing path or one that is not a regular file.
        return FileSize(TextConversion::Utf16ToUtf8(path));
    } catch (...) {
        return -1;
    }
}
}
