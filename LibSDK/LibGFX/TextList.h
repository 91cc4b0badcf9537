// A watermark text list behind GFX_Text_Create. Each camera keeps two, one
// drawn into captures and one into recordings; a list is only ever filled,
// cleared and copied, so it needs no start.
#pragma once

namespace velm::gfx {

class TextList {};

} // namespace velm::gfx
