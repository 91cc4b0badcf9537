/*
 * Opens the process's single reader: Harvex is bound each time, a codec bind is attempted, and
 * Harvex's reader handle is kept.
 */
#include "connection/ReaderConnection.h"

#include "connection/CodecBinding.h"

#include "support/Diagnostics.h"

#include <cstdio>

namespace velm::pellora {

int32_t ReaderConnection::Open()
{
    DiagnosticsLog().ConfigureFromSystem();
    if (!harvex_.Bind()) {
        std::fprintf(stderr, "Pellora: %s\n", harvex_.LastError().c_str());
        return KT_PELLORA_NO_HARVEX;
    }
    // Its result is ignored: a missing codec fails only the photo functions.
    Codec().Bind();  // the photo's: its functions fail without it
    handle_ = harvex_.ICC_Reader_Open();
    // A handle below 1 is stored as well, so IsOpen() turns false, and it is reported as
    // KT_PELLORA_READER_FAILED.
    return handle_ >= 1 ? handle_ : KT_PELLORA_READER_FAILED;
}

int32_t ReaderConnection::Close(int32_t handle)
{
    if (!harvex_.IsBound())
        return KT_PELLORA_READER_FAILED;
    return harvex_.ICC_Reader_Close(handle) == 0 ? 0 : KT_PELLORA_READER_FAILED;
}

ReaderConnection& Connection()
{
    static ReaderConnection connection;
    return connection;
}

}  // namespace velm::pellora
