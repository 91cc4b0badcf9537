/*
 * SSCardDriver: the vendor driver of the mt multi-card reader's
 * social-security side, as LibKAD calls it (DIDUD/mt/libSSCardDriver.so).
 * This stand-in answers from the card description file named by
 * VELM_READER_CARD (see outside/CardFile/CardFile.h); without the file no
 * reader is attached.
 */
#ifndef VELM_OUTSIDE_SSCARDDRIVER_SSCARDDRIVER_H
#define VELM_OUTSIDE_SSCARDDRIVER_SSCARDDRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SSC_API __attribute__((visibility("default")))

/* Reads the basic information of the social-security card in the reader's
 * contact slot (type 3: both applications). 0 read; -1 no card; -11 no
 * reader; the PSAM's failures -24 (key level), -2201 (no PSAM), -2202
 * (algorithm), -2203 (no key). text (1024 bytes): UTF-8 fields, each ended
 * by "|": issuing area code|social-security number|card number|card
 * identification code|name|reset answer|card version|issue
 * date|valid-until|. */
SSC_API int32_t iReadCardBas(int32_t type, char* text);

#ifdef __cplusplus
}
#endif

#endif  // VELM_OUTSIDE_SSCARDDRIVER_SSCARDDRIVER_H
