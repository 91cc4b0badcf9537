// velm_barcode_writer FORMAT TEXT OUT.pgm [WIDTH HEIGHT]: one code drawn by
// ZXing's writer, black on white with a quiet zone, as a binary PGM file
// (any image tool converts it further). FORMAT is ZXing's name of the
// symbology ("QRCode", "DataMatrix", "PDF417", "Code128", "EAN-13", ...).
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/TextUtfEncoding.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: %s FORMAT TEXT OUT.pgm [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    try {
        const ZXing::BarcodeFormat format = ZXing::BarcodeFormatFromString(argv[1]);
        if (format == ZXing::BarcodeFormat::None)
            throw std::invalid_argument("unknown format");
        const std::string text = argv[2];
        const int width = argc == 6 ? std::atoi(argv[4]) : 0, height = argc == 6 ? std::atoi(argv[5]) : 0;
        ZXing::MultiFormatWriter writer(format);
        writer.setMargin(10);
        writer.setEncoding(ZXing::CharacterSet::UTF8);
        const ZXing::BitMatrix matrix = writer.encode(ZXing::TextUtfEncoding::FromUtf8(text), width, height);
        FILE* out = std::fopen(argv[3], "wb");
        if (out == nullptr)
            throw std::runtime_error("cannot write the file");
        std::fprintf(out, "P5\n%d %d\n255\n", matrix.width(), matrix.height());
        for (int y = 0; y < matrix.height(); ++y)
            for (int x = 0; x < matrix.width(); ++x)
                std::fputc(matrix.get(x, y) ? 0 : 255, out);
        std::fclose(out);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
        return 1;
    }
    return 0;
}
