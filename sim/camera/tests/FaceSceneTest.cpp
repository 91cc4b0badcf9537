// The face camera's scene must pass for a face with OpenCV's stock frontal
// face detector, where the scene says the face is.
#include "SceneTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/objdetect.hpp>

#include <ostream>
#include <string>

using namespace scenetest;
using velm::sim::FaceScene;

namespace {

// One detection run: the frame size and whether the grey image is histogram-equalised first.
struct DetectionCase {
    cv::Size size;
    bool equalise;  // many callers spread the histogram before detecting
};

// Googletest calls this to name the parameter in failure messages, such as "[1280 x 720]
// equalised".
void PrintTo(const DetectionCase& detection, std::ostream* out)
{
    *out << detection.size << (detection.equalise ? " equalised" : "");
}

class FaceDetection : public ::testing::TestWithParam<DetectionCase> {};

// Intersection over union. Two 10x10 boxes offset by 5 horizontally share 50 of a 150 union,
// giving 1/3; disjoint boxes give 0.
double Overlap(const cv::Rect2d& a, const cv::Rect2d& b)
{
    const double shared = (a & b).area();
    return shared / (a.area() + b.area() - shared);
}

TEST_P(FaceDetection, StockHaarCascadeFindsTheFaceInsideFaceBox)
{
    cv::CascadeClassifier detector;
    // ASSERT ends the test here, so a missing cascade file fails rather than finding nothing.
    ASSERT_TRUE(detector.load(VELM_HAAR_FRONTAL_FACE)) << "cannot load " << VELM_HAAR_FRONTAL_FACE;
    const auto [size, equalise] = GetParam();
    const FaceScene scene;
    const Frame frame = Render(scene, size, 2);
    cv::Mat grey = Grey(frame.image);
    if (equalise)
        cv::equalizeHist(grey, grey);

    std::vector<cv::Rect> faces;
    // Scale step 1.1, 3 neighbours, and a smallest face of a tenth of the frame height, 72 pixels
    // at 720.
    detector.detectMultiScale(grey, faces, 1.1, 3, 0, cv::Size(size.height / 10, size.height / 10));
    ASSERT_FALSE(faces.empty()) << "no face found";

    const std::vector<cv::Point2f> corners = ToPixels(scene.FaceBox(), size);
    // The bounding rectangle of the box's diagonal corners 0 and 2; Rect2d sorts the two points.
    const cv::Rect2d box(corners[0], corners[2]);
    // Every detection is checked, so a false face elsewhere fails the test as well as a misplaced
    // one.
    for (const cv::Rect& face : faces) {
        const cv::Point2d centre(face.x + face.width / 2.0, face.y + face.height / 2.0);
        EXPECT_TRUE(box.contains(centre)) << "face at " << face << " outside " << box;
        EXPECT_GT(Overlap(box, cv::Rect2d(face)), 0.5) << "face at " << face << " against " << box;
    }
}

// The "_equalised" suffix keeps the two 1280x720 cases' names unique, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Sizes, FaceDetection,
                         ::testing::Values(DetectionCase{{1280, 720}, false}, DetectionCase{{1280, 720}, true},
                                           DetectionCase{{640, 480}, false}, DetectionCase{{1920, 1080}, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.size.width) + "x" +
                                    std::to_string(info.param.size.height) + (info.param.equalise ? "_equalised" : "");
                         });

// Where the face is, the pixels of the eye regions change: a live person's
// frames differ there beyond the sensor's noise, a photograph's do not.
double EyeChange(const FaceScene& scene, uint32_t a, uint32_t b)
{
    const cv::Size size(640, 360);
    const std::vector<cv::Point2f> box = ToPixels(scene.FaceBox(), size);
    // A full-width band from 30% to 55% down the face box; a box spanning rows 100 to 300 gives
    // rows 130 to 180.
    const cv::Rect eyes(cv::Point(cvRound(box[0].x), cvRound(box[0].y + 0.3 * (box[2].y - box[0].y))),
                        cv::Point(cvRound(box[2].x), cvRound(box[0].y + 0.55 * (box[2].y - box[0].y))));
    cv::Mat first = Grey(Render(scene, size, a).image)(eyes), second = Grey(Render(scene, size, b).image)(eyes);
    cv::Mat change;
    cv::absdiff(first, second, change);
    // Mean absolute grey change between variants a and b inside that band.
    return cv::mean(change)[0];
}

TEST(FaceLooks, ALivePersonMovesAndBlinksAPhotographStaysStill)
{
    velm::sim::FaceLook live;
    live.person = 12;
    // The photo copies the live look and differs only in kind, so any difference in change comes
    // from the kind alone.
    velm::sim::FaceLook photo = live;
    photo.kind = velm::sim::FaceLook::Kind::Photo;
    const FaceScene person(1, live), print(1, photo);
    // Variants 0 and 3 are compared for the blink and 0 and 1 for movement; each must change the
    // band more than twice as much as the photo does.
    EXPECT_GT(EyeChange(person, 0, 3), 2.0 * EyeChange(print, 0, 3)) << "blink";
    EXPECT_GT(EyeChange(person, 0, 1), 2.0 * EyeChange(print, 0, 1)) << "movement";
    // Variants four apart show the same movement, as the camera cycles them.
    EXPECT_LT(EyeChange(person, 1, 5), 1.5 * EyeChange(print, 1, 5));
}

TEST(FaceLooks, PeopleTurnsAndPhotosAreFoundInsideTheirFaceBox)
{
    cv::CascadeClassifier detector;
    ASSERT_TRUE(detector.load(VELM_HAAR_FRONTAL_FACE));
    const cv::Size size(1280, 720);
    velm::sim::FaceLook looks[4];
    looks[0].person = 3;
    looks[1].person = 4;
    looks[1].yaw = 15;
    looks[1].dx = -0.1;
    looks[2].person = 5;
    looks[2].roll = 8;
    looks[2].dy = 0.05;
    looks[3].person = 6;
    looks[3].kind = velm::sim::FaceLook::Kind::Photo;
    // A plain face, a yawed and shifted face, a rolled and lowered face, and a photo, each drawn
    // by a scene with the same seed.
    for (const velm::sim::FaceLook& look : looks) {
        const FaceScene scene(1, look);
        cv::Mat grey = Grey(Render(scene, size, 0).image);
        // CLAHE with clip limit 2 on 8x8 tiles evens out the lighting before detection.
        cv::createCLAHE(2.0, cv::Size(8, 8))->apply(grey, grey);
        std::vector<cv::Rect> faces;
        detector.detectMultiScale(grey, faces, 1.1, 3, 0, cv::Size(60, 60));
        const std::vector<cv::Point2f> corners = ToPixels(scene.FaceBox(), size);
        const cv::Rect2d box(corners[0], corners[2]);
        // Exactly one detection is required, and its overlap bound of 0.4 is looser than the 0.5
        // used for the plain frames above.
        ASSERT_EQ(faces.size(), 1u) << "person " << look.person;
        EXPECT_GT(Overlap(box, cv::Rect2d(faces[0])), 0.4)
            << "person " << look.person << ": " << faces[0] << " in " << box;
    }
    velm::sim::FaceLook nobody;
    nobody.kind = velm::sim::FaceLook::Kind::Nobody;
    // With nobody in the frame, the face box's corner 2 sits at x 0.
    EXPECT_EQ(FaceScene(1, nobody).FaceBox()[2].x, 0.0);
}

}  // namespace
