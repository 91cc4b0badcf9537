// The layers of a desk photo, bottom up: the desk, things lying about,
// papers under the document, the documents, and what lies over their edges.
#include "PhotoPlan.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace velm::deskphotos {
namespace {

// The order must match the names table in LayScene, which is indexed by these values.
enum class Cover { Pen, Hand, PaperOverCorner, PaperUnder };

// Turns a picture by radians about its point anchor and puts that point on
// the desk point at (one picture pixel is one desk unit).
cv::Matx33d Similarity(cv::Point2f anchor, cv::Point2f at, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, -s, at.x - (c * anchor.x - s * anchor.y), s, c, at.y - (s * anchor.x + c * anchor.y), 0, 0, 1};
}

Quad Outline(const cv::Mat& picture)
{
    const float w = static_cast<float>(picture.cols), h = static_cast<float>(picture.rows);
    return {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
}

float Area(const Quad& quad)
{
    // Absolute area, whatever the corner order.
    return static_cast<float>(cv::contourArea(std::vector<cv::Point2f>(quad.begin(), quad.end())));
}

std::vector<Quad> Seen(const Plan& plan, const std::vector<Document>& documents)
{
    std::vector<Quad> seen;
    for (const Document& document : documents)
        seen.push_back(Project(plan.pose.deskToImage, document.desk));
    return seen;
}

// Things lying about, none of them touching a document, none larger than
// the documents (a phone next to an ID card would be the card's rival).
void LayClutter(cv::RNG& rng, FrameComposer& composer, const Plan& plan, const std::vector<Document>& documents,
                double ppm)
{
    const std::vector<Quad> seen = Seen(plan, documents);
    // The size cap comes from the first document's desk area: 60% of it for cards, 90% otherwise.
    // It is compared with the thing's whole picture rectangle, not just its opaque pixels.
    const float largest = Area(documents.front().desk) * (CardKind(plan.kind) ? 0.6f : 0.9f);
    const cv::Matx33d toDesk = plan.pose.deskToImage.inv();
    // A thing that is too large, or that finds no free spot in 15 tries, is dropped; things are
    // checked against documents only, so they may overlap one another.
    for (int i = 0; i < plan.clutter; ++i) {
        const DeskThing thing = DrawClutter(rng, ppm);
        if (thing.picture.alpha.total() > largest)
            continue;
        for (int attempt = 0; attempt < 15; ++attempt) {
            // Aims fall anywhere in the frame widened by 10% on each side, so things may be cut
            // off at the border.
            const cv::Point2f aim(static_cast<float>(rng.uniform(-0.1, 1.1) * plan.frame.width),
                                  static_cast<float>(rng.uniform(-0.1, 1.1) * plan.frame.height));
            const cv::Point2f centre(thing.picture.bgr.cols / 2.0f, thing.picture.bgr.rows / 2.0f);
            // The thing's centre goes to the desk point under the aim, at any turn.
            const cv::Matx33d toThing = Similarity(centre, Project(toDesk, aim), rng.uniform(0.0, 2 * CV_PI));
            // Keeps 1.5% of the frame height clear around each document.
            if (!Overlaps(Project(plan.pose.deskToImage * toThing, Outline(thing.picture.bgr)), seen,
                          0.015f * plan.frame.height)) {
                composer.Lay(thing.picture, toThing, thing.shadow);
                break;
            }
        }
    }
}

// A place on the main document's edge and the way out of it.
struct EdgePoint {
    // outward is the unit normal (along.y, -along.x); for corners in RectangleAt's order it points
    // away from the document.
    cv::Point2f at, outward;
    double edgeRadians;
    int side;
};

EdgePoint OnEdge(cv::RNG& rng, const Quad& desk)
{
    // Any of the four sides, from one corner to the next; the point keeps off the last 15% at each
    // end.
    const int side = rng.uniform(0, 4);
    const cv::Point2f a = desk[side], b = desk[(side + 1) % 4];
    const cv::Point2f at = a + (b - a) * static_cast<float>(rng.uniform(0.15, 0.85));
    const cv::Point2f along = (b - a) / static_cast<float>(cv::norm(b - a));
    // edgeRadians is the side's direction from a to b.
    return {at, cv::Point2f(along.y, -along.x), std::atan2(along.y, along.x), side};
}

void LayPaper(cv::RNG& rng, FrameComposer& composer, const Document& main, double ppm, bool under)
{
    const Sheet paper = DrawLoosePaper(rng, ppm);
    // The paper's width runs along corners 0 to 1 and its height along corners 0 to 3, in picture
    // pixels.
    const cv::Size2f size(static_cast<float>(cv::norm(paper.corners[1] - paper.corners[0])),
                          static_cast<float>(cv::norm(paper.corners[3] - paper.corners[0])));
    cv::Point2f centre;
    double turn;
    if (under) {  // sticking out from under one edge
        const EdgePoint edge = OnEdge(rng, main.desk);
        // The centre sits 20 to 45% of the paper's height beyond the edge, and the paper turns
        // within 30 degrees of the side, so its near part reaches back under the document;
        // RectangleAt takes degrees, hence the conversion.
        centre = edge.at + edge.outward * static_cast<float>(rng.uniform(0.2, 0.45) * size.height);
        turn = edge.edgeRadians * 180 / CV_PI + rng.uniform(-30.0, 30.0);
    } else {  // over one corner
        const cv::Point2f corner = main.desk[rng.uniform(0, 4)];
        const cv::Point2f middle = (main.desk[0] + main.desk[1] + main.desk[2] + main.desk[3]) / 4;
        const cv::Point2f away = (corner - middle) / static_cast<float>(cv::norm(corner - middle));
        // The centre moves out along the diagonal by 80 to 95% of the paper's half diagonal, so
        // part of the paper still lies over the document's corner.
        centre = corner + away * static_cast<float>(rng.uniform(0.8, 0.95) * std::hypot(size.width, size.height) / 2);
        turn = rng.uniform(-180.0, 180.0);
    }
    composer.Lay(paper.picture, SheetToDesk(paper.corners, RectangleAt(centre, size, turn)),
                 SheetShadow(rng, ppm, false));
}

void LayCover(cv::RNG& rng, FrameComposer& composer, Cover cover, const Document& main, double ppm)
{
    if (cover == Cover::PaperOverCorner || cover == Cover::PaperUnder) {
        LayPaper(rng, composer, main, ppm, cover == Cover::PaperUnder);
        return;
    }
    const EdgePoint edge = OnEdge(rng, main.desk);
    if (cover == Cover::Pen) {
        const DeskThing pen = DrawPen(rng, ppm);
        const cv::Point2f centre(pen.picture.bgr.cols / 2.0f, pen.picture.bgr.rows / 2.0f);
        // The pen crosses the edge: its centre moves up to 35% of its picture width to either
        // side, and it turns about a right angle to the side, give or take 0.7 rad.
        const cv::Point2f at =
            edge.at + edge.outward * static_cast<float>(rng.uniform(-0.35, 0.35) * pen.picture.bgr.cols);
        const double turn = edge.edgeRadians + CV_PI / 2 + rng.uniform(-0.7, 0.7);
        composer.Lay(pen.picture, Similarity(centre, at, turn), pen.shadow);
        return;
    }
    const DeskThing hand = DrawHand(rng, ppm);
    // This anchor, 45 to 85 mm across and 65 mm down the hand picture, goes on the edge point,
    // with the picture's x axis turned to point outward.
    const cv::Point2f fingertips(static_cast<float>((25 + rng.uniform(20.0, 60.0)) * ppm),
                                 static_cast<float>(65 * ppm));
    composer.Lay(hand.picture, Similarity(fingertips, edge.at, std::atan2(edge.outward.y, edge.outward.x)),
                 hand.shadow);
}

std::vector<Cover> Covers(cv::RNG& rng, const Plan& plan)
{
    std::vector<Cover> covers;
    for (int i = 0; i < plan.overlaps; ++i) {
        // Cards and receipts force roll 0, so each of their covers is a pen; otherwise the odds
        // are pen 7 in 20, hand 5, paper over a corner 4, paper under an edge 4.
        const int roll = CardKind(plan.kind) || plan.kind == PhotoKind::Receipt ? 0 : rng.uniform(0, 20);
        covers.push_back(roll < 7    ? Cover::Pen
                         : roll < 12 ? Cover::Hand
                         : roll < 16 ? Cover::PaperOverCorner
                                     : Cover::PaperUnder);
    }
    return covers;
}

}  // namespace

