/*
 * IdCardFamily drives the ID module over reader_'s link. FindAndSelect resets the module on the
 * contact slot. Read sends a SAM read command, checks the answer with ParseSamAnswer and
 * ParseIdCardRead, and copies text and photo into record_, which Record, Field, PhotoBitmap and
 * PhotoFile all serve from. The photo exports write the record's 1024 coded photo bytes to a file
 * and pass its path to the embedded decoder's GetBmp. selected_ and read_ decide when Read selects
 * first and when Record reads first.
 */
#include "idcard/IdCard.h"

#include "protocol/Answers.h"
#include "support/Codes.h"

#include "platform/ModulePath.h"
#include "platform/FileBytes.h"
#include "platform/RuntimeDir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::harvex {

namespace {
constexpr uint8_t kModuleInstruction = 0x10;
constexpr uint8_t kReadBase = 0x32;
constexpr uint8_t kReadNewAddress = 0x33;
constexpr uint8_t kSamStatus = 0x35;
constexpr uint8_t kSamId = 0x36;
constexpr uint8_t kReadWithFingerprint = 0x37;
constexpr size_t kSamIdOffset = 10;
constexpr size_t kSamIdAnswerBytes = 27;
constexpr int32_t kDecoderDone = 1;
constexpr int32_t kDecoderInterface = 2;  // how the photo came: through a reader
constexpr size_t kBmpHeaderBytes = 14;

using GetBmpFunction = int32_t (*)(const char* path, int32_t interface);

bool WriteFile(const std::string& path, const Bytes& bytes)
{
    return platform::WritePrivateFile(path, bytes.data(), bytes.size());
}

// A BMP file's bytes, as long as its header says and no longer than the
// file nor `room`.
bool ReadBitmap(const std::string& path, size_t room, Bytes* bmp)
{
    // With O_NOFOLLOW a symbolic link at the path makes open fail, and fstat on the opened
    // descriptor checks the same file that is then read.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    Bytes bytes;
    // A file larger than `room`, or one that is not regular, is left unread: bytes stays empty and
    // the header check below refuses it.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= room) {
        bytes.resize(static_cast<size_t>(info.st_size));
        // Shrinks to what ReadUpTo returned, so a short read counts as a shorter file.
        bytes.resize(platform::ReadUpTo(fd, bytes.data(), bytes.size()));
    }
    close(fd);
    if (bytes.size() < kBmpHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    // The header's file size, little-endian at bytes 2 to 5; for example 36 00 01 00 gives 0x10036
    // = 65590. The top byte is widened to size_t before its shift of 24.
    size_t size = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | static_cast<size_t>(bytes[5]) << 24;
    // A size below the 14-byte header or past what was read is refused; bytes after the announced
    // size are dropped.
    if (size < kBmpHeaderBytes || size > bytes.size())
        return false;
    bytes.resize(size);
    *bmp = std::move(bytes);
    return true;
}
}  // namespace

int32_t IdCardFamily::FindAndSelect()
{
    // Both flags are cleared before the reset, so a failed reset makes the next Read select again
    // and the next Record read again; record_ keeps the previous card.
    selected_ = false;
    read_ = false;
    fingerprint_.clear();
    Bytes atr;
    int32_t result = reader_.Reset(false, cardtypes::kIdModule, slots::kContact, &atr);
    selected_ = result == kOk;
    return result;
}

int32_t IdCardFamily::SamCommand(uint8_t command, bool errorIndication, Bytes* payload)
{
    // Every SAM command uses this one frame and differs only in its third byte.
    return reader_.Link().Transceive(Frame(kReaderClass, kModuleInstruction, command, 0x00), payload, errorIndication,
                                     true);
}

int32_t IdCardFamily::Read(bool withFingerprint, IdCardParts* parts)
{
    // The select's result is not checked; the read command is sent either way.
    if (!selected_)
        FindAndSelect();
    Bytes payload;
    int32_t result = SamCommand(withFingerprint ? kReadWithFingerprint : kReadBase, false, &payload);
    if (result != kOk)
        return result;
    SamAnswer answer;
    IdCardParts read;
    // The answer must be SAM-framed, carry status 90 and have parts of exactly the fixed lengths;
    // otherwise record_ and the flags stay as they were.
    if (!ParseSamAnswer(payload, &answer) || answer.sw3 != kSamWithData ||
        !ParseIdCardRead(answer.data, withFingerprint, &read))
        return BadAnswer();
    reader_.Link().Signal(1, 1, 1, true);
    read_ = true;
    // record_ is zeroed, then text fills bytes 0 to 255 and photo bytes 256 to 1279, so bytes 1280
    // to 1289 of the 1290 stay zero.
    std::fill(record_.begin(), record_.end(), 0);
    std::copy(read.text.begin(), read.text.end(), record_.begin());
    std::copy(read.photo.begin(), read.photo.end(), record_.begin() + kIdTextBytes);
    fingerprint_ = read.fingerprint;
    if (parts != nullptr)
        *parts = std::move(read);
    return kOk;
}

const Bytes& IdCardFamily::Record()
{
    // Read's result is ignored: on failure record_ keeps the last card or zeros, and since read_
    // stays false the next call tries again.
    if (!read_)
        Read(false);
    return record_;
}

