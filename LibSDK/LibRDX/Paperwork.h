// The fields of the paperwork types, read off the text the worker
// recognised on the page (see OCR_CALLBACK in LibRDX.h for the members).
#ifndef VELM_LIBSDK_LIBRDX_PAPERWORK_H
#define VELM_LIBSDK_LIBRDX_PAPERWORK_H

#include <cstdint>
#include <string>

namespace velm::rdx {

// A JSON object (UTF-8) of the type's fields: the value found, "" for a
// field whose label is there without a readable value, null for a field
// not found. Types outside 0 to 3 give an empty text.
std::string PaperworkFields(int32_t type, const std::string& text);

}  // namespace velm::rdx

#endif  // VELM_LIBSDK_LIBRDX_PAPERWORK_H
