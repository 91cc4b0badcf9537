// velm-face-model: writes the comparison model "feadb.db" with the
// parameters of DefaultModel(). Run by the build.
//   velm-face-model OUTPUT
#include "FaceModel.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: velm-face-model OUTPUT\n", stderr);
        return 2;
    }
    const std::vector<uint8_t> bytes = velm::face::EncodeModel(velm::face::DefaultModel());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "velm-face-model: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
