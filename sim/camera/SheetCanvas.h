// The printed A4 page, drawn flat at 300 dpi.
#ifndef VELM_SIM_CAMERA_SHEETCANVAS_H
#define VELM_SIM_CAMERA_SHEETCANVAS_H

#include <opencv2/core.hpp>

namespace velm::sim {

// The page as BGR, sheet::kWidth x sheet::kHeight. The same on every call;
// takes a few tenths of a second, so callers keep it. Throws
// std::runtime_error when no font with Chinese characters is installed.
cv::Mat DrawPage();

}  // namespace velm::sim

#endif  // VELM_SIM_CAMERA_SHEETCANVAS_H
