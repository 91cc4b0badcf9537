// A barcode worker that connects as the real one does and dies on the
// first request it receives, as a worker would on an image that breaks its
// decoder.
#include <cstdlib>
#include <string>

#include "platform/SeqPacket.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string reason;
    const int fd = velm::platform::SeqPacketConnect(argv[1], &reason);
    if (fd < 0)
        return 1;
    char request[256];
    size_t size = 0;
    if (velm::platform::ReceivePacket(fd, request, sizeof request, &size, -1) == velm::platform::PacketResult::kPacket)
        std::abort();
    return 0;
}
