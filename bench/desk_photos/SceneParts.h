// The pieces a desk photo is made of: things drawn flat in their own
// pixels, the desk under them, the camera that looks at them.
//
// Lengths on the desk are in desk units: one unit is one frame pixel where
// the camera's axis meets the desk. Things are drawn in their own pictures
// at about the resolution they will have in the frame, then laid on the
// desk by a homography from picture to desk.
#ifndef VELM_BENCH_DESK_PHOTOS_SCENEPARTS_H
#define VELM_BENCH_DESK_PHOTOS_SCENEPARTS_H

#include "DeskPhotos.h"

#include <opencv2/core.hpp>

#include <string>

namespace velm::deskphotos {

// A thing drawn flat: its colours and where it is (alpha 255).
struct Picture {
    cv::Mat bgr;    // CV_8UC3
    cv::Mat alpha;  // CV_8U, anti-aliased edges
};

// A document drawn flat. Its true corners (own top-left first, clockwise)
// are picture coordinates, pixel centres at whole numbers; the picture has
// a margin around them for edges that bow outwards.
struct Sheet {
    Picture picture;
    Quad corners;
    std::string qrText, barcodeText;
};

// What casts a shadow and how: the shadow is the thing's outline moved by
// offset (desk units), blurred by blur and darkening by strength (0..1).
struct ShadowStyle {
    double strength = 0.0;
    double blur = 1.0;
    cv::Point2d offset;
};

// ---- Documents (Sheets.cpp, SheetFaults.cpp) -------------------------------

enum class PaperSize { A4, Letter };

struct PageLook {
    bool nearWhite = true;     // white or off-white paper; else pale colour
    bool lightPaper = false;   // only the brightest papers (for light desks)
    bool printToEdge = false;  // a coloured band printed to the edge
    bool innerFrame = false;   // a printed frame just inside the edges
    bool codes = false;        // a QR code and a Code 128
};

Sheet DrawPage(cv::RNG& rng, PaperSize size, double pixelsPerMm, const PageLook& look);
Sheet DrawReceipt(cv::RNG& rng, double pixelsPerMm);
// ID card, bank card or business card; ID and bank cards have rounded
// corners, the true corners being where their straight edges meet.
Sheet DrawCard(cv::RNG& rng, double pixelsPerMm, bool lightOnly = false);
// An A5 to A4 sheet of print, as lies about on a desk.
Sheet DrawLoosePaper(cv::RNG& rng, double pixelsPerMm);

// Folds one corner over (a dog-ear) at the given strength (0..1).
void FoldCorner(Sheet& sheet, cv::RNG& rng, double strength);
// Bows one or two edges outward or inward.
void CurlEdges(Sheet& sheet, cv::RNG& rng, double strength);
// How much a sheet with bowed edges casts a shadow of its own.
ShadowStyle SheetShadow(cv::RNG& rng, double pixelsPerMm, bool lifted);

// ---- Desks (Desks.cpp) --------------------------------------------------

enum class DeskFamily {
    Ordinary,  // wood, felt, grey laminate, cloth, dark mats
    Light,     // white laminate, light grey, beige, pale marble
    Busy,      // stripes, cutting-mat grid, gingham, planks with seams
};

// A desk texture of the given size in desk units, at pixelsPerMm.
cv::Mat DrawDesk(cv::RNG& rng, DeskFamily family, cv::Size size, double pixelsPerMm, std::string& name);

// ---- Things on the desk (DeskObjects.cpp) -------------------------------

struct DeskThing {
    Picture picture;
    ShadowStyle shadow;
    std::string name;
};

// A thing of the desk drawn at pixelsPerMm: pens, coins, phones, sticky
// notes, mugs, books, keyboards.
DeskThing DrawClutter(cv::RNG& rng, double pixelsPerMm);
// Long, thin things that lie across an edge: pens, pencils, markers.
DeskThing DrawPen(cv::RNG& rng, double pixelsPerMm);
// A hand reaching in from the right of its picture, fingers to the left.
DeskThing DrawHand(cv::RNG& rng, double pixelsPerMm);

// ---- Compositing (FrameComposer.cpp) ------------------------------------

class FrameComposer {
public:
    FrameComposer(cv::Size frame, const cv::Matx33d& deskToImage);
    // The desk texture, whose pixel (0, 0) is the desk point origin.
    void PaintDesk(const cv::Mat& texture, const cv::Point2d& origin);
    // Lays a picture on the desk, with its shadow first.
    void Lay(const Picture& picture, const cv::Matx33d& pictureToDesk, const ShadowStyle& shadow = {});
    cv::Mat& Image() { return image_; }
    const cv::Matx33d& DeskToImage() const { return deskToImage_; }

private:
    cv::Rect Footprint(const cv::Size& picture, const cv::Matx33d& toImage, int grow) const;

    cv::Mat image_;
    cv::Matx33d deskToImage_;
};

cv::Point2f Project(const cv::Matx33d& homography, const cv::Point2f& point);
Quad Project(const cv::Matx33d& homography, const Quad& quad);
// The similarity that puts a sheet's true corners onto deskQuad.
cv::Matx33d SheetToDesk(const Quad& corners, const Quad& deskQuad);

// ---- The camera (Camera.cpp) --------------------------------------------

struct CameraPose {
    cv::Matx33d deskToImage;
    double tiltDegrees = 0.0;
    // Desk points seen in the frame, as a box in desk units.
    cv::Rect2d deskView;
};

CameraPose PlaceCamera(cv::RNG& rng, cv::Size frame, double maxTiltDegrees, double minTiltDegrees);

struct LightStyle {
    double lampFallOff = 0.1;  // darkening at the far corner, 0..1
    double vignette = 0.05;    // darkening at the frame corners
    int hardShadows = 0;       // shadows with sharp edges across the document
    int softShadows = 0;       // blurred shadows of things above the desk
};

// Multiplies the frame by the light; shadows that must cross a document
// are drawn across document (image pixels).
void Light(cv::Mat& frame, cv::RNG& rng, const LightStyle& style, const Quad& document);

struct SensorStyle {
    double blurSigma = 0.0;    // frame pixels
    double motionBlur = 0.0;   // frame pixels of streak
    double noiseSigma = 2.0;   // grey levels
    cv::Vec3d gains{1, 1, 1};  // white balance (colour cast)
    int jpegQuality = 90;
};

// Blur, white balance, noise and the JPEG round trip.
cv::Mat Expose(const cv::Mat& frame, cv::RNG& rng, const SensorStyle& style);

}  // namespace velm::deskphotos

#endif  // VELM_BENCH_DESK_PHOTOS_SCENEPARTS_H
