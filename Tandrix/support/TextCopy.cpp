/*
 * The three copy functions go through CopyOut and differ only in the zero bytes that follow the
 * data: two for UTF-16, one for 8-bit text, none for raw bytes. *length is the room in bytes on
 * entry and the bytes needed or written on return.
 */
#include "support/TextCopy.h"

#include "support/Status.h"

#include <climits>
#include <cstring>

namespace velm::tandrix {

namespace {
int32_t CopyOut(const void* data, size_t size, size_t zeroBytes, void* buffer, int32_t* length)
{
    if (buffer == nullptr || length == nullptr)
        return kBadPointer;
    size_t needed = size + zeroBytes;
    // A size that *length cannot hold returns kNoData with *length untouched.
    if (needed > INT32_MAX)
        return kNoData;
    // A negative room counts as too small. For example, "ab" as text needs 3 bytes, so room 2 gets
    // *length = 3 and 65.
    if (*length < 0 || static_cast<size_t>(*length) < needed) {
        *length = static_cast<int32_t>(needed);
        return kNoData;
    }
    std::memcpy(buffer, data, size);
    std::memset(static_cast<uint8_t*>(buffer) + size, 0, zeroBytes);
    *length = static_cast<int32_t>(needed);
    return kOk;
}
}  // namespace

int32_t CopyUtf16Out(std::u16string_view text, char16_t* buffer, int32_t* length)
{
    return CopyOut(text.data(), text.size() * sizeof(char16_t), sizeof(char16_t), buffer, length);
}

int32_t CopyTextOut(std::string_view text, char* buffer, int32_t* length)
{
    return CopyOut(text.data(), text.size(), 1, buffer, length);
}

int32_t CopyBytesOut(std::string_view bytes, uint8_t* buffer, int32_t* length)
{
    return CopyOut(bytes.data(), bytes.size(), 0, buffer, length);
}

}  // namespace velm::tandrix