int32_t IdCardFamily::NewAddress(Bytes* raw)
{
    // Cleared first, so every failure and the no-data answer leave `raw` empty.
    raw->clear();
    Bytes payload;
    int32_t result = SamCommand(kReadNewAddress, false, &payload);
    if (result != kOk)
        return result;
    SamAnswer answer;
    if (!ParseSamAnswer(payload, &answer))
        return BadAnswer();
    // Status 91 means the card has no additional address: kOk with nothing.
    if (answer.sw3 == kSamWithoutData)
        return kOk;
    if (answer.sw3 != kSamWithData || answer.data.size() != kNewAddressBytes)
        return BadAnswer();
    *raw = std::move(answer.data);
    return kOk;
}

int32_t IdCardFamily::SamStatus()
{
    // Select rather than FindAndSelect, so selected_, read_ and the fingerprint stay untouched.
    int32_t result = reader_.Select(cardtypes::kIdModule, slots::kContact);
    if (result != kOk)
        return result;
    Bytes payload;
    result = SamCommand(kSamStatus, true, &payload);
    if (result != kOk)
        return result;
    // The SAM is ready when the payload starts with 90 00.
    return StartsWithOk(payload) ? kOk : reader_.Fail(KT_ID_SAM_NOT_READY);
}

int32_t IdCardFamily::SamId(Bytes* id, bool* complete)
{
    int32_t result = reader_.Select(cardtypes::kIdModule, slots::kContact);
    if (result != kOk)
        return result;
    Bytes payload;
    result = SamCommand(kSamId, true, &payload);
    if (result != kOk)
        return result;
    // Copies up to 16 bytes from offset 10; for example a 20-byte payload gives 10 copied bytes, 6
    // zeros and complete false, while a 27-byte payload gives all 16 and complete true.
    id->assign(kSamIdBytes, 0);
    for (size_t i = 0; i < kSamIdBytes && kSamIdOffset + i < payload.size(); ++i)
        (*id)[i] = payload[kSamIdOffset + i];
    *complete = payload.size() == kSamIdAnswerBytes;
    return kOk;
}

int32_t IdCardFamily::Decode(const std::string& path, int32_t* result)
{
    // BringIn loads the decoder only the first time; a loader failure goes through reader_.Fail
    // with the loader's code.
    int32_t code = modules_.BringIn(ModuleKind::kPhotoDecoder);
    if (code != kOk)
        return reader_.Fail(code);
    auto getBmp = modules_.Function<GetBmpFunction>(ModuleKind::kPhotoDecoder, "GetBmp");
    if (getBmp == nullptr)
        return reader_.Fail(kFailed);
    *result = getBmp(path.c_str(), kDecoderInterface);
    return kOk;
}

int32_t IdCardFamily::PhotoBitmap(Bytes* bmp)
{
    const Bytes& record = Record();
    // The decoder's files go to the private folder: they carry a person's photo.
    std::string folder = platform::PrivateRuntimeDir();
    if (folder.empty())
        return reader_.Fail(kFailed);
    const std::string coded = folder + "/id2.wlt";
    const std::string image = folder + "/id2.bmp";
    // Bytes 256 to 1279 of the record, the coded photo, become the decoder's input file.
    if (!WriteFile(coded, Bytes(record.begin() + kIdTextBytes, record.begin() + kIdTextBytes + kIdPhotoBytes)))
        return reader_.Fail(kFailed);
    int32_t decoded = 0;
    int32_t code = Decode(coded, &decoded);
    // The decoder reports success with 1; any other result, or a load failure, removes the coded
    // file.
    if (code != kOk || decoded != kDecoderDone) {
        unlink(coded.c_str());
        return code != kOk ? code : reader_.Fail(KT_ID_DECODE_FAILED);
    }
    // The image is read from id2.bmp in the same private folder and removed whether or not the
    // read succeeded.
    bool got = ReadBitmap(image, kBitmapRoom, bmp);
    unlink(image.c_str());
    return got ? kOk : reader_.Fail(KT_ID_NO_BITMAP);
}

int32_t IdCardFamily::PhotoFile(int32_t type, const std::string& path)
{
    // Type 0 or 1, an absolute path of more than three characters, not ending in '/'; for example
    // "/a/b" passes and "/ab" is refused.
    if ((type != 0 && type != 1) || path.size() <= 3 || path.front() != '/' || path.back() == '/')
        return reader_.Fail(kBadArgument);
    const std::string coded = path + "-id2.wlt";
    // The folders above PATH-id2.wlt are created first.
    if (!platform::CreateFolderTree(platform::DirectoryOf(coded)))
        return reader_.Fail(kBadArgument);
    const Bytes& record = Record();
    if (!WriteFile(coded, Bytes(record.begin() + kIdTextBytes, record.begin() + kIdTextBytes + kIdPhotoBytes)))
        return reader_.Fail(kFailed);
    // Type 0 stops at the coded file.
    if (type == 0)
        return kOk;
    int32_t decoded = 0;
    int32_t code = Decode(coded, &decoded);
    // On decoder failure the coded file is removed.
    if (code != kOk || decoded != kDecoderDone) {
        unlink(coded.c_str());
        return code != kOk ? code : reader_.Fail(decoded - 40);
    }
    return kOk;
}

}  // namespace velm::harvex
