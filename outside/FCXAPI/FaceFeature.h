// The comparison feature of a face: the face is turned and scaled so that
// its eyes lie where the model puts them, its light is evened out (gamma,
// difference of Gaussians, contrast equalisation), and the feature is
//   - uniform LBP histograms on the model's grid (texture),
//   - the face at 10 x 12 pixels, zero mean and unit spread (shape),
//   - the chromaticity of the skin, the hair and the lips (colour),
// each scaled into bytes. Compare gives 0..1 through the model's logistic.
#ifndef VELM_OUTSIDE_FCXAPI_FACEFEATURE_H
#define VELM_OUTSIDE_FCXAPI_FACEFEATURE_H

#include "FaceModel.h"
#include "THFace.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace velm::face {

class FaceFeature {
public:
    explicit FaceFeature(const FaceModel& model) : model_(model) {}

    size_t Size() const;
    // Writes Size() bytes; false when the face cannot be aligned.
    bool Extract(const cv::Mat& bgr, const THFI_FacePos& pos, uint8_t* feature) const;
    // 0..1; 0 for bytes that are no feature of this model.
    float Compare(const uint8_t* first, const uint8_t* second) const;
    // The three parts of the score before the logistic, for tuning.
    struct Parts {
        double texture = 0.0, shape = 0.0, colour = 0.0;
    };
    bool CompareParts(const uint8_t* first, const uint8_t* second, Parts* parts) const;

    // The face turned upright with its eyes at the model's places (BGR).
    cv::Mat Align(const cv::Mat& bgr, const THFI_FacePos& pos) const;

private:
    size_t TextureBytes() const;

    FaceModel model_;
};

}  // namespace velm::face

#endif  // VELM_OUTSIDE_FCXAPI_FACEFEATURE_H
