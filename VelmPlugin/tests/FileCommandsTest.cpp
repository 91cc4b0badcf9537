// What the file commands make of results that a page cannot bring about:
// LibIMK's out-of-memory results, and the system error of a read.
#include <gtest/gtest.h>

#include <cerrno>

#include "commands/Commands.h"
#include "commands/FileReading.h"
#include "common/LibIMK.h"
#include "platform/tests/TempFolder.h"

namespace velm {
namespace {

TEST(FileCommands, PdfResultsOfLibImkBecomeTheReplysErrors)
{
    const struct {
        int32_t imk;
        PlugError image;  // ID_ImageToPDF
        PlugError jpeg;   // ID_Base64ToPDF
    } rows[] = {
        {IMK_OK, kOk, kOk},
        {IMK_ERROR_OUT_OF_MEMORY, kOutOfMemory, kOutOfMemory},
        {IMK_ERROR_DECODE_MEMORY, kOutOfMemory, kOutOfMemory},
        {IMK_ERROR_PDF_DOCUMENT, kOutOfMemory, kOutOfMemory},
        {IMK_ERROR_PDF_PAGE, kOutOfMemory, kOutOfMemory},
        {IMK_ERROR_PDF_IMAGE, kOutOfMemory, kOutOfMemory},
        {IMK_ERROR_PDF_SAVE, kOutOfMemory, kOutOfMemory},
        {IMK_ERROR_UNSUPPORTED_FORMAT, kBadFormat, kFailed},
        {IMK_ERROR_FILE_MISSING, kFileNotFound, kFailed},
        {IMK_ERROR_FILE_UNREADABLE, kFileNotFound, kFailed},
        {IMK_ERROR_NOT_JPEG, kFailed, kJpegInvalid},
        {IMK_ERROR_JPEG_HEADER, kFailed, kJpegInvalid},
        {IMK_ERROR_PDF_WRITE, kImageFailed, kImageFailed},
        {IMK_ERROR_ENCODE, kImageFailed, kImageFailed},
        {IMK_ERROR_DECODE, kImageFailed, kImageFailed},
        {IMK_ERROR_FILE_WRITE, kFileWriteFailed, kFileWriteFailed},
        {IMK_ERROR_INVALID_ARGUMENT, kFailed, kFailed},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ImageToPdfError(row.imk), row.image) << row.imk;
        EXPECT_EQ(JpegToPdfError(row.imk), row.jpeg) << row.imk;
    }
}

// A read that fails on the file's size logs the system's error: none for
// an empty file, whatever a call before it left behind.
TEST(FileCommands, AnEmptyFileCarriesNoSystemError)
{
    platform::test::TempFolder folder;
    platform::test::WriteWholeFile(folder / "empty", "");
    const struct {
        std::string path;
        int error;
    } rows[] = {{folder / "empty", 0}, {folder.Path(), EINVAL}};
    for (const auto& row : rows) {
        std::vector<uint8_t> bytes;
        FileReadFailure failure;
        errno = ENOENT;
        EXPECT_EQ(ReadWholeFile(row.path, 0, &bytes, &failure), kFileEmpty) << row.path;
        EXPECT_EQ(failure.step, FileReadStep::Size) << row.path;
        EXPECT_EQ(failure.error, row.error) << row.path;
    }
}

}  // namespace
}  // namespace velm
