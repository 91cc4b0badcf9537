/*
 * Writes and reads the comparison model as little-endian bytes. EncodeModel and DecodeModel walk
 * the same field order: magic, version, total size, eight integers, five doubles in fixed point,
 * one 16-bit weight per grid cell, then a CRC-32 of all before it. DecodeModel checks header,
 * size, CRC and parameter ranges before it writes the caller's model. LoadModel reads the file
 * into memory under a size cap and passes the bytes to DecodeModel; DefaultModel supplies the
 * parameters the build writes.
 */
#include "FaceModel.h"

#include "common/Checksum.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace velm::face {
namespace {

constexpr char kMagic[4] = {'V', 'F', 'D', 'B'};
constexpr uint32_t kVersion = 1;
// Magic, version and size, eight integer fields and five fixed-point doubles make 16 words, 64
// bytes.
constexpr size_t kFixedWords = 16;  // magic .. spread, 32 bits each
constexpr size_t kFixedBytes = kFixedWords * 4;
// Four decimals: 0.91 is stored as 9100, 0.904 as 9040.
constexpr double kScale = 10000.0;

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t Get32(const uint8_t* at)
{
    // The top byte is widened before shifting by 24, so a byte of 0x80 or more does not shift into
    // an int's sign bit.
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint32_t Fixed(double value)
{
    // Rounding through int32_t keeps a negative value as its two's-complement bits, which Unfixed
    // turns back by the same cast.
    return static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * kScale)));
}

double Unfixed(uint32_t value)
{
    return static_cast<int32_t>(value) / kScale;
}

bool Plausible(const FaceModel& m)
{
    // Grids stay within 256 cells, bins must be 59 to match the uniform LBP table, and spread must
    // be positive because the score divides by it.
    return m.alignWidth >= 16 && m.alignWidth <= 512 && m.alignHeight >= 16 && m.alignHeight <= 512 &&
           m.eyeRow > 0 && m.eyeRow < m.alignHeight && m.eyeDistance > 0 && m.eyeDistance < m.alignWidth &&
           m.gridColumns >= 1 && m.gridColumns <= 16 && m.gridRows >= 1 && m.gridRows <= 16 && m.radius >= 1 &&
           m.radius <= 4 && m.bins == 59 && m.spread > 0.0;
}

}  // namespace

FaceModel DefaultModel()
{
    FaceModel model;
    // On the 5-column grid, columns 0 and 4 of each row weigh 0.5, so the 30 weights sum to 24;
    // with one column both writes hit the same cell.
    model.cellWeights.assign(static_cast<size_t>(model.Cells()), 1.0);
    // The outer columns hold more background and hair than face.
    for (int row = 0; row < model.gridRows; ++row) {
        model.cellWeights[static_cast<size_t>(row * model.gridColumns)] = 0.5;
        model.cellWeights[static_cast<size_t>(row * model.gridColumns + model.gridColumns - 1)] = 0.5;
    }
    return model;
}

std::vector<uint8_t> EncodeModel(const FaceModel& model)
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    Put32(out, kVersion);
    // With the default 30 cells: 64 + 60 + 4 = 128 bytes.
    const size_t size = kFixedBytes + 2 * static_cast<size_t>(model.Cells()) + 4;
    Put32(out, static_cast<uint32_t>(size));
    for (int32_t value : {model.alignWidth, model.alignHeight, model.eyeRow, model.eyeDistance, model.gridColumns,
                          model.gridRows, model.radius, model.bins})
        Put32(out, static_cast<uint32_t>(value));
    for (double value : {model.textureWeight, model.shapeWeight, model.colourWeight, model.centre, model.spread})
        Put32(out, Fixed(value));
    for (int cell = 0; cell < model.Cells(); ++cell) {
        // Missing weights are written as 1.0, so a short cellWeights still yields a full table;
        // 0.5 is stored as 500.
        const double weight = static_cast<size_t>(cell) < model.cellWeights.size() ? model.cellWeights[cell] : 1.0;
        const auto value = static_cast<uint16_t>(std::lround(weight * 1000.0));
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
    Put32(out, Crc32(out.data(), out.size()));
    return out;
}

ModelStatus DecodeModel(const std::vector<uint8_t>& bytes, FaceModel* model)
{
    // What there is of the magic must match before anything is called short.
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
        if (bytes[i] != static_cast<uint8_t>(kMagic[i]))
            return ModelStatus::Foreign;
    // Magic, version and size fill the first 12 bytes.
    if (bytes.size() < 12)
        return ModelStatus::Truncated;
    if (Get32(&bytes[4]) != kVersion)
        return ModelStatus::Foreign;
    const uint32_t size = Get32(&bytes[8]);
    // At least the fixed fields plus the CRC and at most 1 MiB, so the fixed-field reads below
    // stay inside size.
    if (size < kFixedBytes + 4 || size > (1u << 20))
        return ModelStatus::Foreign;
    // Bytes past size are ignored.
    if (bytes.size() < size)
        return ModelStatus::Truncated;
    if (Get32(&bytes[size - 4]) != Crc32(bytes.data(), size - 4))
        return ModelStatus::Foreign;

    FaceModel read;
    const uint8_t* at = &bytes[12];
    for (int32_t* field : {&read.alignWidth, &read.alignHeight, &read.eyeRow, &read.eyeDistance, &read.gridColumns,
                           &read.gridRows, &read.radius, &read.bins}) {
        *field = static_cast<int32_t>(Get32(at));
        at += 4;
    }
    for (double* field : {&read.textureWeight, &read.shapeWeight, &read.colourWeight, &read.centre, &read.spread}) {
        *field = Unfixed(Get32(at));
        at += 4;
    }
    // Matching size to the cell count makes the weight reads end exactly at the CRC.
    if (!Plausible(read) || size != kFixedBytes + 2 * static_cast<size_t>(read.Cells()) + 4)
        return ModelStatus::Foreign;
    read.cellWeights.clear();
    for (int cell = 0; cell < read.Cells(); ++cell, at += 2)
        read.cellWeights.push_back((at[0] | (at[1] << 8)) / 1000.0);
    *model = read;
    return ModelStatus::Loaded;
}

ModelStatus LoadModel(const std::string& path, FaceModel* model)
{
    // A folder of that name opens on Linux but is no file to read.
    std::error_code error;
    // A missing path and a filesystem error both report Missing.
    if (!std::filesystem::is_regular_file(path, error))
        return ModelStatus::Missing;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return ModelStatus::Missing;
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The gcount test keeps the last partial chunk, whose read fails at end of file.
    while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        // The same 1 MiB cap as DecodeModel, hit before the whole file is read.
        if (bytes.size() > (1u << 20))
            return ModelStatus::Foreign;
    }
    // Reaching the end sets only eofbit and failbit; badbit means a read error.
    if (file.bad())
        return ModelStatus::Truncated;
    return DecodeModel(bytes, model);
}

}  // namespace velm::face
