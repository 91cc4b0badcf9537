// One queued read: what KAD_Reader posts and the worker takes.
#ifndef VELM_LIBSDK_LIBKAD_REQUEST_H
#define VELM_LIBSDK_LIBKAD_REQUEST_H

#include "common/LibKAD.h"

#include <cstdint>

namespace velm::kad {

struct Request {
    uint32_t readerModel;
    int32_t cardType;
    kad_read_callback callback;
    void* user;
};

// Whether a reader model reads a card type (KAD_Reader's check, after the
// model itself was checked).
bool ModelReads(uint32_t readerModel, int32_t cardType);

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_REQUEST_H
