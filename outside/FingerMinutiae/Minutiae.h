// Fingerprint features shared by the fingerprint sensor libraries: minutiae
// extracted from a gray sensor image, compared with a score, merged into a
// template from several presses, and packed into fixed-size records.
//
//   Features f = velm::finger::Extract(pixels, width, height);
//   int score = velm::finger::Compare(f, enrolled);   // 0..1000
//   bool same = score >= velm::finger::kMatchThreshold;
//
// Coordinates are pixels of the image the features came from (about 500 dpi,
// x to the right, y down); angles are radians in [0, 2*pi), measured from the
// x axis towards y (clockwise on screen). An ending points away from its
// ridge, a bifurcation along its stem, so a ridge ending read as the valley's
// bifurcation (dry or heavy presses) keeps nearly the same angle.
//
// Everything here is pure computation and thread-safe: no global state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velm::finger {

enum MinutiaKind : uint8_t { kEnding = 1, kBifurcation = 3 };

struct Minutia {
    int16_t x = 0, y = 0;
    float angle = 0;  // radians, [0, 2*pi)
    uint8_t kind = kEnding;
    uint8_t quality = 0;  // 0..100, how clear the ridges around it are
};

struct Features {
    uint16_t width = 0, height = 0;  // size of the image they came from
    uint8_t quality = 0;             // 0..100 for the whole print; 0: no finger
    std::vector<Minutia> minutiae;   // best quality first
};

// Scores at or above this are taken as the same finger. Chosen on synthetic
// fingers for few false accepts: about 1 impostor comparison in 800 reaches
// it, about 1 genuine one in 100 falls below (the two rates meet near 120).
// Sensor libraries use it as their default security level.
constexpr int kMatchThreshold = 160;

// Fewer minutiae than this make a press unusable for enrolment or matching.
constexpr size_t kMinUsableMinutiae = 12;

// Minutiae of an 8-bit gray image, rows top-down, `width` bytes a row, dark
// ridges on a light background. A blank or unreadable image gives no
// minutiae and quality 0; null or sizes outside 32..2048 give empty features.
Features Extract(const uint8_t* gray, int width, int height);

// How alike two sets of features are: 0 (nothing in common) to 1000. Finds
// the rotation and shift between them (any rotation, partial overlap) and
// counts minutiae that agree in place and direction, relative to those that
// lie where both prints overlap. Symmetric up to rounding.
int Compare(const Features& a, const Features& b);

// A template from several presses of one finger: the best press (the one
// most alike to the others) with the minutiae the others confirm ranked
// first and well-seen minutiae it lacks added. Empty when presses are
// missing or any two of them do not look like the same finger (see
// SameFinger).
std::optional<Features> Merge(const std::vector<Features>& presses);

// Whether the presses are one finger: every press has enough minutiae, and
// every two presses score at least `threshold`, directly or through others
// (a chain of matching presses links them, as presses of different parts of
// one finger do).
bool SameFinger(const std::vector<Features>& presses, int threshold = kMatchThreshold);

// A record of exactly `recordBytes` bytes: magic (4, little-endian), format
// version (1), minutiae count (1), width, height (2 each), quality (1),
// reserved (1), CRC-32 of the whole record but these 4 bytes (4), then 6 bytes per
// minutia (x, y: 2 each; angle in 256ths of a turn: 1; quality with the kind
// in the top bit, set for a bifurcation: 1), zeros after. Keeps as many
// minutiae as fit (at most 255), best quality first. Empty when recordBytes
// is too small for the header.
constexpr size_t kRecordHeaderBytes = 16;
constexpr size_t kRecordMinutiaBytes = 6;
std::vector<uint8_t> Encode(const Features& features, size_t recordBytes, uint32_t magic);

// The features of a record written by Encode with the same magic; nothing for
// a null or short record, another magic or version, a bad CRC, a count that
// does not fit, or minutiae outside the image.
std::optional<Features> Decode(const uint8_t* record, size_t size, uint32_t magic);

}  // namespace velm::finger
