// How one set of minutiae lies on another, for the comparison and for
// merging presses into a template.
#pragma once

#include "Minutiae.h"

#include <utility>
#include <vector>

#include <opencv2/core/types.hpp>

namespace velm::finger {

struct Transform {
    float rotation = 0;  // radians
    cv::Point2f shift{0, 0};
    cv::Point2f Apply(const Minutia& m) const;
};

struct Alignment {
    int score = 0;                           // as Compare gives it
    Transform transform;                     // takes the first set onto the second
    std::vector<std::pair<int, int>> pairs;  // indices of coinciding minutiae (first, second)
};

Alignment Align(const Features& a, const Features& b);

}  // namespace velm::finger
