#include "common/LibUTK.h"

#include <cstdlib>

extern "C" {

UTK_API void *UTK_Alloc(size_t size)
{
    return std::calloc(1, size == 0 ? 1 : size);
}

UTK_API void UTK_Free(void *block)
{
    std::free(block);
}

}
