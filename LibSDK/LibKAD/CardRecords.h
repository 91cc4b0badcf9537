// The card records cross the border to the caller byte for byte, and the
// worker's storage for one read.
#ifndef VELM_LIBSDK_LIBKAD_CARDRECORDS_H
#define VELM_LIBSDK_LIBKAD_CARDRECORDS_H

#include "common/LibKAD.h"

#include <cstddef>
#include <cstdint>

namespace velm::kad {

static_assert(sizeof(char16_t) == 2);
static_assert(sizeof(kad_id_card) == 9 * 128);
static_assert(offsetof(kad_id_card, id_number) == 5 * 128);
static_assert(sizeof(kad_permit_card) == 4 + 9 * 128 + 4);
static_assert(offsetof(kad_permit_card, name) == 4);
static_assert(offsetof(kad_permit_card, pass_number) == 4 + 8 * 128);
static_assert(offsetof(kad_permit_card, issue_count) == 4 + 9 * 128);
static_assert(sizeof(kad_ssc_card) == 12 * 128);
static_assert(offsetof(kad_ssc_card, social_security_number) == 11 * 128);

// A 64-unit record field.
using Field = char16_t[KAD_FIELD_UNITS];

// The three records one read may fill, cleared before every request.
struct CardRecords {
    kad_id_card id;
    kad_permit_card permit;
    kad_ssc_card ssc;

    void Clear();
};

// The Base64 photo text a read hands to its callback (UTK_Alloc, zero
// terminated); the worker frees it after the callback.
struct PhotoText {
    char* data = nullptr;
    uint32_t length = 0;

    void Reset();
};

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_CARDRECORDS_H
