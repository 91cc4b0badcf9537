/*
 * Works out a JPEG's pixel size and resolution from its headers and EXIF metadata. describeJpeg
 * first reads the frame header and JFIF density with readJpegHeader, which throws on data that is
 * not a usable JPEG. It then loads EXIF through libexif, and lets EXIF dimensions and resolution
 * replace the header values only when they read as valid. ExifHandle owns the libexif data and
 * drops its reference on every return path.
 */
#include "Exif.h"

#include "Jpeg.h"

#include <memory>

#include <libexif/exif-data.h>

namespace velm::imk {
namespace {

// Values of the EXIF ResolutionUnit tag.
constexpr uint16_t kExifUnitInch = 2;
constexpr uint16_t kExifUnitCentimetre = 3;

struct ExifDataReleaser {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifHandle = std::unique_ptr<ExifData, ExifDataReleaser>;

// Returns null only when exif_data_new gives null; the result of the load is not checked.
ExifHandle loadExif(const uint8_t* jpeg, size_t size)
{
    ExifHandle exif(exif_data_new());
    if (!exif)
        return nullptr;
    // Left on, libexif would fill in mandatory tags with defaults (72 DPI),
    // which would read as resolutions the file never had.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif.get(), jpeg, static_cast<unsigned int>(size));
    return exif;
}

// Accepts SHORT or LONG entries in the data's byte order. On false, value is left untouched, and
// exifResolution relies on that to keep its inch default.
bool readInteger(ExifData* exif, ExifIfd ifd, ExifTag tag, uint32_t& value)
{
    ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
    if (!entry || !entry->data || entry->components < 1)
        return false;
    ExifByteOrder order = exif_data_get_byte_order(exif);
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2)
        value = exif_get_short(entry->data, order);
    else if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4)
        value = exif_get_long(entry->data, order);
    else
        return false;
    return true;
}

// A zero denominator is rejected to avoid dividing by it, and a zero numerator because it would
// mean a resolution of 0.
bool readRational(ExifData* exif, ExifIfd ifd, ExifTag tag, double& value)
{
    ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_RATIONAL || entry->size < 8)
        return false;
    ExifRational rational = exif_get_rational(entry->data, exif_data_get_byte_order(exif));
    if (rational.denominator == 0 || rational.numerator == 0)
        return false;
    value = static_cast<double>(rational.numerator) / rational.denominator;
    return true;
}

Resolution exifResolution(ExifData* exif)
{
    double x = 0, y = 0;
    if (!readRational(exif, EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, x))
        return {};
    // A missing Y resolution takes the X value.
    if (!readRational(exif, EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, y))
        y = x;
    uint32_t unit = kExifUnitInch;  // the EXIF default when the tag is absent
    readInteger(exif, EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, unit);
    // Inches and centimetres become metres, and any other unit gives no resolution. 300 per inch
    // is 300/0.0254 ≈ 11811 pixels per metre before conversion to dpi.
    const double metresPerUnit = unit == kExifUnitInch ? 0.0254 : unit == kExifUnitCentimetre ? 0.01 : 0;
    if (metresPerUnit == 0)
        return {};
    Resolution resolution{dpiFromPixelsPerMetre(x / metresPerUnit), dpiFromPixelsPerMetre(y / metresPerUnit)};
    // If the conversion leaves either axis non-positive, both are dropped rather than keeping half
    // a resolution.
    return resolution.present() ? resolution : Resolution{};
}

}  // namespace

JpegDescription describeJpeg(const uint8_t* data, size_t size)
{
    // Reading the header first means non-JPEG data fails here, before EXIF is tried.
    const JpegHeader header = readJpegHeader(data, size);
    JpegDescription description{header.width, header.height, header.jfifResolution};
    ExifHandle exif = loadExif(data, size);
    if (!exif)
        return description;

    uint32_t exifWidth = 0, exifHeight = 0;
    // Both EXIF dimensions must read, be positive and fit in int32; otherwise both header values
    // are kept, never one of each.
    if (readInteger(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, exifWidth) &&
        readInteger(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, exifHeight) && exifWidth > 0 &&
        exifHeight > 0 && exifWidth <= INT32_MAX && exifHeight <= INT32_MAX) {
        description.width = static_cast<int32_t>(exifWidth);
        description.height = static_cast<int32_t>(exifHeight);
    }
    // EXIF resolution replaces the JFIF density only when it is present.
    Resolution fromExif = exifResolution(exif.get());
    if (fromExif.present())
        description.resolution = fromExif;
    return description;
}

}  // namespace velm::imk
