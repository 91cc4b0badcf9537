// velm-sim-finger-render DIR FIRST_ID COUNT PRESSES [WIDTH HEIGHT]
// Writes DIR/finger<ID>_<PRESS>.png for every finger and press.
#include "FingerRender.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/imgcodecs.hpp>

// Each finger id from FIRST_ID, COUNT of them, gets presses 0 to PRESSES-1.
int main(int argc, char** argv)
{
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: %s DIR FIRST_ID COUNT PRESSES [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // strtoul reads text without leading digits as 0. A COUNT or PRESSES of 0 writes no files and
    // exits with 0.
    const auto first = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const auto count = uint32_t(std::strtoul(argv[3], nullptr, 10));
    const auto presses = uint32_t(std::strtoul(argv[4], nullptr, 10));
    // The default is the taller of the two sensor sizes.
    cv::Size size(256, 360);
    if (argc == 7)
        size = {std::atoi(argv[5]), std::atoi(argv[6])};
    // atoi gives 0 for text that is not a number, which this range check turns away with status 2,
    // as for a wrong argument count.
    if (size.width < 32 || size.height < 32 || size.width > 2048 || size.height > 2048) {
        std::fprintf(stderr, "%s: image size out of range (32..2048)\n", argv[0]);
        return 2;
    }
    for (uint32_t id = first; id < first + count; ++id) {
        for (uint32_t press = 0; press < presses; ++press) {
            const std::string path = dir + "/finger" + std::to_string(id) + "_" + std::to_string(press) + ".png";
            // The first file that cannot be written ends the run with status 1, and the files
            // already written stay.
            if (!cv::imwrite(path, velm::sim::RenderPress(id, press, size))) {
                std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
