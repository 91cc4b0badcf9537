// The one reader connection of the process: Harvex bound at every open,
// and the handle Harvex gave for its reader. The handle is kept after a
// close (a later command then fails in Harvex, which knows it closed).
#ifndef VELM_KT915P03_SDK_PELLORA_CONNECTION_READERCONNECTION_H
#define VELM_KT915P03_SDK_PELLORA_CONNECTION_READERCONNECTION_H

#include "connection/HarvexBinding.h"

#include <cstdint>

namespace velm::pellora {

class ReaderConnection {
public:
    // The reader handle (above 0), KT_PELLORA_NO_HARVEX or KT_PELLORA_READER_FAILED.
    int32_t Open();
    // 0, or KT_PELLORA_READER_FAILED.
    int32_t Close(int32_t handle);

    bool IsOpen() const { return handle_ >= 1; }
    int32_t Handle() const { return handle_; }
    HarvexBinding& Harvex() { return harvex_; }

private:
    HarvexBinding harvex_;
    int32_t handle_ = 0;
};

// The process's connection.
ReaderConnection& Connection();

}  // namespace velm::pellora

#endif  // VELM_KT915P03_SDK_PELLORA_CONNECTION_READERCONNECTION_H
