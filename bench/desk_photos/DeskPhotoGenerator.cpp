// A desk photo from its set and number: plan, documents, layers, light
// and camera, and the true corners as the frame shows them.
#include "PhotoPlan.h"

#include <cmath>
#include <utility>

namespace velm::deskphotos {
namespace {

// Twenty kinds in rotation: pages appear three times, most kinds twice, and receipt, several cards
// and curled edge once each.
constexpr PhotoKind kSchedule[20] = {
    PhotoKind::Page,     PhotoKind::IdCard,       PhotoKind::WhiteOnLightDesk, PhotoKind::Shadow,
    PhotoKind::BusyDesk, PhotoKind::FoldedCorner, PhotoKind::Overlap,          PhotoKind::LampFallOff,
    PhotoKind::Receipt,  PhotoKind::Page,         PhotoKind::SeveralCards,     PhotoKind::WhiteOnLightDesk,
    PhotoKind::Shadow,   PhotoKind::BusyDesk,     PhotoKind::IdCard,           PhotoKind::CurledEdge,
    PhotoKind::Overlap,  PhotoKind::FoldedCorner, PhotoKind::LampFallOff,      PhotoKind::Page};

// An edge this close to the frame's rows names the top without doubt.
constexpr double kClearTurnDegrees = 35.0;

uint64_t SeedOf(SeedSet set, int index)
{
    // splitmix64 of the set and the number: neighbouring numbers and sets
    // share nothing.
    uint64_t z = (static_cast<uint64_t>(set) + 1) * 0x9E3779B97F4A7C15ull +
                 static_cast<uint64_t>(static_cast<uint32_t>(index)) * 0xD1B54A32D192ED03ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

LightStyle LightOf(cv::RNG& rng, const Plan& plan)
{
    LightStyle light;
    const bool lamp = plan.kind == PhotoKind::LampFallOff;
    light.lampFallOff = lamp ? rng.uniform(0.45, 0.7) : rng.uniform(0.03, 0.3);
    light.vignette = lamp ? rng.uniform(0.15, 0.35) : rng.uniform(0.0, 0.15);
    // Shadow photos get one hard shadow, or two on hard plans; other photos get one only with
    // extraShadow.
    light.hardShadows = plan.kind == PhotoKind::Shadow ? (plan.hard ? 2 : 1) : plan.extraShadow ? 1 : 0;
    // Zero to two soft shadows are drawn, since the upper bound is excluded.
    light.softShadows = rng.uniform(0, 3);
    return light;
}

SensorStyle SensorOf(cv::RNG& rng, const Plan& plan)
{
    SensorStyle sensor;
    // Blur lengths are scaled by the width against 2592, so a 1600-wide frame gets about 0.62 of
    // each range.
    const double scale = plan.frame.width / 2592.0;
    sensor.blurSigma = (plan.hard ? rng.uniform(1.0, 2.6) : rng.uniform(0.0, 0.9)) * scale;
    sensor.motionBlur = plan.hard && rng.uniform(0, 5) == 0 ? rng.uniform(3.0, 9.0) * scale : 0.0;
    sensor.noiseSigma = plan.hard ? rng.uniform(3.0, 7.0) : rng.uniform(1.0, 3.5);
    sensor.jpegQuality = plan.hard ? rng.uniform(35, 66) : rng.uniform(70, 96);
    // Lamp photos and a third of hard ones get a 0.18 cast, two in five of the rest get 0.07, and
    // the others get none. These conditions draw from rng only when reached, so reordering them
    // changes every later draw for the same seed.
    const double cast = plan.kind == PhotoKind::LampFallOff || (plan.hard && rng.uniform(0, 3) == 0) ? 0.18
                        : rng.uniform(0, 5) < 2                                                      ? 0.07
                                                                                                     : 0.0;
    for (int c = 0; c < 3; ++c)
        sensor.gains[c] = 1.0 + rng.uniform(-cast, cast);
    if (plan.kind == PhotoKind::LampFallOff) {  // a warm lamp
        // Channels are in BGR order, so capping blue at 0.9 and raising red to at least 1.05 make
        // the light warm.
        sensor.gains[0] = std::min(sensor.gains[0], 0.9);
        sensor.gains[2] = std::max(sensor.gains[2], 1.05);
    }
    return sensor;
}

// Starts a clockwise quad at the top-left as the frame shows it: the
// start of the edge that runs most nearly left to right.
Quad AsSeen(const Quad& quad, bool& clear)
{
    size_t top = 0;
    double best = 1e9;
    // The edge whose direction is nearest to pointing right wins; in a clockwise quad with y
    // pointing down, its start is the top-left. A quad turned 40 degrees still picks an edge but
    // counts as not clear.
    for (size_t k = 0; k < 4; ++k) {
        const cv::Point2f d = quad[(k + 1) % 4] - quad[k];
        const double turn = std::abs(std::atan2(d.y, d.x)) * 180 / CV_PI;
        if (turn < best) {
            best = turn;
            top = k;
        }
    }
    clear = best < kClearTurnDegrees;
    Quad seen;
    for (size_t i = 0; i < 4; ++i)
        seen[i] = quad[(top + i) % 4];
    return seen;
}

}  // namespace

const char* KindName(PhotoKind kind)
{
    static const char* names[kPhotoKindCount] = {"page",           "receipt",         "ID card",      "several cards",
                                                 "white on light", "shadow",          "busy desk",    "folded corner",
                                                 "curled edge",    "overlapped edge", "lamp fall-off"};
    // The array is indexed by the enum's value, so the names must stay in enum order.
    return names[static_cast<int>(kind)];
}

std::optional<PhotoKind> KindNamed(const std::string& name)
{
    // Each kind's name is compared exactly, case included.
    for (int k = 0; k < kPhotoKindCount; ++k)
        if (name == KindName(static_cast<PhotoKind>(k)))
            return static_cast<PhotoKind>(k);
    return std::nullopt;
}

const char* SetName(SeedSet set)
{
    // Any value other than the first two counts as unit-test.
    return set == SeedSet::Tuning ? "tuning" : set == SeedSet::HeldOut ? "held-out" : "unit-test";
}

DeskPhoto DeskPhotoGenerator::Generate(SeedSet set, int index) const
{
    // Index 20 starts the rotation again at Page.
    return Generate(set, index, kSchedule[static_cast<size_t>(index) % std::size(kSchedule)]);
}

DeskPhoto DeskPhotoGenerator::Generate(SeedSet set, int index, PhotoKind kind) const
{
    // One RNG feeds every step in a fixed order, and each call consumes draws. Changing or
    // reordering any step therefore changes all later steps for the same set and number.
    cv::RNG rng(SeedOf(set, index));
    Plan plan = MakePlan(rng, kind);
    double deskPpm = 0, drawPpm = 0;
    // DrawDocuments fills deskPpm and drawPpm, which the placing and laying steps then use.
    std::vector<Sheet> sheets = DrawDocuments(rng, plan, deskPpm, drawPpm);
    const std::vector<Document> documents = PlaceDocuments(rng, plan, std::move(sheets), deskPpm, drawPpm);
    cv::Mat image = LayScene(rng, plan, documents, deskPpm);

    DeskPhoto photo;
    photo.kind = kind;
    photo.hard = plan.hard;
    for (const Document& document : documents) {
        bool clear = true;
        // Each document's desk corners are projected into the frame and rotated to start at the
        // top-left; one unclear document makes the whole photo unclear.
        photo.documents.push_back(AsSeen(Project(plan.pose.deskToImage, document.desk), clear));
        photo.orientationClear = photo.orientationClear && clear;
    }
    // The codes come from the first document only, and front() needs at least one placed document.
    photo.qrText = documents.front().sheet.qrText;
    photo.barcodeText = documents.front().sheet.barcodeText;
    // The first document's frame corners let hard shadows cross its edge; the light goes on before
    // the sensor effects.
    Light(image, rng, LightOf(rng, plan), photo.documents.front());
    const SensorStyle sensor = SensorOf(rng, plan);
    photo.frame = Expose(image, rng, sensor);
    // to_string gives six decimals, and keeping the first three characters leaves one, so 1.234567
    // becomes 1.2.
    photo.description = plan.description + ", blur " + std::to_string(sensor.blurSigma).substr(0, 3) + ", noise " +
                        std::to_string(sensor.noiseSigma).substr(0, 3) + ", JPEG " + std::to_string(sensor.jpegQuality);
    return photo;
}

}  // namespace velm::deskphotos
