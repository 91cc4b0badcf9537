// File commands: a page cannot touch the disk, so the service creates
// folders, renames and deletes files, reads a file as Base64, makes PDFs
// and turns the white of a JPEG file transparent in a PNG.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "commands/Checks.h"
#include "commands/Commands.h"
#include "commands/FileReading.h"
#include "common/LibIMK.h"
#include "common/LogSafe.h"
#include "plugin/CPlugin.h"

namespace velm {
namespace {

// The largest file ID_GetFileBase64 reads: 10 MiB less one byte.
constexpr int64_t kMaxBase64File = 10485759;

// LibIMK results of the PDF commands; anything else is 1. Every
// out-of-memory result of LibIMK is 3, also the one of saving the PDF.
const CodeMapping kImageToPdf[] = {
    {IMK_OK, kOk},
    {IMK_ERROR_UNSUPPORTED_FORMAT, kBadFormat},
    {IMK_ERROR_UNSUPPORTED_OUTPUT, kBadFormat},
    {IMK_ERROR_OUT_OF_MEMORY, kOutOfMemory},
    {IMK_ERROR_DECODE_MEMORY, kOutOfMemory},
    {IMK_ERROR_PDF_DOCUMENT, kOutOfMemory},
    {IMK_ERROR_PDF_PAGE, kOutOfMemory},
    {IMK_ERROR_PDF_IMAGE, kOutOfMemory},
    {IMK_ERROR_PDF_SAVE, kOutOfMemory},
    {IMK_ERROR_FILE_MISSING, kFileNotFound},
    {IMK_ERROR_FILE_UNREADABLE, kFileNotFound},
    {IMK_ERROR_PDF_WRITE, kImageFailed},
    {IMK_ERROR_ENCODE, kImageFailed},
    {IMK_ERROR_DECODE, kImageFailed},
    {IMK_ERROR_FILE_WRITE, kFileWriteFailed},
};
// Unlike kImageToPdf, this table maps bad JPEG data to kJpegInvalid and has no rows for a missing
// or unreadable input file, since Cmd_Base64ToPDF hands over bytes.
const CodeMapping kJpegToPdf[] = {
    {IMK_OK, kOk},
    {IMK_ERROR_NOT_JPEG, kJpegInvalid},
    {IMK_ERROR_JPEG_HEADER, kJpegInvalid},
    {IMK_ERROR_OUT_OF_MEMORY, kOutOfMemory},
    {IMK_ERROR_DECODE_MEMORY, kOutOfMemory},
    {IMK_ERROR_PDF_DOCUMENT, kOutOfMemory},
    {IMK_ERROR_PDF_PAGE, kOutOfMemory},
    {IMK_ERROR_PDF_IMAGE, kOutOfMemory},
    {IMK_ERROR_PDF_SAVE, kOutOfMemory},
    {IMK_ERROR_PDF_WRITE, kImageFailed},
    {IMK_ERROR_ENCODE, kImageFailed},
    {IMK_ERROR_DECODE, kImageFailed},
    {IMK_ERROR_FILE_WRITE, kFileWriteFailed},
};
// LibIMK's results of ID_WhiteCvTransparent: reading the JPEG, then making
// the PNG. Anything else is 1.
const CodeMapping kJpegReadResults[] = {
    {IMK_OK, kOk},
    {IMK_ERROR_OUT_OF_MEMORY, kOutOfMemory},
    {IMK_ERROR_DECODE_MEMORY, kOutOfMemory},
    {IMK_ERROR_NOT_JPEG, kBadFormat},
    {IMK_ERROR_JPEG_HEADER, kBadFormat},
};
// Cmd_WhiteCvTransparent applies this at its end, either to the transparency step's result or, if
// that succeeded, to the PNG write's result.
const CodeMapping kPngResults[] = {{IMK_OK, kOk}, {IMK_ERROR_OUT_OF_MEMORY, kOutOfMemory}};
// LibUTK's results of a Base64 conversion; what else a code means depends
// on the direction.
const CodeMapping kBase64Results[] = {{UTK_OK, kOk}, {UTK_ERROR_OUT_OF_MEMORY, kOutOfMemory}};

// The log line of each step of ID_GetFileBase64's read.
void LogReadFailure(UTK_LOG log, const FileReadFailure& failure)
{
    // Each step gets its own line; the Memory line shows the size recorded before the resize, cut
    // to int.
    switch (failure.step) {
    case FileReadStep::Open:
        UTK_Log_Print(log, u"VELM_GetFileBase64, CreateFile() error: %d", failure.error);
        break;
    case FileReadStep::Size:
        UTK_Log_Print(log, u"VELM_GetFileBase64, GetFileSizeEx() error: %d", failure.error);
        break;
    case FileReadStep::TooLarge:
        UTK_Log_Print(log, u"VELM_GetFileBase64, File Size(%lld) Exceed Maximum", static_cast<long long>(failure.size));
        break;
    case FileReadStep::Memory:
        UTK_Log_Print(log, u"VELM_GetFileBase64, UTK_Alloc(%d) error: Out Of Memory", static_cast<int>(failure.size));
        break;
    case FileReadStep::Read:
        UTK_Log_Print(log, u"VELM_GetFileBase64, ReadFile() error: %d", failure.error);
        break;
    case FileReadStep::None:
        break;
    }
}

// Every file command needs ID_Initialize to have succeeded, and its texts.
PlugError RequireInitialisedWithTexts(CommandCall& call, std::initializer_list<const char*> texts)
{
    // The initialisation check comes first, so an uninitialised plugin reports that even when
    // texts are missing.
    RETURN_IF_ERROR(RequireInitialised(call.Plugin()));
    return RequireTexts(call, texts);
}

}  // namespace

PlugError ImageToPdfError(int32_t result)
{
    return Mapped(kImageToPdf, result);
}

PlugError JpegToPdfError(int32_t result)
{
    return Mapped(kJpegToPdf, result);
}

PlugError Cmd_CreateFolder(CommandCall& call)
{
    RETURN_IF_ERROR(RequireInitialisedWithTexts(call, {"folder"}));
    const std::string& folder = call.Utf8("folder");
    // Every prefix that ends at a separator, and the whole path, in turn.
    for (size_t i = 0; i < folder.size(); ++i) {
        // Example: "/data/a/b" is tried as "/", "/data/", "/data/a/" and "/data/a/b". Each prefix
        // that stat finds is skipped, and EEXIST from mkdir is accepted.
        if (folder[i] != '/' && i + 1 != folder.size())
            continue;
        const std::string prefix = folder.substr(0, i + 1);
        struct stat info;
        if (stat(prefix.c_str(), &info) == 0)
            continue;
        // The mode is reduced by the process umask. A prefix that exists but is not a folder
        // passes stat, so the failure shows at the next mkdir, or not at all if it is the last
        // prefix.
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            // errno is saved first because logging could overwrite it.
            const int error = errno;
            UTK_Log_Print(call.Plugin().Log(), u"VELM_CreateFolder() error: %d, %hs", error, LogSafe(prefix).c_str());
            return kFailed;
        }
    }
    return kOk;
}

