// How well LibPRX finds documents on desk photos it was not made on.
#ifndef VELM_BENCH_DETECTION_QUALITY_H
#define VELM_BENCH_DETECTION_QUALITY_H

#include "DeskPhotos.h"

#include <optional>
#include <string>

namespace velm::bench {

struct DetectionQualityOptions {
    int photosPerSet = 120;
    // Only the tuning set: what to run while working on the detector. The
    // held-out set is measured only when this is off.
    bool tuningOnly = false;
    // Folder to write the worst tuning photos to, with the true (green)
    // and found (red) outlines; empty for none.
    std::string dumpFolder;
    // Photos measured side by side; more than one makes the detection
    // times only a rough guide.
    int jobs = 1;
    // How many of the worst photos of each set to list.
    int worst = 5;
    // More photos of one kind from the tuning stream: the tuning set's
    // numbers from tuningFirst on, all made as tuningKind when set (the
    // kinds of the rotation otherwise). The held-out set is always its own
    // rotation from 0.
    std::optional<deskphotos::PhotoKind> tuningKind;
    int tuningFirst = 0;
};

// Generates the photos, runs the detector, prints the report. Returns
// whether the target was met on every set measured.
bool DetectionQualityReport(const DetectionQualityOptions& options);

}  // namespace velm::bench

#endif  // VELM_BENCH_DETECTION_QUALITY_H
