// The one function the export stubs (Forwarders.S) call.
#include "loader/Facade.h"

namespace velm::kt915p03 {
const platform::ResourceTable& Resources();
}

extern "C" __attribute__((visibility("hidden"))) void* velm_kt915p03_entry(uint32_t index)
{
    static velm::kt915p03::Facade facade(velm::kt915p03::Resources());
    return facade.Entry(index);
}
