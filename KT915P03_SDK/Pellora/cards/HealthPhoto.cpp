// The health card's photo through the codec module: an image file coded
// into the binary photo file, the file's image decoded into an image file.
#include "cards/HealthCard.h"

#include "connection/CodecBinding.h"
#include "support/Diagnostics.h"

#include <cstring>
#include <string>

namespace velm::pellora {
namespace {

// The image file's name: the first `length` bytes, up to a zero byte.
int32_t ImageName(const char* name, int32_t length, std::string* text)
{
    if (name == nullptr)
        return kHealthBadPathLength;
    if (length < 0 || length > HealthCard::kMaxImageName)
        return kHealthBadHandle;
    text->assign(name, strnlen(name, static_cast<size_t>(length)));
    return 0;
}

int32_t DecodeFailure(int32_t result)
{
    return result >= -4 && result <= -1 ? kHealthPhotoNotDecoded + (result + 1) : kHealthPhotoOtherFailure;
}

int32_t EncodeFailure(int32_t result)
{
    switch (result) {
    case -1:
        DiagnosticsLog().Write(" 提示：写照片时，图像压缩失败。");
        return kHealthImageNotCompressed;
    case -2:
        DiagnosticsLog().Write(" 提示：写照片时，图像打开失败。");
        return kHealthImageNotOpened;
    default:
        DiagnosticsLog().Write(" 提示：写照片时，解码照片出错。");
        return kHealthImageCodecFailed;
    }
}

}  // namespace

int32_t HealthCard::ReadPhoto(int32_t handle, const char* name, int32_t nameLength)
{
    std::string file;
    if (const int32_t result = ImageName(name, nameLength, &file); result != 0)
        return result;
    if (version_ < 1 || version_ > 4)
        return kHealthNoVersion;
    if (!Codec().Ready())
        return kHealthNoCodec;
    uint8_t content[kPhotoFileBytes] = {};
    const int32_t read = ReadPhotoFile(handle, content, sizeof content);
    // The stored length must leave the photo inside what was read: a file
    // never written (FF FF) or one whose write was cut short holds none.
    const size_t length = read > 2 ? static_cast<size_t>(content[0] << 8 | content[1]) : 0;
    if (read <= 0 || length == 0 || length > static_cast<size_t>(read) - 2) {
        DiagnosticsLog().Write(" 提示：读照片文件，读照片数据时失败,");
        return kHealthReadFailed;
    }
    const int32_t decoded = Codec().DecodeToFile()(content + 2, static_cast<int32_t>(length), file.c_str());
    if (decoded != 0) {
        DiagnosticsLog().Write(" 提示：读照片文件，解码照片出错。");
        return DecodeFailure(decoded);
    }
    return 0;
}

int32_t HealthCard::WritePhoto(int32_t handle, const char* name, int32_t nameLength)
{
    if (handle < 1)
        return kHealthNullPath;
    std::string file;
    if (const int32_t result = ImageName(name, nameLength, &file); result != 0)
        return result;
    if (!Codec().Ready())
        return kHealthNoCodec;
    uint8_t coded[kPhotoBytes] = {};
    const int32_t length = Codec().EncodeToBuffer()(file.c_str(), coded, static_cast<int32_t>(sizeof coded));
    if (length <= 0 || static_cast<size_t>(length) > sizeof coded)
        return EncodeFailure(length <= 0 ? length : 0);
    return WritePhotoFile(handle, coded, length);
}

}  // namespace velm::pellora
