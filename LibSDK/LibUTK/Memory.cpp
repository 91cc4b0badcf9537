// Exports: memory blocks and automation strings.
#include "BoundedCopy.h"
#include "SysString.h"
#include "common/LibUTK.h"

#include <cstdlib>

using namespace velm::utk;

extern "C" {

UTK_API void* UTK_Alloc(size_t size)
{
    // A zero size still gets a block of its own, so null always means failure.
    return std::calloc(1, size == 0 ? 1 : size);
}

UTK_API void UTK_Free(void* block)
{
    std::free(block);
}

UTK_API char16_t* UTK_SysAllocString(const char16_t* text)
{
    const size_t length = TextLength(text);
    if (length > UINT32_MAX)
        return nullptr;
    return SysString::Allocate(text, static_cast<uint32_t>(length));
}

UTK_API char16_t* UTK_SysAllocStringLen(const char16_t* text, uint32_t length)
{
    return SysString::Allocate(text, length);
}

UTK_API uint32_t UTK_SysStringLen(const char16_t* text)
{
    return SysString::Length(text);
}

UTK_API void UTK_SysFreeString(char16_t* text)
{
    SysString::Free(text);
}
}
