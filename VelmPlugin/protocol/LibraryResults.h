// What the service makes of a library's result: the reply's PlugError, by a
// table beside each bridge, and the library's text for the log line.
#ifndef VELM_VELMPLUGIN_PROTOCOL_LIBRARYRESULTS_H
#define VELM_VELMPLUGIN_PROTOCOL_LIBRARYRESULTS_H

#include <cstddef>
#include <cstdint>

#include "protocol/PlugError.h"

namespace velm {

// One row of a library's result table: its code and the reply's error.
struct CodeMapping {
    int32_t library;
    PlugError plug;
};

// The reply's error for a library result: the row's, or `otherwise` for a
// code the table does not name.
template <size_t N>
PlugError Mapped(const CodeMapping (&table)[N], int32_t result, PlugError otherwise = kFailed)
{
    for (const CodeMapping& entry : table)
        if (entry.library == result)
            return entry.plug;
    return otherwise;
}

// Every library's GetErrorStr export.
using ErrorTextExport = const char16_t* (*)(int32_t code);

// The library's text for one of its codes, "unknown error" for a code it
// has no text for.
inline const char16_t* LibraryErrorText(ErrorTextExport errorText, int32_t code)
{
    const char16_t* text = errorText(code);
    return text != nullptr ? text : u"unknown error";
}

}  // namespace velm

#endif  // VELM_VELMPLUGIN_PROTOCOL_LIBRARYRESULTS_H