cv::Mat LayScene(cv::RNG& rng, Plan& plan, const std::vector<Document>& documents, double deskPpm)
{
    FrameComposer composer(plan.frame, plan.pose.deskToImage);
    const cv::Rect2d view = plan.pose.deskView;
    std::string deskName;
    // Two spare pixels beyond the rounded-up view, so the texture covers the whole view.
    const cv::Size deskSize(static_cast<int>(std::ceil(view.width)) + 2, static_cast<int>(std::ceil(view.height)) + 2);
    // The texture's origin is the view's top-left desk corner.
    composer.PaintDesk(DrawDesk(rng, plan.desk, deskSize, deskPpm, deskName), view.tl());
    plan.description += ", " + deskName;
    // Stacking order: desk, clutter, papers under the main document, documents, then pens, hands
    // and papers over corners. Clutter and covers all work from documents.front(), which must
    // exist.
    LayClutter(rng, composer, plan, documents, deskPpm);
    const std::vector<Cover> covers = Covers(rng, plan);
    for (const Cover cover : covers)
        if (cover == Cover::PaperUnder)
            LayCover(rng, composer, cover, documents.front(), deskPpm);
    for (const Document& document : documents)
        composer.Lay(document.sheet.picture, SheetToDesk(document.sheet.corners, document.desk), document.shadow);
    for (const Cover cover : covers)
        if (cover != Cover::PaperUnder)
            LayCover(rng, composer, cover, documents.front(), deskPpm);
    static const char* names[] = {"pen", "hand", "paper over a corner", "paper under an edge"};
    for (const Cover cover : covers)
        plan.description += std::string(", ") + names[static_cast<int>(cover)];
    if (plan.clutter > 0)
        plan.description += ", " + std::to_string(plan.clutter) + " things about";
    return composer.Image();
}

}  // namespace velm::deskphotos
