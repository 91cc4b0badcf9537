// Scenes of the simulated desk cameras.
//
// Camera 0 looks down on a desk with an A4 document: printed text in
// Chinese and English, a QR code and a Code 128, placed at a known
// quadrilateral with a slight perspective, under uneven light and sensor
// noise. Camera 1 looks at a face. Both render into 24-bit BGR images, top
// row first, at any size, so that the simulated camera can deliver every
// capture size of the model it presents.
//
// Positions are fractions of the image size, fixed for every size. They are
// laid out for a 4:3 frame (the desk camera) and a 16:9 frame (the face
// camera); other aspect ratios stretch the scene with the frame, as a
// sensor read out in another mode would, and the fractions still hold.
//
// Scenes are cheap to copy: copies share the cached drawing, which is
// guarded for renders from several threads at once.
#ifndef VELM_SIM_CAMERA_DESKSCENE_H
#define VELM_SIM_CAMERA_DESKSCENE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace cv {
class Mat;
}

namespace velm::sim {

struct ScenePoint {
    double x = 0.0;  // fractions of the image width and height
    double y = 0.0;
};

// Corners in the order top-left, top-right, bottom-right, bottom-left.
using SceneQuad = std::array<ScenePoint, 4>;

// The largest width or height a scene renders.
constexpr int kMaxSceneSide = 16384;

// Printed parts of the document whose place tests and the document
// processing need to know.
enum class DocumentItem {
    EnglishTitle,
    ChineseTitle,
    QrCode,   // the symbol with its quiet zone
    Barcode,  // the bars with their quiet zones, without the caption
};

class DeskSceneCache;
class FaceSceneCache;

class DeskScene {
public:
    explicit DeskScene(uint32_t seed = 1);
    // The same desk with another page on it: an 8-bit BGR image, scaled to
    // the A4 sheet (the test sheet's printed items are then not on it).
    DeskScene(uint32_t seed, std::shared_ptr<const cv::Mat> page);

    // Draws the scene into bgr (stride bytes per row). Frames of different
    // variants differ only by their noise and a slight drift of the light,
    // as consecutive frames of a still scene do. Throws std::invalid_argument
    // for a size outside 1..kMaxSceneSide, a null bgr or a stride shorter
    // than a row.
    void Render(int width, int height, uint32_t variant, uint8_t* bgr, size_t stride) const;

    // Where the document lies in every rendering, whatever the size.
    SceneQuad DocumentQuad() const;
    // Where a printed item lies in every rendering (its box on the sheet,
    // carried through the same perspective as the sheet).
    SceneQuad DocumentItemQuad(DocumentItem item) const;
    // What the codes on the document say.
    static std::string QrText();
    static std::string BarcodeText();
    // A line of the printed text, for OCR tests.
    static std::string EnglishTitle();
    static std::string ChineseTitle();

private:
    uint32_t seed_;
    std::shared_ptr<DeskSceneCache> cache_;
};

// Who or what is before the face camera.
struct FaceLook {
    enum class Kind {
        Person,  // a live person: moves a little and blinks from variant to variant
        Photo,   // a printed photograph of the person held up: flat, still
        Nobody,  // the empty wall
    };
    Kind kind = Kind::Person;
    uint32_t person = 0;  // the identity: face shape, colours, features drawn from it
    double yaw = 0.0;     // degrees, turned towards the image's right; about -30..30
    double roll = 0.0;    // degrees, clockwise in the image
    double dx = 0.0;      // moved by this fraction of the frame's width
    double dy = 0.0;      // and of its height
    double light = 0.0;   // -1..1: the lamp from the image's left .. right
    double smile = 0.0;   // 0..1
    bool eyesClosed = false;
    bool mask = false;    // a surgical mask over nose and mouth
    bool motion = true;   // a person's small movements and blinks between variants
};

class FaceScene {
public:
    // Person 0, still: frames of different variants differ only by noise.
    explicit FaceScene(uint32_t seed = 1);
    FaceScene(uint32_t seed, const FaceLook& look);
    // As DeskScene::Render. A person with motion moves by a few pixels and
    // turns a little from one variant to the next and has the eyes closed
    // in every fourth (variants 3, 7, ...).
    void Render(int width, int height, uint32_t variant, uint8_t* bgr, size_t stride) const;
    // The face's bounding box (left, top, right, bottom as fractions), in
    // variant 0; all zero when nobody is there.
    SceneQuad FaceBox() const;
    const FaceLook& Look() const { return look_; }

private:
    uint32_t seed_;
    FaceLook look_;
    std::shared_ptr<FaceSceneCache> cache_;
};

}  // namespace velm::sim

#endif  // VELM_SIM_CAMERA_DESKSCENE_H
