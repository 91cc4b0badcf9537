// Desk photos with known document corners, for measuring how well the
// document detector does on photos it was not made on.
//
// A virtual camera looks down on a desk, tilted by up to 28 degrees, at
// 1600x1200 to 3264x2448 pixels. On the desk lie A4 and letter pages,
// receipts, ID cards with rounded corners or several cards, on wood, felt,
// grey laminate, cloth, striped, gridded, white and light desks, among
// pens, coins, phones, books, mugs, sticky notes and other papers. Pages
// may be dog-eared or curled, objects and hands may cover their edges,
// shadows may cross them, a lamp may light them unevenly; the camera adds
// defocus, sensor noise, a colour cast and its JPEG compression. About one
// photo in five is a hard one, where several of these come together and
// strongly.
//
// Every photo is fixed by its set and its number. The sets are separate
// streams of seeds: the tuning set is the one to look at while working on
// the detector; the held-out set and the unit-test set must never be used
// for tuning, so that they keep measuring photos the detector was not
// fitted to.
#ifndef VELM_BENCH_DESK_PHOTOS_DESKPHOTOS_H
#define VELM_BENCH_DESK_PHOTOS_DESKPHOTOS_H

#include <opencv2/core.hpp>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velm::deskphotos {

using Quad = std::array<cv::Point2f, 4>;

// What a photo is mainly about; every photo also gets random perspective,
// light, clutter and camera faults.
enum class PhotoKind {
    Page,              // an A4 or letter page on an ordinary desk
    Receipt,           // a long, thin till receipt with torn ends
    IdCard,            // one ID-1 card with rounded corners
    SeveralCards,      // two or three cards lying apart (found as objects)
    WhiteOnLightDesk,  // white paper on a white, light grey or beige desk
    Shadow,            // a hard shadow across the page and its edge
    BusyDesk,          // a striped, gridded or cluttered desk
    FoldedCorner,      // a dog-eared page
    CurledEdge,        // a page whose edges bow
    Overlap,           // pens, a hand or another paper over the page's edge
    LampFallOff,       // a lamp close by, bright on one side, dim on the other
};
constexpr int kPhotoKindCount = 11;

const char* KindName(PhotoKind kind);
// The kind KindName calls name; nothing for a name of none.
std::optional<PhotoKind> KindNamed(const std::string& name);

enum class SeedSet {
    Tuning,    // look at these while tuning
    HeldOut,   // never looked at while tuning: the benchmark's second part
    UnitTest,  // never looked at while tuning: the detector's unit tests
};

const char* SetName(SeedSet set);

struct DeskPhoto {
    cv::Mat frame;  // 8-bit BGR, as decoded from the camera's JPEG
    // The true corners in pixels, top-left, top-right, bottom-right,
    // bottom-left of the document as it appears in the frame. One quad,
    // but one per card for SeveralCards. For cards the corners are where
    // the straight edges meet, not the rounded outline.
    std::vector<Quad> documents;
    PhotoKind kind = PhotoKind::Page;
    bool hard = false;
    // The page's top edge lies within 35 degrees of the frame's rows, so
    // which corner is its top-left is not in doubt.
    bool orientationClear = true;
    std::string description;
    // What the codes printed on the page say; empty when it has none.
    std::string qrText, barcodeText;
};

class DeskPhotoGenerator {
public:
    // The photo number `index` of a set. Kinds come in a fixed rotation,
    // so that every stretch of 20 photos has every kind.
    DeskPhoto Generate(SeedSet set, int index) const;
    // The same with the kind chosen by the caller.
    DeskPhoto Generate(SeedSet set, int index, PhotoKind kind) const;
};

}  // namespace velm::deskphotos

#endif  // VELM_BENCH_DESK_PHOTOS_DESKPHOTOS_H
