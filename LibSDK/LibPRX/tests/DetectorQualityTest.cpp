// The document detector on desk photos it was never tuned on: the
// unit-test photos of bench/desk_photos, a stream of seeds of its own that
// no tuning looks at, in the kinds that are hardest for a detector (white
// paper on a light desk, ID cards with rounded corners, hard shadows across
// the page, busy desks). Each kind has a floor on the mean Jaccard index
// (intersection over union with the true outline) of its photos.
#include "DocumentDetector.h"

#include <DeskPhotos.h>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace velm::prx {
namespace {

using deskphotos::DeskPhoto;
using deskphotos::PhotoKind;
using deskphotos::Quad;
using deskphotos::SeedSet;

double Jaccard(const Quad& found, const Quad& truth)
{
    std::vector<cv::Point2f> hull, overlap;
    cv::convexHull(std::vector<cv::Point2f>(found.begin(), found.end()), hull);
    const std::vector<cv::Point2f> other(truth.begin(), truth.end());
    const double common = cv::intersectConvexConvex(hull, other, overlap, true);
    return common / (cv::contourArea(hull) + cv::contourArea(other) - common);
}

double Score(const DeskPhoto& photo)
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
    double floor;  // on the mean Jaccard index of those photos
};

void PrintTo(const KindFloor& k, std::ostream* out)
{
    *out << deskphotos::KindName(k.kind) << ", " << k.photos << " photos, floor " << k.floor;
}

std::string Name(const testing::TestParamInfo<KindFloor>& info)
{
    std::string name;
    for (const char c : std::string(deskphotos::KindName(info.param.kind)))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

class HardKind : public testing::TestWithParam<KindFloor> {};

TEST_P(HardKind, MeanJaccardIndexMeetsItsFloor)
{
    const KindFloor& k = GetParam();
    const deskphotos::DeskPhotoGenerator generator;
    double sum = 0;
    std::string scores;
    for (int i = 0; i < k.photos; ++i) {
        const DeskPhoto photo = generator.Generate(SeedSet::UnitTest, i, k.kind);
        const double score = Score(photo);
        scores += "\n  " + std::to_string(score) + "  " + photo.description;
        sum += score;
    }
    EXPECT_GE(sum / k.photos, k.floor) << scores;
}

// Before the search of several cues, fitted sides and scores, the detector
// scored 0.60, 0.73, 0.65 and 0.67 on these; busy desks 0.79 before the
// lines of the desk's texture were set aside.
INSTANTIATE_TEST_SUITE_P(DocumentDetectorOnUnseenPhotos, HardKind,
                         testing::Values(KindFloor{PhotoKind::WhiteOnLightDesk, 5, 0.92},
                                         KindFloor{PhotoKind::IdCard, 5, 0.95}, KindFloor{PhotoKind::Shadow, 5, 0.95},
                                         KindFloor{PhotoKind::BusyDesk, 8, 0.85}),
                         Name);

}  // namespace
}  // namespace velm::prx
