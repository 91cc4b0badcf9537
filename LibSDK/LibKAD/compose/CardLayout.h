// Where everything of a composed card image goes: the text items of both
// card sides and the placement of the sides on the page. Pure geometry, so
// that the tests check it without drawing.
#ifndef VELM_LIBSDK_LIBKAD_COMPOSE_CARDLAYOUT_H
#define VELM_LIBSDK_LIBKAD_COMPOSE_CARDLAYOUT_H

#include "common/LibGFX.h"
#include "common/LibKAD.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velm::kad {

// The holder's photo on the card front.
inline constexpr gfx_rect kPhotoBox = {418, 50, 632, 315};

std::vector<gfx_text_item> FrontItems(const kad_id_card& card);
std::vector<gfx_text_item> BackItems(const kad_id_card& card);

// "张   三" for a two-character name, "王   " for one, others unchanged.
std::u16string SpacedName(const std::u16string& name);
// "2020.01.01-2040.01.01", or "2020.01.01-长期".
std::u16string ValidityPeriod(const std::u16string& from, const std::u16string& until);

struct SidePlace {
    int32_t x, y, width, height;
};

struct PageLayout {
    int32_t width = 0;
    int32_t height = 0;
    SidePlace sides[2] = {};  // front, back
};

// False for a layout other than 0 (B5), 1 (A4) and 2 (the sides alone).
// orientation 1 is portrait, anything else landscape.
bool LayOutPage(int32_t layout, int32_t orientation, PageLayout* page);

enum class ImageFormat { Unknown, Bmp, Jpeg, Png };
// By the extension after the path's last '.', in any case.
ImageFormat FormatOfPath(const char16_t* path);

}  // namespace velm::kad

#endif  // VELM_LIBSDK_LIBKAD_COMPOSE_CARDLAYOUT_H
