// The resident health card of versions 1, 2 and 4, made from the card
// description (cards/health_card.conf): its answer to reset, its DFs and
// files with their access conditions and key indexes, and its key scheme.
// Records and transparent files start filled with FF.
#ifndef VELM_SIM_HID_READER_HEALTHCARD_H
#define VELM_SIM_HID_READER_HEALTHCARD_H

#include "FileSystemCard.h"

#include <memory>
#include <string>

namespace velm::sim::hid {

// The answer to reset of a health card of this version and serial (8 bytes).
Bytes HealthCardAtr(int version, const Bytes& serial);

// Null with the reason for a version other than 1, 2 and 4 or a
// description that cannot be read.
std::unique_ptr<FileSystemCard> MakeHealthCard(const std::string& descriptionPath, int version, const Bytes& serial,
                                               std::string* error);
std::unique_ptr<FileSystemCard> MakeHealthCardFromText(const std::string& description, int version, const Bytes& serial,
                                                       std::string* error);

}  // namespace velm::sim::hid

#endif  // VELM_SIM_HID_READER_HEALTHCARD_H