PlugError Cmd_RenameFile(CommandCall& call)
{
    RETURN_IF_ERROR(RequireInitialisedWithTexts(call, {"file", "name"}));
    const std::string& file = call.Utf8("file");
    // The new name stays in the file's folder: "/d/a.jpg" with name "b.jpg" gives "/d/b.jpg". A
    // file with no slash is renamed relative to the current directory.
    const size_t separator = file.rfind('/');
    const std::string target =
        (separator == std::string::npos ? std::string() : file.substr(0, separator + 1)) + call.Utf8("name");
    // Never in place of a file that is already there.
    if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        // This fails with EEXIST when the target exists; errno is logged and kFailed returned.
        UTK_Log_Print(call.Plugin().Log(), u"VELM_RenameFile, _wrename() error: %d", errno);
        return kFailed;
    }
    return kOk;
}

PlugError Cmd_DeleteFile(CommandCall& call)
{
    RETURN_IF_ERROR(RequireInitialisedWithTexts(call, {"file"}));
    // unlink removes files and links only; a folder fails, and errno is logged.
    if (unlink(call.Utf8("file").c_str()) != 0) {
        UTK_Log_Print(call.Plugin().Log(), u"VELM_DeleteFile() error: %d", errno);
        return kFailed;
    }
    return kOk;
}

