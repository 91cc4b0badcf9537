#include "RecordText.h"

#include <new>
#include <string>

#include "common/LibUTK.h"

namespace velm::tmb {

void NarrowRecordText(const char16_t* text, size_t length, char* narrow)
{
    for (size_t i = 0; i < length; ++i)
        narrow[i] = static_cast<char>(text[i] & 0xFF);
}

char16_t* WidenRecordText(const char* text, size_t length)
{
    try {
        std::u16string wide(length, u'\0');
        for (size_t i = 0; i < length; ++i)
            wide[i] = static_cast<unsigned char>(text[i]);
        // The system string holds the text alone; its terminating unit follows it.
        return UTK_SysAllocStringLen(wide.c_str(), static_cast<uint32_t>(length));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace velm::tmb
