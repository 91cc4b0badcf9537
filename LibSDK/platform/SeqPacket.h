// Unix SOCK_SEQPACKET sockets: connected, reliable, and each send arrives
// as one whole message. They stand in for message-mode named pipes and for
// device nodes whose reads and writes come in records.
#ifndef VELM_LIBSDK_PLATFORM_SEQPACKET_H
#define VELM_LIBSDK_PLATFORM_SEQPACKET_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace velm::platform {

// Listens at `path`: a socket left there by an earlier run is replaced, any
// other file is not. The socket is made mode 0600 unless `mode` says
// otherwise. The descriptor (close-on-exec), or -1 with the reason.
int SeqPacketListen(const std::string& path, std::string* error, unsigned mode = 0600);

// Connects to the socket at `path`. The descriptor (close-on-exec), or -1
// with errno kept and the reason in *error.
int SeqPacketConnect(const std::string& path, std::string* error);

// Accepts one peer, waiting at most timeoutMs (negative: no limit).
// The descriptor (close-on-exec), or -1.
int SeqPacketAccept(int listener, int timeoutMs);

// Sends one message whole; never raises SIGPIPE. False when the peer is
// gone or the socket failed (errno kept). An empty message reads as the
// end of the connection on the other side: send none.
bool SendPacket(int fd, const void* data, size_t size);

enum class PacketResult {
    kPacket,   // one message, *size bytes
    kTooLong,  // a message longer than the room; it is discarded
    kTimeout,  // nothing arrived in time
    kClosed,   // the peer has gone
    kError,    // the socket failed (errno kept)
};

// Waits at most timeoutMs (0: only what is there; negative: no limit) for
// one message and copies it into buffer.
PacketResult ReceivePacket(int fd, void* buffer, size_t room, size_t* size, int timeoutMs);

}  // namespace velm::platform

#endif  // VELM_LIBSDK_PLATFORM_SEQPACKET_H
