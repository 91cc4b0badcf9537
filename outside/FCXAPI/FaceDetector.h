// Face detection: OpenCV's frontal face cascade on the (sampled, equalised)
// grey image, then the eyes inside each face with the eye cascade, and the
// nose, mouth and pose estimated from the face box and the eyes.
#ifndef VELM_OUTSIDE_FCXAPI_FACEDETECTOR_H
#define VELM_OUTSIDE_FCXAPI_FACEDETECTOR_H

#include "THFace.h"

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <string>
#include <vector>

namespace velm::face {

// The cascade files, copied beside the libraries by the build.
constexpr const char* kFaceCascade = "haarcascade_frontalface_alt2.xml";
constexpr const char* kEyeCascade = "haarcascade_eye.xml";

class FaceDetector {
public:
    // Loads both cascades from folder; throws std::runtime_error.
    explicit FaceDetector(const std::string& folder);

    // Every face on a BGR image, largest first, in pixels of the image.
    // sampleSize: the longer side is scaled down to it before the face
    // search (0: not scaled); minFace: the smallest face on the sampled
    // image (0: the default).
    std::vector<THFI_FacePos> Detect(const cv::Mat& bgr, int sampleSize, int minFace);

private:
    THFI_FacePos Describe(const cv::Mat& grey, const cv::Rect& face, int neighbours);
    bool FindEye(const cv::Mat& grey, const cv::Rect& window, cv::Point2d* eye);

    cv::CascadeClassifier faces_;
    cv::CascadeClassifier eyes_;
};

// The folder of the shared object (or program) that holds this code.
std::string OwnFolder();

}  // namespace velm::face

#endif  // VELM_OUTSIDE_FCXAPI_FACEDETECTOR_H
