/*
 * Keeps each string in one heap block: a four-byte byte count, the UTF-16 units, then a zero unit,
 * and hands out a pointer just past the count. Length and Free step back from that pointer, so
 * they accept only pointers that Allocate returned, or null.
 */
#include "SysString.h"

#include <cstdlib>
#include <cstring>

namespace velm::utk {

namespace {

constexpr size_t kPrefixSize = sizeof(uint32_t);

unsigned char* BlockOf(const char16_t* text)
{
    return reinterpret_cast<unsigned char*>(const_cast<char16_t*>(text)) - kPrefixSize;
}

}  // namespace

char16_t* SysString::Allocate(const char16_t* text, uint32_t length)
{
    // The cap keeps the whole block within uint32_t: at the largest length, 2147483644, bytes is
    // 4294967288 and the block is 4294967294 bytes.
    if (text == nullptr || length > (UINT32_MAX - kPrefixSize - sizeof(char16_t)) / sizeof(char16_t))
        return nullptr;
    const uint32_t bytes = length * static_cast<uint32_t>(sizeof(char16_t));
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefixSize + bytes + sizeof(char16_t)));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &bytes, kPrefixSize);
    std::memcpy(block + kPrefixSize, text, bytes);
    std::memset(block + kPrefixSize + bytes, 0, sizeof(char16_t));
    return reinterpret_cast<char16_t*>(block + kPrefixSize);
}

uint32_t SysString::Length(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, BlockOf(text), kPrefixSize);
    return bytes / sizeof(char16_t);
}

void SysString::Free(char16_t* text)
{
    if (text != nullptr)
        std::free(BlockOf(text));
}

}  // namespace velm::utk
