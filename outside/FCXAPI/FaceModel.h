// The comparison model "feadb.db": the parameters of the feature and of the
// score, in a file of our own format, little-endian:
//
//   magic "VFDB", version, size of the whole file (CRC included),
//   aligned face width and height, eye row and eye distance (pixels),
//   grid columns and rows, LBP radius and histogram bins,
//   the weights of the three parts of the score and its calibration
//   (all x 10000), one weight per grid cell (x 1000, 16 bits each),
//   CRC-32 of everything before it.
//
// The build writes the model (velm-face-model); the feature library reads
// it beside itself.
#ifndef VELM_OUTSIDE_FCXAPI_FACEMODEL_H
#define VELM_OUTSIDE_FCXAPI_FACEMODEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace velm::face {

struct FaceModel {
    int32_t alignWidth = 80;   // the aligned face
    int32_t alignHeight = 96;
    int32_t eyeRow = 34;       // both eyes on this row
    int32_t eyeDistance = 34;  // pixels between them
    int32_t gridColumns = 5;   // LBP histogram cells
    int32_t gridRows = 6;
    int32_t radius = 1;  // of the 8-neighbour LBP
    int32_t bins = 59;   // uniform patterns and one for the rest
    // The score: a weighted sum of the texture (LBP), the shape (the
    // low-resolution face) and the colour similarity, each 0..1, mapped
    // through a logistic: 1 / (1 + exp(-(sum - centre) / spread)).
    // Tuned on people 1..24 of the benchmark (bench/README.md): the texture
    // tells people apart best; shape and colour settle close calls.
    double textureWeight = 0.91;
    double shapeWeight = 0.045;
    double colourWeight = 0.045;
    double centre = 0.904;
    double spread = 0.01;
    std::vector<double> cellWeights;  // gridColumns x gridRows, row by row

    int Cells() const { return gridColumns * gridRows; }
};

// The parameters the build writes.
FaceModel DefaultModel();

std::vector<uint8_t> EncodeModel(const FaceModel& model);

enum class ModelStatus { Loaded, Missing, Foreign, Truncated };

// Reads path: Missing when it cannot be opened, Foreign for a file that is
// not a model of this library (magic, version, CRC or a parameter out of
// range), Truncated when it ends before its size.
ModelStatus LoadModel(const std::string& path, FaceModel* model);
ModelStatus DecodeModel(const std::vector<uint8_t>& bytes, FaceModel* model);

}  // namespace velm::face

#endif  // VELM_OUTSIDE_FCXAPI_FACEMODEL_H
