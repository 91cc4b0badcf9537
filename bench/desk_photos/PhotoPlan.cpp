// What a desk photo will show: its kind, size, camera, desk, and the
// documents, drawn and placed.
#include "PhotoPlan.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velm::deskphotos {
namespace {

// One plan in five is hard.
constexpr double kHardShare = 0.2;

}  // namespace

Plan MakePlan(cv::RNG& rng, PhotoKind kind)
{
    // All four sizes are 4:3; one is picked at random.
    static const cv::Size sizes[] = {{1600, 1200}, {2048, 1536}, {2592, 1944}, {3264, 2448}};
    Plan plan;
    plan.kind = kind;
    plan.hard = rng.uniform(0.0, 1.0) < kHardShare;
    plan.frame = sizes[rng.uniform(0, 4)];
    plan.pose = plan.hard ? PlaceCamera(rng, plan.frame, 28, 12) : PlaceCamera(rng, plan.frame, 16, 0);
    const int roll = rng.uniform(0, 20);
    // White-on-light-desk photos always get a light desk, and busy-desk photos get a busy one 14
    // times in 20; other kinds get light 3 in 20, busy 2 in 20 and ordinary otherwise.
    plan.desk = kind == PhotoKind::WhiteOnLightDesk ? DeskFamily::Light
                : kind == PhotoKind::BusyDesk       ? (roll < 14 ? DeskFamily::Busy : DeskFamily::Ordinary)
                : roll < 3                          ? DeskFamily::Light
                : roll < 5                          ? DeskFamily::Busy
                                                    : DeskFamily::Ordinary;
    // The integer uniform excludes its top: busy desks get 4 to 9 things, others 0 to 3, and
    // overlap photos get 1 or 2 covers.
    plan.clutter = kind == PhotoKind::BusyDesk ? rng.uniform(4, 10) : rng.uniform(0, 4);
    plan.overlaps = kind == PhotoKind::Overlap ? rng.uniform(1, 3) : 0;
    // A hard plan adds exactly one of four extras, each one in four: an extra shadow, one more
    // cover (not for several cards), four more things, or an extra fold.
    if (plan.hard) {
        const int extra = rng.uniform(0, 4);
        plan.extraShadow = extra == 0;
        plan.overlaps += extra == 1 && kind != PhotoKind::SeveralCards;
        plan.clutter += extra == 2 ? 4 : 0;
        plan.extraFold = extra == 3;
    }
    // LayScene later appends the desk and the layers to this description.
    plan.description = std::string(KindName(kind)) + (plan.hard ? " (hard)" : "") + " " +
                       std::to_string(plan.frame.width) + "x" + std::to_string(plan.frame.height) + " tilt " +
                       std::to_string(static_cast<int>(plan.pose.tiltDegrees));
    return plan;
}

