// The steps of making a desk photo, shared by the files that take them.
#ifndef VELM_BENCH_DESK_PHOTOS_PHOTOPLAN_H
#define VELM_BENCH_DESK_PHOTOS_PHOTOPLAN_H

#include "DeskPhotos.h"
#include "SceneParts.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace velm::deskphotos {

// What the photo will be, decided before anything is drawn.
struct Plan {
    PhotoKind kind = PhotoKind::Page;
    bool hard = false;
    cv::Size frame;
    CameraPose pose;
    DeskFamily desk = DeskFamily::Ordinary;
    int clutter = 0;
    int overlaps = 0;
    bool extraShadow = false;  // hard photos get one more fault
    bool extraFold = false;
    std::string description;
};

// A document ready to lay: its drawing and where it lies on the desk.
struct Document {
    Sheet sheet;
    Quad desk;
    ShadowStyle shadow;
};

Plan MakePlan(cv::RNG& rng, PhotoKind kind);
bool CardKind(PhotoKind kind);

// The documents drawn flat at drawPpm pixels a millimetre; deskPpm is how
// many desk units a millimetre will be.
std::vector<Sheet> DrawDocuments(cv::RNG& rng, const Plan& plan, double& deskPpm, double& drawPpm);
// Folds, curls and places them inside the frame, apart from each other;
// shrinks deskPpm when they do not fit.
std::vector<Document> PlaceDocuments(cv::RNG& rng, Plan& plan, std::vector<Sheet> sheets, double& deskPpm,
                                     double drawPpm);

// The desk, what lies on it and the documents, seen by the camera.
cv::Mat LayScene(cv::RNG& rng, Plan& plan, const std::vector<Document>& documents, double deskPpm);

// Rectangle of size centred on centre, turned by degrees (clockwise on
// screen), corners in its own order.
Quad RectangleAt(cv::Point2f centre, cv::Size2f size, double degrees);
// Whether a, grown by gap all round, meets any of others.
bool Overlaps(const Quad& a, const std::vector<Quad>& others, float gap);

}  // namespace velm::deskphotos

#endif  // VELM_BENCH_DESK_PHOTOS_PHOTOPLAN_H
