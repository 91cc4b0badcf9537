/*
 * Reads the resident ID card with one command and one answer over the port and fills IdCardStore.
 * Read clears the store and sends the command, then ReceiveAnswer sorts the answer by its size
 * into a card answer, the reader's failure answer or a transfer error. After a good answer the
 * text block is decoded, the photo step runs, and WriteFiles writes the files the caller's flags
 * ask for.
 */
#include "cards/IdCardReader.h"

#include "common/LibUTK.h"
#include "protocol/IdCardLayout.h"
#include "support/CardFolder.h"
#include "support/Messages.h"
#include "support/Names.h"
#include "support/Status.h"

#include <memory>

namespace velm::tandrix {

namespace {
std::string Utf8(const std::u16string& text)
{
    // The converted text is freed with UTK_Free; a null result gives an empty string.
    std::unique_ptr<char, void (*)(void*)> converted(UTK_UNICODE_To_UTF8(text.c_str()), UTK_Free);
    return converted ? std::string(converted.get()) : std::string();
}
}  // namespace

std::string IdCardTextFile(const IdCardText& text)
{
    std::string file;
    for (const std::u16string* field :
         {&text.name, &text.sex, &text.nation, &text.birthDate, &text.address, &text.idNumber, &text.authority})
        file += Utf8(*field) + "\r\n";
    // The two validity dates share the last line, joined by a hyphen.
    file += Utf8(text.validFrom) + "-" + Utf8(text.validUntil) + "\r\n";
    return file;
}

int32_t IdCardReader::ReceiveAnswer()
{
    // One Receive call must deliver the whole answer; a negative count is treated as an empty
    // answer.
    long count = port_.Receive(port_.ReceiveBuffer(), PortRecord::kBufferSize);
    std::string_view answer(reinterpret_cast<const char*>(port_.ReceiveBuffer()), count > 0 ? count : 0);
    if (answer.size() == idcard::kAnswerSize) {
        bool decoded = DecodeIdCardAnswer(answer, &store_.blocks);
        // The answer is logged before the decode result is looked at, so a malformed full-size
        // answer is still recorded.
        log_.Write(messages::kReadAnswerFollows);
        log_.WriteAscii(answer, messages::kLineEnd);
        log_.Write(messages::kReadDone);
        if (!decoded)
            return kTransferFailed;
        store_.valid = true;
        return kOk;
    }
    if (answer.size() == idcard::kFailureAnswerSize) {
        log_.Write(messages::kReadFailedAnswerFollows);
        log_.WriteAscii(answer, messages::kLineEnd);
        log_.Write(messages::kReadDone);
        return kIdCardFailed;
    }
    // Answers of any other size end with kTransferFailed and are not logged.
    return kTransferFailed;
}

int32_t IdCardReader::Read(int32_t fileFlags)
{
    // Clearing first leaves valid false and no fields of an earlier card when this read fails.
    store_.Clear();
    if (!port_.IsOpen())
        return kPortNotOpen;
    log_.Write(messages::kReadCommandFollows);
    log_.WriteAscii(idcard::kReadCommand, messages::kLineEnd);
    if (!port_.Send(reinterpret_cast<const uint8_t*>(idcard::kReadCommand.data()), idcard::kReadCommand.size())) {
        log_.Write(messages::kReadCommandFailed);
        return kTransferFailed;
    }
    log_.Write(messages::kReadCommandSent);
    int32_t status = ReceiveAnswer();
    if (status != kOk)
        return status;
    store_.text = DecodeTextBlock(store_.blocks.text);
    // From here Read reports kOk; the photo step and the file writes do not change the status.
    DecodeIdCardPhoto(decoder_, log_, &store_);
    WriteFiles(fileFlags);
    return kOk;
}

void IdCardReader::WriteFiles(int32_t fileFlags) const
{
    if ((fileFlags & kWriteTextFile) != 0) {
        std::string text = IdCardTextFile(store_.text);
        WriteCardFile(CardFilePath(names::kTextFile), text.data(), text.size());
    }
    if ((fileFlags & kWriteCodedPhotoFile) != 0)
        WriteCardFile(CardFilePath(names::kCodedPhotoFile), store_.blocks.photo.data(), store_.blocks.photo.size());
    // Only a decoded photo makes a BMP file; zeros under that name would not be one.
    if ((fileFlags & kWriteBmpFile) != 0 && !store_.bmp.empty())
        WriteCardFile(CardFilePath(names::kBmpPhotoFile), store_.bmp.data(), store_.bmp.size());
    // Flags combine: 5 writes the text file and the BMP file only.
    if ((fileFlags & kWriteFingerprintFile) != 0)
        WriteCardFile(CardFilePath(names::kFingerprintFile), store_.fingerprint.data(), store_.fingerprint.size());
}

}  // namespace velm::tandrix
