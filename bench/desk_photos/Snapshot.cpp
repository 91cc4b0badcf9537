// Writes desk photos with their true outlines (green, a dot on the top-left
// corner), and a contact sheet of them all, to look at while working on the
// generator. Not part of any run.
//   desk-photo-snapshot FOLDER SET FIRST COUNT [KIND]   SET: tuning | held-out | unit-test
// KIND (as the benchmark names it, "ID card") makes every photo of that kind.
#include "DeskPhotos.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace velm::deskphotos;
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s FOLDER tuning|held-out|unit-test FIRST COUNT [KIND]\n", argv[0]);
        return 2;
    }
    const std::string name = argv[2];
    const SeedSet set = name == "held-out"    ? SeedSet::HeldOut
                        : name == "unit-test" ? SeedSet::UnitTest
                                              : SeedSet::Tuning;
    const int first = std::atoi(argv[3]), count = std::atoi(argv[4]);
    const auto kind = argc == 6 ? KindNamed(argv[5]) : std::nullopt;
    if (argc == 6 && !kind) {
        std::fprintf(stderr, "no kind of desk photo is called \"%s\"\n", argv[5]);
        return 2;
    }
    std::vector<cv::Mat> thumbs;
    for (int i = first; i < first + count; ++i) {
        const DeskPhoto photo =
            kind ? DeskPhotoGenerator().Generate(set, i, *kind) : DeskPhotoGenerator().Generate(set, i);
        cv::Mat view = photo.frame.clone();
        for (const Quad& quad : photo.documents) {
            for (size_t k = 0; k < 4; ++k)
                cv::line(view, quad[k], quad[(k + 1) % 4], {0, 255, 0}, 1, cv::LINE_AA);
            cv::circle(view, quad[0], view.cols / 150, {0, 255, 0}, cv::FILLED);
        }
        const std::string file = std::string(argv[1]) + "/" + name + "-" + std::to_string(i) + ".jpg";
        cv::imwrite(file, view);
        cv::Mat thumb;
        cv::resize(view, thumb, cv::Size(480, 360), 0, 0, cv::INTER_AREA);
        cv::putText(thumb, std::to_string(i), {8, 28}, cv::FONT_HERSHEY_SIMPLEX, 0.9, {0, 0, 255}, 2);
        thumbs.push_back(thumb);
        std::printf("%s  %s\n", file.c_str(), photo.description.c_str());
    }
    std::vector<cv::Mat> rows;
    for (size_t i = 0; i < thumbs.size(); i += 4) {
        std::vector<cv::Mat> row(thumbs.begin() + i, thumbs.begin() + std::min(thumbs.size(), i + 4));
        while (row.size() < 4)
            row.push_back(cv::Mat::zeros(360, 480, CV_8UC3));
        rows.emplace_back();
        cv::hconcat(row, rows.back());
    }
    if (!rows.empty()) {
        cv::Mat sheet;
        cv::vconcat(rows, sheet);
        cv::imwrite(std::string(argv[1]) + "/sheet-" + name + "-" + std::to_string(first) + ".png", sheet);
    }
    return 0;
}
