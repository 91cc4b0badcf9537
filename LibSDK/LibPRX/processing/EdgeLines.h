// Long straight edges of a photo and the quadrilaterals four of them make.
//
// Line segments (LSD) on the reduced grey copy, joined when they lie on
// one line: a page's edge broken by a pen or a hand is still one edge. Any
// two edges running roughly alike and two more running across them make a
// quadrilateral; those whose sides the edges cover well are kept, as the
// document's outline may be among them even where no region around it
// stands out from the desk (white paper on a white desk).
#ifndef VELM_LIBSDK_LIBPRX_PROCESSING_EDGELINES_H
#define VELM_LIBSDK_LIBPRX_PROCESSING_EDGELINES_H

#include "QuadGeometry.h"

#include <opencv2/core.hpp>

#include <utility>
#include <vector>

namespace velm::prx {

struct EdgeLine {
    StraightLine line;
    // The stretches the segments cover, as positions along the line.
    std::vector<std::pair<float, float>> spans;
    float length = 0;    // their total length
    float strength = 0;  // their length times the grey step across them

    // Share of the stretch from..to (positions along the line) covered.
    float Coverage(float from, float to) const;
};

// The strongest edges of grey (length times step), joined, most at most,
// each at least minLength long.
std::vector<EdgeLine> FindEdgeLines(const cv::Mat& grey, float minLength, size_t most);

// Quadrilaterals of two opposite lines alone, their corners where the
// lines' edges end, the strongest pairs first: a sheet whose other two
// sides are broken up by the desk's pattern (stripes across them).
std::vector<Quad> QuadsFromPairs(const std::vector<EdgeLine>& lines, double minArea, size_t most);

// The lines that belong to no family of many running the same way (a
// striped mat, a check, planks), the strongest first, at most `most`.
std::vector<EdgeLine> WithoutTexture(const std::vector<EdgeLine>& lines, size_t most);

// Quadrilaterals of four edges, clockwise, of at least minArea, whose
// every side the edges cover for at least a third; the best covered
// first, at most `most`.
std::vector<Quad> QuadsFromLines(const std::vector<EdgeLine>& lines, cv::Size size, double minArea, size_t most);

}  // namespace velm::prx

#endif  // VELM_LIBSDK_LIBPRX_PROCESSING_EDGELINES_H
