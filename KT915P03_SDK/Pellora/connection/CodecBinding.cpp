/*
 * Binds the process-wide image codec module, found the same way as Harvex, and keeps its encode
 * and decode entry points.
 */
#include "connection/CodecBinding.h"

#include "connection/HarvexBinding.h"

namespace velm::pellora {

bool CodecBinding::Bind()
{
    // Both are cleared first, so a failed rebind reports unbound.
    encode_ = nullptr;
    decode_ = nullptr;
    std::string error;
    if (!OpenBesidePellora(kFileName, &library_, &error))
        return false;
    encode_ = library_.Function<Encode>("img_encode_to_buf");
    decode_ = library_.Function<Decode>("img_decode_to_buf");
    return IsBound();
}

CodecBinding& Codec()
{
    static CodecBinding codec;
    return codec;
}

}  // namespace velm::pellora