PlugError Cmd_GetFileBase64(CommandCall& call)
{
    RETURN_IF_ERROR(RequireInitialisedWithTexts(call, {"file"}));
    std::vector<uint8_t> data;
    FileReadFailure failure;
    // With kMaxBase64File, a file of exactly 10 MiB (10485760 bytes) is refused as kFileTooLarge.
    const PlugError read = ReadWholeFile(call.Utf8("file"), kMaxBase64File, &data, &failure);
    if (read != kOk) {
        LogReadFailure(call.Plugin().Log(), failure);
        // The read's own code is returned, so a page sees kFileNotFound, kFileEmpty, kFileTooLarge
        // or kOutOfMemory.
        return read;
    }
    char* text = nullptr;
    size_t length = 0;
    const int32_t result = UTK_EncBase64(data.data(), data.size(), &text, &length);
    if (result != UTK_OK)
        return Mapped(kBase64Results, result);
    // length bounds the copy, so the text need not end with a NUL; LibUTK's buffer is freed after
    // the copy.
    call.Reply()["base64"] = std::string(text, length);
    UTK_Free(text);
    return kOk;
}

PlugError Cmd_ImageToPDF(CommandCall& call)
{
    RETURN_IF_ERROR(RequireInitialisedWithTexts(call, {"image", "pdf"}));
    // Paths go to LibIMK as UTF-16 text, unlike the UTF-8 paths of the other file commands.
    const int32_t result =
        IMK_IMAGE_To_PDF(call.Plugin().Libs().imk, call.Text("image").c_str(), 80, call.Text("pdf").c_str());
    if (result != IMK_OK)
        UTK_Log_Print(call.Plugin().Log(), u"VELM_ImageToPDF, IMK_IMAGE_To_PDF() error: %s",
                      LibraryErrorText(IMK_GetErrorStr, result));
    return ImageToPdfError(result);
}

PlugError Cmd_Base64ToPDF(CommandCall& call)
{
    RETURN_IF_ERROR(RequireInitialised(call.Plugin()));
    // "base64" is checked apart from "pdf" so that it can carry kBase64Empty; "pdf" is checked
    // only after it.
    RETURN_IF_ERROR(RequireTexts(call, {"base64"}, kBase64Empty));
    RETURN_IF_ERROR(RequireTexts(call, {"pdf"}));
    const std::string& text = call.Utf8("base64");
    void* bytes = nullptr;
    size_t size = 0;
    const int32_t decoded = UTK_DecBase64(text.c_str(), text.size(), &bytes, &size);
    // owned frees the decoded bytes on every return, after IMK_JPEG_To_PDF has used them.
    std::unique_ptr<void, decltype(&UTK_Free)> owned(bytes, &UTK_Free);
    if (decoded != UTK_OK) {
        UTK_Log_Print(call.Plugin().Log(), u"VELM_Base64ToPDF, UTK_DecBase64() error: %s",
                      LibraryErrorText(UTK_GetErrorStr, decoded));
        return Mapped(kBase64Results, decoded, kBase64Invalid);
    }
    const int32_t result =
        IMK_JPEG_To_PDF(call.Plugin().Libs().imk, bytes, static_cast<uint32_t>(size), call.Text("pdf").c_str());
    if (result != IMK_OK)
        UTK_Log_Print(call.Plugin().Log(), u"VELM_Base64ToPDF, IMK_JPEG_To_PDF() error: %s",
                      LibraryErrorText(IMK_GetErrorStr, result));
    return JpegToPdfError(result);
}

PlugError Cmd_WhiteCvTransparent(CommandCall& call)
{
    RETURN_IF_ERROR(RequireInitialisedWithTexts(call, {"src", "dst"}));
    CPlugin& plugin = call.Plugin();
    std::vector<uint8_t> jpeg;
    // The source is read without a size bound; a read failure returns its own code without
    // logging.
    RETURN_IF_ERROR(ReadWholeFile(call.Utf8("src"), 0, &jpeg));
    void* imk = plugin.Libs().imk;
    int32_t width = 0, height = 0;
    void* dib = nullptr;
    int32_t result = IMK_JPEG_To_DIB(imk, jpeg.data(), static_cast<uint32_t>(jpeg.size()), 24, &width, &height, &dib);
    // image, and alpha below, free LibIMK's buffers on every return.
    std::unique_ptr<void, decltype(&UTK_Free)> image(dib, &UTK_Free);
    if (result != IMK_OK)
        return Mapped(kJpegReadResults, result);
    void* transparent = nullptr;
    result = IMK_Background_White_To_Transparent(imk, width, height, 0, image.get(), &transparent);
    std::unique_ptr<void, decltype(&UTK_Free)> alpha(transparent, &UTK_Free);
    // A failed transparency step skips the PNG write, and its result is mapped through kPngResults
    // too.
    if (result == IMK_OK)
        result = IMK_DIB_To_PNG(imk, 4, width, height, alpha.get(), call.Text("dst").c_str(), 96, 96);
    return Mapped(kPngResults, result);
}

}  // namespace velm