Quad RectangleAt(cv::Point2f centre, cv::Size2f size, double degrees)
{
    const double a = degrees * CV_PI / 180;
    const cv::Point2f u(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
    const cv::Point2f v(-u.y, u.x);
    const cv::Point2f w = u * (size.width / 2), h = v * (size.height / 2);
    // Corners go start, start plus width, opposite corner, start plus height, all turned by
    // degrees; e.g. centre (0, 0) and size 4 by 2 at 0 degrees give (-2, -1), (2, -1), (2, 1),
    // (-2, 1).
    return {centre - w - h, centre + w - h, centre + w + h, centre - w + h};
}

namespace {

bool InsideFrame(const Quad& quad, cv::Size frame, float margin)
{
    // Every corner must lie at least margin inside the frame; one corner outside fails the test.
    for (const auto& p : quad)
        if (p.x < margin || p.y < margin || p.x > frame.width - 1 - margin || p.y > frame.height - 1 - margin)
            return false;
    return true;
}

Quad Grown(const Quad& quad, float by)
{
    const cv::Point2f centre = (quad[0] + quad[1] + quad[2] + quad[3]) / 4;
    Quad out;
    for (size_t i = 0; i < 4; ++i) {
        const cv::Point2f d = quad[i] - centre;
        // Each corner moves outward by the given distance along its line from the centroid.
        out[i] = quad[i] + d * (by / static_cast<float>(std::hypot(d.x, d.y)));
    }
    return out;
}

}  // namespace

bool Overlaps(const Quad& a, const std::vector<Quad>& others, float gap)
{
    // Only a is grown. With handleNested true, a quad lying wholly inside another also counts, and
    // any intersection of positive area returns true; an empty others gives false.
    const Quad grown = Grown(a, gap);
    const std::vector<cv::Point2f> pa(grown.begin(), grown.end());
    for (const Quad& other : others) {
        std::vector<cv::Point2f> pb(other.begin(), other.end()), overlap;
        if (cv::intersectConvexConvex(pa, pb, overlap, true) > 0)
            return true;
    }
    return false;
}

namespace {

// A turn for a document: mostly near a right angle, now and then anything.
double Turn(cv::RNG& rng, bool anyAngle)
{
    // 8 in 100 documents, or all when anyAngle, take any turn; the rest sit at a multiple of 90
    // degrees with a normal wobble of 11 degrees, clamped to 32.
    if (anyAngle || rng.uniform(0, 100) < 8)
        return rng.uniform(-180.0, 180.0);
    return 90.0 * rng.uniform(0, 4) + std::clamp(rng.gaussian(11.0), -32.0, 32.0);
}

std::optional<Quad> Place(cv::RNG& rng, const Plan& plan, cv::Size2f size, double turn, const std::vector<Quad>& seen)
{
    const cv::Matx33d toDesk = plan.pose.deskToImage.inv();
    // Up to 40 tries, each aiming inside the central half of the frame on both axes and
    // unprojecting that point to the desk.
    for (int attempt = 0; attempt < 40; ++attempt) {
        const cv::Point2f aim(static_cast<float>(rng.uniform(0.25, 0.75) * plan.frame.width),
                              static_cast<float>(rng.uniform(0.25, 0.75) * plan.frame.height));
        const Quad desk = RectangleAt(Project(toDesk, aim), size, turn);
        const Quad image = Project(plan.pose.deskToImage, desk);
        // A spot is accepted only with 2% of the frame height clear of the border and 4% clear of
        // every document already placed.
        if (InsideFrame(image, plan.frame, 0.02f * plan.frame.height) &&
            !Overlaps(image, seen, 0.04f * plan.frame.height))
            return desk;
    }
    return std::nullopt;
}

cv::Size2f SheetSize(const Sheet& sheet)
{
    const auto& c = sheet.corners;
    return {static_cast<float>(cv::norm(c[1] - c[0])), static_cast<float>(cv::norm(c[3] - c[0]))};
}

}  // namespace

bool CardKind(PhotoKind kind)
{
    return kind == PhotoKind::IdCard || kind == PhotoKind::SeveralCards;
}

// The documents drawn flat at drawPpm pixels a millimetre; deskPpm is how
// many desk units a millimetre will be.
std::vector<Sheet> DrawDocuments(cv::RNG& rng, const Plan& plan, double& deskPpm, double& drawPpm)
{
    const double width = plan.frame.width, height = plan.frame.height;
    std::vector<Sheet> sheets;
    if (CardKind(plan.kind)) {
        const int count = plan.kind == PhotoKind::IdCard ? 1 : rng.uniform(2, 4);
        // 85.6 mm is the width of an ID-1 card, so a lone card spans 20 to 50% of the frame width,
        // and each of several cards spans 16 to 27%.
        deskPpm = (count == 1 ? rng.uniform(0.2, 0.5) : rng.uniform(0.16, 0.27)) * width / 85.6;
        // Sheets are drawn 15% finer than they are placed, so PlaceDocuments scales them down by
        // deskPpm / drawPpm.
        drawPpm = 1.15 * deskPpm;
        for (int i = 0; i < count; ++i)
            sheets.push_back(DrawCard(rng, drawPpm, plan.desk == DeskFamily::Light && rng.uniform(0, 2) == 0));
        return sheets;
    }
    if (plan.kind == PhotoKind::Receipt) {
        // The 250 mm length spans 50 to 90% of the frame height.
        deskPpm = rng.uniform(0.5, 0.9) * height / 250.0;
        drawPpm = 1.15 * deskPpm;
        sheets.push_back(DrawReceipt(rng, drawPpm));
        return sheets;
    }
    // A4 six times in ten, Letter otherwise.
    const PaperSize size = rng.uniform(0, 10) < 6 ? PaperSize::A4 : PaperSize::Letter;
    // Chosen so that an A4 area covers 15 to 55% of the frame; e.g. 1600 by 1200 at 0.3 gives
    // sqrt(0.3 * 1920000 / 62370), about 3.04 desk units a millimetre.
    deskPpm = std::sqrt(rng.uniform(0.15, 0.55) * width * height / (210.0 * 297.0));
    drawPpm = 1.15 * deskPpm;
    PageLook look;
    // Near-white paper nine times in ten, and always for white-on-light-desk photos.
    look.nearWhite = plan.kind == PhotoKind::WhiteOnLightDesk || rng.uniform(0, 10) > 0;
    look.lightPaper = plan.kind == PhotoKind::WhiteOnLightDesk;
    look.printToEdge = rng.uniform(0.0, 1.0) < (plan.hard ? 0.25 : 0.06);
    look.innerFrame = rng.uniform(0.0, 1.0) < 0.1;
    look.codes = plan.kind == PhotoKind::Page;
    sheets.push_back(DrawPage(rng, size, drawPpm, look));
    return sheets;
}

namespace {

void Handle(cv::RNG& rng, const Plan& plan, Sheet& sheet, bool& lifted)
{
    // Hard plans bend at full strength, others at 0.3 to 0.8.
    const double strength = plan.hard ? 1.0 : rng.uniform(0.3, 0.8);
    // Folding or curling sets lifted, which PlaceDocuments passes to SheetShadow.
    if (plan.kind == PhotoKind::FoldedCorner || plan.extraFold) {
        FoldCorner(sheet, rng, strength);
        if (plan.hard && rng.uniform(0, 3) == 0)
            FoldCorner(sheet, rng, strength);
        lifted = true;
    }
    // Receipts also curl four times in ten.
    if (plan.kind == PhotoKind::CurledEdge || (plan.kind == PhotoKind::Receipt && rng.uniform(0, 10) < 4)) {
        CurlEdges(sheet, rng, strength);
        lifted = true;
    }
}

}  // namespace

std::vector<Document> PlaceDocuments(cv::RNG& rng, Plan& plan, std::vector<Sheet> sheets, double& deskPpm,
                                     double drawPpm)
{
    std::vector<Document> documents;
    // In half of card photos, every card may take any angle.
    const bool anyAngle = CardKind(plan.kind) && rng.uniform(0, 2) == 0;
    for (Sheet& sheet : sheets) {
        bool lifted = false;
        Handle(rng, plan, sheet, lifted);
        // Shadows are sized with the starting deskPpm, before any shrinking below.
        documents.push_back({std::move(sheet), {}, SheetShadow(rng, deskPpm, lifted)});
    }
    // Each round places every document in turn, clear of those placed before it. If one finds no
    // room, the whole round restarts with deskPpm 10% smaller, down to about 0.31 of the start in
    // round 12; deskPpm goes back to the caller at the scale that fitted.
    for (int round = 0; round < 12; ++round, deskPpm *= 0.9) {
        std::vector<Quad> seen;
        for (Document& document : documents) {
            // Desk size is the drawn size times deskPpm / drawPpm, which is 1/1.15 in the first
            // round.
            const cv::Size2f size = SheetSize(document.sheet) * static_cast<float>(deskPpm / drawPpm);
            const auto desk = Place(rng, plan, size, Turn(rng, anyAngle), seen);
            if (!desk)
                break;
            document.desk = *desk;
            seen.push_back(Project(plan.pose.deskToImage, *desk));
        }
        if (seen.size() == documents.size())
            return documents;
    }
    // If no round fits every document, this throws and names the plan.
    throw std::runtime_error("no room for the documents of " + plan.description);
}

}  // namespace velm::deskphotos
