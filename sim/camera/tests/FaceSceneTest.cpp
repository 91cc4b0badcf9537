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

struct DetectionCase {
    cv::Size size;
    bool equalise;  // many callers spread the histogram before detecting
};

void PrintTo(const DetectionCase& detection, std::ostream* out)
{
    *out << detection.size << (detection.equalise ? " equalised" : "");
}

class FaceDetection : public ::testing::TestWithParam<DetectionCase> {};

double Overlap(const cv::Rect2d& a, const cv::Rect2d& b)
{
    const double shared = (a & b).area();
    return shared / (a.area() + b.area() - shared);
}

TEST_P(FaceDetection, StockHaarCascadeFindsTheFaceInsideFaceBox)
{
    cv::CascadeClassifier detector;
    ASSERT_TRUE(detector.load(VELM_HAAR_FRONTAL_FACE)) << "cannot load " << VELM_HAAR_FRONTAL_FACE;
    const auto [size, equalise] = GetParam();
    const FaceScene scene;
    const Frame frame = Render(scene, size, 2);
    cv::Mat grey = Grey(frame.image);
    if (equalise)
        cv::equalizeHist(grey, grey);

    std::vector<cv::Rect> faces;
    detector.detectMultiScale(grey, faces, 1.1, 3, 0, cv::Size(size.height / 10, size.height / 10));
    ASSERT_FALSE(faces.empty()) << "no face found";

    const std::vector<cv::Point2f> corners = ToPixels(scene.FaceBox(), size);
    const cv::Rect2d box(corners[0], corners[2]);
    for (const cv::Rect& face : faces) {
        const cv::Point2d centre(face.x + face.width / 2.0, face.y + face.height / 2.0);
        EXPECT_TRUE(box.contains(centre)) << "face at " << face << " outside " << box;
        EXPECT_GT(Overlap(box, cv::Rect2d(face)), 0.5) << "face at " << face << " against " << box;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FaceDetection,
                         ::testing::Values(DetectionCase{{1280, 720}, false}, DetectionCase{{1280, 720}, true},
                                           DetectionCase{{640, 480}, false}, DetectionCase{{1920, 1080}, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.size.width) + "x" +
                                    std::to_string(info.param.size.height) + (info.param.equalise ? "_equalised" : "");
                         });

}  // namespace
