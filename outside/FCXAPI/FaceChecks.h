// The mask check and the liveness of a face, both stand-ins for a vendor's
// trained models (README.md says what they look at and what they miss).
#ifndef VELM_OUTSIDE_FCXAPI_FACECHECKS_H
#define VELM_OUTSIDE_FCXAPI_FACECHECKS_H

#include "FaceFeature.h"
#include "THFace.h"

#include <opencv2/core.hpp>

namespace velm::face {

// The small upright face both checks look at.
FaceModel CheckModel();

// True when the lower face (nose to chin) differs in colour from the skin
// of the cheeks under the eyes as cloth does: another hue, or much
// brighter and greyer, with little of the mouth's edges left.
bool WearsMask(const cv::Mat& bgr, const THFI_FacePos& pos);

// Liveness over the frames of one channel. Every frame adds evidence:
// blinking (the eyes change while the rest of the upright face does not),
// motion of the face against the previous frame, and takes some away: the
// straight edges of a photograph's border around the face, and a sheen of
// nearly white pixels across it. Evidence fades over a few frames.
class LivenessTracker {
public:
    // 0..1.
    float Score(const cv::Mat& bgr, const THFI_FacePos& pos);
    void Reset();

private:
    cv::Mat previousUpright_;
    cv::Mat previousFace_;  // the face box's grey pixels of the previous frame
    cv::Rect previousBox_;
    double blink_ = 0.0;
    double motion_ = 0.0;
    double photo_ = 0.0;
};

}  // namespace velm::face

#endif  // VELM_OUTSIDE_FCXAPI_FACECHECKS_H
