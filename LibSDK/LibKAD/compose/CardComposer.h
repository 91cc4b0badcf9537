// KAD_ComposeCardImage: the card front and back drawn from the templates,
// the record and the photo, laid out on a page and written as BMP, JPEG or PNG
// at 200 dots per inch.
#ifndef VELM_LIBSDK_LIBKAD_COMPOSE_CARDCOMPOSER_H
#define VELM_LIBSDK_LIBKAD_COMPOSE_CARDCOMPOSER_H

#include "CardTemplates.h"
#include "common/LibKAD.h"

#include <cstdint>
#include <string>

namespace velm::kad {

class CardComposer {
public:
    CardComposer(UTK_LOG log, const CardTemplates& templates) : log_(log), templates_(templates) {}

    int32_t Compose(const char16_t* path, int32_t layout, int32_t orientation, uint32_t photoLength, const char* photo,
                    const kad_id_card& card);

private:
    // Writes the photo and its background-free PNG into the private runtime
    // folder; the PNG's path, or empty when the card goes without a photo.
    std::string PreparePhoto(uint32_t photoLength, const char* photo);
    int32_t WritePage(const char16_t* path, int format, int32_t width, int32_t height, const uint8_t* pixels);

    UTK_LOG log_;
    const CardTemplates& templates_;
};

// The two photo files of a composition, in the private runtime folder (empty
// when it cannot be had).
std::string PhotoJpegPath();
std::string PhotoPngPath();

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_COMPOSE_CARDCOMPOSER_H
