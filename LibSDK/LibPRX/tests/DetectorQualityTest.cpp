// The document detector on desk photos it was never tuned on: the
// unit-test photos of bench/desk_photos, a stream of seeds of its own that
// no tuning looks at, in the kinds that are hardest for a detector (white
// paper on a light desk, ID cards with rounded corners, hard shadows across
// the page, busy desks). Each kind has a floor on the mean Jaccard index
// (intersection over union with the true outline), and so have all photos
// together.
#include "DocumentDetector.h"

#include <DeskPhotos.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

namespace velm::prx {
namespace {

using deskphotos::DeskPhoto;
using deskphotos::Quad;
using deskphotos::PhotoKind;
using deskphotos::SeedSet;

double Jaccard(const Quad &found, const Quad &truth)
{
    std::vector<cv::Point2f> hull, overlap;
    cv::convexHull(std::vector<cv::Point2f>(found.begin(), found.end()), hull);
    const std::vector<cv::Point2f> other(truth.begin(), truth.end());
    const double common = cv::intersectConvexConvex(hull, other, overlap, true);
    return common / (cv::contourArea(hull) + cv::contourArea(other) - common);
}

double Score(const DeskPhoto &photo)
{
    const auto quad = DocumentDetector().FindDocument(photo.frame);
    if (!quad)
        return 0.0;
    Quad pixels;
    for (size_t i = 0; i < 4; ++i)
        pixels[i] = {quad->corners[i].x * photo.frame.cols, quad->corners[i].y * photo.frame.rows};
    return Jaccard(pixels, photo.documents.front());
}

struct KindFloor {
    PhotoKind kind;
    int photos;
    double floor; // on the mean Jaccard index of those photos
};

TEST(DocumentDetectorOnUnseenPhotos, HardKindsMeetTheirFloors)
{
    // Before the outline search of several cues, fitted sides and scores,
    // the detector scored about 0.6 on the first three kinds and 0.67 on
    // busy desks here.
    const KindFloor kinds[] = {
        {PhotoKind::WhiteOnLightDesk, 5, 0.92},
        {PhotoKind::IdCard, 5, 0.95},
        {PhotoKind::Shadow, 5, 0.95},
        {PhotoKind::BusyDesk, 8, 0.72},
    };
    constexpr double kAllPhotosFloor = 0.86;
    const deskphotos::DeskPhotoGenerator generator;
    double total = 0;
    int count = 0;
    for (const KindFloor &k : kinds) {
        SCOPED_TRACE(deskphotos::KindName(k.kind));
        double sum = 0;
        std::string scores;
        for (int i = 0; i < k.photos; ++i) {
            const DeskPhoto photo = generator.Generate(SeedSet::UnitTest, i, k.kind);
            const double score = Score(photo);
            scores += "\n  " + std::to_string(score) + "  " + photo.description;
            sum += score;
        }
        EXPECT_GE(sum / k.photos, k.floor) << scores;
        total += sum;
        count += k.photos;
    }
    EXPECT_GE(total / count, kAllPhotosFloor);
}

} // namespace
} // namespace velm::prx
